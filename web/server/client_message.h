// What a page may send to its session: typed keys, or the size of its
// character cells in pixels. Nothing else is understood; in particular no
// message names a program, a path or an argument.
//
// Wire form (WebSocket text frames):
//   k<text>         keys typed (1 to kMaxKeyTextBytes bytes)
//   s<width>,<height>  the cell size in pixels, each a whole number
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qx::web {

// Longest key text taken in one message: room for any key's escape
// sequence and a short paste piece, nothing more.
inline constexpr std::size_t kMaxKeyTextBytes = 64;
// Longest message of either kind; the server refuses a longer frame before
// reading it.
inline constexpr std::size_t kMaxClientMessageBytes = 1 + kMaxKeyTextBytes;
// Cell sizes outside this range are not a real font and are refused.
inline constexpr int kMinCellWidthPx = 4;
inline constexpr int kMaxCellWidthPx = 64;
inline constexpr int kMinCellHeightPx = 6;
inline constexpr int kMaxCellHeightPx = 128;

struct KeyText {
  std::string text;
  bool operator==(const KeyText&) const = default;
};

struct CellSize {
  int widthPx = 0;
  int heightPx = 0;
  bool operator==(const CellSize&) const = default;
};

using ClientMessage = std::variant<KeyText, CellSize>;

// The message, or nothing when the frame is not one of the two forms.
std::optional<ClientMessage> ParseClientMessage(std::string_view frame);

// Whether TEXT, as the page sends it for typed keys, is made only of what
// its terminal answers when QX asks about it (device attributes
// "ESC [ ? ... c", window reports "ESC [ 4 ; ... t", graphics and mode
// reports "ESC [ ? ... S" and "ESC [ ? ... $ y", and DCS, OSC and APC
// strings), which no key press sends.
bool IsTerminalAnswer(std::string_view text);

}  // namespace qx::web
