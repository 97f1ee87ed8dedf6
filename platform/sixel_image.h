// A graphics screen as sixel images, encoded by libsixel from the indexed
// pixels with the mode's own colours, so every colour is the mode's colour
// and no pixel is dithered away. libsixel's size policy is used, and the
// palette holds only the colours the image uses.
//
// Every image is sent with P2=1: bits that are not set leave what the
// terminal shows. A sixel band is six pixel rows, so an image whose height
// is not a multiple of six paints nothing in the rows its last band
// reaches beyond the image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/picture_scale.h"
#include "platform/terminal_query.h"
#include "services/screen_model.h"

namespace qx {

// A pixel of an image that the sixel image leaves as the terminal shows it.
constexpr std::uint8_t kTransparentPixel = 255;

// What becomes of the pixels an image does not set.
enum class SixelUnset {
  // Left as the terminal shows them (P2=1); every pixel of the image is
  // sent, and bands reaching beyond the image paint nothing there.
  kTransparent,
  // Painted in the image's most frequent colour (P2=0, colour register 0),
  // which is then not sent at all: far fewer bytes, but the rows a last
  // band reaches beyond the image are painted too.
  kFilled,
};

// The sixel data (DCS ... ST) of image, whose pixels are colour indices of
// the mode's palette or kTransparentPixel (only with kTransparent); empty
// when libsixel fails.
std::string EncodeSixelImage(const Framebuffer& image, int mode, SixelUnset unset = SixelUnset::kTransparent);

// The sixel data of the framebuffer scaled to size (native size for 0x0),
// unset pixels filled.
std::string EncodeSixel(const Framebuffer& fb, int mode, PictureSize size = {});

// The bytes that show image with its top left corner at terminal cell
// (row, col): the cursor there, the image, and the cursor hidden again
// (some terminals show it after an image). Empty when encoding fails.
std::string SixelAt(int row, int col, const Framebuffer& image, int mode, SixelUnset unset = SixelUnset::kTransparent);

// Where a terminal leaves its cursor after a sixel image: on the row that
// holds the pixel row just below the image's last band (xterm 379,
// measured). When that row lies below its screen, the terminal scrolls.
// So an image never reaches the terminal's last pixel row, and an image
// that ends on row 25 of the screen ends on a whole band there.
//
// The bottom image: the rows at the bottom of the 25 that one image takes,
// and its height in pixels, a whole number of bands. When row 25 is not
// the terminal's last row the image covers its rows exactly; when it is,
// the image stops short of the last pixel row, and the fewest pixel rows
// (1 to 6) stay unpainted at the bottom of row 25.
struct SixelBottomImage {
  int rows;
  int heightPx;
};
SixelBottomImage SixelBottomOf(int cellHeightPx, bool atTerminalBottom);

// The picture (the framebuffer already scaled onto 25 rows of cellHeightPx
// pixels) with its top left corner at terminal cell (row, col): one image
// for the rows above the bottom image (its unset pixels filled: what its
// last band paints below it, the bottom image paints over) and the bottom
// image. Empty when encoding fails.
std::string SixelPictureAt(int row, int col, const Framebuffer& picture, int mode, int cellHeightPx,
                           bool atTerminalBottom);

// The whole framebuffer scaled to size at the top left cell. Empty when
// encoding fails.
std::string SixelPicture(const Framebuffer& fb, int mode, PictureSize size = {});

}  // namespace qx
