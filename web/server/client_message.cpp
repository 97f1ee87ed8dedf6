/*
 * Turns one frame from a page into a typed message: the first byte picks the form and the rest is
 * its body. A value out of range refuses the whole frame; it is not clamped.
 */
#include "web/server/client_message.h"

namespace qx::web {

namespace {

// A whole number of one to three digits within [low, high].
std::optional<int> ParseBounded(std::string_view digits, int low, int high) {
  // Three digits keep the value at 999 or less, so the sum below cannot overflow.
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

std::optional<ClientMessage> ParseClientMessage(std::string_view frame) {
  if (frame.empty() || frame.size() > kMaxClientMessageBytes) return std::nullopt;
  const std::string_view body = frame.substr(1);
  switch (frame.front()) {
    case 'k':
      if (body.empty()) return std::nullopt;
      return KeyText{std::string(body)};
    case 's': {
      const std::size_t comma = body.find(',');
      // "s9,18" gives width 9 and height 18. A second comma stays in the height's text and fails
      // there as a non-digit.
      if (comma == std::string_view::npos) return std::nullopt;
      const auto width = ParseBounded(body.substr(0, comma), kMinCellWidthPx, kMaxCellWidthPx);
      const auto height = ParseBounded(body.substr(comma + 1), kMinCellHeightPx, kMaxCellHeightPx);
      if (!width || !height) return std::nullopt;
      return CellSize{*width, *height};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace qx::web
