#include "web/server/qxmain_process.h"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "web/server/kept_files.h"
#include "web/server/session_sandbox.h"

namespace qx::web {

namespace {

void Limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  ::setrlimit(resource, &limit);
}

}  // namespace

std::optional<SessionScreen> SessionScreenNamed(std::optional<std::string_view> name) {
  if (!name || *name == "pictures") return SessionScreen::kPictures;
  if (*name == "words") return SessionScreen::kWords;
  return std::nullopt;
}

QxMainProcess StartQxMain(const std::filesystem::path& program, const std::filesystem::path& folder,
                          const SessionLimits& limits, SessionScreen screen, const SessionSandbox* sandbox,
                          bool held) {
  // Everything the child needs is made before the fork: after it only
  // calls that are safe in a forked child are made.
  const std::string programPath = program.string();
  const std::string folderPath = folder.string();
  std::vector<std::string> environment = {std::string("TERM=") + kTerminalType, std::string("LANG=") + kLocaleName,
                                          "HOME=" + folderPath, "PATH=/usr/bin:/bin"};
  if (screen == SessionScreen::kWords) environment.emplace_back("QX_GRAPHICS=words");
  // Sanitizer settings of a test run reach a sanitized QXMAIN too.
  for (std::string& setting : SanitizerSettings()) environment.push_back(std::move(setting));
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // In a sandbox, bwrap tells on this descriptor (3 in the child) which
  // process is the sandbox's first; a held one waits on the other (4).
  constexpr int kInfoFd = 3;
  constexpr int kBlockFd = 4;
  int info[2] = {-1, -1};
  int block[2] = {-1, -1};
  auto closePipes = [&] {
    for (int fd : {info[0], info[1], block[0], block[1]}) {
      if (fd >= 0) ::close(fd);
    }
  };
  // Every key of the session is recorded in the folder as it is typed, so
  // that the student can hand in the session itself (kept_files.h).
  const std::string record = "--record=" + std::string(kSessionKeysName);
  std::vector<std::string> arguments = {"QXMAIN", record};
  std::string executable = programPath;
  if (sandbox != nullptr) {
    if (::pipe2(info, O_CLOEXEC) != 0 || (held && ::pipe2(block, O_CLOEXEC) != 0)) {
      const int error = errno;
      closePipes();
      throw std::system_error(error, std::generic_category(), "a pipe for the sandbox of QXMAIN");
    }
    arguments = sandbox->Command(folder, {programPath, record}, kInfoFd, limits.processes, held ? kBlockFd : -1);
    executable = kBubblewrap;
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const sock_fprog& filter = PushedKeysFilter();

  winsize size{};
  size.ws_col = kScreenColumns;
  size.ws_row = kScreenRows;
  int terminalFd = -1;
  const pid_t pid = ::forkpty(&terminalFd, nullptr, nullptr, &size);
  if (pid < 0) {
    const int error = errno;
    closePipes();
    throw std::system_error(error, std::generic_category(), "a pseudo-terminal for QXMAIN");
  }
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGCHLD}) ::signal(signal, SIG_DFL);
    ::signal(SIGXFSZ, SIG_IGN);
    int firstClosed = 3;
    if (info[1] >= 0) {
      // Kept across the start of bwrap, each at its number: moved above
      // both first, so that neither lands on the other's.
      const int infoAbove = ::fcntl(info[1], F_DUPFD_CLOEXEC, kBlockFd + 1);
      const int blockAbove = block[0] >= 0 ? ::fcntl(block[0], F_DUPFD_CLOEXEC, kBlockFd + 1) : -1;
      if (infoAbove < 0 || (block[0] >= 0 && blockAbove < 0)) ::_exit(127);
      ::dup2(infoAbove, kInfoFd);
      firstClosed = kInfoFd + 1;
      if (blockAbove >= 0) {
        ::dup2(blockAbove, kBlockFd);
        firstClosed = kBlockFd + 1;
      }
    }
    ::close_range(static_cast<unsigned>(firstClosed), ~0U, 0);
    Limit(RLIMIT_CORE, 0, 0);
    Limit(RLIMIT_FSIZE, static_cast<rlim_t>(limits.fileBytes), static_cast<rlim_t>(limits.fileBytes));
    Limit(RLIMIT_NOFILE, static_cast<rlim_t>(limits.openFiles), static_cast<rlim_t>(limits.openFiles));
    if (limits.processes > 0 && sandbox == nullptr) {
      Limit(RLIMIT_NPROC, static_cast<rlim_t>(limits.processes), static_cast<rlim_t>(limits.processes));
    }
    Limit(RLIMIT_CPU, static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds + 5));
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for its shadow,
    // so a sanitized QXMAIN of a test build runs without this one limit.
    Limit(RLIMIT_AS, static_cast<rlim_t>(limits.memoryBytes), static_cast<rlim_t>(limits.memoryBytes));
#endif
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) ::_exit(127);
    if (::chdir(folderPath.c_str()) != 0) ::_exit(127);
    ::execve(executable.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::fcntl(terminalFd, F_SETFL, ::fcntl(terminalFd, F_GETFL) | O_NONBLOCK);
  ::fcntl(terminalFd, F_SETFD, FD_CLOEXEC);
  if (info[1] >= 0) {
    ::close(info[1]);
    ::fcntl(info[0], F_SETFL, O_NONBLOCK);
  }
  if (block[0] >= 0) ::close(block[0]);
  return {pid, terminalFd, info[0], block[1]};
}

void ReleaseQxMain(QxMainProcess& process) {
  if (process.releaseFd < 0) return;
  const char go = 1;
  while (::write(process.releaseFd, &go, 1) < 0 && errno == EINTR) {
  }
  ::close(process.releaseFd);
  process.releaseFd = -1;
}

void SetCellSize(int terminalFd, int widthPx, int heightPx) {
  winsize size{};
  size.ws_col = kScreenColumns;
  size.ws_row = kScreenRows;
  // The kernel wants the pixels of the whole text area: cells of 9x18 give 720x450. The largest
  // cell ParseClientMessage admits, 64x128, gives 5120x3200, which fits an unsigned short.
  size.ws_xpixel = static_cast<unsigned short>(widthPx * kScreenColumns);
  size.ws_ypixel = static_cast<unsigned short>(heightPx * kScreenRows);
  ::ioctl(terminalFd, TIOCSWINSZ, &size);
}

}  // namespace qx::web
