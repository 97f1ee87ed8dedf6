// The characters of the PC's text screen: codes 32-126 are ASCII, codes
// 128-255 the accented letters, box-drawing pieces, shades and symbols of
// the PC character set.
#pragma once

namespace qx {

// The Unicode character that shows PC character code `code`. Control codes
// (0-31) and 127 show as a blank: the program never means them as glyphs.
char32_t UnicodeOfPcCharacter(unsigned char code);

}  // namespace qx
