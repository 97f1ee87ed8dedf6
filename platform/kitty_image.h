// A graphics screen through the kitty graphics protocol: the PNG image of
// the framebuffer, base64 encoded and sent in chunks, placed at the top
// left cell and stretched by the terminal over the 80x25 character cells.
#pragma once

#include <string>
#include <string_view>

namespace qx {

// Standard base64 with padding.
std::string Base64(std::string_view bytes);

// The commands that show png over the whole text area: home, then one
// transmit-and-display command split into chunks of at most 4096 base64
// characters. Replies are suppressed and the cursor does not move.
std::string KittyPicture(std::string_view png);

// Removes every picture from the screen and frees its data.
std::string KittyDeletePictures();

}  // namespace qx
