#include "platform/terminal_query.h"

#include <vector>

namespace qx {

namespace {

// Cell size, text area, and the largest sixel image (XTSMGRAPHICS: item 2,
// the geometry; action 1, read it).
constexpr std::string_view kSizeQuestions = "\x1b[16t\x1b[14t\x1b[?2;1;0S";
// Device attributes: every terminal answers, in order, so it ends a burst.
constexpr std::string_view kDeviceAttributes = "\x1b[c";

// The id of the kitty query image; the answer names it.
constexpr std::string_view kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view kKittyOk = "\x1b_Gi=31;OK";
// No size in pixels has more digits than this; a longer number is forged.
constexpr std::size_t kMaxDigits = 5;

std::vector<std::string_view> SplitParams(std::string_view params) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t semicolon = params.find(';', start);
    parts.push_back(params.substr(start, semicolon - start));
    if (semicolon == std::string_view::npos) return parts;
    start = semicolon + 1;
  }
}

// A bounded decimal number; none for anything else.
std::optional<int> Number(std::string_view digits) {
  if (digits.empty() || digits.size() > kMaxDigits) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

bool PlausibleCell(CellSizePx cell) {
  return cell.widthPx >= 4 && cell.widthPx <= 64 && cell.heightPx >= 6 && cell.heightPx <= 128;
}

std::optional<CellSizePx> CellSizeFromWindow(int cols, int rows, int widthPx, int heightPx) {
  if (cols <= 0 || rows <= 0 || widthPx < 2 * cols || heightPx < 4 * rows) return std::nullopt;
  const CellSizePx cell{widthPx / cols, heightPx / rows};
  if (!PlausibleCell(cell)) return std::nullopt;
  return cell;
}

std::string TerminalProbe::Questions(bool insideMultiplexer) {
  std::string questions;
  if (!insideMultiplexer) questions += kKittyQuery;
  questions += kSizeQuestions;
  questions += "\x1b[?2026$p";  // is synchronized output known?
  questions += kDeviceAttributes;
  return questions;
}

std::string TerminalProbe::SizeQuestions() { return std::string(kSizeQuestions) + std::string(kDeviceAttributes); }

void TerminalProbe::Asked(Clock::time_point now) {
  asked_ = true;
  askedAt_ = now;
  ++burstsDue_;
}

void TerminalProbe::Answer(std::string_view sequence) {
  if (sequence.substr(0, kKittyOk.size()) == kKittyOk) {
    kitty_ = true;
    return;
  }
  if (sequence.size() < 3 || sequence.substr(0, 2) != "\x1b[") return;
  const char final = sequence.back();
  std::string_view params = sequence.substr(2, sequence.size() - 3);
  if (final == 'c' && !params.empty() && params.front() == '?') {
    complete_ = true;
    if (burstsDue_ > 0) --burstsDue_;
    for (std::string_view p : SplitParams(params.substr(1))) {
      if (p == "4") sixel_ = true;
    }
  } else if (final == 't') {
    const auto parts = SplitParams(params);
    if (parts.size() != 3) return;
    const auto kind = Number(parts[0]);
    const auto height = Number(parts[1]);
    const auto width = Number(parts[2]);
    if (!kind || !height || !width) return;
    if (*kind == 6) {
      const CellSizePx cell{*width, *height};
      if (PlausibleCell(cell)) cell_ = cell;
    } else if (*kind == 4 && *width > 0 && *height > 0) {
      textAreaPx_ = CellSizePx{*width, *height};
    }
  } else if (final == 'S' && !params.empty() && params.front() == '?') {
    // XTSMGRAPHICS: item, status (0 success), then the values. Only the
    // geometry item answered with success and two sizes is a limit.
    const auto parts = SplitParams(params.substr(1));
    if (parts.size() != 4 || parts[0] != "2" || parts[1] != "0") return;
    const auto width = Number(parts[2]);
    const auto height = Number(parts[3]);
    if (width && height && *width > 0 && *height > 0) sixelLimit_ = PictureSize{*width, *height};
  } else if (final == 'y' && params.size() >= 2 && params.front() == '?' && params.back() == '$') {
    // DECRPM: 1 set, 2 reset (both mean the mode is known).
    const auto parts = SplitParams(params.substr(1, params.size() - 2));
    if (parts.size() == 2 && parts[0] == "2026") synchronizedOutput_ = parts[1] == "1" || parts[1] == "2";
  }
}

PictureProtocol TerminalProbe::Protocol() const {
  if (kitty_) return PictureProtocol::kKitty;
  if (sixel_) return PictureProtocol::kSixel;
  return PictureProtocol::kBraille;
}

std::optional<CellSizePx> TerminalProbe::CellSize(int cols, int rows) const {
  if (cell_) return cell_;
  if (textAreaPx_) return CellSizeFromWindow(cols, rows, textAreaPx_->widthPx, textAreaPx_->heightPx);
  return std::nullopt;
}

}  // namespace qx
