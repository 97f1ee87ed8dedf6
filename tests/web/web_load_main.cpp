// The loopback load run of qx-web: N tabs at once (40 by default), each
// playing "Plot a Truncated Fourier Series" to its picture and on to the
// end of its QXMAIN. It fails when a tab does not get through: a tab that
// never gets a terminal byte, that does not reach its plot, or that does
// not reach the end; and, for the instances it started itself, when a
// QXMAIN or a session folder is left afterwards. The key echo times and
// the memory taken are measured and printed, never judged.
//
//   web_load [--clients N] [--instances K] [--no-sandbox | --beside-no-sandbox ROUNDS] [--ready-sandboxes N]
//   web_load [--clients N] --server HOST:PORT... [--token T] [--tls] [--terminado] [--pid PID...]
//
// --instances K starts K qx-web here and spreads the tabs over them in
// turn; --no-sandbox starts them without the sessions' sandbox, and
// --beside-no-sandbox ROUNDS plays the run ROUNDS times without it and
// with it in turn (the order changing each round, so that the machine's
// other load falls on both alike) and prints the medians of each and
// their ratios. In the sandbox each server holds a sandbox made ahead for
// each of its tabs, and the tabs start once all are made (a class comes
// some time after its server starts); --ready-sandboxes N holds N
// instead (0: each made for its tab). --server plays the tabs against servers already running (a proxy,
// or instances started elsewhere), in turn; --tls over TLS (a proxy such
// as HAProxy with web/deploy/haproxy.cfg); --terminado for a terminado
// server at /websocket instead of qx-web; --pid names the server processes
// whose memory (and that of their children, the QXMAINs) is measured.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <latch>
#include <mutex>

#include "web/load_client.h"
#include "web/web_client.h"

namespace {

using qx::web::load::Framing;
using qx::web::load::LoadClient;
using qx::web::load::Target;
using qx::web::test::ChildrenOf;
using qx::web::test::DescendantsOf;
using qx::web::test::kFromThePlotToTheEnd;
using qx::web::test::kToThePlot;
using qx::web::test::ServerProcess;
using qx::web::test::Step;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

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

struct Options {
  int clients = 40;
  int instances = 1;
  std::vector<std::string> servers;
  std::string token;
  bool terminado = false;
  bool tls = false;
  std::vector<pid_t> pids;
  bool sandbox = true;
  int besideRounds = 0;
  int readySandboxes = -1;  // made ahead a server; -1: one for each of its tabs
};

bool ReadOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--terminado" || option == "--tls") {
      (option == "--tls" ? options.tls : options.terminado) = true;
      continue;
    }
    if (option == "--no-sandbox") {
      options.sandbox = false;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (option == "--clients") {
      options.clients = std::max(1, std::atoi(value.c_str()));
    } else if (option == "--instances") {
      options.instances = std::max(1, std::atoi(value.c_str()));
    } else if (option == "--server") {
      options.servers.push_back(value);
    } else if (option == "--token") {
      options.token = value;
    } else if (option == "--beside-no-sandbox") {
      options.besideRounds = std::max(1, std::atoi(value.c_str()));
    } else if (option == "--ready-sandboxes") {
      options.readySandboxes = std::max(0, std::atoi(value.c_str()));
    } else if (option == "--pid") {
      options.pids.push_back(std::atoi(value.c_str()));
    } else {
      return false;
    }
  }
  return true;
}

// Each server's own PSS and that of its sessions: every process under it
// (QXMAIN and, in a sandbox, the sandbox's own processes), in kB; a
// session is a child of the server.
struct Memory {
  long serversKb = 0;
  long childrenKb = 0;
  long childrenRssKb = 0;
  std::size_t children = 0;
};
Memory MeasureMemory(const std::vector<pid_t>& servers) {
  Memory memory;
  for (pid_t server : servers) {
    memory.serversKb += ProcKilobytes(server, "smaps_rollup", "Pss");
    memory.children += ChildrenOf(server).size();
    for (pid_t process : DescendantsOf(server)) {
      memory.childrenKb += ProcKilobytes(process, "smaps_rollup", "Pss");
      memory.childrenRssKb += ProcKilobytes(process, "status", "VmRSS");
    }
  }
  return memory;
}

// How many sandboxes made ahead are held under SERVER, each a child of
// the server whose own child (the sandbox's first process) waits on the
// pipe that releases it.
std::size_t HeldSandboxes(pid_t server) {
  std::size_t held = 0;
  for (pid_t bwrap : ChildrenOf(server)) {
    for (pid_t first : ChildrenOf(bwrap)) {
      FILE* in = std::fopen(("/proc/" + std::to_string(first) + "/wchan").c_str(), "r");
      if (in == nullptr) continue;
      char waiting[128] = {};
      if (std::fgets(waiting, sizeof waiting, in) != nullptr && std::strstr(waiting, "pipe_read") != nullptr) ++held;
      std::fclose(in);
    }
  }
  return held;
}

// What the tabs share: their figures and failures, and the two moments
// every tab waits for (all at their plots; the memory measured).
struct Shared {
  explicit Shared(int clients) : atThePlot(clients) {}
  std::mutex lock;
  std::vector<long> echoUs;
  std::vector<long> startUs;  // from a tab's connect to its first terminal byte
  std::vector<std::string> failures;
  long bytesIn = 0;
  std::latch atThePlot;
  std::latch measured{1};
};

// One tab: the key script to the plot, a wait while the memory is
// measured, and on to the end of QXMAIN.
template <class Client>
void PlayTab(int n, const Target& target, Shared& shared) {
  Client client;
  std::vector<long> mine;
  std::optional<long> startUs;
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
  const auto connectAt = Clock::now();
  const bool connected = client.Connect(target);
  const bool started = connected && client.RunUntil([&] { return client.BytesIn() > 0; }, 30s);
  if (started) startUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - connectAt).count();
  if (!connected) {
    failure = "could not connect: " + client.Error();
  } else if (!started) {
    failure =
        "blank: no terminal byte in 30 s" + (client.Open() ? "" : ", closed with \"" + client.CloseReason() + "\"");
  } else if (!play(kToThePlot) || !client.RunUntil([&] { return client.SawSixel(); }, 30s)) {
    failure = "did not reach the plot:\n" + client.ScreenText();
  }
  shared.atThePlot.count_down();
  shared.measured.wait();
  if (failure.empty()) {
    if (!play(kFromThePlotToTheEnd) || !client.WaitClosed(30s)) {
      failure = "did not get to the end:\n" + client.ScreenText();
    } else if (target.framing == Framing::kQxWeb &&
               client.CloseReason() != "QX has ended. Reload the page to start QX again.") {
      failure = "closed with \"" + client.CloseReason() + "\"";
    }
  }
  std::lock_guard guard(shared.lock);
  shared.echoUs.insert(shared.echoUs.end(), mine.begin(), mine.end());
  if (startUs) shared.startUs.push_back(*startUs);
  shared.bytesIn += static_cast<long>(client.BytesIn());
  if (!failure.empty()) shared.failures.push_back("client " + std::to_string(n) + ": " + failure);
}

// The figures of one run.
struct Figures {
  double p50 = 0, p99 = 0, max = 0;
  double startP50 = 0, startP99 = 0;
  double sessionMb = 0;
  bool good = false;
};

// The sandboxes made ahead in each server started here.
int ReadySandboxes(const Options& options) {
  if (!options.sandbox) return 0;
  const int perInstance = (options.clients + options.instances - 1) / options.instances;
  return options.readySandboxes < 0 ? perInstance : std::min(options.readySandboxes, perInstance);
}

Figures PlayRun(const Options& options) {
  Figures figures;
  const int clients = options.clients;

  // The servers: started here, or named.
  std::vector<std::unique_ptr<ServerProcess>> started;
  std::vector<Target> targets;
  std::vector<pid_t> serverPids = options.pids;
  if (options.servers.empty()) {
    const int perInstance = (clients + options.instances - 1) / options.instances;
    for (int n = 0; n < options.instances; ++n) {
      // In the sandbox, with a sandbox made ahead for every tab unless
      // told otherwise, as the service's units keep them for a class.
      std::vector<std::string> arguments = {"--max-sessions", std::to_string(perInstance)};
      if (options.sandbox) {
        arguments.insert(arguments.end(), {"--ready-sandboxes", std::to_string(ReadySandboxes(options))});
      } else {
        arguments.push_back("--no-sandbox");
      }
      auto& server = started.emplace_back(std::make_unique<ServerProcess>(arguments));
      if (server->Port() == 0) {
        std::printf("web_load: qx-web did not start: %s\n", server->FirstLine().c_str());
        return figures;
      }
      // A class comes some time after its server started: its sandboxes
      // are all made by then.
      const std::size_t ready = static_cast<std::size_t>(ReadySandboxes(options));
      const auto readyBy = Clock::now() + 30s;
      while (HeldSandboxes(server->Pid()) < ready && Clock::now() < readyBy) std::this_thread::sleep_for(10ms);
      targets.push_back({"127.0.0.1", server->Port(), "/session?token=" + server->Token(), server->Origin()});
      serverPids.push_back(server->Pid());
    }
  } else {
    for (const std::string& server : options.servers) {
      const std::size_t colon = server.rfind(':');
      if (colon == std::string::npos) {
        std::printf("web_load: --server needs HOST:PORT, not %s\n", server.c_str());
        return figures;
      }
      Target target{server.substr(0, colon), static_cast<unsigned short>(std::atoi(server.c_str() + colon + 1)),
                    options.terminado ? "/websocket" : "/session?token=" + options.token,
                    (options.tls ? "https://" : "http://") + server};
      target.framing = options.terminado ? Framing::kTerminado : Framing::kQxWeb;
      target.tls = options.tls;
      targets.push_back(target);
    }
  }
  const Memory idle = MeasureMemory(serverPids);

  Shared shared(clients);
  std::vector<std::thread> threads;
  for (int n = 0; n < clients; ++n) {
    const Target& target = targets[static_cast<std::size_t>(n) % targets.size()];
#if defined(QX_LOAD_TLS)
    if (target.tls) {
      threads.emplace_back([&, n] { PlayTab<qx::web::load::LoadClientOverTls>(n, target, shared); });
      continue;
    }
#endif
    threads.emplace_back([&, n] { PlayTab<LoadClient>(n, target, shared); });
  }

  // Every tab at its plot (or failed): the memory of the servers and of
  // each QXMAIN.
  shared.atThePlot.wait();
  const Memory peak = MeasureMemory(serverPids);
  shared.measured.count_down();
  for (auto& thread : threads) thread.join();

  bool good = shared.failures.empty();
  // Afterwards, for the instances started here: no QXMAIN and no session
  // folder but those of the sandboxes made ahead again (each held, its
  // folder as it was made), and each ends cleanly on SIGTERM, leaving
  // nothing.
  const std::size_t readyAfter = static_cast<std::size_t>(ReadySandboxes(options));
  for (auto& server : started) {
    auto sessionFolders = [&] {
      std::vector<std::string> folders;
      for (const std::string& path : server->LeftBehind()) {
        if (std::filesystem::path(path).filename().string().rfind("session-", 0) == 0) folders.push_back(path);
      }
      return folders;
    };
    auto settled = [&] {
      return server->QxMains().empty() && server->Children().size() == readyAfter &&
             HeldSandboxes(server->Pid()) == readyAfter && sessionFolders().size() == readyAfter;
    };
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline && !settled()) std::this_thread::sleep_for(20ms);
    if (!settled()) {
      std::printf("web_load: left behind: %zu QXMAIN, %zu processes and %zu session folders (%zu made ahead)\n",
                  server->QxMains().size(), server->Children().size(), sessionFolders().size(), readyAfter);
      for (const std::string& path : sessionFolders()) std::printf("web_load:   %s\n", path.c_str());
      good = false;
    }
    const auto stopped = server->Stop();
    if (stopped != 0 || !server->LeftBehind().empty()) {
      std::printf("web_load: qx-web did not end cleanly on SIGTERM\n");
      good = false;
    }
  }

  const double sessions = static_cast<double>(std::max<std::size_t>(peak.children, 1));
  const double p50 = Percentile(shared.echoUs, 0.50), p99 = Percentile(shared.echoUs, 0.99),
               max = Percentile(shared.echoUs, 1.0);
  const double serverShareMb = (peak.serversKb - idle.serversKb) / 1024.0 / sessions;
  const double qxmainMb = peak.childrenKb / 1024.0 / sessions;
  std::printf("web_load: %d clients over %zu %s, %zu finished, %zu key echoes, %.1f MB from the servers\n", clients,
              targets.size(), options.terminado ? "terminado servers" : "qx-web servers",
              static_cast<std::size_t>(clients) - shared.failures.size(), shared.echoUs.size(),
              static_cast<double>(shared.bytesIn) / 1e6);
  std::printf("web_load: key echo p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", p50, p99, max);
  const double startP50 = Percentile(shared.startUs, 0.50), startP99 = Percentile(shared.startUs, 0.99);
  std::printf("web_load: a tab's start (connect to its first terminal byte) p50 %.2f ms, p99 %.2f ms\n", startP50,
              startP99);
  if (!serverPids.empty()) {
    std::printf(
        "web_load: servers %.1f MB idle, %.1f MB with %zu sessions at their plots (%.2f MB a session), "
        "proportional\n",
        idle.serversKb / 1024.0, peak.serversKb / 1024.0, peak.children, serverShareMb);
    std::printf("web_load: QXMAIN %.2f MB resident (%.2f MB proportional) a session\n",
                peak.childrenRssKb / 1024.0 / sessions, qxmainMb);
    std::printf("web_load: per session in all %.2f MB proportional (server share + QXMAIN)\n",
                serverShareMb + qxmainMb);
  }
  // One line for a script to read.
  std::printf(
      "web_load: figures clients=%d finished=%zu p50_ms=%.2f p99_ms=%.2f max_ms=%.2f "
      "session_pss_mb=%.2f server_pss_mb=%.1f start_p50_ms=%.2f start_p99_ms=%.2f sandbox=%s\n",
      clients, static_cast<std::size_t>(clients) - shared.failures.size(), p50, p99, max, serverShareMb + qxmainMb,
      peak.serversKb / 1024.0, startP50, startP99,
      options.servers.empty() ? (options.sandbox ? "on" : "off") : "as they run");

  for (const std::string& failure : shared.failures) std::printf("web_load: %s\n", failure.c_str());
  figures = {p50, p99, max, startP50, startP99, serverShareMb + qxmainMb, good};
  return figures;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The run without the sandbox and with it, ROUNDS times each in turn.
bool PlayBesideNoSandbox(Options options) {
  std::vector<Figures> without, with;
  bool good = true;
  for (int round = 0; round < options.besideRounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      options.sandbox = (round + turn) % 2 == 1;
      std::printf("web_load: round %d, %s the sandbox\n", round + 1, options.sandbox ? "with" : "without");
      const Figures figures = PlayRun(options);
      good = good && figures.good;
      (options.sandbox ? with : without).push_back(figures);
    }
  }
  struct Row {
    const char* name;
    double Figures::*field;
  };
  for (const Row& row : {Row{"key echo p50 ms", &Figures::p50}, Row{"key echo p99 ms", &Figures::p99},
                         Row{"start p50 ms", &Figures::startP50}, Row{"start p99 ms", &Figures::startP99},
                         Row{"session PSS MB", &Figures::sessionMb}}) {
    std::vector<double> off, on;
    for (const Figures& run : without) off.push_back(run.*row.field);
    for (const Figures& run : with) on.push_back(run.*row.field);
    const double a = Median(off), b = Median(on);
    std::printf("web_load: beside: %-16s without %8.2f  with %8.2f  ratio %.2f  difference %+.2f\n", row.name, a, b,
                a > 0 ? b / a : 0.0, b - a);
  }
  return good;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ReadOptions(argc, argv, options)) {
    std::printf(
        "usage: web_load [--clients N] [--instances K] [--no-sandbox | --beside-no-sandbox ROUNDS]\n"
        "                [--ready-sandboxes N]\n"
        "       web_load [--clients N] --server HOST:PORT... [--token T] [--tls] [--terminado] [--pid PID...]\n");
    return 2;
  }
#if !defined(QX_LOAD_TLS)
  if (options.tls) {
    std::printf("web_load: built without OpenSSL (libssl-dev), so without --tls\n");
    return 2;
  }
#endif
  const bool good = options.besideRounds > 0 ? PlayBesideNoSandbox(options) : PlayRun(options).good;
  std::printf("%d passed, %d failed\n", good ? 1 : 0, good ? 0 : 1);
  return good ? 0 : 1;
}
