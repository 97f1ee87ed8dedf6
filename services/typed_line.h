#pragma once
// The line being typed at a line input: the keys that edit it and the echo
// of what it holds on the text screen. The console takes the keys and
// decides when the line is over; this holds the line and its rules.
#include <string>

#include "services/text_screen.h"

namespace qx {

// Whether a line input's prompt is followed by "? ".
enum class QuestionMark { kNone, kShown };
// Where the cursor goes when a line input ends with ENTER.
enum class AfterEnter { kNextLine, kStayOnLine };

class TypedLine {
 public:
  // The echo starts where the text screen's cursor stands now.
  explicit TypedLine(TextScreen& text);

  // Edits the line by KEY: Backspace and Left take the last character
  // back, Esc clears the line, a character of the PC's set or a Tab is
  // added while the line has room; every other key (function keys, other
  // arrows) changes nothing.
  void Edit(const std::string& key);
  const std::string& Text() const { return line_; }

 private:
  TextScreen& text_;
  std::string line_;
};

}  // namespace qx
