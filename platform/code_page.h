// The characters of the PC's text screen: codes 32-126 are ASCII, codes
// 128-255 the accented letters, box-drawing pieces, shades and symbols of
// the PC character set.
#pragma once

#include <optional>
#include <string>

namespace qx {

// The Unicode character that shows PC character code `code`. Control codes
// (0-31) and 127 show as a blank: the program never means them as glyphs.
char32_t UnicodeOfPcCharacter(unsigned char code);

// The PC character code that shows Unicode character ch; none when the PC
// character set has no such character.
std::optional<unsigned char> PcCharacterOfUnicode(char32_t ch);

// A plain ASCII stand-in for PC character code `code`, for terminals whose
// character set is ASCII alone: the code itself for 32-126, line pieces as
// - | +, blocks and shades as #, others as ?.
char AsciiOfPcCharacter(unsigned char code);

// Appends ch in UTF-8.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace qx
