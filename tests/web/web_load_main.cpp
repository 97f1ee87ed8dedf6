// The loopback load run of qx-web: N clients at once (40 by default), each
// playing a tab through "Plot a Truncated Fourier Series" to its picture
// and on to the end of its QXMAIN. It fails when a client does not get
// through, or when a QXMAIN or a session folder is left afterwards; the
// key echo times and the memory taken are measured and printed, never
// judged.
//
//   web_load [--clients N]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <latch>
#include <mutex>

#include "web/web_client.h"

namespace {

using namespace qx::web::test;

// A field of /proc/PID/status or /proc/PID/smaps_rollup, in kB.
long ProcKilobytes(pid_t pid, const char* file, const char* field) {
  FILE* in = std::fopen(("/proc/" + std::to_string(pid) + "/" + file).c_str(), "r");
  if (in == nullptr) return 0;
  char line[256];
  long value = 0;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, in) != nullptr) {
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') value = std::atol(line + length + 1);
  }
  std::fclose(in);
  return value;
}

double Percentile(std::vector<long> sorted, double p) {
  if (sorted.empty()) return 0;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t at = std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())));
  return static_cast<double>(sorted[at]) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  int clients = 40;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--clients") == 0) clients = std::max(1, std::atoi(argv[i + 1]));
  }
  ServerProcess server({"--max-sessions", std::to_string(clients)});
  if (server.Port() == 0) {
    std::printf("web_load: qx-web did not start: %s\n", server.FirstLine().c_str());
    return 1;
  }
  const long serverIdleKb = ProcKilobytes(server.Pid(), "status", "VmRSS");

  std::mutex lock;
  std::vector<long> echoUs;
  std::vector<std::string> failures;
  std::atomic<long> bytesIn{0};
  std::latch atThePlot(clients);
  std::latch measured(1);
  std::vector<std::thread> threads;
  for (int n = 0; n < clients; ++n) {
    threads.emplace_back([&, n] {
      WebClient client;
      std::vector<long> mine;
      std::string failure;
      // A step's text typed key by key, each key's echo timed.
      auto play = [&](const std::vector<Step>& steps) {
        for (const Step& step : steps) {
          if (!step.waitFor.empty() && !client.WaitForScreen(step.waitFor, 30s)) return false;
          for (char key : step.keys) {
            if (key == '\r') {
              client.Type("\r");
            } else if (const auto echo = client.TypeAndTimeEcho(std::string(1, key))) {
              mine.push_back(static_cast<long>(echo->count()));
            } else {
              return false;
            }
          }
        }
        return true;
      };
      if (!client.Connect(server, server.Token(), server.Origin())) {
        failure = "could not connect";
      } else if (!play(kToThePlot) || !client.RunUntil([&] { return client.SawSixel(); }, 30s)) {
        failure = "did not reach the plot:\n" + client.ScreenText();
      }
      atThePlot.count_down();
      measured.wait();
      if (failure.empty()) {
        if (!play(kFromThePlotToTheEnd) || !client.WaitClosed(30s)) {
          failure = "did not get to the end:\n" + client.ScreenText() + client.Transcript();
        } else if (client.CloseReason() != "QX has ended. Reload the page to start QX again.") {
          failure = "closed with \"" + client.CloseReason() + "\"";
        }
      }
      std::lock_guard guard(lock);
      echoUs.insert(echoUs.end(), mine.begin(), mine.end());
      bytesIn += static_cast<long>(client.BytesIn());
      if (!failure.empty()) failures.push_back("client " + std::to_string(n) + ": " + failure);
    });
  }

  // Every client at its plot: the memory of the server and of each QXMAIN.
  atThePlot.wait();
  const long serverPeakKb = ProcKilobytes(server.Pid(), "status", "VmRSS");
  long qxmainRssKb = 0, qxmainPssKb = 0;
  const std::vector<pid_t> qxmains = server.Children();
  for (pid_t pid : qxmains) {
    qxmainRssKb += ProcKilobytes(pid, "status", "VmRSS");
    qxmainPssKb += ProcKilobytes(pid, "smaps_rollup", "Pss");
  }
  measured.count_down();
  for (auto& thread : threads) thread.join();

  // Afterwards: no QXMAIN and no session folder.
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline && !server.Children().empty()) std::this_thread::sleep_for(20ms);
  std::vector<std::string> left;
  for (const std::string& path : server.LeftBehind()) {
    if (path.find("/session-") != std::string::npos) left.push_back(path);
  }
  const std::size_t qxmainsLeft = server.Children().size();
  const auto stopped = server.Stop();
  const std::size_t leftAfterStop = server.LeftBehind().size();

  const double sessions = static_cast<double>(std::max<std::size_t>(qxmains.size(), 1));
  std::printf("web_load: %d clients, %zu finished, %zu key echoes, %.1f MB from the server\n", clients,
              static_cast<std::size_t>(clients) - failures.size(), echoUs.size(), static_cast<double>(bytesIn) / 1e6);
  std::printf("web_load: key echo p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", Percentile(echoUs, 0.50),
              Percentile(echoUs, 0.99), Percentile(echoUs, 1.0));
  std::printf("web_load: qx-web %.1f MB idle, %.1f MB with %zu sessions at their plots (%.2f MB a session)\n",
              serverIdleKb / 1024.0, serverPeakKb / 1024.0, qxmains.size(),
              (serverPeakKb - serverIdleKb) / 1024.0 / sessions);
  std::printf("web_load: QXMAIN %.2f MB resident (%.2f MB proportional) a session\n", qxmainRssKb / 1024.0 / sessions,
              qxmainPssKb / 1024.0 / sessions);
  std::printf("web_load: per session in all %.2f MB (server share + QXMAIN proportional)\n",
              ((serverPeakKb - serverIdleKb) + qxmainPssKb) / 1024.0 / sessions);

  bool good = failures.empty();
  for (const std::string& failure : failures) std::printf("web_load: %s\n", failure.c_str());
  if (qxmainsLeft != 0 || !left.empty()) {
    std::printf("web_load: left behind: %zu QXMAIN, %zu session files\n", qxmainsLeft, left.size());
    for (const std::string& path : left) std::printf("web_load:   %s\n", path.c_str());
    good = false;
  }
  if (stopped != 0 || leftAfterStop != 0) {
    std::printf("web_load: qx-web did not end cleanly on SIGTERM\n");
    good = false;
  }
  std::printf("%d passed, %d failed\n", good ? 1 : 0, good ? 0 : 1);
  return good ? 0 : 1;
}
