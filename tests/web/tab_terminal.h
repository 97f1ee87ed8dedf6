// The terminal of a browser tab as the tests' WebSocket clients play it: a
// screen of 80x25 cells (libvterm) fed the terminal bytes QXMAIN writes,
// and the answers to QX's questions that the page's terminal (xterm.js with
// the image addon: sixel, 9x18 cells) gives, for the client to send back
// in its own framing.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qx::web {

class TabTerminal {
 public:
  TabTerminal() {
    vt_ = vterm_new(25, 80);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~TabTerminal() { vterm_free(vt_); }
  TabTerminal(const TabTerminal&) = delete;
  TabTerminal& operator=(const TabTerminal&) = delete;

  // Feeds BYTES to the screen; the answers to the questions among them
  // (empty when there is none).
  std::string Feed(const std::string& bytes) {
    output_ += bytes;
    if (output_.find("\x1bP") != std::string::npos) sawSixel_ = true;
    vterm_input_write(vt_, bytes.data(), bytes.size());
    std::string answers;
    for (;;) {
      const std::size_t esc = output_.find('\x1b', scanned_);
      if (esc == std::string::npos) break;
      scanned_ = esc + 1;
      const std::string_view rest = std::string_view(output_).substr(esc);
      if (rest.starts_with("\x1b[c")) answers += "\x1b[?62;4;9;22c";
      if (rest.starts_with("\x1b[16t")) answers += "\x1b[6;18;9t";
      if (rest.starts_with("\x1b[14t")) answers += "\x1b[4;450;720t";
    }
    // The scanned part is not needed again; a little is kept for a
    // question cut in two frames.
    if (output_.size() > 4096) {
      const std::size_t cut = output_.size() - 16;
      output_.erase(0, cut);
      scanned_ = scanned_ > cut ? scanned_ - cut : 0;
    }
    return answers;
  }

  // Row ROW (1-25) as text, trailing blanks cut; a character outside ASCII
  // as "?".
  std::string Row(int row) const {
    std::string text;
    for (int col = 0; col < 80; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell);
      const std::uint32_t ch = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      text += ch < 0x80 ? static_cast<char>(ch) : '?';
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  std::string ScreenText() const {
    std::string text;
    for (int row = 1; row <= 25; ++row) text += Row(row) + "\n";
    return text;
  }
  bool SawSixel() const { return sawSixel_; }

 private:
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string output_;
  std::size_t scanned_ = 0;
  bool sawSixel_ = false;
};

}  // namespace qx::web
