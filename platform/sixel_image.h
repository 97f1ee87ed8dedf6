// A graphics screen as sixel images, in the mode's own colours (each
// colour index in use is the colour register of that number), so no pixel
// is dithered away. Each band of six pixel rows holds one pass per colour
// it uses, run-length coded and ending at that colour's last pixel; bits
// not set leave what the terminal shows (P2=1), so a colour the terminal
// already shows all over (the background after the area was cleared to
// it) need not be sent at all.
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
// the mode's palette or kTransparentPixel; pixels of kTransparentPixel and
// of the unsent index are left as the terminal shows them. Empty for an
// empty image.
std::string EncodeSixelImage(const Framebuffer& image, int mode, std::optional<std::uint8_t> unsent = std::nullopt);

// The sixel data of the framebuffer scaled to size (native size for 0x0).
std::string EncodeSixel(const Framebuffer& fb, int mode, PictureSize size = {});

// The bytes that show image with its top left corner at terminal cell
// (row, col): the cursor there, the image, and the cursor hidden again
// (some terminals show it after an image). Empty when encoding fails.
std::string SixelAt(int row, int col, const Framebuffer& image, int mode,
                    std::optional<std::uint8_t> unsent = std::nullopt);

// After a sixel image a terminal puts its cursor on the row below the one
// that holds the image's last band (xterm), or on that row itself; when
// that row is not on the screen, the terminal scrolls. So no image may end
// on the terminal's last row: there, the screen's row 25 is shown as text.
//
// The first `rows` of the screen's 25 rows of the picture (the framebuffer
// already scaled: its first heightPx * rows / 25 pixel rows) with its top
// left corner at terminal cell (row, col), as one image. Empty when encoding fails.
std::string SixelPictureAt(int row, int col, const Framebuffer& picture, int mode, int rows,
                           std::optional<std::uint8_t> unsent = std::nullopt);

// The whole framebuffer scaled to size at the top left cell. Empty when
// encoding fails.
std::string SixelPicture(const Framebuffer& fb, int mode, PictureSize size = {});

}  // namespace qx
