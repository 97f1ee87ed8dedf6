// The open files qx-web needs: its own, a few for each session, and room
// for the connections that have not sent their request yet. The server
// takes its budget at start (raising its soft limit as far as the hard one
// allows) and, while it serves, takes no new session when too few
// descriptors are left for one.
#pragma once

#include <optional>
#include <string>

namespace qx::web {

// Each session holds its socket, its pseudo-terminal and the watch on its
// sandbox (bwrap's pipe, then the sandbox's first process), and for a
// moment a fourth descriptor: the terminal's other side while QXMAIN
// starts, a file of its folder, a kept screen being served.
inline constexpr long kFilesPerSession = 4;
// The server's own: standard streams, listening sockets, the event loop's,
// the signals', the folder watch, and a margin.
inline constexpr long kServerFiles = 32;
// Connections that have not sent their request yet, at least and at most.
inline constexpr long kMinWaitingConnections = 16;
inline constexpr long kMaxWaitingConnections = 1024;

// The fewest open files a server of MAXSESSIONS sessions can work with.
inline long FilesNeeded(int maxSessions) {
  return kServerFiles + kFilesPerSession * maxSessions + kMinWaitingConnections;
}

// Raises this process's soft limit of open files to what MAXSESSIONS
// sessions and the most waiting connections would take, at most to the
// hard limit. Nothing when the limit then suffices; otherwise the sentence
// that says so, with the session count that would fit.
std::optional<std::string> TakeFileBudget(int maxSessions);

// The soft limit of open files now (a very large number when unlimited).
long FileLimit();

// The descriptors this process has open now (-1 when /proc cannot tell).
long OpenFiles();

}  // namespace qx::web
