/*
 * Decodes the text frames a page sends and tells typed text from what a terminal answers by
 * itself. Its two entry points share no state: one picks the form by the frame's first byte and
 * gives a value or nothing, the other eats its text one escape sequence at a time and gives up at
 * the first piece that does not fit.
 */
#include "web/server/client_message.h"

#include <algorithm>

namespace qx::web {

namespace {

// A whole number of one to three digits within [low, high].
std::optional<int> ParseBounded(std::string_view digits, int low, int high) {
  // Bounding the length before the arithmetic keeps value at 999 or less, so it cannot overflow.
  // Leading zeros count as digits: "008" is 8, "0008" is refused.
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

bool IsTerminalAnswer(std::string_view text) {
  if (text.empty()) return false;
  while (!text.empty()) {
    if (text.size() < 3 || text[0] != '\x1b') return false;
    const char kind = text[1];
    if (kind == 'P' || kind == ']' || kind == '_') {
      // A string, ended by ST (ESC \) or, for OSC, BEL.
      const std::size_t st = text.find("\x1b\\", 2);
      const std::size_t bel = kind == ']' ? text.find('\a', 2) : std::string_view::npos;
      // npos is passed through unadded, since npos + 2 would wrap round to 1 and win the minimum.
      // The nearer terminator ends the string, and npos is left only when neither was found.
      const std::size_t end = std::min(st == std::string_view::npos ? st : st + 2,
                                       bel == std::string_view::npos ? bel : bel + 1);
      if (end == std::string_view::npos) return false;
      text.remove_prefix(end);
      continue;
    }
    if (kind != '[') return false;
    // CSI: parameters and intermediates, then the final byte.
    std::size_t at = 2;
    while (at < text.size() && text[at] >= 0x20 && text[at] <= 0x3f) ++at;
    if (at >= text.size()) return false;
    const std::string_view body = text.substr(2, at - 2);
    const char final = text[at];
    // ESC [ ? 6 2 ; 4 c leaves body "?62;4" and final 'c', an answer; the up arrow, ESC [ A, has
    // an empty body and makes the whole text count as typed.
    const bool privateReport = body.starts_with('?') && (final == 'c' || final == 'S' || final == 'y');
    const bool windowReport = final == 't' && !body.empty() && body.front() >= '0' && body.front() <= '9';
    if (!privateReport && !windowReport) return false;
    text.remove_prefix(at + 1);
  }
  return true;
}

std::optional<ClientMessage> ParseClientMessage(std::string_view frame) {
  if (frame.empty() || frame.size() > kMaxClientMessageBytes) return std::nullopt;
  const std::string_view body = frame.substr(1);
  switch (frame.front()) {
    case 'k':
      if (body.empty()) return std::nullopt;
      return KeyText{std::string(body)};
    case 's': {
      const std::size_t comma = body.find(',');
      if (comma == std::string_view::npos) return std::nullopt;
      const auto width = ParseBounded(body.substr(0, comma), kMinCellWidthPx, kMaxCellWidthPx);
      // A second comma stays in the height's part and fails there as a non-digit: "s9,18" is
      // taken, "s9,18,1" is not.
      const auto height = ParseBounded(body.substr(comma + 1), kMinCellHeightPx, kMaxCellHeightPx);
      if (!width || !height) return std::nullopt;
      return CellSize{*width, *height};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace qx::web
