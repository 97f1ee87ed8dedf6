// The keyboard: the one queue of typed keys, and the F1 trap.
//
// How a typed key travels: the terminal sends bytes; the key decoder of the
// terminal backend makes each finished key sequence one PC key, which the
// backend receives (TerminalBackend::Receive) and hands at once to the
// keyboard the console connected (Type), as the headless backend hands
// over the keys of its script. Here it waits, in the order typed, until the
// console takes it out for the dialogue (NextKey): a key read, a menu's
// wait or a line input. No other queue holds a key on the way.
//
// The F1 trap is kept here and nowhere else: while it is on, an F1 never
// enters the queue; it is remembered once as a press instead, and an F1
// already waiting when the trap goes on is taken out then. The console
// asks for the press at every step boundary (TakeF1Press) and interrupts
// the tool there. Turning the trap off forgets a press.
#pragma once

#include <deque>
#include <functional>
#include <string>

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
// The key that Ctrl with a letter (A-Z) gives: its character code 1-26,
// except Ctrl-F, which is a second F1 (some terminal emulators keep F1 for
// their own help).
std::string ControlKey(char letter);
// Extended key for Alt with a letter (a-z, either case) or a digit: the
// scan code of that key on the PC keyboard (Alt-Q 16 ... Alt-M 50, Alt-1
// 120 ... Alt-0 129); "" for any other character.
std::string AltKey(char ch);
}  // namespace keys

// Told every key the program takes, as it takes it (a session's record).
using KeyRecorder = std::function<void(const std::string& key)>;

class Keyboard {
 public:
  // A key typed: it waits its turn, or, while the trap is on, an F1 is
  // remembered as a press instead.
  void Type(std::string key);
  bool Empty() const { return typed_.empty(); }
  // The oldest key typed, or "" when none waits.
  std::string NextKey();

  // On: an F1 waiting now and every F1 typed from now on become the press.
  // Off: a remembered press is forgotten and F1 is an ordinary key again.
  void SetF1Trap(bool on);
  bool F1TrapOn() const { return trapOn_; }
  bool F1Pending() const { return f1Pending_; }
  // True once for a remembered press, which is forgotten then.
  bool TakeF1Press();

  // The keys taken for the program go to recorder: each F1 the trap takes
  // away here, and each key the console hands to a dialogue that waited
  // for it (RecordTaken). A key a dialogue takes without waiting (type-ahead a
  // menu throws away) is not recorded: a replay types keys only when the
  // program waits, so without it the replay takes the same course.
  void RecordTo(KeyRecorder recorder) { recorder_ = std::move(recorder); }
  void RecordTaken(const std::string& key) const {
    if (recorder_) recorder_(key);
  }

 private:
  // The trap's one rule: true when key is an F1 it takes away.
  bool Trapped(const std::string& key);

  std::deque<std::string> typed_;
  bool trapOn_ = false;
  bool f1Pending_ = false;
  KeyRecorder recorder_;
};

}  // namespace qx
