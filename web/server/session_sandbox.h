// The walls around each session's QXMAIN. bubblewrap (Debian's bwrap)
// starts it in namespaces of its own:
//  - a file system of its own, read-only, that holds only what QXMAIN
//    needs: the folders of the programs of the session folder (QXMAIN,
//    the topic stand-in), of the libraries the dynamic loader says they
//    load (none where they are linked statically) and of prlimit, the
//    loader's cache, the folder of the terminal type's
//    entry in the terminal database, the UTF-8 locale and /dev/null; the
//    session folder, which holds the setup file it starts with, is the one
//    place it may write. No other session's folder, no token, no /tmp, no /proc (a
//    sanitized test build, whose run-time reads the process's own maps,
//    gets a /proc of the sandbox's processes alone);
//  - an empty network (not even the loopback reaches anything outside),
//    its own process numbers (it sees itself alone), IPC and host name;
//  - no end of its own: bwrap dies with qx-web (--die-with-parent), and
//    everything inside dies with the sandbox's first process.
// The pseudo-terminal stays its controlling terminal (no new session), so
// Ctrl-C, the window size and the hang-up reach it as before; that no key
// can be pushed into a terminal is the seccomp filter's part
// (PushedKeysFilter, below), which every session has, sandboxed or not.
#pragma once

#include <linux/filter.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx::web {

// Debian's bubblewrap, by its own fixed path: never looked for in PATH.
inline constexpr char kBubblewrap[] = "/usr/bin/bwrap";
// util-linux's prlimit, which sets the process limit inside the sandbox
// just before it becomes QXMAIN (bwrap sets no limits itself).
inline constexpr char kPrlimit[] = "/usr/bin/prlimit";

// The sandbox cannot be made; what() is a sentence for the administrator.
// The sanitizers' settings of a test run, as NAME=VALUE, which a
// sanitized QXMAIN is handed as a session's environment, sandboxed or not.
std::vector<std::string> SanitizerSettings();

struct SandboxError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SessionSandbox {
 public:
  // The view for PROGRAMS (QXMAIN first, then the programs its session
  // folder links to). Throws SandboxError when bwrap is missing or a
  // program's library cannot be found.
  static SessionSandbox For(const std::vector<std::filesystem::path>& programs);

  // bwrap's whole command line (its path first) that runs COMMAND (a
  // program of the view and its arguments) with FOLDER as its working
  // folder, the one it may write; an empty FOLDER: none at all. With an
  // INFO_FD, bwrap writes there the number of the sandbox's first process.
  // PROCESSES bounds the processes inside the sandbox (its first process
  // among them); 0: no bound. With a BLOCK_FD, bwrap makes the whole
  // sandbox and then waits, before it starts COMMAND, until a byte can be
  // read there (or the descriptor is closed).
  std::vector<std::string> Command(const std::filesystem::path& folder, const std::vector<std::string>& command,
                                   int infoFd = -1, long processes = 0, int blockFd = -1) const;

  // Runs QXMAIN --version in the sandbox, as the server's user, and
  // throws SandboxError with bwrap's own words (and what they likely
  // mean) when it does not end well: the kernel refuses the namespaces,
  // a file of the view is missing.
  void Try() const;

  // The folders bound read-only, each at its own path.
  const std::vector<std::string>& ReadOnlyFolders() const { return readOnly_; }

 private:
  std::vector<std::string> readOnly_;
  std::string qxmain_;
};

// The seccomp filter every session's QXMAIN runs under: TIOCSTI and
// TIOCLINUX, the two requests that push bytes into a terminal's input as
// if typed, fail with EPERM; the calls of another architecture (which
// would slip past the check of the request) fail too; everything else is
// allowed. It is installed in the child before bwrap (or QXMAIN) starts,
// after no new privileges, and holds for all that the child becomes.
const sock_fprog& PushedKeysFilter();

}  // namespace qx::web
