// What the qx-web tests need: the server started as a teacher starts it
// (its address read from its first line), and a WebSocket client that
// plays a browser tab: it keeps a screen of 80x25 cells (libvterm), answers
// QX's questions as xterm.js with the image addon does (sixel, 9x18
// cells), and can send any frame at all.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>
// clang-format off
#include <utility>  // before asio, which in Boost 1.74 uses std::exchange without it
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
// clang-format on

#include "web/tab_client.h"

namespace qx::web::test {

// The processes whose parent is PARENT.
inline std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    FILE* stat = std::fopen((entry.path() / "stat").c_str(), "r");
    if (stat == nullptr) continue;
    int pid = 0, ppid = 0;
    char state = 0;
    char comm[256] = {};
    if (std::fscanf(stat, "%d (%255[^)]) %c %d", &pid, comm, &state, &ppid) == 4 && ppid == parent) {
      children.push_back(pid);
    }
    std::fclose(stat);
  }
  return children;
}

// PARENT's children, their children, and so on.
inline std::vector<pid_t> DescendantsOf(pid_t parent) {
  std::vector<pid_t> all = ChildrenOf(parent);
  for (std::size_t at = 0; at < all.size(); ++at) {
    for (pid_t child : ChildrenOf(all[at])) all.push_back(child);
  }
  return all;
}

// Looks every 20 ms until DONE holds or LIMIT passes; whether it held.
inline bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The command name of PID (its comm); empty when it is gone.
inline std::string CommandName(pid_t pid) {
  FILE* in = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r");
  if (in == nullptr) return "";
  char name[64] = {};
  const bool read = std::fgets(name, sizeof name, in) != nullptr;
  std::fclose(in);
  std::string text = read ? name : "";
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Whether PID still runs: a process that has ended but is not yet reaped
// (a zombie, left to whoever reaps orphans once its parent has gone) runs
// no more.
inline bool StillRuns(pid_t pid) {
  FILE* in = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (in == nullptr) return false;
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, in) != nullptr;
  std::fclose(in);
  const char* end = read ? std::strrchr(line, ')') : nullptr;
  return end != nullptr && end[1] == ' ' && end[2] != 'Z' && end[2] != 'X';
}

// The programs a test's qx-web runs: qx-web itself and, beside it, the
// QXMAIN and topic stand-in it starts. As root the tests tell it to serve
// as an unprivileged user, who must reach QXMAIN; the build folder may lie
// where only its owner may enter (root's home folder, any folder of mode
// 0700), so as root the three are copied once, for the test process, into
// a folder of the temporary directory that anyone may enter, as an
// installation puts them in /usr/libexec/qx. Another user runs them where
// they were built.
class ServedPrograms {
 public:
  static const std::filesystem::path& Folder() {
    static const ServedPrograms programs;
    return programs.folder_;
  }
  static std::string QxWeb() { return (Folder() / "qx-web").string(); }

 private:
  ServedPrograms() {
    if (::geteuid() != 0) {
      folder_ = QX_BIN_DIR;
      return;
    }
    namespace fs = std::filesystem;
    copied_ = fs::temp_directory_path() / ("qx-web-programs-" + std::to_string(::getpid()));
    fs::remove_all(copied_);
    fs::create_directory(copied_);
    const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(copied_, open);
    for (const char* program : {"qx-web", "QXMAIN", "topic_standin"}) {
      fs::copy_file(fs::path(QX_BIN_DIR) / program, copied_ / program);
      fs::permissions(copied_ / program, open);
    }
    folder_ = copied_;
  }
  ~ServedPrograms() {
    std::error_code ignored;
    if (!copied_.empty()) std::filesystem::remove_all(copied_, ignored);
  }

  std::filesystem::path folder_;
  std::filesystem::path copied_;  // removed when the test process ends
};

// How a test starts qx-web besides its arguments.
struct Launch {
  // The qx-web to start: it runs the QXMAIN beside it. Empty: the tests'
  // own (ServedPrograms).
  std::string qxWeb;
  // The temporary folder it makes its own in; empty: one of its own,
  // removed with it.
  std::filesystem::path root;
  // Limits of the server itself (0: as the test's); the hard limit of
  // open files is the soft one unless given.
  rlim_t openFiles = 0;
  rlim_t openFilesHard = 0;
  bool noFileSpace = false;  // no file may be written: a full disk
  // Started as root, it is told to serve as "nobody", unless the test
  // wants to see what it does without being told.
  bool asRootWithoutUser = false;
  // A library preloaded into it (LD_PRELOAD); empty: none.
  std::string preload;
};

// The user a test's qx-web serves as when the test runs as root.
inline constexpr char kServiceUser[] = "nobody";

// qx-web running with its own temporary folder, so that what it leaves
// behind can be seen.
class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> arguments = {}, const Launch& launch = {}) {
    ownsRoot_ = launch.root.empty();
    root_ = ownsRoot_
                ? std::filesystem::temp_directory_path() / ("qx-web-test-" + std::to_string(::getpid()) + "-" +
                                                            std::to_string(Clock::now().time_since_epoch().count()))
                : launch.root;
    std::filesystem::create_directories(root_);
    // Open to the server's own user, as the temporary folder is.
    std::filesystem::permissions(root_, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    // Found (and copied) before the fork: the child only starts it.
    const std::string program = launch.qxWeb.empty() ? ServedPrograms::QxWeb() : launch.qxWeb;
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::setenv("TMPDIR", root_.c_str(), 1);
      if (launch.openFiles > 0) {
        const rlimit files{launch.openFiles, launch.openFilesHard > 0 ? launch.openFilesHard : launch.openFiles};
        ::setrlimit(RLIMIT_NOFILE, &files);
      }
      if (!launch.preload.empty()) {
        ::setenv("LD_PRELOAD", launch.preload.c_str(), 1);
        // A sanitized server would otherwise refuse a library before its runtime.
        const char* given = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(given != nullptr ? given : "") + ":verify_asan_link_order=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
      }
      if (launch.noFileSpace) {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
      }
      std::vector<std::string> args = {program, "--listen", "127.0.0.1:0"};
      if (::geteuid() == 0 && !launch.asRootWithoutUser) args.insert(args.end(), {"--user", kServiceUser});
      args.insert(args.end(), arguments.begin(), arguments.end());
      std::vector<char*> argv;
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    output_ = ::fdopen(out[0], "r");
    char line[512] = {};
    if (std::fgets(line, sizeof line, output_) == nullptr) return;
    firstLine_ = line;
    const std::string prefix = "QX is served at http://127.0.0.1:";
    if (firstLine_.rfind(prefix, 0) != 0) return;
    const std::size_t slash = firstLine_.find('/', prefix.size());
    port_ = static_cast<unsigned short>(std::stoi(firstLine_.substr(prefix.size(), slash - prefix.size())));
    const std::size_t token = firstLine_.find("token=");
    token_ = firstLine_.substr(token + 6, firstLine_.find('\n') - token - 6);
  }
  ~ServerProcess() {
    Stop();
    std::error_code ignored;
    if (ownsRoot_) std::filesystem::remove_all(root_, ignored);
  }

  // The next line the server printed after its first (empty at its end).
  std::string NextLine() {
    char line[512] = {};
    if (output_ == nullptr || std::fgets(line, sizeof line, output_) == nullptr) return "";
    return line;
  }
  // Ends it with SIGKILL, as a crash or the out-of-memory killer would.
  void Kill() {
    if (pid_ <= 0 || exited_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exited_ = true;
    status_ = status;
    if (output_) std::fclose(output_);
    output_ = nullptr;
  }

  unsigned short Port() const { return port_; }
  const std::string& Token() const { return token_; }
  const std::string& FirstLine() const { return firstLine_; }
  pid_t Pid() const { return pid_; }
  // The server's temporary folder, in which it makes its own.
  const std::filesystem::path& Root() const { return root_; }
  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

  bool Running() const { return pid_ > 0 && ::kill(pid_, 0) == 0 && !exited_; }
  // SIGTERM, then the exit status (nothing when it did not end in 20 s).
  std::optional<int> Stop() {
    if (pid_ <= 0 || exited_) return status_;
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        status_ = status;
        if (output_) std::fclose(output_);
        output_ = nullptr;
        return status_;
      }
      std::this_thread::sleep_for(10ms);
    }
    ::kill(pid_, SIGKILL);
    return std::nullopt;
  }
  // What is left in the server's temporary folder.
  std::vector<std::string> LeftBehind() const {
    std::vector<std::string> left;
    std::error_code error;
    // A folder the server removes meanwhile ends the walk, not the test.
    for (auto entry = std::filesystem::recursive_directory_iterator(root_, error);
         !error && entry != std::filesystem::end(entry); entry.increment(error)) {
      left.push_back(entry->path().string());
    }
    return left;
  }
  // The processes whose parent is the server, one a session: bwrap, or
  // QXMAIN itself without the sandbox.
  std::vector<pid_t> Children() const { return ChildrenOf(pid_); }
  // The QXMAINs of its sessions, inside their sandboxes or not.
  std::vector<pid_t> QxMains() const {
    std::vector<pid_t> qxmains;
    for (pid_t pid : DescendantsOf(pid_)) {
      if (CommandName(pid) == "QXMAIN") qxmains.push_back(pid);
    }
    return qxmains;
  }

 private:
  std::filesystem::path root_;
  bool ownsRoot_ = true;
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
  std::string firstLine_;
  std::string token_;
  unsigned short port_ = 0;
  bool exited_ = false;
  std::optional<int> status_;
};

// One step of a key script: wait for TEXT on the screen, then type KEYS.
struct Step {
  std::string waitFor;
  std::string keys;
};

// From the main menu through "Plot a Truncated Fourier Series" to the
// plot of 1 cos t + 0.5 cos(2t + 90 deg), shown as a sixel picture.
inline const std::vector<Step> kToThePlot = {
    {"MAIN MENU", "4\r"},
    {"4. FOURIER ANALYSIS", "2\r"},
    {"What is the average value of f(t)?", "0\r"},
    {"How many harmonics do you wish to include in the series?", "2\r"},
    {"(Which, 1 or 2)?", "1\r"},
    {"# 1", "1,0\r"},
    {"# 2", "0.5,90\r"},
};
// From the plot back through the closing question and the menus to the
// end of QXMAIN.
inline const std::vector<Step> kFromThePlotToTheEnd = {
    {"", "\r"},
    {"Would you like a listing of the amplitudes? (Y or N)", "n\r"},
    {"Do you have another truncated series to plot? (Y or N)", "n\r"},
    {"4. FOURIER ANALYSIS", "5\r"},
    {"MAIN MENU", "6\r"},
};

// The status with which the server answers a WebSocket handshake.
inline int UpgradeStatus(unsigned short port, const std::string& token, const std::string& origin) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  beast::error_code error;
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
  if (error) return 0;
  http::request<http::empty_body> request(http::verb::get, "/session?token=" + token, 11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  request.set(http::field::connection, "Upgrade");
  request.set(http::field::upgrade, "websocket");
  request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  request.set(http::field::sec_websocket_version, "13");
  if (!origin.empty()) request.set(http::field::origin, origin);
  http::write(stream, request, error);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response, error);
  return error && error != http::error::end_of_stream ? 0 : static_cast<int>(response.result_int());
}

// A plain HTTP GET; the status and body (status 0 when no answer came
// within LIMIT).
inline std::pair<int, std::string> HttpGet(unsigned short port, const std::string& target,
                                           const std::string& origin = "", std::chrono::milliseconds limit = 30s) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  beast::error_code error;
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
  if (error) return {0, ""};
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
  const timeval wait{
      static_cast<time_t>(seconds.count()),
      static_cast<suseconds_t>(std::chrono::duration_cast<std::chrono::microseconds>(limit - seconds).count())};
  ::setsockopt(stream.socket().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  http::request<http::empty_body> request(http::verb::get, target, 11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  if (!origin.empty()) request.set(http::field::origin, origin);
  http::write(stream, request, error);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response, error);
  if (error) return {0, ""};
  return {static_cast<int>(response.result_int()), response.body()};
}

class WebClient : public TabClient<WebClient> {
 public:
  WebClient() : ws_(io_) {}
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  // Opens /session with TOKEN and ORIGIN; on a refusal, the HTTP status.
  bool Connect(const ServerProcess& server, const std::string& token, const std::string& origin) {
    beast::error_code error;
    beast::get_lowest_layer(ws_).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.Port()), error);
    if (error) return false;
    beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true));
    ws_.set_option(websocket::stream_base::decorator(
        [origin](websocket::request_type& request) { request.set(http::field::origin, origin); }));
    ws_.handshake(server.Host(), "/session?token=" + token, error);
    if (error) return false;
    open_ = true;
    Read();
    return true;
  }

  void SendFrame(const std::string& frame, bool binary = false) {
    Note(">", frame);
    ws_.binary(binary);
    beast::error_code error;
    ws_.write(asio::buffer(frame), error);
    if (error) open_ = false;
  }
  void Type(const std::string& keys) { SendFrame("k" + keys); }

  // Follows STEPS; whether every awaited text came.
  bool Play(const std::vector<Step>& steps, std::chrono::milliseconds limit = 15s) {
    for (const Step& step : steps) {
      if (!step.waitFor.empty() && !WaitForScreen(step.waitFor, limit)) return false;
      Type(step.keys);
    }
    return true;
  }
  const std::string& SessionId() const { return sessionId_; }
  const std::string& LastText() const { return lastText_; }
  const std::vector<std::string>& Texts() const { return texts_; }
  // The bells (BEL bytes) among the terminal bytes so far.
  std::size_t Bells() const { return bells_; }

  // The last frames each way, escaped, for a failure message.
  std::string Transcript() const {
    std::string text;
    for (const std::string& line : transcript_) text += line + "\n";
    return text;
  }

 private:
  void Read() {
    ws_.async_read(buffer_, [this](beast::error_code error, std::size_t) {
      if (error) {
        open_ = false;
        closeReason_ = std::string(ws_.reason().reason.c_str());
        return;
      }
      const std::string frame = beast::buffers_to_string(buffer_.data());
      buffer_.consume(buffer_.size());
      if (ws_.got_text()) {
        lastText_ = frame;
        texts_.push_back(frame);
        const std::size_t at = frame.find("\"session\":\"");
        if (at != std::string::npos) sessionId_ = frame.substr(at + 11, 32);
      } else {
        TakeTerminalBytes(frame);
      }
      Read();
    });
  }

  // Into the screen, and QX's questions answered as the page's terminal
  // answers them.
  void TakeTerminalBytes(const std::string& bytes) {
    Note("<", bytes);
    bells_ += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\a'));
    const std::string answers = Feed(bytes);
    if (!answers.empty()) SendFrame("k" + answers);
  }

  void Note(const char* way, const std::string& bytes) {
    std::string line = way;
    for (char c : bytes.substr(0, 200)) {
      if (c >= 32 && c < 127) {
        line += c;
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
        line += hex;
      }
    }
    if (bytes.size() > 200) line += "... (" + std::to_string(bytes.size()) + " bytes)";
    transcript_.push_back(line);
    if (transcript_.size() > 30) transcript_.erase(transcript_.begin());
  }

  std::vector<std::string> transcript_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::string sessionId_;
  std::string lastText_;
  std::vector<std::string> texts_;
  std::size_t bells_ = 0;
};

}  // namespace qx::web::test
