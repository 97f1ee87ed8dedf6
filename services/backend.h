// The small interface between the console and whatever shows it.
//
// Order of calls: the console connects its keyboard first; it calls
// Present whenever the program is about to wait for a key (and on Flush);
// PollKeys and WaitKeys any number of times; Beep when the program beeps;
// HandOver when the program starts another program; Leave once when the
// program ends or fails (Leave must be safe to call again).
//
// A backend keeps no keys of its own: every key it reads, whenever it
// reads (also while it presents), goes at once to the connected keyboard,
// the one queue of typed keys (services/keyboard.h).
#pragma once

#include <string>

#include "services/keyboard.h"
#include "services/screen_model.h"

namespace qx {

class Backend {
 public:
  virtual ~Backend() = default;
  // Shows the model as it stands.
  virtual void Present(const ScreenModel& model) = 0;
  // Hands keys already typed to the keyboard; false when none was typed.
  // Never waits.
  virtual bool PollKeys() = 0;
  // Waits until a key is typed and hands it to the keyboard.
  virtual void WaitKeys() = 0;
  virtual void Beep() = 0;
  // Gives the terminal back as it was found, the last screen's text left
  // on it.
  virtual void Leave() = 0;
  // Gives the terminal back to another program that starts now: as Leave,
  // but nothing of this program's screen is left behind. Present takes the
  // terminal again when that program could not be started.
  virtual void HandOver() { Leave(); }

  // The keyboard that typed keys go to; the console connects its own.
  void ConnectKeyboard(Keyboard& keyboard) { keyboard_ = &keyboard; }
  // That keyboard goes away with its console.
  void DisconnectKeyboard(const Keyboard& keyboard) {
    if (keyboard_ == &keyboard) keyboard_ = nullptr;
  }

 protected:
  // A key typed goes to the connected keyboard; with none (no console, or
  // its console has ended) nobody could take it, and it is dropped.
  void Typed(std::string key) {
    if (keyboard_ != nullptr) keyboard_->Type(std::move(key));
  }

 private:
  Keyboard* keyboard_ = nullptr;
};

}  // namespace qx
