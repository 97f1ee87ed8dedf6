/*
 * Decides by name which files of a session's folder may leave it, then lists, tallies and reads
 * them. The name check comes before a path is built, so a name with a slash or ".." never reaches
 * the file system. The file's kind is checked as well, because the name alone does not rule out a
 * link or a device.
 */
#include "web/server/kept_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace qx::web {

bool IsKeptFileName(std::string_view name) {
  if (name.size() != 11 || !name.starts_with("QX-")) return false;
  for (std::size_t i = 3; i < 7; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  const std::string_view extension = name.substr(7);
  return extension == ".png" || extension == ".txt" || extension == ".wav" || extension == ".csv";
}

// Wider than IsKeptFileName by the keys file, which can therefore be fetched but is neither listed
// nor tallied.
bool IsServedFileName(std::string_view name) { return IsKeptFileName(name) || name == kSessionKeysName; }

std::string_view KeptFileType(std::string_view name) {
  // The keys are bytes of the PC's character set, not UTF-8 text.
  if (name == kSessionKeysName) return "application/octet-stream";
  if (name.ends_with(".png")) return "image/png";
  if (name.ends_with(".wav")) return "audio/wav";
  if (name.ends_with(".csv")) return "text/csv; charset=utf-8";
  return "text/plain; charset=utf-8";
}

std::vector<std::string> ListKeptFiles(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // is_regular_file follows links, so a link to a regular file would pass without the second
    // test.
    if (IsKeptFileName(name) && entry.is_regular_file(error) && !entry.is_symlink(error)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool KeptFileTally::Note(const std::filesystem::path& folder, std::string_view name) {
  if (!IsKeptFileName(name)) return false;
  struct stat info {};
  if (::lstat((folder / std::string(name)).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const auto [at, isNew] = sizes_.try_emplace(std::string(name), size);
  if (!isNew) {
    // A file written again replaces its old size instead of adding to it: 100 bytes, then 250,
    // count as 250. Files removed later stay in the sum.
    bytes_ -= at->second;
    at->second = size;
  }
  bytes_ += size;
  return isNew;
}

std::optional<std::string> ReadKeptFile(const std::filesystem::path& folder, std::string_view name) {
  if (!IsServedFileName(name)) return std::nullopt;
  const std::string path = (folder / std::string(name)).string();
  // O_NONBLOCK keeps the open from waiting for a writer if the name is a FIFO; O_NOFOLLOW makes it
  // fail on a link.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat info {};
  // Asked of the open descriptor, not the path, so the file checked is the very one read even if
  // the name is replaced meanwhile.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= kMaxKeptFileBytes) {
    std::string content(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < content.size()) {
      const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
      // Zero comes when the file shrank after fstat; without this stop the loop would never end.
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    content.resize(got);
    bytes = std::move(content);
  }
  ::close(fd);
  return bytes;
}

}  // namespace qx::web
