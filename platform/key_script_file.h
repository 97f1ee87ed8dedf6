// A key script file, read as a stream: each line is typed as it stands
// (key names in braces as the headless backend reads them), followed by
// ENTER; the last line gets its ENTER also without its line end. A line
// that ends with {NOENTER} gets none: so a session cut in the middle of a
// line (its record, key_script_record.h) replays to where it was cut.
// The file is read a part at a time as the keys are used, so a script of
// any length costs the same memory; no line has a bound, and a key name in
// braces is at most kLongestKeyName characters.
//
// Only a plain file is a key script: a folder, a device, a pipe (FIFO) or
// a socket is refused before a byte is read (so /dev/zero or a pipe on
// /dev/stdin is never read; standard input redirected from a plain file
// is one). A plain file can be read twice: once to check every key name
// before anything runs, once to replay it.
#pragma once

#include <cstddef>
#include <optional>
#include <streambuf>
#include <string>

namespace qx {

// No key name in braces is longer ({SHIFTTAB} has 8); a longer one is an
// unknown key name, found without reading on to its end.
inline constexpr std::size_t kLongestKeyName = 16;

// Turns the bytes of a key script file into the headless backend's script.
class KeyScriptReader {
 public:
  explicit KeyScriptReader(std::streambuf& bytes) : bytes_(bytes) {}

  // The next part of the script: whole keys only, each line end as
  // {ENTER}; nothing at the end of the file. Throws std::invalid_argument
  // naming the line of a wrong key name, std::runtime_error when the file
  // cannot be read on.
  std::optional<std::string> NextPart();

 private:
  // The name of the key whose "{" was just read, with its braces.
  std::string KeyName();

  std::streambuf& bytes_;
  int line_ = 1;
  bool lineStarted_ = false;  // a byte of the current line has been read
  bool ended_ = false;
};

// The whole script of a key script file's text.
std::string ScriptOfKeyFile(const std::string& text);

// A key script file opened for reading, or why it cannot be.
class KeyScriptFile : public std::streambuf {
 public:
  explicit KeyScriptFile(const std::string& path);
  ~KeyScriptFile() override;
  KeyScriptFile(const KeyScriptFile&) = delete;
  KeyScriptFile& operator=(const KeyScriptFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // Why the file cannot be read, in words ("it is a folder").
  const std::string& Problem() const { return problem_; }
  // Back to the first byte; false with Problem() set when that fails.
  bool Rewind();

 protected:
  int_type underflow() override;

 private:
  int fd_ = -1;
  std::string problem_;
  char buffer_[1 << 16];
};

}  // namespace qx
