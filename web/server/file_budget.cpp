/*
 * Fits the process's limit of open descriptors to the number of sessions, and reads the limit and
 * its present use. TakeFileBudget raises the soft limit first and then judges what was really
 * granted; a limit that cannot be read does not stop the start.
 */
#include "web/server/file_budget.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace qx::web {

namespace {

long AsLong(rlim_t value) {
  // Clamped because a signed long cannot hold RLIM_INFINITY; callers can then compare and subtract
  // without a special case for unlimited.
  return value == RLIM_INFINITY || value > static_cast<rlim_t>(LONG_MAX) ? LONG_MAX : static_cast<long>(value);
}

}  // namespace

std::optional<std::string> TakeFileBudget(int maxSessions) {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return std::nullopt;
  // For 40 sessions FilesNeeded is 32 + 160 + 16 = 208, so 1216 are asked for, though 208 are
  // enough to start.
  const long wanted = FilesNeeded(maxSessions) - kMinWaitingConnections + kMaxWaitingConnections;
  if (AsLong(files.rlim_cur) < wanted && files.rlim_cur != files.rlim_max) {
    files.rlim_cur = files.rlim_max == RLIM_INFINITY ? static_cast<rlim_t>(wanted)
                                                     : std::min(files.rlim_max, static_cast<rlim_t>(wanted));
    ::setrlimit(RLIMIT_NOFILE, &files);
    ::getrlimit(RLIMIT_NOFILE, &files);
  }
  const long limit = AsLong(files.rlim_cur);
  if (limit >= FilesNeeded(maxSessions)) return std::nullopt;
  // With a limit of 256 this gives (256 - 32 - 16) / 4 = 52 sessions; a limit under 48 would go
  // negative, hence the floor of 0.
  const long fit = std::max(0L, (limit - kServerFiles - kMinWaitingConnections) / kFilesPerSession);
  return "--max-sessions " + std::to_string(maxSessions) + " needs " + std::to_string(FilesNeeded(maxSessions)) +
         " open files, and qx-web may have only " + std::to_string(limit) +
         " (ulimit -n, or LimitNOFILE= of its unit): give it more, or serve at most --max-sessions " +
         std::to_string(fit);
}

long FileLimit() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return LONG_MAX;
  return AsLong(files.rlim_cur);
}

long OpenFiles() {
  DIR* folder = ::opendir("/proc/self/fd");
  // Without a descriptor even to look, every one is taken.
  if (folder == nullptr) return errno == EMFILE || errno == ENFILE ? FileLimit() : -1;
  long count = 0;
  while (const dirent* entry = ::readdir(folder)) {
    // Skips "." and "..", which are no descriptors.
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(folder);
  return count - 1;  // the folder's own descriptor
}

}  // namespace qx::web
