#include "platform/terminal_query.h"

#include <cstdlib>
#include <vector>

namespace qx {

namespace {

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

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int ToInt(std::string_view digits) { return std::atoi(std::string(digits).c_str()); }

}  // namespace

std::string TerminalQueries() {
  return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
         "\x1b[16t"
         "\x1b[c";
}

TerminalAnswers ParseTerminalAnswers(std::string_view received) {
  TerminalAnswers answers;
  if (received.find("\x1b_Gi=31;OK") != std::string_view::npos) answers.kitty = true;

  // Every CSI reply: ESC [ parameters final.
  for (std::size_t at = received.find("\x1b["); at != std::string_view::npos; at = received.find("\x1b[", at + 2)) {
    std::size_t end = at + 2;
    while (end < received.size() && received[end] >= 0x20 && received[end] <= 0x3F) ++end;
    if (end >= received.size()) break;  // not complete yet
    const std::string_view params = received.substr(at + 2, end - at - 2);
    const char final = received[end];
    if (final == 'c' && !params.empty() && params.front() == '?') {
      answers.complete = true;
      for (std::string_view p : SplitParams(params.substr(1))) {
        if (p == "4") answers.sixel = true;
      }
    } else if (final == 't') {
      const auto parts = SplitParams(params);
      if (parts.size() == 3 && parts[0] == "6" && AllDigits(parts[1]) && AllDigits(parts[2])) {
        const int heightPx = ToInt(parts[1]);
        const int widthPx = ToInt(parts[2]);
        if (heightPx > 0 && widthPx > 0) answers.cellSize = CellSizePx{widthPx, heightPx};
      }
    }
  }
  return answers;
}

PictureProtocol ChooseProtocol(const TerminalAnswers& answers) {
  if (answers.kitty) return PictureProtocol::kKitty;
  if (answers.sixel) return PictureProtocol::kSixel;
  return PictureProtocol::kBraille;
}

std::optional<CellSizePx> CellSizeFromWindow(int cols, int rows, int widthPx, int heightPx) {
  if (cols <= 0 || rows <= 0 || widthPx < cols || heightPx < rows) return std::nullopt;
  return CellSizePx{widthPx / cols, heightPx / rows};
}

}  // namespace qx
