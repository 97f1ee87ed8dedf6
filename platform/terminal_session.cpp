#include "platform/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace qx {

namespace {

// What a signal handler needs to give the terminal back. A signal can come
// at any moment, so this is the one piece of state outside the session
// object: the leave bytes live in two buffers, and the handler reads the one
// the index names, so that changing them never shows a handler half a text.
struct LeaveBytes {
  char data[512] = {};
  std::size_t length = 0;
};
struct SignalState {
  termios savedModes{};
  termios rawModes{};
  LeaveBytes leave[2];
  std::atomic<int> current{0};
  // Until when answers are due, in nanoseconds of the monotonic clock (that
  // of std::chrono::steady_clock); 0 when none is.
  std::atomic<long long> answersDueNs{0};
  volatile std::sig_atomic_t held = 0;
  volatile std::sig_atomic_t windowChanged = 0;
  volatile std::sig_atomic_t resumed = 0;
  int wakeRead = -1;
  int wakeWrite = -1;
  struct sigaction previous[NSIG] = {};
  bool installed[NSIG] = {};
};
SignalState state;
bool sessionExists = false;

void WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

// Async-signal-safe: write and tcsetattr only.
void GiveBackNow() {
  if (!state.held) return;
  state.held = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &state.savedModes);
  const LeaveBytes& bytes = state.leave[state.current.load()];
  WriteAll(STDOUT_FILENO, bytes.data, bytes.length);
}

// The end of the device attributes answer, ESC [ ? digits and semicolons c,
// found in bytes fed one at a time.
class DeviceAttributesEnd {
 public:
  bool Feed(char c) {
    if (state_ == kParameters) {
      if (c == 'c') return true;
      if ((c >= '0' && c <= '9') || c == ';') return false;
    } else if (state_ == kEscape && c == '[') {
      state_ = kCsi;
      return false;
    } else if (state_ == kCsi && c == '?') {
      state_ = kParameters;
      return false;
    }
    state_ = c == '\x1b' ? kEscape : kGround;
    return false;
  }

 private:
  enum State { kGround, kEscape, kCsi, kParameters };
  State state_ = kGround;
};

// Async-signal-safe: clock_gettime, poll and read only. Reads and drops
// what the terminal sends until its answers have all come or their time is
// over.
void DropAnswersNow() {
  const long long dueNs = state.answersDueNs.load();
  if (dueNs == 0 || !state.held) return;
  const int savedErrno = errno;
  DeviceAttributesEnd end;
  while (true) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long leftNs = dueNs - (static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    if (leftNs <= 0) break;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&input, 1, static_cast<int>((leftNs + 999999) / 1000000));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (input.revents & POLLIN) == 0) break;
    char bytes[256];
    const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bool complete = false;
    for (ssize_t i = 0; i < got; ++i) complete = end.Feed(bytes[i]) || complete;
    if (complete) break;
  }
  state.answersDueNs.store(0);
  errno = savedErrno;
}

// Faults leave the program in no state to wait, and after a hang-up or a
// broken pipe there is nobody to answer.
bool SentToEnd(int signalNumber) {
  switch (signalNumber) {
    case SIGHUP:
    case SIGPIPE:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGSEGV:
    case SIGSYS:
      return false;
    default:
      return true;
  }
}

void Wake() {
  const int savedErrno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(state.wakeWrite, &byte, 1);
  errno = savedErrno;
}

extern "C" void OnFatalSignal(int signalNumber) {
  if (SentToEnd(signalNumber)) DropAnswersNow();
  GiveBackNow();
  // End by the signal's own default action (or the handler that was there
  // before, such as a sanitizer's): a fault happens again on return, any
  // other signal is raised again and delivered when the handler returns.
  ::sigaction(signalNumber, &state.previous[signalNumber], nullptr);
  ::raise(signalNumber);
}

extern "C" void OnStop(int) {
  const int savedErrno = errno;
  const bool wasHeld = state.held;
  GiveBackNow();
  // Stop for real, as the default action would.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  // The whole process group stops, not this process alone: a parent in it
  // that waits for the program (a shell running a script, make, su -c,
  // nsenter) stops with it, so that the shell sees its job stopped and
  // takes the terminal back. A stop sent to this process alone stops the
  // group too.
  ::kill(0, SIGTSTP);
  // Continued: the handler again, and the terminal is taken back by the
  // program when it sees the resume.
  ::sigaction(SIGTSTP, &ours, nullptr);
  if (wasHeld) state.resumed = 1;
  errno = savedErrno;
}

extern "C" void OnContinue(int) {
  state.resumed = 1;
  Wake();
}

extern "C" void OnWindowChange(int) {
  state.windowChanged = 1;
  Wake();
}

extern "C" void GiveBackAtExit() { GiveBackNow(); }

// Signals whose default action ends the process.
constexpr int kFatalSignals[] = {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                 SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
#ifdef SIGSTKFLT
                                 SIGSTKFLT,
#endif
                                 SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

void Install(int signalNumber, void (*handler)(int)) {
  struct sigaction now {};
  ::sigaction(signalNumber, nullptr, &now);
  // A signal the caller chose to ignore (nohup) stays ignored.
  if (now.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = signalNumber == SIGWINCH || signalNumber == SIGCONT ? SA_RESTART : 0;
  ::sigaction(signalNumber, &action, &state.previous[signalNumber]);
  state.installed[signalNumber] = true;
}

void InstallHandlers() {
  for (int signalNumber : kFatalSignals) Install(signalNumber, OnFatalSignal);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) Install(signalNumber, OnFatalSignal);
  Install(SIGTSTP, OnStop);
  Install(SIGCONT, OnContinue);
  Install(SIGWINCH, OnWindowChange);
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    atExitRegistered = true;
    std::atexit(GiveBackAtExit);
  }
}

void UninstallHandlers() {
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (!state.installed[signalNumber]) continue;
    ::sigaction(signalNumber, &state.previous[signalNumber], nullptr);
    state.installed[signalNumber] = false;
  }
}

bool TakeFlag(volatile std::sig_atomic_t& flag) {
  char drain[64];
  while (::read(state.wakeRead, drain, sizeof drain) > 0) {
  }
  const bool set = flag != 0;
  flag = 0;
  return set;
}

}  // namespace

TerminalSession::TerminalSession() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    throw std::runtime_error(
        "QX must be started in a terminal window: its standard input and standard output are not a terminal.");
  }
  if (sessionExists) throw std::logic_error("one terminal session at a time");
  ::tcgetattr(STDIN_FILENO, &state.savedModes);
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("QX cannot make its wake-up pipe.");
  state.wakeRead = fds[0];
  state.wakeWrite = fds[1];
  sessionExists = true;

  // Raw mode: every byte as it comes, no echo, no signals from keys (Ctrl-C
  // is a key the program reads), CR kept as CR.
  termios raw = state.savedModes;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  // Line ends go out as written (the presenters write CR LF themselves).
  raw.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  state.rawModes = raw;

  SetScreenBytes("", "");
  InstallHandlers();
  state.held = 1;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &state.rawModes);
}

TerminalSession::~TerminalSession() {
  Give();
  UninstallHandlers();
  ::close(state.wakeRead);
  ::close(state.wakeWrite);
  state.wakeRead = state.wakeWrite = -1;
  sessionExists = false;
}

void TerminalSession::SetScreenBytes(std::string_view enter, std::string_view leave) {
  enter_ = std::string(enter);
  const int next = 1 - state.current.load();
  LeaveBytes& bytes = state.leave[next];
  bytes.length = std::min(leave.size(), sizeof bytes.data);
  std::memcpy(bytes.data, leave.data(), bytes.length);
  state.current.store(next);
}

void TerminalSession::Hold() {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &state.rawModes);
  state.held = 1;
  Write(enter_);
}

void TerminalSession::Give() { GiveBackNow(); }

bool TerminalSession::Held() const { return state.held != 0; }

void TerminalSession::AnswersDueUntil(std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (!deadline) {
    state.answersDueNs.store(0);
    return;
  }
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch()).count();
  state.answersDueNs.store(std::max<long long>(ns, 1));
}

void TerminalSession::Write(std::string_view bytes) const { WriteAll(STDOUT_FILENO, bytes.data(), bytes.size()); }

int TerminalSession::WakeFd() const { return state.wakeRead; }

bool TerminalSession::TakeWindowChanged() { return TakeFlag(state.windowChanged); }

bool TerminalSession::TakeResumed() { return TakeFlag(state.resumed); }

TerminalSession::WindowSize TerminalSession::Window() const {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

}  // namespace qx
