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

// The sixel data (DCS ... ST) of image, whose pixels are colour indices of
// the mode's palette or kTransparentPixel; empty when libsixel fails.
std::string EncodeSixelImage(const Framebuffer& image, int mode);

// The sixel data of the framebuffer scaled to size (native size for 0x0).
std::string EncodeSixel(const Framebuffer& fb, int mode, PictureSize size = {});

// The bytes that show image with its top left corner at terminal cell
// (row, col): the cursor there, the image, and the cursor hidden again
// (some terminals show it after an image). Empty when encoding fails.
std::string SixelAt(int row, int col, const Framebuffer& image, int mode);

// After a sixel image a terminal puts its cursor on the row below the one
// that holds the image's last band (xterm), or on that row itself; when
// that row is not on the screen, the terminal scrolls. So no image may end
// on the terminal's last row: there, the screen's row 25 is shown as text.
//
// The first `rows` rows of the picture (the framebuffer already scaled onto
// 25 rows) with its top left corner at terminal cell (row, col), as one
// image. Empty when encoding fails.
std::string SixelPictureAt(int row, int col, const Framebuffer& picture, int mode, int rows);

// The whole framebuffer scaled to size at the top left cell. Empty when
// encoding fails.
std::string SixelPicture(const Framebuffer& fb, int mode, PictureSize size = {});

}  // namespace qx
