// A small program for the end-to-end tests of the terminal backend: a text
// screen with colours, a highlighted bar and the cursor; on a key a mode 9
// picture with lines and the caption "Fourier Amplitudes" printed in its
// character grid; on the next key the text screen again, showing the key
// that was pressed; the next key ends it.
//
// An optional argument "braille", "sixel" or "kitty" fixes the picture
// protocol instead of asking the terminal.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal_backend.h"
#include "services/errors.h"
#include "services/graphics.h"

namespace {

using qx::ScreenModel;

void Put(ScreenModel& model, int row, int col, std::string_view text, int fg, int bg, bool written = false) {
  for (char c : text) {
    if (col > qx::kCols) break;
    model.At(row, col++) = {c, static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg), written};
  }
}

std::string KeyInHex(const std::string& key) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

ScreenModel TextScreen(const std::string& lastKey, std::string_view prompt) {
  ScreenModel model;
  Put(model, 1, 1, std::string(qx::kCols, ' '), 15, 1);
  Put(model, 1, 34, "Terminal Probe", 15, 1);
  Put(model, 3, 5, "Plain text in light grey", 7, 0);
  Put(model, 5, 5, " 4. Fourier Analysis ", 0, 3);
  Put(model, 7, 5, "Brown text", 6, 0);
  Put(model, 7, 20, "Blinking red", 16 + 12, 0);
  Put(model, 9, 5, "Box \xC4\xC4\xB3", 10, 0);  // PC box-drawing characters
  Put(model, 23, 5, "Last key: " + KeyInHex(lastKey), 14, 0);
  Put(model, 25, 5, prompt, 7, 0);
  model.cursorVisible = true;
  model.cursorRow = 25;
  model.cursorCol = 5 + static_cast<int>(prompt.size());
  return model;
}

void Line(qx::Framebuffer& fb, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
  for (int i = 0; i <= steps; ++i) {
    const int x = x1 + (x2 - x1) * i / std::max(steps, 1);
    const int y = y1 + (y2 - y1) * i / std::max(steps, 1);
    fb.At(x, y) = colour;
  }
}

ScreenModel PictureScreen() {
  ScreenModel model;
  model.mode = 9;
  const qx::ModeSize size = qx::SizeOfMode(9);
  model.framebuffer = {size.widthPx, size.heightPx,
                       std::vector<std::uint8_t>(static_cast<std::size_t>(size.widthPx) * size.heightPx, 0)};
  qx::Framebuffer& fb = model.framebuffer;
  Line(fb, 0, 0, 639, 0, 9);
  Line(fb, 639, 0, 639, 349, 9);
  Line(fb, 639, 349, 0, 349, 9);
  Line(fb, 0, 349, 0, 0, 9);
  Line(fb, 40, 300, 600, 300, 15);  // the axis: one pixel high
  Line(fb, 100, 60, 100, 300, 10);
  Line(fb, 16, 340, 620, 40, 14);
  const std::string caption = "Fourier Amplitudes";
  for (std::size_t i = 0; i < caption.size(); ++i) {
    const int col = 32 + static_cast<int>(i);
    model.At(2, col) = {caption[i], 15, 0, true};
    qx::DrawCharacterCell(fb, 9, 2, col, caption[i], 15, 0);
  }
  return model;
}

std::optional<qx::PictureProtocol> ProtocolNamed(std::string_view name) {
  if (name == "braille") return qx::PictureProtocol::kBraille;
  if (name == "sixel") return qx::PictureProtocol::kSixel;
  if (name == "kitty") return qx::PictureProtocol::kKitty;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::optional<qx::PictureProtocol> forced = argc > 1 ? ProtocolNamed(argv[1]) : std::nullopt;
    auto backend = forced ? qx::MakeTerminalBackendForTest(*forced) : qx::MakeTerminalBackend();
    qx::Keyboard keyboard;
    backend->ConnectKeyboard(keyboard);
    auto waitKey = [&] {
      while (keyboard.Empty()) backend->WaitKeys();
      return keyboard.NextKey();
    };
    backend->Present(TextScreen("", "Press a key for the picture: "));
    std::string key = waitKey();
    backend->Present(PictureScreen());
    key = waitKey();
    backend->Present(TextScreen(key, "Back to text. Press a key to end: "));
    waitKey();
    backend->Leave();
    std::puts("Probe finished.");
  } catch (const qx::ProgramEnd&) {
    std::puts("Probe ended by Ctrl-C.");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
