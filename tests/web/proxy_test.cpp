// qx-web as a school runs it: HAProxy, with the shipped
// web/deploy/haproxy.cfg and a certificate made here, ends TLS in front of
// three instances that share one token file. Headless Chromium opens tabs
// over https, each in a browser of its own, and they are spread over all
// three; a kept screen is downloaded through the proxy; then one instance
// is stopped: its tabs are told so, the others go on, and a new tab (even
// from a browser that HAProxy's cookie had kept on the stopped one) gets a
// surviving instance.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <map>
#include <sstream>

#include "web/load_client.h"
#include "web/web_client.h"

namespace qx::web::test {
namespace {

namespace fs = std::filesystem;
using qx::web::load::JsonString;

std::string JsonSteps(const std::vector<Step>& steps) {
  std::string out = "[";
  for (const Step& step : steps) {
    out += (out.size() > 1 ? "," : "") + std::string("{\"waitFor\":") + JsonString(step.waitFor) +
           ",\"keys\":" + JsonString(step.keys) + "}";
  }
  return out + "]";
}

// A port of 127.0.0.1 that nothing listens on just now.
unsigned short FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool Installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// HAProxy in the foreground with the shipped configuration, its addresses
// and certificate in its environment; its log in a file.
class HaproxyProcess {
 public:
  HaproxyProcess(const std::map<std::string, std::string>& environment, const fs::path& log) {
    pid_ = ::fork();
    if (pid_ == 0) {
      for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
      ::execlp("haproxy", "haproxy", "-db", "-f", QX_SOURCE_DIR "/web/deploy/haproxy.cfg", nullptr);
      ::_exit(127);
    }
  }
  ~HaproxyProcess() {
    if (pid_ <= 0 || exited_) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool Running() {
    if (pid_ > 0 && !exited_ && ::waitpid(pid_, nullptr, WNOHANG) == pid_) exited_ = true;
    return pid_ > 0 && !exited_;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

// A folder of the test's, removed however the test ends.
struct TestFolder {
  explicit TestFolder(fs::path where) : path(std::move(where)) { fs::create_directories(path); }
  ~TestFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  const fs::path path;
};

bool Accepts(unsigned short port) {
  asio::io_context io;
  tcp::socket socket(io);
  beast::error_code error;
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
  return !error;
}

std::string FileText(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ProxyTest, ThreeInstancesBehindHaproxyOverHttpsShareTheTabsAndOutliveOneStopped) {
  if (!Installed("haproxy")) GTEST_SKIP() << "HAProxy is not installed (apt-get install haproxy)";
  if (!Installed("openssl")) GTEST_SKIP() << "openssl is not installed (apt-get install openssl)";
  if (::access("/usr/bin/chromium", X_OK) != 0) GTEST_SKIP() << "Chromium is not installed (apt-get install chromium)";
  if (!fs::exists(QX_WEB_NODE_MODULES "/puppeteer-core")) GTEST_SKIP() << "puppeteer-core is not installed";

  const TestFolder folder(fs::temp_directory_path() / ("qx-web-proxy-" + std::to_string(::getpid())));
  const fs::path& work = folder.path;
  // A self-signed certificate for 127.0.0.1, made for this run only.
  const std::string certificate = (work / "qx.pem").string();
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                         "-addext subjectAltName=IP:127.0.0.1 -keyout " +
                         (work / "key.pem").string() + " -out " + (work / "certificate.pem").string() +
                         " 2>/dev/null && umask 077 && cat " + (work / "certificate.pem").string() + " " +
                         (work / "key.pem").string() + " > " + certificate)
                            .c_str()),
            0);

  // Three instances, one token file: the first makes it, the others read it.
  const std::string tokenFile = (work / "token").string();
  std::vector<std::unique_ptr<ServerProcess>> servers;
  for (int n = 0; n < 3; ++n) {
    servers.push_back(
        std::make_unique<ServerProcess>(std::vector<std::string>{"--token-file", tokenFile, "--max-sessions", "4"}));
    ASSERT_NE(servers.back()->Port(), 0) << servers.back()->FirstLine();
  }
  EXPECT_EQ(servers[1]->Token(), servers[0]->Token());
  EXPECT_EQ(servers[2]->Token(), servers[0]->Token());
  EXPECT_EQ(fs::status(tokenFile).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  const unsigned short port = FreePort();
  const fs::path log = work / "haproxy.log";
  HaproxyProcess haproxy({{"QX_BIND", "127.0.0.1:" + std::to_string(port)},
                          {"QX_CERTIFICATE", certificate},
                          {"QX_WEB_1", "127.0.0.1:" + std::to_string(servers[0]->Port())},
                          {"QX_WEB_2", "127.0.0.1:" + std::to_string(servers[1]->Port())},
                          {"QX_WEB_3", "127.0.0.1:" + std::to_string(servers[2]->Port())}},
                         log);
  const auto haproxyStarted = Clock::now();
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline && haproxy.Running() && !Accepts(port)) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(Accepts(port)) << FileText(log);

  // The browser half: six tabs, each in a browser of its own, a download
  // in the first, then the first tab's instance stopped.
  const int tabs = 6;
  std::string pids = "{";
  for (int n = 0; n < 3; ++n) {
    pids += (n ? "," : "") + std::string("\"qx") + std::to_string(n + 1) + "\":" + std::to_string(servers[n]->Pid());
  }
  pids += "}";
  const std::vector<Step> onward(kToThePlot.begin(), kToThePlot.begin() + 2);
  const std::string arguments =
      "{\"url\":" + JsonString("https://127.0.0.1:" + std::to_string(port) + "/?token=" + servers[0]->Token()) +
      ",\"nodeModules\":" + JsonString(QX_WEB_NODE_MODULES) + ",\"tabs\":" + std::to_string(tabs) +
      ",\"pids\":" + pids + ",\"onward\":" + JsonSteps(onward) +
      ",\"onwardShows\":" + JsonString(kToThePlot[2].waitFor) + ",\"keep\":" + JsonSteps(kToThePlot) + "}";
  const std::string command =
      "node " QX_SOURCE_DIR "/tests/web/proxy_check.cjs " + std::string("'") + arguments + "' 2>&1";
  std::string transcript;
  std::map<std::string, std::string> facts;
  FILE* pipe = ::popen(command.c_str(), "r");
  char line[4096];
  while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
    transcript += line;
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t space = text.find(' ');
    facts[text.substr(0, space)] = space == std::string::npos ? "" : text.substr(space + 1);
  }
  if (pipe != nullptr) ::pclose(pipe);
  transcript += "--- HAProxy's log\n" + FileText(log);
  ASSERT_EQ(facts.count("failed"), 0u) << transcript;

  // Before the stop: every tab at the main menu over https, on the
  // instance HAProxy's cookie names, and all three instances used.
  std::map<std::string, int> tabsOn;
  for (int n = 0; n < tabs; ++n) {
    std::istringstream tab(facts["tab" + std::to_string(n)]);
    std::string protocol, instance;
    tab >> protocol >> instance;
    EXPECT_EQ(protocol, "https:") << transcript;
    ++tabsOn[instance];
  }
  for (int n = 0; n < 3; ++n) {
    EXPECT_GE(tabsOn["qx" + std::to_string(n + 1)], 1) << "instance qx" << n + 1 << " got no tab\n" << transcript;
  }
  EXPECT_EQ(tabsOn.size(), 3u) << transcript;
  // Each instance runs a QXMAIN for each tab the cookie puts there.
  std::istringstream qxmains(facts["qxmains"]);
  int counted = 0;
  for (std::string instance; qxmains >> instance; ++counted) {
    const std::size_t equals = instance.find('=');
    EXPECT_EQ(std::stoi(instance.substr(equals + 1)), tabsOn[instance.substr(0, equals)]) << instance << "\n"
                                                                                          << transcript;
  }
  EXPECT_EQ(counted, 3) << transcript;

  // The kept screen, fetched through the proxy by the tab that kept it.
  std::istringstream download(facts["downloaded"]);
  std::string name, status, magic;
  long size = -1;
  download >> name >> status >> size >> magic;
  EXPECT_TRUE(name.starts_with("QX-")) << transcript;
  EXPECT_EQ(status, "200") << transcript;
  EXPECT_GT(size, 0) << transcript;
  EXPECT_EQ(magic, "PNG") << transcript;

  // After the stop: the stopped instance's tabs told so, the others going
  // on, and new tabs on surviving instances.
  const std::string stopped = facts["stopped"];
  ASSERT_TRUE(stopped == "qx1" || stopped == "qx2" || stopped == "qx3") << transcript;
  const int stoppedIndex = stopped[2] - '1';
  for (int n = 0; n < tabs; ++n) {
    std::istringstream tab(facts["tab" + std::to_string(n)]);
    std::string protocol, instance;
    tab >> protocol >> instance;
    const std::string after = facts["after" + std::to_string(n)];
    if (instance == stopped) {
      EXPECT_EQ(after, "The QX server has stopped.") << "tab " << n << "\n" << transcript;
    } else {
      EXPECT_EQ(after, "going-on") << "tab " << n << "\n" << transcript;
    }
  }
  for (const char* fact : {"newtab-same-browser", "newtab-new-browser"}) {
    std::istringstream tab(facts[fact]);
    std::string shown, instance;
    tab >> shown >> instance;
    EXPECT_EQ(shown, "menu") << fact << "\n" << transcript;
    EXPECT_NE(instance, stopped) << fact << "\n" << transcript;
    EXPECT_TRUE(instance == "qx1" || instance == "qx2" || instance == "qx3") << fact << "\n" << transcript;
  }

  // HAProxy's health checks (GET /healthz, every 2 s, down after two
  // failures) find the stopped instance down, and only that one, after
  // long enough for two checks of each.
  const std::string down = "Server qx_web/" + stopped + " is DOWN";
  while (FileText(log).find(down) == std::string::npos && Clock::now() < haproxyStarted + 15s) {
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_until(std::max(Clock::now(), haproxyStarted + 5s));
  const std::string checked = FileText(log);
  EXPECT_NE(checked.find(down), std::string::npos) << checked;
  for (int n = 0; n < 3; ++n) {
    if (n == stoppedIndex) continue;
    EXPECT_EQ(checked.find("Server qx_web/qx" + std::to_string(n + 1) + " is DOWN"), std::string::npos) << checked;
  }

  // The stopped instance ended cleanly; the others end so now.
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(servers[n]->Stop(), 0) << "qx" << n + 1;
    EXPECT_TRUE(servers[n]->LeftBehind().empty()) << "qx" << n + 1 << (n == stoppedIndex ? " (stopped)" : "");
  }
  std::cout << transcript;
}

}  // namespace
}  // namespace qx::web::test
