/*
 * Gives the server its access token from a file, making that file on the first call. A read opens
 * the file once, checks type, owner, mode and contents on that one descriptor, and throws
 * TokenFileError at the first check that fails. Only a missing file leads to the making path,
 * where a private draft is written, synced and hard-linked to the final name.
 */
#include "web/server/token_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "web/server/access.h"

namespace qx::web {

namespace {

constexpr std::size_t kTokenLength = 32;

std::string Named(const std::filesystem::path& file) { return "the token file " + file.string(); }

// The token in FILE; nothing when FILE does not exist.
std::optional<std::string> ReadTokenFile(const std::filesystem::path& file) {
  // O_NONBLOCK keeps the open of a named pipe from waiting for a writer, so the type check below
  // gets to refuse it.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) return std::nullopt;
  if (fd < 0 && errno == ELOOP) throw TokenFileError(Named(file) + " is a link, not a regular file");
  if (fd < 0) throw TokenFileError(Named(file) + " cannot be read: " + std::strerror(errno));
  struct stat info {};
  const bool statted = ::fstat(fd, &info) == 0;
  // 32 digits, a newline and one spare byte that shows up a longer file: 32 digits and two
  // newlines fill all 34, one newline is dropped, and the 33 characters left are refused.
  char bytes[kTokenLength + 2] = {};
  const ssize_t got = statted && S_ISREG(info.st_mode) ? ::read(fd, bytes, sizeof bytes) : -1;
  ::close(fd);
  if (!statted || !S_ISREG(info.st_mode)) throw TokenFileError(Named(file) + " is not a regular file");
  // A file another user made could hold a token that user knows.
  if (info.st_uid != ::geteuid() && info.st_uid != 0) {
    throw TokenFileError(Named(file) + " belongs to another user: it must be this user's or root's");
  }
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    throw TokenFileError(Named(file) + " may be read or written by others: make it mode 0600 (chmod 600)");
  }
  // A failed read gives an empty string, which the length check refuses.
  std::string token(bytes, got > 0 ? static_cast<std::size_t>(got) : 0);
  if (token.ends_with('\n')) token.pop_back();
  if (token.size() != kTokenLength || token.find_first_not_of("0123456789abcdef") != std::string::npos) {
    throw TokenFileError(Named(file) + " does not hold a token (32 lower-case hex digits)");
  }
  return token;
}

}  // namespace

std::string ReadOrMakeTokenFile(const std::filesystem::path& file) {
  if (auto token = ReadTokenFile(file)) return *token;
  const std::string token = NewSecret();
  // The draft sits beside FILE because a hard link cannot cross file systems.
  const std::filesystem::path draft = file.string() + ".new-" + NewSecret();
  const int fd = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw TokenFileError(Named(file) + " cannot be made: " + std::strerror(errno));
  const std::string line = token + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
  ::close(fd);
  // A rename would replace a token that another instance is already using.
  const int linked = written ? ::link(draft.c_str(), file.c_str()) : -1;
  // Saved at once, as the unlink may change errno.
  const int linkError = errno;
  ::unlink(draft.c_str());
  if (!written) throw TokenFileError(Named(file) + " cannot be written");
  // Another instance made it first: its token is everyone's.
  if (linked != 0 && linkError == EEXIST) return ReadTokenFile(file).value_or("");
  if (linked != 0) throw TokenFileError(Named(file) + " cannot be made: " + std::strerror(linkError));
  return token;
}

}  // namespace qx::web
