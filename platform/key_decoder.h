// Turns the bytes a terminal sends into PC keys and terminal answers.
//
// The decoder is fed one byte at a time with the time it arrived. Printable
// ASCII stands for itself; ENTER, Backspace and Tab become their PC
// characters, the other control characters (Ctrl-A to Ctrl-Z) their codes
// 1-26; the cursor, editing and function keys arrive as escape sequences in
// several dialects (CSI "ESC [ A", SS3 "ESC O A", the rxvt and Linux console
// forms "ESC [ 11 ~", "ESC [ [ A", with or without modifier parameters) and
// become NUL plus the PC scan code, F11 and F12 included; Esc with a letter
// or digit is the Alt combination of that key. A character outside ASCII
// becomes its code in the PC character set (é is 130); a character the PC
// has not, or bytes that form no character, become no key but an input of
// their own, so that the user is told (a bell) instead of seeing another
// character typed.
//
// Each input goes out the moment it is complete, to the sink the decoder
// was made with: the decoder keeps no keys (a key's way to the program
// is told in services/keyboard.h).
//
// What the terminal says about itself (device attributes, window reports,
// mode reports, DCS, OSC and APC strings) comes out as an answer holding
// the whole sequence, never as keys, however late it arrives and however it
// is split across reads.
//
// A lone Esc cannot be told from the start of a sequence until no further
// byte follows for a while: Deadline() says until when the decoder waits,
// and Expire(now) at or after that time makes a pending Esc the Esc key and
// drops an unfinished sequence. The wait is short after a lone Esc (a user
// is typing) and longer inside a sequence already begun (an answer split on
// a slow link); while the terminal's answers are still expected, even a
// lone Esc waits the longer time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qx {

struct DecodedInput {
  enum class Kind {
    kKey,          // text holds a PC key
    kInterrupt,    // Ctrl-C: the user wants the program to end
    kAnswer,       // text holds a whole answer sequence of the terminal
    kNoCharacter,  // a character the PC's character set lacks, or bytes that form none
  };
  Kind kind = Kind::kKey;
  std::string text;

  bool operator==(const DecodedInput&) const = default;
};

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;

  // How long a lone Esc waits for the rest of a sequence.
  static constexpr auto kEscWait = std::chrono::milliseconds(25);
  // How long a sequence already begun waits for its end.
  static constexpr auto kSequenceWait = std::chrono::milliseconds(1500);
  // The most bytes kept of one sequence; longer ones are read to their end
  // and dropped.
  static constexpr std::size_t kMaxSequence = 1024;

  // Where every decoded input goes, oldest first.
  using Sink = std::function<void(DecodedInput)>;
  explicit KeyDecoder(Sink out) : out_(std::move(out)) {}

  void Feed(std::uint8_t byte, Clock::time_point now = {});
  // While true, a lone Esc waits as long as a begun sequence: the
  // terminal's answers are on their way.
  void ExpectAnswers(bool expected) { expectAnswers_ = expected; }
  // When an unfinished Esc or sequence is given up; none when nothing waits.
  std::optional<Clock::time_point> Deadline() const;
  // Gives up what waits when now has reached the deadline.
  void Expire(Clock::time_point now);
  // Gives up what waits at once (the time has passed).
  void TimeoutElapsed();
  // True while an escape sequence or multibyte character is unfinished.
  bool AwaitingMore() const { return state_ != State::kGround; }

 private:
  enum class State {
    kGround,
    kEscape,         // ESC seen
    kCsi,            // ESC [ with parameters so far
    kLinuxFunction,  // ESC [ [ (Linux console F1-F5)
    kSs3,            // ESC O with parameters so far
    kString,         // ESC P, ESC ], ESC _, ESC ^ or ESC X up to its terminator
    kStringEscape,   // ESC inside such a string
    kUtf8,           // continuation bytes of a multibyte character
  };

  void FeedGround(std::uint8_t byte);
  void FeedEscape(std::uint8_t byte);
  void FeedCsi(std::uint8_t byte);
  void FinishCsi(std::uint8_t final);
  void FinishSs3(std::uint8_t final);
  void FinishUtf8();
  void Keep(std::uint8_t byte);
  void Emit(std::string key);
  void EmitAnswer();
  void EmitNoCharacter();
  void Reset();

  State state_ = State::kGround;
  std::string sequence_;  // the bytes of the sequence being read, Esc included
  bool overlong_ = false;
  char32_t utf8Value_ = 0;
  int utf8Remaining_ = 0;
  bool expectAnswers_ = false;
  Clock::time_point lastByteAt_{};
  Sink out_;
};

}  // namespace qx
