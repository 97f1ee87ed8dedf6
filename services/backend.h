// The small interface between the console and whatever shows it.
//
// Order of calls: the console calls Present whenever the program is about to
// wait for a key (and on Flush); PollKey and WaitKey any number of times;
// Beep when the program beeps; HandOver when the program starts another
// program; Leave once when the program ends or fails (Leave must be safe
// to call again).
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
inline const std::string kInsert = std::string("\0R", 2);
inline const std::string kPageUp = std::string("\0I", 2);
inline const std::string kPageDown = std::string("\0Q", 2);
inline const std::string kShiftTab = std::string("\0\x0f", 2);
inline const std::string kF1 = std::string("\0;", 2);
inline const std::string kF11 = std::string("\0\x85", 2);
inline const std::string kF12 = std::string("\0\x86", 2);
inline const std::string kEnter = "\r";
inline const std::string kEscape = "\x1b";
inline const std::string kBackspace = "\b";
// Ctrl-P: keeps the screen shown in a picture file and a text file.
inline const std::string kCtrlP = "\x10";
// Extended key for function key n (1-12): scan codes 59-68, 133 and 134.
std::string FunctionKey(int n);
// Extended key for Alt with a letter (a-z, either case) or a digit: the
// scan code of that key on the PC keyboard (Alt-Q 16 ... Alt-M 50, Alt-1
// 120 ... Alt-0 129); "" for any other character.
std::string AltKey(char ch);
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
  // Gives the terminal back as it was found, the last screen's text left
  // on it.
  virtual void Leave() = 0;
  // Gives the terminal back to another program that starts now: as Leave,
  // but nothing of this program's screen is left behind. Present takes the
  // terminal again when that program could not be started.
  virtual void HandOver() { Leave(); }
};

}  // namespace qx
