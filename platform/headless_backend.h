// The backend of the tests: keys come from a script, the screen is kept as
// a model to read back, beeps are counted.
//
// Key script notation: every character (every byte, so a code from 128 up
// too) stands for itself, and names in braces stand for the other keys of
// the PC keyboard: {ENTER} {ESC} {BS} {TAB} {SHIFTTAB}, the arrows {UP}
// {DOWN} {LEFT} {RIGHT}, {HOME} {END} {PGUP} {PGDN} {INS} {DEL}, the
// function keys {F1} ... {F12}, {ALT-X} for Alt with a letter or digit X,
// {CTRL-X} for Ctrl with a letter X (the character code 1-26 it gives,
// but {CTRL-F} is F1, as Ctrl-F is on a terminal; {CTRLC} is {CTRL-C},
// {CTRLP} is {CTRL-P}), and {LBRACE} for a literal "{". Example:
// "12{BS}3{ENTER}" types 13 and ENTER.
//
// The script stands for the user's hands, not for a queue of the
// program's: a key goes to the console's keyboard only when the program
// looks (one key typed ahead per look) or waits (the next key of the
// script), one at a time.
// Keys given with TypeAhead are the ones typed before the program looked:
// a read without waiting sees those, and only those. Keys given with
// TypeAheadAtPoll are typed while the program computes: they arrive just
// before a chosen later look at the keyboard (PollKey), so a test can
// press a key between two steps of a long loop. When the program waits
// and no key is left, WaitKey throws ScriptExhausted so that a test can
// read the screen at that point. A long script (a replay's) can come a part
// at a time from a source that is asked for the next part when the keys
// given so far run out, so it is never held whole.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/backend.h"

namespace qx {

struct ScriptExhausted {};

// The PC key texts of a key script. Throws std::invalid_argument for an
// unknown key name.
std::vector<std::string> ParseKeyScript(std::string_view script);

// A PC key in that notation: a character as itself (a byte from 128 up
// too), "{" as {LBRACE}, every other key by its name in braces; "" for a
// key the notation has no name for. ParseKeyScript reads it back as key.
std::string KeyScriptText(const std::string& key);

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(std::string_view script = {});

  void Script(std::string_view script);
  // Gives the next part of the script (in the notation above), or nothing
  // when there is no more.
  using ScriptSource = std::function<std::optional<std::string>()>;
  // The keys after those of the script come from source, a part whenever
  // the program waits and the keys given so far have run out.
  void ScriptFrom(ScriptSource source) { source_ = std::move(source); }
  void TypeAhead(std::string_view script);
  // The keys of script arrive at the program's poll-th look at the
  // keyboard from now on (1 is the next one) and are type-ahead from then.
  void TypeAheadAtPoll(int poll, std::string_view script);

  void Present(const ScreenModel& model) override;
  // One look at the keyboard: the next key typed ahead goes to the
  // console's keyboard.
  bool PollKeys() final;
  // The next key typed ahead, else the next of the script, goes to the
  // console's keyboard.
  void WaitKeys() final;

  // What the user's hands give: the next key typed ahead, or "" (one look
  // at the keyboard); the next key typed ahead, else the next of the script
  // (a wait).
  virtual std::string PollKey();
  virtual std::string WaitKey();
  void Beep() override { ++beeps_; }
  void Leave() override { ++leaves_; }

  int Beeps() const { return beeps_; }
  int Leaves() const { return leaves_; }
  bool ScriptDone() const { return script_.empty() && !source_ && typed_.empty() && typedLater_.empty(); }
  // How often the program has looked at the keyboard so far.
  int Polls() const { return polls_; }
  const ScreenModel& LastPresented() const { return lastPresented_; }
  // Whether Present keeps a copy of the screen for LastPresented (the
  // default). A replay reads the console's own screen and turns it off:
  // a graphics screen's copy is a quarter of a megabyte at every key.
  void KeepPresented(bool keep) { keepPresented_ = keep; }

 private:
  std::string TakeTyped();

  std::deque<std::string> script_;
  ScriptSource source_;
  std::deque<std::string> typed_;
  struct TypedLater {
    int poll;  // the look, counted from the first
    std::vector<std::string> keys;
  };
  std::vector<TypedLater> typedLater_;
  int polls_ = 0;
  ScreenModel lastPresented_;
  bool keepPresented_ = true;
  int beeps_ = 0;
  int leaves_ = 0;
};

}  // namespace qx
