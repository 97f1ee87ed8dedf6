// QXMAIN as a user meets it: the program runs in a real terminal (a tmux
// pane) in a prepared working folder; keys are typed with send-keys and the
// screen is read back with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

constexpr auto kWait = std::chrono::seconds(10);

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Run(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  ::pclose(pipe);
  return output;
}

// A working folder as run.sh prepares it, and a tmux server of its own
// with one 80x25 pane running a shell in that folder.
class QxMainSession {
 public:
  explicit QxMainSession(const std::string& testName)
      : folder_(std::filesystem::temp_directory_path() / ("qx-e2e-main-" + std::to_string(::getpid()) + testName)),
        socket_("qx-e2e-main-" + std::to_string(::getpid()) + "-" + testName) {
    std::filesystem::create_directories(folder_);
    const std::filesystem::path bin = QX_BIN_DIR;
    std::filesystem::create_symlink(bin / "QXMAIN", folder_ / "QXMAIN");
    std::filesystem::create_symlink(bin / "topic_standin", folder_ / "TOPIC1.EXE");
    std::ofstream(folder_ / "QXDAT", std::ios::binary) << "1\r\n7\r\n1\r\n14\r\n4\r\n9\r\n";
    const std::string shell = "env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 PS1='qx-shell$ ' sh";
    Tmux("new-session -d -x 80 -y 25 -c " + Quote(folder_.string()) + " " + Quote(shell));
    WaitFor("qx-shell$");
  }
  ~QxMainSession() {
    Tmux("kill-server");
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  std::string Tmux(const std::string& arguments) const {
    return Run("tmux -L " + socket_ + " -f /dev/null " + arguments);
  }
  void Type(const std::string& keys) const { Tmux("send-keys -t 0 " + keys); }
  std::string Screen() const { return Tmux("capture-pane -p -t 0"); }
  bool WaitFor(const std::string& text) const {
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < end) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::filesystem::path folder_;
  std::string socket_;
};

bool TmuxInstalled() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

TEST(QxMainInTerminal, MainMenuFourierMenuTopicStandInAndReturnToDos) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  QxMainSession session("menu");
  session.Type("./QXMAIN Enter");
  ASSERT_TRUE(session.WaitFor("MAIN MENU")) << session.Screen();
  EXPECT_NE(session.Screen().find(" 4)  Fourier Analysis"), std::string::npos) << session.Screen();
  EXPECT_NE(session.Screen().find("Use up and down ARROWS or type a NUMBER to move,"), std::string::npos);

  session.Type("Down Down Down Enter");
  ASSERT_TRUE(session.WaitFor("4. FOURIER ANALYSIS")) << session.Screen();
  session.Type("5 Enter");
  ASSERT_TRUE(session.WaitFor("MAIN MENU")) << session.Screen();

  // Item 1 starts the stand-in of topic 1, which starts QXMAIN again.
  session.Type("Enter");
  ASSERT_TRUE(session.WaitFor("TOPIC1.EXE is a separate program")) << session.Screen();
  session.Type("Enter");
  ASSERT_TRUE(session.WaitFor("MAIN MENU")) << session.Screen();

  session.Type("6 Enter");
  ASSERT_TRUE(session.WaitFor("qx-shell$")) << session.Screen();
  EXPECT_EQ(session.Screen().find("MAIN MENU"), std::string::npos) << session.Screen();
}

}  // namespace
