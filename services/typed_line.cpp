#include "services/typed_line.h"

#include "services/keyboard.h"
#include "services/line_limit.h"

namespace qx {

namespace {

// A key a line input takes into its line: a character of the PC's set
// (printable ASCII, and the accented letters, lines and symbols of codes
// 128-255) or a Tab. Control keys are not characters.
bool LineCharacter(unsigned char code) { return (code >= 32 && code != 127) || code == '\t'; }

}  // namespace

TypedLine::TypedLine(TextScreen& text) : text_(text) { text_.StartEcho(); }

void TypedLine::Edit(const std::string& key) {
  if (key == keys::kBackspace || key == keys::kLeft) {
    if (!line_.empty()) {
      line_.pop_back();
      text_.EraseEcho();
    }
  } else if (key == keys::kEscape) {
    line_.clear();
    text_.EraseEchoes();
  } else if (key.size() == 1 && LineCharacter(static_cast<unsigned char>(key[0]))) {
    // A Tab belongs to the line (it ends a numeric field) and is echoed
    // as printing shows it: blanks up to the next tab stop.
    if (line_.size() < kLineLimit) {
      text_.Echo(key[0]);
      line_ += key[0];
    }
  }
}

}  // namespace qx
