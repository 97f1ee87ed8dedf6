#include "config/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <random>

#include "services/ending_signals_held.h"
#include "services/errors.h"
#include "services/file_channel.h"
#include "services/file_type.h"

namespace qx {

namespace {

// How many fresh names are tried before the save gives up: a folder where
// that many are taken is not one to write in.
constexpr int kNameAttempts = 100;

// The error number for what the system reported.
int ErrorNumberFor(int systemError) {
  switch (systemError) {
    case EACCES:
    case EPERM:
    case EROFS:
      return err::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return err::kDiskFull;
    case EIO:
      return err::kDeviceIoError;
    case EMFILE:
    case ENFILE:
      return err::kTooManyFiles;
    default:
      return err::kPathFileAccessError;
  }
}

// Writes all of contents; false with errno set when that fails.
bool WriteAll(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      return false;
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Makes the rename itself durable. A folder that cannot be synced (some
// file systems refuse) does not undo a replacement already made.
void SyncFolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

TemporaryNames RandomTemporaryNames(const std::string& path) {
  return [path, random = std::make_shared<std::random_device>()] {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string name = path + ".";
    for (int i = 0; i < 8; ++i) name += kLetters[pick(*random)];
    return name + ".tmp";
  };
}

void ReplaceFile(const std::string& fileName, std::string_view contents, const TemporaryNames& temporaryNames,
                 StepPosition where) {
  const std::string path = ResolveProgramPath(fileName);
  auto fail = [&](int number, FileType found = FileType::kNone) {
    Fail(number, {.name = fileName, .use = FileUse::kWrite, .found = found}, where);
  };
  // What stands at path decides whether it may be replaced: the new file
  // takes the place of the name itself, so a link would be replaced and not
  // what it points to, and a file marked read-only would lose its contents.
  struct stat old {};
  const bool exists = ::lstat(path.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) fail(ErrorNumberFor(errno));
  const FileType found = exists ? FileTypeOfMode(old.st_mode) : FileType::kNone;
  if (exists && found != FileType::kPlain) fail(err::kPathFileAccessError, found);
  if (exists && ((old.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0)) {
    fail(err::kPermissionDenied, FileType::kPlain);
  }

  const EndingSignalsHeld held;
  // O_EXCL with O_CREAT never opens what already stands at a name, link or
  // pipe included; such a name is simply passed over.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    temporary = temporaryNames();
    do {
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) fail(ErrorNumberFor(errno));
  }
  if (fd < 0) fail(err::kPathFileAccessError);

  auto giveUp = [&](int number) {
    ::close(fd);
    ::unlink(temporary.c_str());
    fail(number);
  };
  if (exists && ::fchmod(fd, old.st_mode & 0777) != 0) giveUp(ErrorNumberFor(errno));
  if (!WriteAll(fd, contents)) giveUp(ErrorNumberFor(errno));
  if (::fsync(fd) != 0) giveUp(errno == ENOSPC || errno == EDQUOT ? err::kDiskFull : err::kDeviceIoError);
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    fail(err::kDeviceIoError);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int number = ErrorNumberFor(errno);
    ::unlink(temporary.c_str());
    fail(number);
  }
  SyncFolderOf(path);
}

}  // namespace qx
