// A terminal played by the test: the program runs in a pseudo-terminal,
// its questions are answered as a given emulator answers them, after a
// chosen delay, and every byte it writes is kept. The bytes also drive a
// screen emulation (libvterm), so a test can read the text rows the user
// would see, alternate screen and all.
//
// Sixel pictures are followed as xterm and mlterm keep them: a picture
// covers the cells from the cursor on that its pixels reach (at the
// kernel's cell size), and whatever changes a cell afterwards (an erase,
// a character, a switch of screens) takes the picture away from that
// cell, while cells the program leaves alone keep what was drawn there.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/code_page.h"

namespace qx::test {

// How one emulator answers the start-up questions.
struct TerminalProfile {
  const char* name = "";
  bool answers = true;  // false: the terminal answers nothing at all
  std::string deviceAttributes;
  bool kitty = false;   // answers the kitty graphics query with OK
  int cellWidthPx = 0;  // answers the cell size question (0: does not)
  int cellHeightPx = 0;
  std::string synchronizedOutput;  // its DECRPM answer, or "" for none
  std::chrono::milliseconds delay{0};
  // Answers the question for the largest sixel image (XTSMGRAPHICS) as
  // xterm does: this size (its maxGraphicSize), bounded by the window's
  // pixels (0: does not answer).
  int sixelMaxWidthPx = 0;
  int sixelMaxHeightPx = 0;
};

inline TerminalProfile XtermProfile(std::chrono::milliseconds delay = {}) {
  return {"xterm", true, "\x1b[?63;1;2;4;6;9;15;16;22;28c", false, 0, 0, "\x1b[?2026;0$y", delay, 1000, 1000};
}
inline TerminalProfile KittyProfile(std::chrono::milliseconds delay = {}) {
  return {"kitty", true, "\x1b[?62;c", true, 9, 20, "\x1b[?2026;2$y", delay};
}
inline TerminalProfile MltermProfile(std::chrono::milliseconds delay = {}) {
  return {"mlterm", true, "\x1b[?63;1;2;3;4;6;7;15;18;22;29c", false, 10, 22, "\x1b[?2026;0$y", delay};
}
inline TerminalProfile PlainProfile(std::chrono::milliseconds delay = {}) {
  return {"plain", true, "\x1b[?1;2c", false, 0, 0, "", delay};
}
inline TerminalProfile SilentProfile() { return {"silent", false, "", false, 0, 0, "", {}}; }

class FakeTerminal {
 public:
  using Clock = std::chrono::steady_clock;

  // A window of cols x rows cells of cellWidthPx x cellHeightPx pixels, as
  // the kernel reports it (0: no pixel size).
  FakeTerminal(TerminalProfile profile, int cols, int rows, int cellWidthPx = 0, int cellHeightPx = 0)
      : profile_(std::move(profile)), cols_(cols), rows_(rows), cellW_(cellWidthPx), cellH_(cellHeightPx) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    pictureCells_.assign(static_cast<std::size_t>(rows * cols), false);
    static VTermScreenCallbacks screenCallbacks{};
    screenCallbacks.damage = [](VTermRect rect, void* user) {
      static_cast<FakeTerminal*>(user)->Uncover(rect);
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &screenCallbacks, this);
  }
  ~FakeTerminal() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) ::close(master_);
    vterm_free(vt_);
  }
  FakeTerminal(const FakeTerminal&) = delete;
  FakeTerminal& operator=(const FakeTerminal&) = delete;

  // Starts argv[0] in folder cwd with TERM and LANG as given and the
  // further environment entries ("NAME=value").
  void Start(const std::vector<std::string>& argv, const std::string& cwd = ".",
             const std::vector<std::string>& environment = {}, const std::string& term = "xterm-256color",
             const std::string& lang = "C.UTF-8") {
    winsize size = WindowSize();
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      // As a shell with job control does, the program runs in a process
      // group of its own in the foreground, so that a stop really stops it
      // (a stop sent to an orphaned group is discarded). This process waits
      // for it and ends as it ends.
      const pid_t program = ::fork();
      if (program > 0) {
        ::setpgid(program, program);
        ::tcsetpgrp(STDIN_FILENO, program);
        int status = 0;
        while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFSIGNALED(status)) {
          ::signal(WTERMSIG(status), SIG_DFL);
          ::kill(::getpid(), WTERMSIG(status));
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
      }
      // Signals that end the program leave no core file behind.
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::setpgid(0, 0);
      ::signal(SIGTTOU, SIG_IGN);
      ::tcsetpgrp(STDIN_FILENO, ::getpid());
      ::signal(SIGTTOU, SIG_DFL);
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      ::setenv("TERM", term.c_str(), 1);
      ::setenv("LANG", lang.c_str(), 1);
      ::setenv("LC_ALL", lang.c_str(), 1);
      ::unsetenv("TMUX");
      ::unsetenv("STY");
      ::unsetenv("QX_GRAPHICS");
      for (const std::string& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
      std::vector<char*> args;
      for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }

  // Reads, answers and feeds the screen until done(output) holds or the
  // limit passes (or the program has ended and nothing more comes).
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const Clock::time_point end = Clock::now() + limit;
    while (true) {
      if (done()) return true;
      const Clock::time_point now = Clock::now();
      if (now >= end) return false;
      int waitMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count());
      if (!pending_.empty()) {
        const auto due = std::chrono::ceil<std::chrono::milliseconds>(pending_.front().first - now).count();
        waitMs = std::max(0, std::min<int>(waitMs, static_cast<int>(due)));
      }
      waitMs = std::min(waitMs, 50);
      pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, waitMs) > 0) {
        char buffer[65536];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got > 0) {
          Take(std::string_view(buffer, static_cast<std::size_t>(got)));
        } else if (got < 0 && errno != EAGAIN && errno != EINTR) {
          closed_ = true;
        }
      }
      SendDueAnswers();
      if (closed_ && !status_) Reap();
      if (closed_ && status_) return done();
    }
  }

  // Waits until text appears in what was written since mark.
  bool WaitFor(std::string_view text, std::size_t mark = 0,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return RunUntil([&] { return output_.find(text, mark) != std::string::npos; }, limit);
  }
  // Waits until the screen shows text somewhere.
  bool WaitForScreen(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return RunUntil([&] { return ScreenText().find(text) != std::string::npos; }, limit);
  }
  // Reads for a while; for "nothing more comes" checks.
  void Settle(std::chrono::milliseconds time) {
    RunUntil([] { return false; }, time);
  }

  void Type(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(master_, bytes.data(), bytes.size());
      if (written <= 0) {
        if (errno == EAGAIN || errno == EINTR) {
          Settle(std::chrono::milliseconds(5));
          continue;
        }
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  void Resize(int cols, int rows, int cellWidthPx, int cellHeightPx) {
    const int oldCols = cols_, oldRows = rows_;
    cols_ = cols;
    rows_ = rows;
    cellW_ = cellWidthPx;
    cellH_ = cellHeightPx;
    // xterm and mlterm keep a picture where it was when the window
    // changes: the cells that still exist keep their part of it.
    std::vector<bool> cells(static_cast<std::size_t>(rows * cols), false);
    for (int row = 0; row < std::min(rows, oldRows); ++row) {
      for (int col = 0; col < std::min(cols, oldCols); ++col) {
        cells[static_cast<std::size_t>(row * cols + col)] =
            pictureCells_[static_cast<std::size_t>(row * oldCols + col)];
      }
    }
    pictureCells_ = std::move(cells);
    resizing_ = true;
    vterm_set_size(vt_, rows, cols);
    resizing_ = false;
    winsize size = WindowSize();
    ::ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
  }
  void SetProfile(TerminalProfile profile) { profile_ = std::move(profile); }

  // The program's process group is the terminal's foreground group.
  void Signal(int signalNumber) const { ::kill(-::tcgetpgrp(master_), signalNumber); }
  pid_t ProgramPid() const { return ::tcgetpgrp(master_); }
  // Waits until the program is stopped (its state in /proc is T).
  bool WaitStopped(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return RunUntil(
        [&] {
          std::ifstream stat("/proc/" + std::to_string(ProgramPid()) + "/stat");
          std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
          const std::size_t paren = text.rfind(')');
          return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'T';
        },
        limit);
  }
  // The pseudo-terminal is in line mode with echo, as a shell leaves it.
  bool LineModeAndEcho() const {
    termios modes{};
    ::tcgetattr(master_, &modes);
    return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
  }

  // The wait status once the program has ended; none when it still runs
  // after the limit.
  std::optional<int> WaitExit(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    RunUntil(
        [&] {
          if (!status_) Reap();
          return status_.has_value();
        },
        limit);
    // Whatever is still buffered in the pseudo-terminal.
    if (status_) RunUntil([] { return false; }, std::chrono::milliseconds(50));
    return status_;
  }

  const std::string& Output() const { return output_; }
  std::size_t Mark() const { return output_.size(); }
  std::string Since(std::size_t mark) const { return output_.substr(mark); }
  // How many times the program asked the device attributes.
  int DeviceAttributeQuestions() const { return deviceAttributeQuestions_; }

  // The screen's text, row by row from 1, trailing blanks removed.
  std::string Row(int row) const {
    std::string text;
    for (int col = 0; col < cols_; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell);
      const std::uint32_t ch = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      AppendUtf8(text, static_cast<char32_t>(ch));
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  std::string ScreenText() const {
    std::string text;
    for (int row = 1; row <= rows_; ++row) text += Row(row) + "\n";
    return text;
  }
  // The cells (row, column from 1) that show a part of a sixel picture.
  std::vector<std::pair<int, int>> PictureCells() const {
    std::vector<std::pair<int, int>> cells;
    for (int row = 1; row <= rows_; ++row) {
      for (int col = 1; col <= cols_; ++col) {
        if (pictureCells_[static_cast<std::size_t>((row - 1) * cols_ + (col - 1))]) cells.emplace_back(row, col);
      }
    }
    return cells;
  }

  // The text of cells first to last (columns from 1) of a row, one
  // character per cell, blanks kept.
  std::string Cells(int row, int first, int last) const {
    std::string text;
    for (int col = std::max(first, 1); col <= std::min(last, cols_); ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
      AppendUtf8(text, static_cast<char32_t>(cell.chars[0] == 0 ? U' ' : cell.chars[0]));
    }
    return text;
  }
  // The cursor as the emulation has it, rows and columns from 1.
  std::pair<int, int> Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row + 1, pos.col + 1};
  }

 private:
  winsize WindowSize() const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols_);
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_xpixel = static_cast<unsigned short>(cols_ * cellW_);
    size.ws_ypixel = static_cast<unsigned short>(rows_ * cellH_);
    return size;
  }

  void Uncover(VTermRect rect) {
    if (resizing_) return;
    for (int row = std::max(rect.start_row, 0); row < std::min(rect.end_row, rows_); ++row) {
      for (int col = std::max(rect.start_col, 0); col < std::min(rect.end_col, cols_); ++col) {
        pictureCells_[static_cast<std::size_t>(row * cols_ + col)] = false;
      }
    }
  }

  // A DCS string (its first bytes, ESC P left out): a sixel image with its raster
  // attributes ("q" then "1;1;width;height) covers cells from the cursor.
  void Picture(std::string_view command) {
    const std::size_t q = command.find("q\"1;1;");
    if (q == std::string_view::npos || cellW_ <= 0 || cellH_ <= 0) return;
    int widthPx = 0, heightPx = 0;
    if (std::sscanf(std::string(command.substr(q + 6)).c_str(), "%d;%d", &widthPx, &heightPx) != 2) return;
    VTermPos at{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &at);
    const int lastRow = std::min(rows_, at.row + (heightPx + cellH_ - 1) / cellH_);
    const int lastCol = std::min(cols_, at.col + (widthPx + cellW_ - 1) / cellW_);
    for (int row = at.row; row < lastRow; ++row) {
      for (int col = at.col; col < lastCol; ++col) pictureCells_[static_cast<std::size_t>(row * cols_ + col)] = true;
    }
  }

  void Reap() {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  }

  void Take(std::string_view bytes) {
    output_.append(bytes);
    // libvterm knows no APC strings (kitty pictures) nor sixel pictures
    // (DCS strings): they are kept from it, and a sixel picture is placed
    // at the cursor the bytes before it left.
    std::string forScreen;
    for (char c : bytes) {
      if (inApc_) {
        if (apcEscape_ && c == '\\') {
          inApc_ = false;
          if (inDcs_) Picture(dcs_);
        } else if (inDcs_ && !apcEscape_ && c != '\x1b' && dcs_.size() < 64) {
          dcs_ += c;
        }
        apcEscape_ = c == '\x1b';
        continue;
      }
      if (escape_ && (c == '_' || c == 'P')) {
        forScreen.pop_back();
        vterm_input_write(vt_, forScreen.data(), forScreen.size());
        forScreen.clear();
        inApc_ = true;
        inDcs_ = c == 'P';
        dcs_.clear();
        apcEscape_ = false;
        escape_ = false;
        continue;
      }
      escape_ = c == '\x1b';
      forScreen += c;
    }
    vterm_input_write(vt_, forScreen.data(), forScreen.size());
    FindQuestions();
  }

  // Finds whole questions in what is new and queues their answers.
  void FindQuestions() {
    static constexpr std::string_view kFixed[] = {"\x1b[16t", "\x1b[14t", "\x1b[?2;1;0S", "\x1b[?2026$p", "\x1b[c"};
    while (true) {
      const std::size_t esc = output_.find('\x1b', scanned_);
      if (esc == std::string::npos) {
        scanned_ = output_.size();
        return;
      }
      const std::string_view rest = std::string_view(output_).substr(esc);
      std::string answer;
      std::size_t length = 0;
      if (rest.substr(0, 3) == "\x1b_G" || std::string_view("\x1b_G").substr(0, rest.size()) == rest) {
        const std::size_t end = rest.find("\x1b\\");
        if (end == std::string_view::npos) return;  // not whole yet
        length = end + 2;
        if (rest.substr(0, length).find("a=q") != std::string_view::npos && profile_.kitty) {
          answer = "\x1b_Gi=31;OK\x1b\\";
        }
      } else {
        for (std::string_view question : kFixed) {
          if (rest.substr(0, question.size()) == question) {
            length = question.size();
            answer = AnswerTo(question);
            break;
          }
          if (rest.size() < question.size() && question.substr(0, rest.size()) == rest) return;  // not whole yet
        }
        if (length == 0) length = 1;  // no question
      }
      scanned_ = esc + length;
      if (profile_.answers && !answer.empty()) pending_.emplace_back(Clock::now() + profile_.delay, answer);
    }
  }

  std::string AnswerTo(std::string_view question) {
    if (question == "\x1b[16t" && profile_.cellWidthPx > 0) {
      return "\x1b[6;" + std::to_string(profile_.cellHeightPx) + ";" + std::to_string(profile_.cellWidthPx) + "t";
    }
    if (question == "\x1b[14t" && profile_.cellWidthPx > 0) {
      return "\x1b[4;" + std::to_string(rows_ * profile_.cellHeightPx) + ";" +
             std::to_string(cols_ * profile_.cellWidthPx) + "t";
    }
    if (question == "\x1b[?2;1;0S" && profile_.sixelMaxWidthPx > 0) {
      const int widthPx = cellW_ > 0 ? std::min(profile_.sixelMaxWidthPx, cols_ * cellW_) : profile_.sixelMaxWidthPx;
      const int heightPx = cellH_ > 0 ? std::min(profile_.sixelMaxHeightPx, rows_ * cellH_) : profile_.sixelMaxHeightPx;
      return "\x1b[?2;0;" + std::to_string(widthPx) + ";" + std::to_string(heightPx) + "S";
    }
    if (question == "\x1b[?2026$p") return profile_.synchronizedOutput;
    if (question == "\x1b[c") {
      ++deviceAttributeQuestions_;
      return profile_.deviceAttributes;
    }
    return "";
  }

  void SendDueAnswers() {
    while (!pending_.empty() && pending_.front().first <= Clock::now()) {
      Type(pending_.front().second);
      pending_.pop_front();
    }
  }

  TerminalProfile profile_;
  int cols_;
  int rows_;
  int cellW_;
  int cellH_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  pid_t pid_ = -1;
  int master_ = -1;
  bool closed_ = false;
  std::optional<int> status_;
  std::string output_;
  std::size_t scanned_ = 0;
  bool escape_ = false;
  bool inApc_ = false;
  bool apcEscape_ = false;
  bool inDcs_ = false;  // the string is a DCS string
  std::string dcs_;     // its first bytes
  int deviceAttributeQuestions_ = 0;
  std::vector<bool> pictureCells_;
  bool resizing_ = false;
  std::deque<std::pair<Clock::time_point, std::string>> pending_;
};

}  // namespace qx::test
