#include "platform/key_script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "platform/headless_backend.h"
#include "platform/key_script_record.h"

namespace qx {

namespace {

constexpr int kEnd = std::char_traits<char>::eof();
// How much of the script a part holds: the keys waiting in the backend
// never grow beyond it.
constexpr std::size_t kPartBytes = 4096;

// What stands at a name that is not a plain file.
std::string NotAFile(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder, not a file";
  if (S_ISFIFO(mode)) return "it is a pipe (FIFO), not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  return "it is not a plain file";
}

}  // namespace

std::optional<std::string> KeyScriptReader::NextPart() {
  if (ended_) return std::nullopt;
  std::string part;
  while (part.size() < kPartBytes) {
    const int ch = bytes_.sbumpc();
    if (ch == kEnd) {
      ended_ = true;
      // The last line is typed with ENTER also without its line end.
      if (lineStarted_) part += "{ENTER}";
      break;
    }
    if (ch == '\n') {
      part += "{ENTER}";
      ++line_;
      lineStarted_ = false;
      continue;
    }
    lineStarted_ = true;
    // A CR before the line end belongs to the line end (CR LF).
    if (ch == '\r' && (bytes_.sgetc() == '\n' || bytes_.sgetc() == kEnd)) continue;
    if (ch == '{') {
      const std::string key = KeyName();
      if (key == kUnendedLine) {
        // The line ends here without ENTER: its line end (or the end of
        // the file) must follow at once, and types nothing.
        if (bytes_.sgetc() == '\r') bytes_.sbumpc();
        const int next = bytes_.sbumpc();
        if (next == kEnd) {
          ended_ = true;
          break;
        }
        if (next != '\n') {
          throw std::invalid_argument("line " + std::to_string(line_) + ": " + std::string(kUnendedLine) +
                                      " must end its line");
        }
        ++line_;
        lineStarted_ = false;
        continue;
      }
      part += key;
    } else {
      part += static_cast<char>(ch);
    }
  }
  if (part.empty()) return std::nullopt;
  return part;
}

std::string KeyScriptReader::KeyName() {
  auto wrong = [this](const std::string& what) {
    throw std::invalid_argument("line " + std::to_string(line_) + ": " + what);
  };
  std::string key = "{";
  while (key.back() != '}') {
    const int ch = bytes_.sgetc();
    if (ch == kEnd || ch == '\n') wrong("unclosed key name in script");
    if (key.size() > kLongestKeyName + 1) wrong("unknown key name in script: " + key.substr(1) + "...");
    key += static_cast<char>(bytes_.sbumpc());
  }
  if (key == kUnendedLine) return key;
  try {
    ParseKeyScript(key);
  } catch (const std::invalid_argument& error) {
    wrong(error.what());
  }
  return key;
}

std::string ScriptOfKeyFile(const std::string& text) {
  std::stringbuf bytes(text);
  KeyScriptReader reader(bytes);
  std::string script;
  while (std::optional<std::string> part = reader.NextPart()) script += *part;
  return script;
}

KeyScriptFile::KeyScriptFile(const std::string& path) {
  // What stands at the name is looked at before it is opened: opening a
  // pipe would wait for a writer, and a device may never end.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    problem_ = std::strerror(errno);
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    problem_ = NotAFile(info.st_mode);
    return;
  }
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    problem_ = std::strerror(errno);
    return;
  }
  // The name may have been given to something else meanwhile.
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    problem_ = NotAFile(info.st_mode);
    ::close(fd_);
    fd_ = -1;
    return;
  }
  setg(buffer_, buffer_, buffer_);
}

KeyScriptFile::~KeyScriptFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool KeyScriptFile::Rewind() {
  setg(buffer_, buffer_, buffer_);
  if (::lseek(fd_, 0, SEEK_SET) == 0) return true;
  problem_ = std::strerror(errno);
  return false;
}

KeyScriptFile::int_type KeyScriptFile::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (fd_ < 0) return kEnd;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error(std::strerror(errno));
    if (got == 0) return kEnd;
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(*gptr());
  }
}

}  // namespace qx
