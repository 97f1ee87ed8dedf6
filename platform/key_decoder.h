// Turns the bytes a terminal sends for its keys into PC keys.
//
// The decoder is fed one byte at a time. Printable ASCII stands for itself;
// ENTER, Backspace and Tab become their PC characters; the cursor, editing
// and function keys arrive as escape sequences in several dialects (CSI
// "ESC [ A", SS3 "ESC O A", the rxvt and Linux console forms "ESC [ 11 ~",
// "ESC [ [ A", with or without modifier parameters) and become NUL plus the
// PC scan code. A lone Esc cannot be told from the start of a sequence until
// no further byte follows for a while, so the owner calls TimeoutElapsed
// when that while has passed and AwaitingMore() is true.
//
// Everything the decoder does not know (other escape sequences, terminal
// replies such as device attributes, UTF-8 multibyte characters, control
// bytes without a PC meaning) is dropped whole, so no stray byte ever
// reaches the program as a key.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace qx {

struct DecodedInput {
  enum class Kind {
    kKey,        // key holds a PC key text
    kInterrupt,  // Ctrl-C: the user wants the program to end
  };
  Kind kind = Kind::kKey;
  std::string key;

  bool operator==(const DecodedInput&) const = default;
};

class KeyDecoder {
 public:
  void Feed(std::uint8_t byte);
  // No byte arrived for the Esc timeout: a pending lone Esc becomes the Esc
  // key, an unfinished sequence is dropped.
  void TimeoutElapsed();
  // True while an escape sequence or multibyte character is unfinished.
  bool AwaitingMore() const { return state_ != State::kGround; }
  // The next decoded input, oldest first.
  std::optional<DecodedInput> Next();

 private:
  enum class State {
    kGround,
    kEscape,         // ESC seen
    kCsi,            // ESC [ with parameters so far
    kLinuxFunction,  // ESC [ [ (Linux console F1-F5)
    kSs3,            // ESC O with parameters so far
    kString,         // ESC P, ESC ], ESC _ or ESC ^: skipped up to its terminator
    kStringEscape,   // ESC inside such a string
    kUtf8,           // continuation bytes of a multibyte character to skip
  };

  void FeedGround(std::uint8_t byte);
  void FinishCsi(std::uint8_t final);
  void FinishSs3(std::uint8_t final);
  void Emit(std::string key);
  void Reset();

  State state_ = State::kGround;
  std::string params_;  // parameter bytes of the sequence being read
  int utf8Remaining_ = 0;
  std::deque<DecodedInput> ready_;
};

}  // namespace qx
