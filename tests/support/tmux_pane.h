// A real terminal for end-to-end tests: a tmux server of its own with one
// pane running a plain shell. Keys are typed with send-keys and the screen
// is read back with capture-pane.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qx::test {

// text in single quotes for the shell.
inline std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What command writes to its standard output; its errors are dropped.
inline std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  ::pclose(pipe);
  return output;
}

inline bool TmuxInstalled() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

class TmuxPane {
 public:
  // A cols x rows pane whose shell starts in folder (the current folder if
  // empty). The server's socket lies in a folder of its own, named after
  // the test, which goes with the pane.
  TmuxPane(const std::string& testName, int cols, int rows, const std::filesystem::path& folder = {})
      : socketFolder_(SocketFolder(testName)), socket_((socketFolder_ / "socket").string()) {
    const std::string shell = "env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 PS1='qx-shell$ ' sh";
    const std::string start = folder.empty() ? "" : " -c " + Quote(folder.string());
    Tmux("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + start + " " + Quote(shell));
    WaitForText("qx-shell$");
  }
  // The server ends and leaves its socket file behind: both go.
  ~TmuxPane() {
    Tmux("kill-server");
    std::error_code ec;
    std::filesystem::remove_all(socketFolder_, ec);
  }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  std::string Tmux(const std::string& arguments) const {
    return RunCommand("tmux -S " + Quote(socket_) + " -f /dev/null " + arguments);
  }
  const std::string& SocketPath() const { return socket_; }
  // text typed as it stands.
  void Type(const std::string& text) const { Tmux("send-keys -l " + Quote(text)); }
  // Keys by tmux's names ("Enter", "Down", "C-c"); other words are typed.
  void Keys(const std::string& keys) const { Tmux("send-keys " + keys); }
  std::string Screen() const { return Tmux("capture-pane -p"); }
  std::string ColouredScreen() const { return Tmux("capture-pane -p -e"); }
  std::string Show(const std::string& format) const { return Tmux("display-message -p " + Quote(format)); }

  // Waits until the screen satisfies ready (a bounded wait for the program
  // to get there, not a measure of its speed) and returns that screen; the
  // last screen seen, with a failure, if it never does.
  std::string WaitFor(const std::function<bool(const std::string&)>& ready) const {
    std::string screen;
    if (Await(ready, screen)) return screen;
    ADD_FAILURE() << "screen never got ready; it shows:\n" << screen;
    return screen;
  }
  std::string WaitForText(const std::string& text) const { return WaitFor(Showing(text)); }
  // Whether text comes on the screen within the bounded wait, for a test
  // that goes on only if it does.
  bool Shows(const std::string& text) const { return ShowsAll({text}); }
  // Whether every one of texts stands on one screen within the bounded
  // wait: the terminal receives a screen top to bottom, so a test that
  // reads several rows waits for all of them.
  bool ShowsAll(const std::vector<std::string>& texts) const {
    std::string screen;
    return Await(
        [&texts](const std::string& shown) {
          return std::all_of(texts.begin(), texts.end(),
                             [&shown](const std::string& text) { return shown.find(text) != std::string::npos; });
        },
        screen);
  }

 private:
  static constexpr auto kReadyWait = std::chrono::seconds(10);

  static std::function<bool(const std::string&)> Showing(const std::string& text) {
    return [text](const std::string& screen) { return screen.find(text) != std::string::npos; };
  }
  bool Await(const std::function<bool(const std::string&)>& ready, std::string& screen) const {
    const auto deadline = std::chrono::steady_clock::now() + kReadyWait;
    while (std::chrono::steady_clock::now() < deadline) {
      screen = Screen();
      if (ready(screen)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // A fresh folder under the system's temporary folder for the socket.
  static std::filesystem::path SocketFolder(const std::string& testName) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("qx-tmux-" + testName + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for the tmux socket");
    return pattern;
  }

  std::filesystem::path socketFolder_;
  std::string socket_;
};

}  // namespace qx::test
