#include "platform/key_script_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/headless_backend.h"
#include "services/keyboard.h"

namespace qx {

KeyScriptRecord::KeyScriptRecord(const std::string& path) : path_(path) {
  // O_EXCL refuses an existing name of any kind, a link too (also one that
  // leads nowhere), so nothing is replaced and nothing is written
  // elsewhere than at the name given.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ >= 0) return;
  const int error = errno;
  existed_ = error == EEXIST;
  problem_ = existed_ ? "it exists already, and a record never replaces a file" : std::strerror(error);
}

KeyScriptRecord::~KeyScriptRecord() {
  if (fd_ >= 0) ::close(fd_);
}

void KeyScriptRecord::Discard() {
  if (fd_ < 0 || end_ > 0) return;
  struct stat made {}, named {};
  if (::fstat(fd_, &made) == 0 && ::lstat(path_.c_str(), &named) == 0 && made.st_dev == named.st_dev &&
      made.st_ino == named.st_ino && named.st_size == 0) {
    ::unlink(path_.c_str());
  }
  ::close(fd_);
  fd_ = -1;
}

void KeyScriptRecord::Fail(int error) {
  problem_ = std::strerror(error);
  ::close(fd_);
  fd_ = -1;
}

int KeyScriptRecord::WriteAt(std::string_view bytes, long long offset) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
  return 0;
}

void KeyScriptRecord::Write(const std::string& key) {
  if (fd_ < 0) return;
  if (key == keys::kEnter) {
    // Without its mark the open line reads as ended with ENTER already;
    // the line end written then says the same (and where it cannot be
    // written, the file still does).
    if (lineOpen_ && ::ftruncate(fd_, static_cast<off_t>(end_)) != 0) return Fail(errno);
    lineOpen_ = false;
    if (const int error = WriteAt("\n", end_); error != 0) return Fail(error);
    end_ += 1;
    return;
  }
  const std::string text = KeyScriptText(key);
  if (text.empty()) return;  // no key of the notation: nothing a replay could type
  if (const int error = WriteAt(text + std::string(kUnendedLine), end_); error != 0) {
    // Part of it may stand in the file (a disk that filled up): the keys
    // before it are put back as they were, over bytes the file has already.
    if (lineOpen_) {
      WriteAt(kUnendedLine, end_);
      [[maybe_unused]] const int ignored = ::ftruncate(fd_, static_cast<off_t>(end_ + kUnendedLine.size()));
    } else {
      [[maybe_unused]] const int ignored = ::ftruncate(fd_, static_cast<off_t>(end_));
    }
    return Fail(error);
  }
  end_ += static_cast<long long>(text.size());
  lineOpen_ = true;
}

}  // namespace qx
