// The terminal as one program holds it: its modes, its signals and the
// promise to give it back as it was found.
//
// Order: the session is made first, before anything is written: it saves
// the terminal's modes, installs the signal handlers and switches to raw
// mode, so that a signal during the start-up questions already finds the
// terminal restorable. Hold() then enters the full-screen state (the
// alternate screen, the cursor hidden) with the bytes the backend gives;
// Give() gives it back once, with precomputed bytes, and is safe to call
// again. A failed start of another program is followed by Hold() again.
//
// Signals: every signal whose default action ends the process (SIGSEGV,
// SIGABRT, SIGBUS and SIGFPE included) restores the terminal from its
// handler, with tcsetattr and write only, then ends the process by that
// signal's default action so that a parent sees the true cause. A signal
// sent to end the program (SIGTERM, SIGINT, ..., not a fault, not a hang-up)
// first waits, as long as the backend says, for the terminal's answers
// still due, reading and dropping them, so that the shell does not read
// them. SIGTSTP gives the terminal back and stops the whole process group,
// as the shell's job control expects of a full-screen program; SIGCONT
// takes the terminal again and asks for the screen to be drawn anew.
// SIGWINCH and SIGCONT wake a waiting program through a pipe: nothing is
// polled while the program waits.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qx {

class TerminalSession {
 public:
  // Throws std::runtime_error when standard input or output is not a
  // terminal. Only one session exists at a time.
  TerminalSession();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // The bytes that enter the full-screen state and those that leave it
  // (written by Give and by the signal handlers). The leave bytes may be
  // changed at any time (a picture protocol found late adds its reset).
  void SetScreenBytes(std::string_view enter, std::string_view leave);

  // Raw mode and the enter bytes.
  void Hold();
  // The leave bytes and the saved modes; nothing when already given back.
  void Give();
  bool Held() const;

  // Until when the terminal's answers to the start-up questions are due
  // (none: no answer is due). The end of the device attributes answer
  // (ESC [ ? ... c) ends the wait.
  void AnswersDueUntil(std::optional<std::chrono::steady_clock::time_point> deadline);

  // Writes everything, waiting as the terminal needs.
  void Write(std::string_view bytes) const;

  // The file descriptor that becomes readable when a window change or a
  // resume is pending; poll it beside standard input.
  int WakeFd() const;
  // Clears and returns what the signal handlers noted since the last call.
  bool TakeWindowChanged();
  bool TakeResumed();

  // The window size the terminal gives the kernel.
  struct WindowSize {
    int cols = 0;
    int rows = 0;
    int widthPx = 0;
    int heightPx = 0;
  };
  WindowSize Window() const;

 private:
  std::string enter_;
};

}  // namespace qx
