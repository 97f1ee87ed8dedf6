#include "services/screen_keeper.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "picture/png_image.h"
#include "services/console_font.h"
#include "services/ending_signals_held.h"
#include "services/graphics.h"

namespace qx {

namespace {

constexpr int kLastNumber = 9999;
// The text screen is drawn in the cells of the 640x350 screen.
constexpr int kTextPictureMode = 9;

enum class Created { kWritten, kExists, kFailed };

// Creates path, never an existing file or link, and writes bytes into it.
Created CreateWith(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST ? Created::kExists : Created::kFailed;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote == 0) errno = ENOSPC;
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (done == bytes.size() && closed) return Created::kWritten;
  const int error = done == bytes.size() ? errno : writeError;
  ::unlink(path.c_str());
  errno = error;
  return Created::kFailed;
}

// One file of a kept set: its ending and its bytes.
struct SetFile {
  std::string ending;
  std::string bytes;
};

// Creates every file of the set as base + ending, in order. A set is all
// or nothing: at the first file that exists or cannot be written, the
// files already written are removed again (errno stays that file's) and
// failedEnding names that file's ending.
Created CreateSet(const std::string& base, const std::vector<SetFile>& files, std::string& failedEnding) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Created made = CreateWith(base + files[i].ending, files[i].bytes);
    if (made == Created::kWritten) continue;
    const int error = errno;
    for (std::size_t j = 0; j < i; ++j) ::unlink((base + files[j].ending).c_str());
    errno = error;
    failedEnding = files[i].ending;
    return made;
  }
  return Created::kWritten;
}

}  // namespace

namespace {

// The text screen drawn in the cells of the 640x350 screen; a blinking
// colour (16-31) is kept in its colour, lit.
Framebuffer DrawnTextScreen(const ScreenModel& model) {
  const ModeSize size = SizeOfMode(kTextPictureMode);
  Framebuffer pixels{size.widthPx, size.heightPx, {}};
  pixels.pixels.resize(static_cast<std::size_t>(size.widthPx) * size.heightPx);
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const Cell& cell = model.At(row, col);
      DrawCharacterCell(pixels, kTextPictureMode, row, col, cell.ch, cell.fg & 15, cell.bg);
    }
  }
  return pixels;
}

// Each glyph row byte spread to 16 bits, two for each of its pixels (its
// highest bit the two highest), both set where the pixel is.
constexpr std::array<std::uint16_t, 256> kSpreadGlyphRows = [] {
  std::array<std::uint16_t, 256> spread{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    unsigned wide = 0;
    for (int k = 0; k < 8; ++k) wide |= ((bits >> k) & 1u) * (3u << (2 * k));
    spread[bits] = static_cast<std::uint16_t>(wide);
  }
  return spread;
}();

// The text screen's picture as the PNG rows of a palette of two (bitDepth
// 1) or four (bitDepth 2) colours, colour c of a cell drawn as colourOf[c]:
// the pixels DrawnTextScreen draws, each glyph row of a cell written as
// one byte or two.
std::vector<std::uint8_t> PackedTextScreen(const ScreenModel& model, const std::array<std::uint8_t, 16>& colourOf,
                                           int bitDepth) {
  const int cellHeightPx = CellHeightOfMode(kTextPictureMode);
  const std::size_t rowBytes = static_cast<std::size_t>(kCols) * bitDepth;
  std::vector<std::uint8_t> rows(rowBytes * kRows * cellHeightPx);
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const Cell& cell = model.At(row, col);
      const unsigned fg = colourOf[cell.fg & 15];
      const unsigned bg = colourOf[cell.bg & 15];
      const std::span<const std::uint8_t> glyph = ConsoleGlyph(cellHeightPx, static_cast<unsigned char>(cell.ch));
      std::uint8_t* at = rows.data() + static_cast<std::size_t>(row - 1) * cellHeightPx * rowBytes +
                         static_cast<std::size_t>(col - 1) * bitDepth;
      if (bitDepth == 1) {
        const unsigned fgBits = fg != 0 ? 0xFFu : 0u;
        const unsigned bgBits = bg != 0 ? 0xFFu : 0u;
        for (int r = 0; r < cellHeightPx; ++r, at += rowBytes) {
          at[0] = static_cast<std::uint8_t>((glyph[r] & fgBits) | (~glyph[r] & bgBits));
        }
      } else {
        const unsigned fgBits = fg * 0x5555u;
        const unsigned bgBits = bg * 0x5555u;
        for (int r = 0; r < cellHeightPx; ++r, at += rowBytes) {
          const unsigned spread = kSpreadGlyphRows[glyph[r]];
          const unsigned pixels = (spread & fgBits) | (~spread & bgBits);
          at[0] = static_cast<std::uint8_t>(pixels >> 8);
          at[1] = static_cast<std::uint8_t>(pixels);
        }
      }
    }
  }
  return rows;
}

// Whether a glyph of the text screen's font shows its cell's foreground
// (has a pixel set) and its background (has a pixel clear).
struct GlyphInk {
  bool foreground = false;
  bool background = false;
};

const std::array<GlyphInk, 256>& GlyphInks() {
  static const std::array<GlyphInk, 256> inks = [] {
    std::array<GlyphInk, 256> all{};
    const int cellHeightPx = CellHeightOfMode(kTextPictureMode);
    for (unsigned code = 0; code < 256; ++code) {
      for (const std::uint8_t bits : ConsoleGlyph(cellHeightPx, static_cast<unsigned char>(code))) {
        all[code].foreground = all[code].foreground || bits != 0;
        all[code].background = all[code].background || bits != 0xFF;
      }
    }
    return all;
  }();
  return inks;
}

// The PNG of the screen's picture. A text screen uses few of the sixteen
// colours (a worksheet's table two): when its cells show four or fewer, the
// picture's palette holds only those and its rows are written straight
// from the glyphs, one or two bits a pixel instead of four, so there is a
// half or a quarter as much to compress; every pixel keeps its colour.
std::string PngOfScreen(const ScreenModel& model) {
  if (model.mode == 0) {
    const auto& palette = PaletteOfMode(kTextPictureMode);
    std::array<int, 16> slot;
    slot.fill(-1);
    std::array<Rgb, 4> colours{};
    std::size_t count = 0;
    const std::array<GlyphInk, 256>& inks = GlyphInks();
    auto use = [&](int colour) {
      if (slot[colour] >= 0) return;
      if (count < colours.size()) colours[count] = palette[colour];
      slot[colour] = static_cast<int>(count++);
    };
    for (const Cell& cell : model.cells) {
      const GlyphInk ink = inks[static_cast<unsigned char>(cell.ch)];
      if (ink.foreground) use(cell.fg & 15);
      if (ink.background) use(cell.bg & 15);
    }
    if (count <= colours.size()) {
      std::array<std::uint8_t, 16> colourOf{};
      for (int colour = 0; colour < 16; ++colour)
        colourOf[colour] = static_cast<std::uint8_t>(std::max(slot[colour], 0));
      const int bitDepth = count <= 2 ? 1 : 2;
      const std::vector<std::uint8_t> rows = PackedTextScreen(model, colourOf, bitDepth);
      const ModeSize size = SizeOfMode(kTextPictureMode);
      return EncodePackedPng({size.widthPx, size.heightPx, rows, std::span<const Rgb>(colours).first(1u << bitDepth),
                              PixelAspectOfMode(kTextPictureMode)});
    }
  }
  // A graphics screen is encoded from the model's own framebuffer, not
  // from a copy of its quarter of a megabyte.
  const auto encode = [](const Framebuffer& pixels, int mode) {
    IndexedImage image = ImageOfFramebuffer(pixels, mode);
    image.aspect = PixelAspectOfMode(mode);
    return EncodePng(image, PngCompression::kQuick, PngColours::kUsed);
  };
  if (model.mode != 0) return encode(model.framebuffer, model.mode);
  const ScreenPicture picture = PictureOfScreen(model);
  return encode(picture.pixels, picture.mode);
}

}  // namespace

ScreenPicture PictureOfScreen(const ScreenModel& model) {
  if (model.mode != 0) return {model.framebuffer, model.mode};
  return {DrawnTextScreen(model), kTextPictureMode};
}

std::string TextOfScreen(const ScreenModel& model) {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    std::string line;
    for (int col = 1; col <= kCols; ++col) {
      const auto code = static_cast<unsigned char>(model.At(row, col).ch);
      line += code >= 32 && code <= 126 ? static_cast<char>(code) : code < 128 ? ' ' : '?';
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    text += '\n';
  }
  // The picture told in words stands under the rows, after an empty line,
  // so the kept text can be read again later without the picture.
  const std::vector<std::string> description =
      model.description.empty() && model.mode != 0 ? PlainDescriptionOfMode(model.mode) : model.description;
  if (!description.empty()) {
    text += '\n';
    for (const std::string& line : description) text += line + '\n';
  }
  return text;
}

std::string ScreenKeeper::ShownFolder() const {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(folder_, ec);
  if (ec) folder = folder_;
  std::string shown = folder.lexically_normal().string();
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return shown;
}

bool ScreenKeeper::Keep(const ScreenModel& model) {
  std::string png = PngOfScreen(model);
  std::string text = TextOfScreen(model);
  auto fail = [this](const std::string& why) {
    ++failures_;
    lastFailure_ = why;
    return false;
  };
  // A file that could not be written, named as the user would look for it,
  // and the system's reason.
  auto failedFile = [&](const std::string& name, int error) {
    return fail((std::filesystem::path(ShownFolder()) / name).string() + ": " + std::strerror(error));
  };
  if (png.empty()) return fail("the picture could not be made");
  std::vector<SetFile> files{{".png", std::move(png)}, {".txt", std::move(text)}};
  for (const KeptExtra& extra : extras_) {
    std::string bytes;
    try {
      bytes = extra.make();
    } catch (const std::exception&) {
      bytes.clear();
    }
    if (bytes.empty()) return fail("the " + extra.ending + " file could not be made");
    files.push_back({extra.ending, std::move(bytes)});
  }
  // A kept screen is a whole set or nothing: an ending signal that comes while
  // the files of a set are written waits until all are there, or
  // until a failed set has been taken back.
  const EndingSignalsHeld held;
  for (; next_ <= kLastNumber; ++next_) {
    char name[16];
    std::snprintf(name, sizeof name, "QX-%04d", next_);
    const std::string base = folder_ + "/" + name;
    std::string failedEnding;
    const Created set = CreateSet(base, files, failedEnding);
    if (set == Created::kExists) continue;
    if (set == Created::kFailed) return failedFile(name + failedEnding, errno);
    kept_.emplace_back(name);
    for (const SetFile& file : files) keptFiles_.push_back(name + file.ending);
    ++next_;
    return true;
  }
  return fail("all numbers up to QX-9999 are taken in " + ShownFolder());
}

}  // namespace qx
