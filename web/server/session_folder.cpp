#include "web/server/session_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qx::web {

namespace fs = std::filesystem;

std::string ReadSetupFile(const fs::path& file) {
  // Opened without waiting, so that a named pipe is seen for what it is
  // rather than waited on for ever; only a regular file is a setup file
  // (a folder would give every session a QXDAT it cannot read).
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    throw std::runtime_error("the setup file " + file.string() + " cannot be read: " + std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw std::runtime_error("the setup file " + file.string() +
                             " is not a regular file (a folder, a pipe or a device): name the QXDAT file that "
                             "QXNSTAL wrote");
  }
  std::string bytes;
  char buffer[1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      throw std::runtime_error("the setup file " + file.string() + " cannot be read: " + std::strerror(error));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > kMaxSetupBytes) {
      ::close(fd);
      throw std::runtime_error("the setup file " + file.string() + " is too large to be a QXDAT file");
    }
  }
  ::close(fd);
  return bytes;
}

namespace {

void FillSessionFolder(const fs::path& folder, const FolderTemplate& from) {
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  {
    std::ofstream out(folder / "QXDAT", std::ios::binary);
    out.write(from.setup.data(), static_cast<std::streamsize>(from.setup.size()));
    // Flushing here brings out a full disk while it can still be reported; the stream's destructor
    // would drop the error.
    if (!out.flush()) {
      throw fs::filesystem_error("QXDAT cannot be written", folder / "QXDAT",
                                 std::make_error_code(std::errc::io_error));
    }
  }
  // A relative target would be looked up from the folder the link lies in, not from the server's
  // working directory.
  if (!from.qxmain.empty()) fs::create_symlink(from.qxmain, folder / "QXMAIN");
  if (!from.topicStandIn.empty()) {
    for (const char* topic : {"TOPIC1.EXE", "TOPIC2.EXE", "TOPIC3.EXE", "TOPIC5.EXE"}) {
      fs::create_symlink(from.topicStandIn, folder / topic);
    }
    fs::create_directory(folder / "B");
    for (const char* topic : {"TOPIC3.EXE", "TOPIC5.EXE"}) fs::create_symlink(from.topicStandIn, folder / "B" / topic);
  }
}

}  // namespace

fs::path MakeSessionFolder(const fs::path& root, const std::string& name, const FolderTemplate& from) {
  const fs::path folder = root / name;
  // This stands outside the try block, so a folder that existed before is refused but not removed.
  if (!fs::create_directory(folder)) {
    throw fs::filesystem_error("the session folder exists already", folder,
                               std::make_error_code(std::errc::file_exists));
  }
  try {
    FillSessionFolder(folder, from);
  } catch (...) {
    // A folder half made (a full disk leaves an empty QXDAT) is no session.
    RemoveFolder(folder);
    throw;
  }
  return folder;
}

bool RemoveFolder(const fs::path& folder) {
  std::error_code error;
  // A session folder that has kept as much as it may was closed to new
  // files; its owner's rights come back first, so that what is in it can
  // go (the links inside are taken for what they are, never followed).
  if (fs::is_directory(fs::symlink_status(folder, error))) {
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
    for (auto entry = fs::recursive_directory_iterator(folder, error); !error && entry != fs::end(entry);
         entry.increment(error)) {
      if (entry->is_directory(error) && !entry->is_symlink(error)) {
        fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, error);
      }
    }
    error.clear();
  }
  fs::remove_all(folder, error);
  return !fs::exists(fs::symlink_status(folder, error));
}

}  // namespace qx::web
