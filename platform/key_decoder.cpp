#include "platform/key_decoder.h"

#include <algorithm>
#include <cstdlib>

#include "platform/code_page.h"
#include "services/backend.h"

namespace qx {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
// A key's parameters are short; a longer list belongs to no key.
constexpr std::size_t kMaxKeyParams = 32;

// The key of the cursor-key finals shared by CSI and SS3 sequences.
std::optional<std::string> CursorFinal(std::uint8_t final) {
  switch (final) {
    case 'A':
    case 'a':  // rxvt with Shift or Ctrl
      return keys::kUp;
    case 'B':
    case 'b':
      return keys::kDown;
    case 'C':
    case 'c':
      return keys::kRight;
    case 'D':
    case 'd':
      return keys::kLeft;
    case 'H':
      return keys::kHome;
    case 'F':
      return keys::kEnd;
    case 'P':
      return keys::FunctionKey(1);
    case 'Q':
      return keys::FunctionKey(2);
    case 'R':
      return keys::FunctionKey(3);
    case 'S':
      return keys::FunctionKey(4);
    case 'Z':
      return keys::kShiftTab;
    default:
      return std::nullopt;
  }
}

// The key of "ESC [ n ~" (and the rxvt finals ^ @ $ that carry modifiers).
std::optional<std::string> TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return keys::kHome;
    case 2:
      return keys::kInsert;
    case 3:
      return keys::kDelete;
    case 4:
    case 8:
      return keys::kEnd;
    case 5:
      return keys::kPageUp;
    case 6:
      return keys::kPageDown;
    case 23:
      return keys::kF11;
    case 24:
      return keys::kF12;
    default:
      break;
  }
  if (n >= 11 && n <= 15) return keys::FunctionKey(n - 10);
  if (n >= 17 && n <= 21) return keys::FunctionKey(n - 11);
  return std::nullopt;
}

// The parameters of a key are digits separated by semicolons; a private
// marker ("?", ">"), an intermediate byte or a long list means the sequence
// is no key.
bool KeyParams(std::string_view params) {
  if (params.size() > kMaxKeyParams) return false;
  for (char c : params) {
    if (!(c >= '0' && c <= '9') && c != ';') return false;
  }
  return true;
}

// The first parameter's number (1 when it is left out); a number beyond
// every key's is kept at a bound, so no long run of digits overflows.
int FirstParam(std::string_view params) {
  constexpr int kBeyondEveryKey = 1000;
  int value = 0;
  for (char c : params.substr(0, params.find(';'))) value = std::min(value * 10 + (c - '0'), kBeyondEveryKey);
  return params.empty() || params.front() == ';' ? 1 : value;
}

// A CSI sequence the terminal sends about itself, never for a key: device
// attributes (ESC [ ? ... c, ESC [ > ... c), window reports (ESC [ ... t),
// mode reports (ESC [ ? ... $ y) and graphics attributes (ESC [ ? ... S).
bool AnswerCsi(std::string_view params, std::uint8_t final) {
  const bool marked = !params.empty() && (params.front() == '?' || params.front() == '>');
  if (final == 't') return true;
  if (final == 'y' && !params.empty() && params.back() == '$') return true;
  return marked && (final == 'c' || final == 'S' || final == 'y');
}

}  // namespace

void KeyDecoder::Emit(std::string key) { out_({DecodedInput::Kind::kKey, std::move(key)}); }

void KeyDecoder::EmitNoCharacter() { out_({DecodedInput::Kind::kNoCharacter, ""}); }

void KeyDecoder::EmitAnswer() {
  if (!overlong_) out_({DecodedInput::Kind::kAnswer, sequence_});
}

void KeyDecoder::Reset() {
  state_ = State::kGround;
  sequence_.clear();
  overlong_ = false;
  utf8Remaining_ = 0;
  utf8Value_ = 0;
}

void KeyDecoder::Keep(std::uint8_t byte) {
  if (sequence_.size() < kMaxSequence) {
    sequence_ += static_cast<char>(byte);
  } else {
    overlong_ = true;
  }
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::Deadline() const {
  if (state_ == State::kGround) return std::nullopt;
  const bool loneEsc = state_ == State::kEscape && !expectAnswers_;
  return lastByteAt_ + (loneEsc ? Clock::duration(kEscWait) : Clock::duration(kSequenceWait));
}

void KeyDecoder::Expire(Clock::time_point now) {
  if (const auto deadline = Deadline(); deadline && now >= *deadline) TimeoutElapsed();
}

void KeyDecoder::TimeoutElapsed() {
  if (state_ == State::kEscape) Emit(keys::kEscape);
  if (state_ == State::kUtf8) EmitNoCharacter();  // a character cut short
  Reset();
}

void KeyDecoder::FeedGround(std::uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) {
    Emit(std::string(1, static_cast<char>(byte)));
    return;
  }
  switch (byte) {
    case kEsc:
      state_ = State::kEscape;
      sequence_.assign(1, '\x1b');
      return;
    case 13:
    case 10:
      Emit(keys::kEnter);
      return;
    case 127:
    case 8:
      Emit(keys::kBackspace);
      return;
    case 3:
      out_({DecodedInput::Kind::kInterrupt, ""});
      return;
    default:
      break;
  }
  if (byte >= 1 && byte <= 26) {  // Ctrl-A to Ctrl-Z (Tab is Ctrl-I, Ctrl-F a second F1)
    Emit(keys::ControlKey(static_cast<char>('A' + byte - 1)));
    return;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8Remaining_ = 1;
    utf8Value_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8Remaining_ = 2;
    utf8Value_ = byte & 0x0F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8Remaining_ = 3;
    utf8Value_ = byte & 0x07;
  } else if (byte >= 0x80) {
    EmitNoCharacter();  // a byte that begins no character
    return;
  }
  // NUL and the control bytes 28-31 have no key of their own: dropped.
  if (utf8Remaining_ > 0) state_ = State::kUtf8;
}

void KeyDecoder::FinishUtf8() {
  const auto code = PcCharacterOfUnicode(utf8Value_);
  Reset();
  if (code) {
    Emit(std::string(1, static_cast<char>(*code)));
  } else {
    EmitNoCharacter();
  }
}

void KeyDecoder::FinishCsi(std::uint8_t final) {
  Keep(final);
  const std::string params = sequence_.substr(2, sequence_.size() - 3);
  if (AnswerCsi(params, final)) {
    EmitAnswer();
    Reset();
    return;
  }
  const bool overlong = overlong_;
  Reset();
  if (overlong || !KeyParams(params)) return;
  if (final == '~' || final == '^' || final == '@' || final == '$') {
    if (auto key = TildeKey(FirstParam(params))) Emit(*key);
    return;
  }
  if (auto key = CursorFinal(final)) Emit(*key);
}

void KeyDecoder::FinishSs3(std::uint8_t final) {
  const std::string params = sequence_.substr(2);
  Reset();
  if (!KeyParams(params)) return;
  if (final == 'M') {  // keypad ENTER in application mode
    Emit(keys::kEnter);
    return;
  }
  if (auto key = CursorFinal(final)) Emit(*key);
}

void KeyDecoder::FeedEscape(std::uint8_t byte) {
  switch (byte) {
    case '[':
      state_ = State::kCsi;
      Keep(byte);
      return;
    case 'O':
      state_ = State::kSs3;
      Keep(byte);
      return;
    case 'P':
    case ']':
    case '_':
    case '^':
    case 'X':
      state_ = State::kString;
      Keep(byte);
      return;
    case kEsc:
      Emit(keys::kEscape);  // the first Esc stood alone
      sequence_.assign(1, '\x1b');
      return;
    default:
      break;
  }
  Reset();
  if (byte >= 0x20 && byte < 0x7F) {
    // Esc with a printable character is an Alt combination.
    if (std::string key = keys::AltKey(static_cast<char>(byte)); !key.empty()) Emit(key);
    return;
  }
  // Before a control or non-ASCII byte the Esc stood alone.
  Emit(keys::kEscape);
  FeedGround(byte);
}

void KeyDecoder::FeedCsi(std::uint8_t byte) {
  if (byte == '[' && sequence_.size() == 2) {
    state_ = State::kLinuxFunction;
    return;
  }
  if (byte == '$' && KeyParams(std::string_view(sequence_).substr(2)) && sequence_.size() > 2) {
    FinishCsi(byte);  // rxvt: Shift with an editing key
    return;
  }
  if (byte >= 0x20 && byte <= 0x3F) {
    Keep(byte);
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    FinishCsi(byte);
    return;
  }
  Reset();  // a sequence cut short: drop it, the byte begins anew
  FeedGround(byte);
}

void KeyDecoder::Feed(std::uint8_t byte, Clock::time_point now) {
  lastByteAt_ = now;
  switch (state_) {
    case State::kGround:
      FeedGround(byte);
      return;

    case State::kEscape:
      FeedEscape(byte);
      return;

    case State::kCsi:
      FeedCsi(byte);
      return;

    case State::kLinuxFunction:
      Reset();
      if (byte >= 'A' && byte <= 'E') {
        Emit(keys::FunctionKey(byte - 'A' + 1));
      } else if (byte < 0x20 || byte >= 0x7F) {
        FeedGround(byte);
      }
      return;

    case State::kSs3:
      if ((byte >= '0' && byte <= '9') || byte == ';') {
        Keep(byte);
        return;
      }
      if (byte >= 0x20 && byte <= 0x7E) {
        FinishSs3(byte);
        return;
      }
      Reset();
      FeedGround(byte);
      return;

    case State::kString:
      if (byte == 0x07) {  // BEL ends an OSC string
        Keep(byte);
        EmitAnswer();
        Reset();
      } else if (byte == kEsc) {
        state_ = State::kStringEscape;
      } else {
        Keep(byte);
      }
      return;

    case State::kStringEscape:
      if (byte == '\\') {
        Keep(kEsc);
        Keep(byte);
        EmitAnswer();
        Reset();
        return;
      }
      // The string ended without its terminator; the Esc begins anew.
      Reset();
      state_ = State::kEscape;
      sequence_.assign(1, '\x1b');
      Feed(byte, now);
      return;

    case State::kUtf8:
      if (byte >= 0x80 && byte <= 0xBF) {
        utf8Value_ = (utf8Value_ << 6) | (byte & 0x3F);
        if (--utf8Remaining_ == 0) FinishUtf8();
        return;
      }
      Reset();
      EmitNoCharacter();
      FeedGround(byte);
      return;
  }
}

}  // namespace qx
