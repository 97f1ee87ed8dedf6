#include "platform/key_decoder.h"

#include <cstdlib>

namespace qx {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
// Longer parameter lists than this belong to no key: the sequence is read
// to its end and dropped.
constexpr std::size_t kMaxParams = 32;

std::string Extended(char scanCode) { return std::string{'\0', scanCode}; }

std::string FunctionKeyText(int n) { return Extended(static_cast<char>(0x3A + n)); }

// The key of the cursor-key finals shared by CSI and SS3 sequences.
std::optional<std::string> CursorFinal(std::uint8_t final) {
  switch (final) {
    case 'A':
    case 'a':  // rxvt with Shift or Ctrl
      return Extended('H');
    case 'B':
    case 'b':
      return Extended('P');
    case 'C':
    case 'c':
      return Extended('M');
    case 'D':
    case 'd':
      return Extended('K');
    case 'H':
      return Extended('G');
    case 'F':
      return Extended('O');
    case 'P':
      return FunctionKeyText(1);
    case 'Q':
      return FunctionKeyText(2);
    case 'R':
      return FunctionKeyText(3);
    case 'S':
      return FunctionKeyText(4);
    default:
      return std::nullopt;
  }
}

// The key of "ESC [ n ~" (and the rxvt finals ^ @ $ that carry modifiers).
std::optional<std::string> TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return Extended('G');  // Home
    case 2:
      return Extended('R');  // Insert
    case 3:
      return Extended('S');  // Delete
    case 4:
    case 8:
      return Extended('O');  // End
    case 5:
      return Extended('I');  // Page Up
    case 6:
      return Extended('Q');  // Page Down
    default:
      break;
  }
  if (n >= 11 && n <= 15) return FunctionKeyText(n - 10);
  if (n >= 17 && n <= 21) return FunctionKeyText(n - 11);
  return std::nullopt;
}

// Parameters of a key are digits separated by semicolons; anything else
// (private markers such as "?" in terminal replies) means it is no key.
bool KeyParams(const std::string& params) {
  if (params.size() >= kMaxParams) return false;
  for (char c : params) {
    if (!(c >= '0' && c <= '9') && c != ';') return false;
  }
  return true;
}

int FirstParam(const std::string& params) { return params.empty() ? 1 : std::atoi(params.c_str()); }

}  // namespace

void KeyDecoder::Emit(std::string key) { ready_.push_back({DecodedInput::Kind::kKey, std::move(key)}); }

void KeyDecoder::Reset() {
  state_ = State::kGround;
  params_.clear();
  utf8Remaining_ = 0;
}

std::optional<DecodedInput> KeyDecoder::Next() {
  if (ready_.empty()) return std::nullopt;
  DecodedInput input = std::move(ready_.front());
  ready_.pop_front();
  return input;
}

void KeyDecoder::TimeoutElapsed() {
  if (state_ == State::kEscape) Emit("\x1b");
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
      return;
    case 13:
    case 10:
      Emit("\r");
      return;
    case 127:
    case 8:
      Emit("\b");
      return;
    case 9:
      Emit("\t");
      return;
    case 6:  // Ctrl-F, the second key for F1
      Emit(FunctionKeyText(1));
      return;
    case 3:
      ready_.push_back({DecodedInput::Kind::kInterrupt, ""});
      return;
    default:
      break;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8Remaining_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8Remaining_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8Remaining_ = 3;
  }
  // Other control bytes and stray UTF-8 bytes have no PC key: dropped.
  if (utf8Remaining_ > 0) state_ = State::kUtf8;
}

void KeyDecoder::FinishCsi(std::uint8_t final) {
  std::string params = params_;
  Reset();
  if (!KeyParams(params)) return;
  if (final == '~' || final == '^' || final == '@' || final == '$') {
    if (auto key = TildeKey(FirstParam(params))) Emit(*key);
    return;
  }
  if (auto key = CursorFinal(final)) Emit(*key);
}

void KeyDecoder::FinishSs3(std::uint8_t final) {
  std::string params = params_;
  Reset();
  if (!KeyParams(params)) return;
  if (final == 'M') {  // keypad ENTER in application mode
    Emit("\r");
    return;
  }
  if (auto key = CursorFinal(final)) Emit(*key);
}

void KeyDecoder::Feed(std::uint8_t byte) {
  switch (state_) {
    case State::kGround:
      FeedGround(byte);
      return;

    case State::kEscape:
      switch (byte) {
        case '[':
          state_ = State::kCsi;
          return;
        case 'O':
          state_ = State::kSs3;
          return;
        case 'P':
        case ']':
        case '_':
        case '^':
        case 'X':
          state_ = State::kString;
          return;
        case kEsc:
          Emit("\x1b");  // the first Esc stood alone
          return;
        default:
          break;
      }
      Reset();
      // Esc with a printable character is an Alt combination: no PC key.
      // Before a control or non-ASCII byte the Esc stood alone.
      if (byte >= 0x20 && byte < 0x7F) return;
      Emit("\x1b");
      FeedGround(byte);
      return;

    case State::kCsi:
      if (byte == '[' && params_.empty()) {
        state_ = State::kLinuxFunction;
        return;
      }
      if (byte == '$' && KeyParams(params_) && !params_.empty()) {
        FinishCsi(byte);  // rxvt: Shift with an editing key
        return;
      }
      if (byte >= 0x20 && byte <= 0x3F) {
        if (params_.size() < kMaxParams) params_ += static_cast<char>(byte);
        return;
      }
      if (byte >= 0x40 && byte <= 0x7E) {
        FinishCsi(byte);
        return;
      }
      Reset();  // a sequence cut short: drop it, the byte begins anew
      FeedGround(byte);
      return;

    case State::kLinuxFunction:
      Reset();
      if (byte >= 'A' && byte <= 'E') {
        Emit(FunctionKeyText(byte - 'A' + 1));
      } else if (byte < 0x20 || byte >= 0x7F) {
        FeedGround(byte);
      }
      return;

    case State::kSs3:
      if ((byte >= '0' && byte <= '9') || byte == ';') {
        if (params_.size() < kMaxParams) params_ += static_cast<char>(byte);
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
      if (byte == 0x07) {
        Reset();
      } else if (byte == kEsc) {
        state_ = State::kStringEscape;
      }
      return;

    case State::kStringEscape:
      if (byte == '\\') {
        Reset();
        return;
      }
      // The string ended without its terminator; the Esc begins anew.
      state_ = State::kEscape;
      Feed(byte);
      return;

    case State::kUtf8:
      if (byte >= 0x80 && byte <= 0xBF) {
        if (--utf8Remaining_ == 0) Reset();
        return;
      }
      Reset();
      FeedGround(byte);
      return;
  }
}

}  // namespace qx
