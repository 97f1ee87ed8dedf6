# Embeds the bitmap console fonts that text on the graphics screens is drawn
# with: the 8x8 font (modes 2 and 8) and the 8x14 font (mode 9). At configure
# time the two PSF1 fonts are decompressed and their first 256 glyphs are
# written as C++ arrays into ${QX_GENERATED_DIR}/console_font_data.cpp.
#
# Sets QX_GENERATED_DIR and QX_FONT_SOURCE for the services library.

set(QX_FONT_8X8 "/usr/share/consolefonts/Lat15-VGA8.psf.gz"
    CACHE FILEPATH "PSF1 console font with 8x8 glyphs (gzip-compressed)")
set(QX_FONT_8X14 "/usr/share/consolefonts/Lat15-VGA14.psf.gz"
    CACHE FILEPATH "PSF1 console font with 8x14 glyphs (gzip-compressed)")

set(QX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(QX_FONT_SOURCE ${QX_GENERATED_DIR}/console_font_data.cpp)
file(MAKE_DIRECTORY ${QX_GENERATED_DIR})

find_program(QX_GZIP gzip)
if(NOT QX_GZIP)
  message(FATAL_ERROR "gzip is needed to unpack the console fonts; install the Debian package 'gzip'.")
endif()

# Reads one font and sets <outVar> to its 256 glyphs as a C initializer list
# of charSize-byte rows.
function(qx_read_console_font fontFile charSize outVar)
  if(NOT EXISTS "${fontFile}")
    message(FATAL_ERROR
      "Console font '${fontFile}' not found. It comes with the Debian package "
      "'console-setup-linux' (apt-get install console-setup-linux); "
      "or point QX_FONT_8X8 / QX_FONT_8X14 at another PSF1 font of that size.")
  endif()
  get_filename_component(name "${fontFile}" NAME_WE)
  set(unpacked "${QX_GENERATED_DIR}/${name}.psf")
  execute_process(COMMAND "${QX_GZIP}" -dc "${fontFile}"
                  OUTPUT_FILE "${unpacked}"
                  RESULT_VARIABLE gzipResult)
  if(NOT gzipResult EQUAL 0)
    message(FATAL_ERROR "Could not decompress console font '${fontFile}' (gzip: ${gzipResult}).")
  endif()

  # PSF1 header: magic 36 04, mode byte, glyph height byte.
  file(READ "${unpacked}" header LIMIT 4 HEX)
  string(SUBSTRING "${header}" 0 4 magic)
  string(SUBSTRING "${header}" 6 2 heightHex)
  math(EXPR height "0x${heightHex}")
  if(NOT magic STREQUAL "3604")
    message(FATAL_ERROR "Console font '${fontFile}' is not a PSF1 font (magic ${magic}).")
  endif()
  if(NOT height EQUAL charSize)
    message(FATAL_ERROR "Console font '${fontFile}' has ${height}-pixel glyphs, ${charSize} are needed.")
  endif()

  math(EXPR glyphBytes "256 * ${charSize}")
  file(READ "${unpacked}" glyphs OFFSET 4 LIMIT ${glyphBytes} HEX)
  string(LENGTH "${glyphs}" hexLength)
  math(EXPR expectedLength "2 * ${glyphBytes}")
  if(NOT hexLength EQUAL expectedLength)
    message(FATAL_ERROR "Console font '${fontFile}' is truncated: fewer than 256 glyphs.")
  endif()
  # One line of the initializer per glyph (CMake regexes have no {n}).
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," glyphs "${glyphs}")
  string(REPEAT "0x..," ${charSize} onePattern)
  string(REGEX REPLACE "(${onePattern})" "\\1\n    " glyphs "${glyphs}")
  set(${outVar} "${glyphs}" PARENT_SCOPE)
endfunction()

qx_read_console_font("${QX_FONT_8X8}" 8 qxGlyphs8)
qx_read_console_font("${QX_FONT_8X14}" 14 qxGlyphs14)

set(qxFontText "// Generated at configure time from the console fonts
//   ${QX_FONT_8X8}
//   ${QX_FONT_8X14}
// Do not edit.
#include \"services/console_font.h\"

namespace qx {

const std::array<std::uint8_t, 256 * 8> kConsoleGlyphs8 = {{
    ${qxGlyphs8}}};

const std::array<std::uint8_t, 256 * 14> kConsoleGlyphs14 = {{
    ${qxGlyphs14}}};

const char* const kConsoleFontFile8 = \"${QX_FONT_8X8}\";
const char* const kConsoleFontFile14 = \"${QX_FONT_8X14}\";

}  // namespace qx
")
# Rewrite only on change, so a reconfigure does not rebuild the library.
file(CONFIGURE OUTPUT "${QX_FONT_SOURCE}" CONTENT "${qxFontText}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QX_FONT_8X8}" "${QX_FONT_8X14}")
