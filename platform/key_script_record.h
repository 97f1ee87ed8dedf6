// The record of a session: every key the program takes, written to a file
// in the key script language (key_script_file.h) the moment it is taken,
// so that replaying the file gives the same screens.
//
// Typed text goes in as lines, ENTER as the line end, every other key by
// its name in braces. The file is a whole key script after every single
// write: a line not ended yet stands in the file with {NOENTER} after it,
// and the next key is written over that mark together with a new one, in
// one write; ENTER first cuts the mark off (the line then reads as ended)
// and then writes the line end. So whenever the program stops (Ctrl-C, a
// closed window, a signal, an error report, even SIGKILL) the file holds
// exactly the keys taken so far, and no signal handler has to finish it.
// Nothing is buffered in the program: each key is in the file as soon as
// its write returns. A write that fails part way (a full disk) is undone
// to the keys before it, and the record stops there.
#pragma once

#include <string>
#include <string_view>

namespace qx {

// The end of a line that was not ended with ENTER.
inline constexpr std::string_view kUnendedLine = "{NOENTER}";

class KeyScriptRecord {
 public:
  // Makes the file path for the record. It is never an existing file, nor
  // written through a link: Problem() says why it cannot be made then.
  explicit KeyScriptRecord(const std::string& path);
  ~KeyScriptRecord();
  KeyScriptRecord(const KeyScriptRecord&) = delete;
  KeyScriptRecord& operator=(const KeyScriptRecord&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // Why the file could not be made, or, later, why it could not be
  // written on (a full disk): words for the user; "" while all is well.
  const std::string& Problem() const { return problem_; }
  // True when the file exists already (or a link stands at its name).
  bool Existed() const { return existed_; }

  // One key taken (a PC key, as the keyboard holds it).
  void Write(const std::string& key);

  // The session never began (no terminal to run on): the file made for it,
  // still empty, is removed, so that the same name can be given again.
  // Nothing else is ever removed: not a file with keys, nor one that has
  // taken the name meanwhile.
  void Discard();

 private:
  // Writes bytes at offset; 0, or the error that stopped it.
  int WriteAt(std::string_view bytes, long long offset);
  void Fail(int error);

  int fd_ = -1;
  std::string path_;
  std::string problem_;
  bool existed_ = false;
  long long end_ = 0;        // where the keys end: the unended line's mark, or the file's end
  bool lineOpen_ = false;    // the last line has keys and no line end yet
};

}  // namespace qx
