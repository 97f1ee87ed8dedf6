// A graphics screen through the kitty graphics protocol: images base64
// encoded and sent in chunks, each placed at a cell and stretched by the
// terminal over a given number of cells. The picture presenter sends the
// whole screen as one image and changed cells as small images over it.
#pragma once

#include <string>
#include <string_view>

#include "services/screen_model.h"

namespace qx {

// Standard base64 with padding.
std::string Base64(std::string_view bytes);

// An image as the protocol carries it: the format keys and the bytes.
struct KittyImageData {
  std::string keys;  // "f=100" (PNG) or "f=24,s=..,v=..,o=z" (zlib-compressed RGB)
  std::string bytes;
};

// The smaller of the two forms of an indexed image in the mode's colours:
// PNG, or (for small images) the RGB pixels compressed with zlib. PNG wins on whole screens,
// compressed RGB on single cells, where PNG's chunks weigh most. A large
// image's PNG is deflated harder and holds only the colours it uses.
KittyImageData KittyImageOf(const Framebuffer& image, int mode);

// One transmit-and-display command: keys (without the format) ahead of the
// format keys, then the data in chunks of at most 4096 base64 characters;
// the keys go with the first chunk only. Replies are suppressed and the
// cursor does not move.
std::string KittyCommand(std::string_view keys, const KittyImageData& image);

// The whole picture as image id 1, stretched over the 80x25 cells from
// the cursor. Replies are suppressed and the cursor does not move.
std::string KittyWholePicture(const KittyImageData& image);

// Home, then the whole picture from a PNG.
std::string KittyPicture(std::string_view png);

// Removes every picture from the screen and frees its data.
std::string KittyDeletePictures();

// Removes image id and its placements and frees its data.
std::string KittyDeleteImage(int id);

}  // namespace qx
