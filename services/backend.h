// The small interface between the console and whatever shows it.
//
// Order of calls: the console calls Present whenever the program is about to
// wait for a key (and on Flush); PollKey and WaitKey any number of times;
// Beep when the program beeps; Leave once when the program ends, fails or
// starts another program (Leave must be safe to call again).
#pragma once

#include <string>

#include "services/screen_model.h"

namespace qx {

// A PC key as the programs see it: one ordinary character, or NUL followed
// by the scan code of an extended key.
namespace keys {
inline const std::string kUp = std::string("\0H", 2);
inline const std::string kDown = std::string("\0P", 2);
inline const std::string kLeft = std::string("\0K", 2);
inline const std::string kRight = std::string("\0M", 2);
inline const std::string kHome = std::string("\0G", 2);
inline const std::string kEnd = std::string("\0O", 2);
inline const std::string kDelete = std::string("\0S", 2);
inline const std::string kF1 = std::string("\0;", 2);
inline const std::string kEnter = "\r";
inline const std::string kEscape = "\x1b";
inline const std::string kBackspace = "\b";
// Extended key for function key n (1-10): scan codes 59-68.
std::string FunctionKey(int n);
}  // namespace keys

class Backend {
 public:
  virtual ~Backend() = default;
  // Shows the model as it stands.
  virtual void Present(const ScreenModel& model) = 0;
  // A key already typed, or "" when none is waiting. Never waits.
  virtual std::string PollKey() = 0;
  // Waits for the next key.
  virtual std::string WaitKey() = 0;
  virtual void Beep() = 0;
  // Gives the terminal back as it was found.
  virtual void Leave() = 0;
};

}  // namespace qx
