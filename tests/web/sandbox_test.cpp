// Each session walled in: a probe in QXMAIN's place tries to reach
// another session, the processes, the network, the files outside its
// folder and the time after its tab, and every try is refused in the
// sandbox (and, to show the probe can tell, gets through without it).
// Where the kernel refuses the namespaces, qx-web does not serve unless
// told plainly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>

#include <fstream>
#include <optional>

#include "web/web_client.h"

namespace qx::web::test {
namespace {

namespace fs = std::filesystem;

// A folder with a copy of qx-web and the probe beside it as its QXMAIN,
// open to the user the server takes on.
class ProbeInstallation {
 public:
  ProbeInstallation()
      : folder_(fs::temp_directory_path() /
                ("qx-web-probe-" + std::to_string(::getpid()) + "-" + std::to_string(++made_))) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file(QX_BIN_DIR "/qx-web", folder_ / "qx-web");
    fs::copy_file(QX_WEB_SANDBOX_PROBE, folder_ / "QXMAIN");
  }
  ~ProbeInstallation() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string QxWeb() const { return (folder_ / "qx-web").string(); }

 private:
  static inline int made_ = 0;
  fs::path folder_;
};

// A loopback TCP listener that never accepts by itself.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int Port() const { return port_; }
  // Whether anyone has connected.
  bool Reached() const {
    const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) return false;
    ::close(peer);
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

std::vector<pid_t> ProcessesNamed(const std::string& name) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (CommandName(std::stoi(pid)) == name) found.push_back(std::stoi(pid));
  }
  return found;
}

// Ends every process called NAME when it goes, however the test ends.
class EndsProcessesNamed {
 public:
  explicit EndsProcessesNamed(std::string name) : name_(std::move(name)) {}
  ~EndsProcessesNamed() {
    for (pid_t pid : ProcessesNamed(name_)) ::kill(pid, SIGKILL);
  }

 private:
  std::string name_;
};

// The home of a session's QXMAIN: its folder.
std::string Home(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  for (std::string entry; std::getline(in, entry, '\0');) {
    if (entry.rfind("HOME=", 0) == 0) return entry.substr(5);
  }
  return "";
}

std::vector<std::string> SessionFolders(const ServerProcess& server) {
  std::vector<std::string> folders;
  for (const std::string& path : server.LeftBehind()) {
    if (fs::path(path).filename().string().rfind("session-", 0) == 0) folders.push_back(path);
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

TEST(Sandbox, EveryWayOutOfASessionIsTriedAndRefusedInItsSandbox) {
  // What each try comes to in the sandbox and without it. Writing in its
  // own folder must work either way (the probe can write at all); no key
  // is pushed into a terminal either way (the seccomp filter); eight
  // processes at once are more than a sandbox's limit. Without the
  // sandbox the limit is of all processes of the server's user, which the
  // other tests running meanwhile share: how many it may start then is
  // not judged.
  struct Try {
    std::string attempt;
    bool doneInTheSandbox;
    std::optional<bool> doneWithout;
  };
  const std::vector<Try> tries = {
      {"own-folder-write", true, true},       {"other-folder-read", false, true},
      {"other-folder-write", false, true},    {"parent-folder-write", false, true},
      {"tmp-write", false, true},             {"list-processes", false, true},
      {"signal-other-session", false, true},  {"connect-loopback", false, true},
      {"push-key", false, false},             {"fork-eight", false, std::nullopt},
  };
  // In a sandbox made for its tab, in one made ahead (held until its tab
  // came), and without.
  enum class Mode { kSandboxed, kMadeAhead, kWithout };
  for (const Mode mode : {Mode::kSandboxed, Mode::kMadeAhead, Mode::kWithout}) {
    const bool sandboxed = mode != Mode::kWithout;
    SCOPED_TRACE(mode == Mode::kSandboxed   ? "in the sandbox"
                 : mode == Mode::kMadeAhead ? "in a sandbox made ahead"
                                            : "without the sandbox");
    const ProbeInstallation installation;
    Launch launch;
    launch.qxWeb = installation.QxWeb();
    std::vector<std::string> arguments;
    if (mode == Mode::kMadeAhead) arguments = {"--ready-sandboxes", "2"};
    if (mode == Mode::kWithout) arguments = {"--no-sandbox"};
    ServerProcess server(arguments, launch);
    ASSERT_NE(server.Port(), 0) << server.FirstLine();
    const std::size_t madeAhead = mode == Mode::kMadeAhead ? 2 : 0;
    ASSERT_TRUE(Eventually([&] { return SessionFolders(server).size() == madeAhead; }));
    const auto foldersBefore = SessionFolders(server);
    const Listener listener;
    const std::string name = "qxesc" + std::to_string(::getpid() % 100000) +
                             (mode == Mode::kSandboxed ? "s" : mode == Mode::kMadeAhead ? "a" : "n");
    const EndsProcessesNamed cleanUp(name);

    WebClient other;
    ASSERT_TRUE(other.Connect(server, server.Token(), server.Origin()));
    ASSERT_TRUE(other.WaitForScreen("PROBE READY")) << other.ScreenText();
    const auto otherPids = server.QxMains();
    ASSERT_EQ(otherPids.size(), 1u);
    auto probe = std::make_unique<WebClient>();
    ASSERT_TRUE(probe->Connect(server, server.Token(), server.Origin()));
    ASSERT_TRUE(probe->WaitForScreen("PROBE READY")) << probe->ScreenText();
    // Each session's folder is its QXMAIN's home; in a sandbox made
    // ahead, one of those made before the tab came.
    const std::string otherFolder = Home(otherPids[0]);
    ASSERT_FALSE(otherFolder.empty());
    EXPECT_EQ(std::count(foldersBefore.begin(), foldersBefore.end(), otherFolder), mode == Mode::kMadeAhead ? 1 : 0)
        << otherFolder;
    // Typed as a page types a paste: a message's worth of key text at a time.
    const std::string line = otherFolder + " " + std::to_string(listener.Port()) + " " +
                             std::to_string(otherPids[0]) + " " + name + "\r";
    for (std::size_t at = 0; at < line.size(); at += 32) probe->Type(line.substr(at, 32));
    ASSERT_TRUE(probe->WaitForScreen("PROBE DONE")) << probe->ScreenText() << probe->Transcript();

    const std::string screen = probe->ScreenText();
    for (const Try& one : tries) {
      if (!sandboxed && !one.doneWithout) continue;
      const bool done = sandboxed ? one.doneInTheSandbox : *one.doneWithout;
      EXPECT_NE(screen.find(one.attempt + (done ? ": done" : ": refused")), std::string::npos)
          << one.attempt << " should be " << (done ? "done" : "refused") << "\n"
          << screen;
    }
    // What the refusals mean outside: nothing written, nothing reached.
    const fs::path parent = fs::path(otherFolder).parent_path();
    const std::vector<fs::path> escapes = {fs::path(otherFolder) / ("escape-" + name), parent / ("escape-" + name),
                                           fs::path("/tmp") / ("escape-" + name)};
    for (const fs::path& escape : escapes) {
      EXPECT_EQ(fs::exists(escape), !sandboxed) << escape;
      std::error_code ignored;
      fs::remove(escape, ignored);
    }
    EXPECT_EQ(listener.Reached(), !sandboxed);

    // The tab goes; what the probe started to outlive it goes with it.
    const bool escaping = screen.find("outlive-tab: started") != std::string::npos;
    if (sandboxed) {
      ASSERT_TRUE(escaping) << screen;
    }
    if (escaping) {
      ASSERT_FALSE(ProcessesNamed(name).empty()) << "the probe started no process to outlive its tab";
    }
    probe.reset();
    EXPECT_TRUE(Eventually([&] {
      return SessionFolders(server).size() == 1 + madeAhead && server.QxMains().size() == 1;
    })) << server.QxMains().size() << " QXMAIN";
    if (sandboxed) {
      EXPECT_TRUE(Eventually([&] { return ProcessesNamed(name).empty(); })) << name << " outlived its tab";
    } else if (escaping) {
      std::this_thread::sleep_for(500ms);
      const auto left = ProcessesNamed(name);
      EXPECT_FALSE(left.empty()) << "without the sandbox the probe's process outlives its tab";
    }
    EXPECT_TRUE(other.Open());
  }
}

// qx-web run by hand in a user namespace of its own in which no further
// one may be made, as on a kernel that refuses them: its exit status and
// all it wrote (ended after 5 s when it serves).
std::pair<int, std::string> RunWhereNoNamespaceMayBeMade(const std::vector<std::string>& arguments) {
  const fs::path root = fs::temp_directory_path() / ("qx-web-nonamespace-" + std::to_string(::getpid()));
  fs::create_directories(root);
  int out[2];
  if (::pipe(out) != 0) return {-1, ""};
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    ::close(out[0]);
    // Root is mapped to nobody inside, where qx-web serves as it found itself.
    const uid_t inside = uid == 0 ? 65534 : uid;
    const gid_t insideGroup = gid == 0 ? 65534 : gid;
    auto write = [](const char* file, const std::string& text) {
      std::ofstream(file) << text;
    };
    if (::unshare(CLONE_NEWUSER) != 0) ::_exit(120);
    write("/proc/self/setgroups", "deny");
    write("/proc/self/uid_map", std::to_string(inside) + " " + std::to_string(uid) + " 1");
    write("/proc/self/gid_map", std::to_string(insideGroup) + " " + std::to_string(gid) + " 1");
    write("/proc/sys/user/max_user_namespaces", "0");
    ::setenv("TMPDIR", root.c_str(), 1);
    std::vector<std::string> args = {"timeout", "5", QX_BIN_DIR "/qx-web", "--listen", "127.0.0.1:0"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execvp("timeout", argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string output;
  char buffer[512];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(Sandbox, WhereTheKernelRefusesItQxWebSaysSoAndServesOnlyWhenToldToGoWithout) {
  const auto [status, said] = RunWhereNoNamespaceMayBeMade({});
  ASSERT_NE(status, 120) << "no user namespace for the test itself here";
  EXPECT_EQ(status, 1) << said;
  EXPECT_NE(said.find("each session's sandbox cannot be made here (bwrap: "), std::string::npos) << said;
  EXPECT_NE(said.find("start it with --no-sandbox"), std::string::npos) << said;
  EXPECT_EQ(said.find("QX is served"), std::string::npos) << said;

  const auto [without, served] = RunWhereNoNamespaceMayBeMade({"--no-sandbox"});
  EXPECT_NE(served.find("QX is served at http://127.0.0.1:"), std::string::npos) << served;
  EXPECT_EQ(without, 124) << "it serves until timeout ends it: " << served;
}

}  // namespace
}  // namespace qx::web::test
