// Starts QXMAIN for one session in a pseudo-terminal of 80x25 cells, in the
// session's folder, with limits on what it may take of the machine.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "web/server/kept_files.h"

namespace qx::web {

class SessionSandbox;

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
// The terminal QXMAIN is told it runs in (TERM) and its locale (LANG).
inline constexpr char kTerminalType[] = "xterm-256color";
inline constexpr char kLocaleName[] = "C.UTF-8";

struct SessionLimits {
  long memoryBytes = 512L * 1024 * 1024;  // address space
  long cpuSeconds = 600;                  // processor time over the whole session
  long fileBytes = kMaxKeptFileBytes;     // the largest file it may write
  long openFiles = 64;                    // descriptors: a terminal, a file, the fonts
  // Processes. Without a sandbox, those of the server's user: the kernel
  // counts every process of the user, so this bounds all sessions
  // together, two each (QXMAIN and the topic program it becomes, with room
  // for a helper) and the server. In a sandbox, those inside it, which
  // has a user namespace of its own: its first process, QXMAIN and a
  // helper. (bwrap itself runs without it: a limit of the user's processes
  // would refuse every sandbox to a user with more processes elsewhere.)
  long processes = 0;  // 0: no limit; the server sets ProcessLimit of its session limit
};

inline constexpr long kProcessesInASandbox = 3;

// The process limit for a server of at most MAXSESSIONS sessions, each in
// a sandbox or not.
inline long ProcessLimit(int maxSessions, bool sandboxed) {
  return sandboxed ? kProcessesInASandbox : 2L * maxSessions + 16;
}

struct QxMainProcess {
  pid_t pid = -1;
  int terminalFd = -1;  // the pseudo-terminal's controlling side, non-blocking
  // In a sandbox: what bwrap writes of it (its --info-fd), non-blocking; -1 without.
  int sandboxInfoFd = -1;
  // Of a sandbox made ahead (held): a byte written here lets bwrap start
  // QXMAIN (ReleaseQxMain); -1 once released, or for one started at once.
  int releaseFd = -1;
};

// How a session's QXMAIN shows its graphics screens: as pictures (the
// terminal's sixel images), or told in words for a screen reader (the
// words mode, QX_GRAPHICS=words). The page asks for one of these by name
// and nothing else of QXMAIN's start comes from the browser.
enum class SessionScreen { kPictures, kWords };

// The screen a session's address asks for: none or "pictures" the
// pictures, "words" the words; any other value none at all.
std::optional<SessionScreen> SessionScreenNamed(std::optional<std::string_view> name);

// Starts PROGRAM (the QXMAIN beside the server) in FOLDER, showing SCREEN,
// inside SANDBOX (bwrap is then the process started, and QXMAIN its
// grandchild), or without one when SANDBOX is null. The child gets a plain
// environment of its own (a 256-colour xterm type, a UTF-8 locale, HOME in
// its folder), no core files, no new privileges, the seccomp filter that
// pushes no key into a terminal (PushedKeysFilter) and the limits (a file
// that would grow past its limit fails to be written, as on a full disk,
// rather than ending QXMAIN); it leads a process group of its own, so a
// hang-up reaches everything it starts. Throws std::system_error when the
// pseudo-terminal or the process cannot be made. HELD (in a sandbox only):
// bwrap makes the whole sandbox and waits in it, before QXMAIN starts,
// until ReleaseQxMain; so that the namespaces and mounts, which the kernel
// makes for one sandbox at a time, are made before a tab asks for them.
QxMainProcess StartQxMain(const std::filesystem::path& program, const std::filesystem::path& folder,
                          const SessionLimits& limits, SessionScreen screen, const SessionSandbox* sandbox,
                          bool held = false);

// Lets a held QXMAIN start.
void ReleaseQxMain(QxMainProcess& process);

// Tells the pseudo-terminal the pixel size of its cells (the text area
// stays 80x25), as a terminal window does when its font changes.
void SetCellSize(int terminalFd, int widthPx, int heightPx);

}  // namespace qx::web
