// The picture presenter against a recording terminal: everything it writes
// for a sequence of screens is played on a simulated terminal's pixels
// (sixel images decoded by libsixel, kitty images by libpng or zlib, each
// placed where the cursor stood), and the result is compared with the
// framebuffer pixel for pixel after every update.
#include "platform/picture_presenter.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/headless_backend.h"
#include "platform/kitty_image.h"
#include "services/console.h"
#include "services/graphics.h"
#include "support/sixel_decode.h"

namespace qx {
namespace {

using Canvas = std::vector<Rgb>;

// An indexed image in RGB.
struct RgbImage {
  int widthPx = 0;
  int heightPx = 0;
  // Row by row from the top left, with one entry in set for each pixel. The decoders for PNG and
  // raw data leave both empty on failure, which is how the terminal notices it.
  std::vector<Rgb> pixels;
  std::vector<bool> set;  // false: leaves what is below
};

// Collects six bits for each digit and emits a byte whenever eight are there. "Zg==" gives 25 and
// 32, so 1632 in 12 bits; shifted right by 4 that is 102, 'f', and the 4 bits left over are
// dropped.
std::string Unbase64(std::string_view text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int bits = 0;
  unsigned value = 0;
  for (char c : text) {
    const std::size_t digit = kAlphabet.find(c);
    // Skips the '=' padding, and with it whatever else is not a digit of the alphabet.
    if (digit == std::string::npos) continue;
    // Old bits run out at the top of the unsigned value, which does no harm: fewer than 14 bits
    // are in use at a time.
    value = (value << 6) | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

RgbImage DecodeSixel(const std::string& sixel) {
  const test::DecodedSixel decoded = test::DecodeSixel(sixel);
  RgbImage image;
  image.widthPx = decoded.widthPx;
  image.heightPx = decoded.heightPx;
  for (std::size_t i = 0; i < decoded.pixels.size(); ++i) {
    image.set.push_back(decoded.Set(i));
    // An unset pixel has no colour of its own, so the palette is looked up only for set ones; the
    // black put here is never pasted.
    image.pixels.push_back(decoded.Set(i) ? decoded.palette[decoded.pixels[i]] : Rgb{});
  }
  return image;
}

RgbImage DecodePng(const std::string& bytes) {
  RgbImage image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return image;
  // The format has to be chosen between the two read calls: it makes libpng convert to three bytes
  // a pixel, and PNG_IMAGE_SIZE below depends on it.
  png.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return image;
  image.widthPx = static_cast<int>(png.width);
  image.heightPx = static_cast<int>(png.height);
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    image.pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
    image.set.push_back(true);
  }
  return image;
}

RgbImage DecodeRawRgb(const std::string& bytes, int widthPx, int heightPx, bool compressed) {
  RgbImage image;
  std::string rgb = bytes;
  if (compressed) {
    // Goes in as the room in the buffer, three bytes a pixel: 640x350 needs 672000. Data that
    // inflates to more than that makes uncompress fail, and the image comes back empty.
    uLongf length = static_cast<uLongf>(widthPx) * heightPx * 3;
    rgb.assign(length, '\0');
    if (uncompress(reinterpret_cast<Bytef*>(rgb.data()), &length, reinterpret_cast<const Bytef*>(bytes.data()),
                   bytes.size()) != Z_OK) {
      return image;
    }
  }
  image.widthPx = widthPx;
  image.heightPx = heightPx;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    image.pixels.push_back({static_cast<std::uint8_t>(rgb[i]), static_cast<std::uint8_t>(rgb[i + 1]),
                            static_cast<std::uint8_t>(rgb[i + 2])});
    image.set.push_back(true);
  }
  return image;
}

// Cuts "a=T,i=1" into a -> T and i -> 1. A part without '=' is ignored, and a key given twice
// keeps its last value.
std::map<std::string, std::string> KittyKeys(std::string_view control) {
  std::map<std::string, std::string> keys;
  std::size_t at = 0;
  while (at < control.size()) {
    std::size_t end = control.find(',', at);
    if (end == std::string_view::npos) end = control.size();
    const std::string_view pair = control.substr(at, end - at);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos)
      keys[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
    at = end + 1;
  }
  return keys;
}

// A terminal's pixels, played from the bytes it receives: the cursor (CUP,
// save and restore), erasing characters in black, sixel images at the
// cursor, and kitty images placed at the cursor over c x r cells, stacked
// by their z and removable by id.
class RecordingTerminal {
 public:
  // A terminal that drops sixel images larger than sixelLimit, as xterm
  // does; the test fails on one.
  RecordingTerminal(int cellWidthPx, int cellHeightPx, int rows, std::optional<PictureSize> sixelLimit = std::nullopt)
      : cellW_(cellWidthPx),
        cellH_(cellHeightPx),
        rows_(rows),
        sixelLimit_(sixelLimit),
        text_(static_cast<std::size_t>(kCols * cellWidthPx) * rows * cellHeightPx) {}

  // Walks the bytes and picks the handler by the character after each escape. State stays in the
  // members, so a sequence of updates can be played one call at a time. Plain characters are
  // skipped: they neither draw nor move the cursor, and images do not move it either.
  void Play(const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      if (bytes[at] != '\x1b') {
        ++at;
        continue;
      }
      // An escape as the very last byte has no kind; the zero sends it to the last branch, which
      // steps over it.
      const char kind = at + 1 < bytes.size() ? bytes[at + 1] : '\0';
      if (kind == '7' || kind == '8') {
        if (kind == '7') saved_ = cursor_;
        if (kind == '8') cursor_ = saved_;
        at += 2;
      } else if (kind == '[') {
        // Parameters run up to the final byte, which lies in 0x40 to 0x7E. In "\x1b[12;1H" the
        // parameters are "12;1" and the final byte is 'H'.
        std::size_t end = at + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        Csi(bytes.substr(at + 2, end - at - 2), bytes[end]);
        at = end + 1;
      } else if (kind == 'P' || kind == '_') {
        const std::size_t end = bytes.find("\x1b\\", at);
        // Keeps the introducer and the two-byte terminator. The sixel decoder gets the sequence
        // whole, while for kitty the 3 bytes of "\x1b_G" and the 2 of the terminator, 5 in all,
        // are taken off.
        const std::string body = bytes.substr(at, end + 2 - at);
        if (kind == 'P') PasteSixel(DecodeSixel(body));
        if (kind == '_') Kitty(body.substr(3, body.size() - 5));
        at = end + 2;
      } else {
        at += 2;
      }
    }
  }

  // The screen's 25 rows as shown: the cells, then kitty images over them.
  Canvas Shown() const {
    // Works on a copy, so kitty images never become part of the text pixels and deleting one
    // uncovers what lies below it.
    Canvas canvas = text_;
    std::vector<const Placed*> order;
    // The map yields images by id, which says nothing about stacking. The sort puts lower z first
    // and, for equal z, the image placed earlier, so that later ones are painted over it.
    for (const auto& [id, placed] : kitty_) order.push_back(&placed);
    std::stable_sort(order.begin(), order.end(), [](const Placed* a, const Placed* b) {
      return a->z != b->z ? a->z < b->z : a->sequence < b->sequence;
    });
    for (const Placed* placed : order) PasteScaled(canvas, *placed);
    // Pixels are stored row by row, so cutting the tail removes the window's rows below the 25th
    // and leaves a canvas of the size Expected builds.
    canvas.resize(static_cast<std::size_t>(kCols * cellW_) * kRows * cellH_);
    return canvas;
  }

 private:
  // A kitty image with the place it was given: row and col count from 1 as the cursor does, cols
  // and rows are the cells it is stretched over. The sequence number settles the order among
  // images of equal z.
  struct Placed {
    RgbImage image;
    int row = 1;
    int col = 1;
    int cols = 0;
    int rows = 0;
    int z = 0;
    int sequence = 0;
  };

  int WidthPx() const { return kCols * cellW_; }

  // Handles cursor placement ('H') and erasing characters ('X'); other final bytes are ignored.
  // With 14 pixel cells "\x1b[3;1H\x1b[80X" blackens pixel rows 28 to 41 across the screen.
  // Erasing leaves the cursor where it was.
  void Csi(const std::string& params, char final) {
    if (final == 'H') {
      const std::size_t semicolon = params.find(';');
      // atoi stops at the semicolon, so the whole parameter string can be passed to read the row.
      cursor_.first = params.empty() ? 1 : std::atoi(params.c_str());
      cursor_.second = semicolon == std::string::npos ? 1 : std::atoi(params.c_str() + semicolon + 1);
    } else if (final == 'X') {
      const int count = params.empty() ? 1 : std::atoi(params.c_str());
      for (int y = 0; y < cellH_; ++y) {
        for (int x = 0; x < count * cellW_; ++x)
          SetText((cursor_.second - 1) * cellW_ + x, (cursor_.first - 1) * cellH_ + y, Rgb{});
      }
    }
  }

  void SetText(int x, int y, Rgb rgb) {
    // Clips at the edges. Without the test on x, a pixel beyond the right edge would land at the
    // start of the next row.
    if (x < 0 || y < 0 || x >= WidthPx() || y >= rows_ * cellH_) return;
    text_[static_cast<std::size_t>(y) * WidthPx() + x] = rgb;
  }

  // Pastes into the text pixels for good, unlike a kitty image. The image may end where the last
  // row begins but not below that: with 26 rows of 14 pixels a 350 pixel picture from the top just
  // passes (350 < 351), with 25 rows it fails (350 < 337). A failed ASSERT leaves this method
  // only, so Play goes on with the bytes that follow.
  void PasteSixel(const RgbImage& image) {
    ASSERT_FALSE(image.pixels.empty()) << "a sixel image did not decode";
    if (sixelLimit_) {
      ASSERT_TRUE(image.widthPx <= sixelLimit_->widthPx && image.heightPx <= sixelLimit_->heightPx)
          << "a sixel image of " << image.widthPx << "x" << image.heightPx << " is dropped";
    }
    // An image that reaches the last row makes the terminal scroll.
    ASSERT_LT((cursor_.first - 1) * cellH_ + image.heightPx, rows_ * cellH_ - cellH_ + 1)
        << "a sixel image reaches the last row";
    const int x0 = (cursor_.second - 1) * cellW_;
    const int y0 = (cursor_.first - 1) * cellH_;
    for (int y = 0; y < image.heightPx; ++y) {
      for (int x = 0; x < image.widthPx; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * image.widthPx + x;
        // Pixels the sixel data left unset keep what was on the screen before.
        if (image.set[i]) SetText(x0 + x, y0 + y, image.pixels[i]);
      }
    }
  }

  // Takes one command without its escape framing. Payloads are gathered until a chunk comes
  // without m=1; then the whole is decoded and carried out with the first chunk's keys. A picture
  // takes the cursor position that holds when its last chunk arrives.
  void Kitty(const std::string& command) {
    const std::size_t semicolon = command.find(';');
    const std::string control = command.substr(0, semicolon);
    const std::string payload = semicolon == std::string::npos ? "" : command.substr(semicolon + 1);
    const auto keys = KittyKeys(control);
    // Later chunks may carry nothing but m, so the keys of the first one must not be overwritten
    // while chunking.
    if (!chunking_) chunkKeys_ = keys;
    const auto more = keys.find("m");
    // The base64 text is joined before decoding, so a chunk need not decode by itself.
    chunkData_ += payload;
    chunking_ = more != keys.end() && more->second == "1";
    if (chunking_) return;
    const auto first = chunkKeys_;
    const std::string data = Unbase64(chunkData_);
    // The next command must start with an empty payload, whether this one deletes or places.
    chunkData_.clear();
    const std::string action = first.count("a") ? first.at("a") : "t";
    if (action == "d") {
      // Without a d key a delete removes all images. Upper and lower case do the same here,
      // because images are held only as placements and no separate image data is kept.
      const std::string what = first.count("d") ? first.at("d") : "a";
      if (what == "A" || what == "a") kitty_.clear();
      if (what == "I" || what == "i") kitty_.erase(std::atoi(first.at("i").c_str()));
      return;
    }
    // Besides deleting, the one action accepted is to send and show at once; a command without an
    // a key counts as "t" and fails here.
    ASSERT_EQ(action, "T");
    Placed placed;
    // Keys read with at() are required: if one is missing it throws, which fails the test. Formats
    // other than 100 are read as raw RGB of s x v pixels, compressed when an o key is present.
    const std::string format = first.at("f");
    if (format == "100") {
      placed.image = DecodePng(data);
    } else {
      placed.image =
          DecodeRawRgb(data, std::atoi(first.at("s").c_str()), std::atoi(first.at("v").c_str()), first.count("o") != 0);
    }
    ASSERT_FALSE(placed.image.pixels.empty()) << "a kitty image did not decode: " << control;
    placed.row = cursor_.first;
    placed.col = cursor_.second;
    placed.cols = std::atoi(first.at("c").c_str());
    placed.rows = std::atoi(first.at("r").c_str());
    placed.z = first.count("z") ? std::atoi(first.at("z").c_str()) : 0;
    placed.sequence = ++sequence_;
    // An image sent with an id already in use replaces the earlier one. One without an id gets a
    // negative key, -3 if it is the third image, so it does not push out a numbered image.
    kitty_[first.count("i") ? std::atoi(first.at("i").c_str()) : -sequence_] = std::move(placed);
  }

  // The terminal stretches a kitty image over its cells, pixel (x, y) of
  // the cells showing image pixel (x * w / W, y * h / H).
  void PasteScaled(Canvas& canvas, const Placed& placed) const {
    // Nearest pixel sampling: 640 image pixels over 80 cells of 10 are 800 across, so x = 799
    // shows pixel 799 * 640 / 800 = 639, the last one. For zero cells the loops do not run, so
    // there is no division by zero.
    const int widthPx = placed.cols * cellW_;
    const int heightPx = placed.rows * cellH_;
    for (int y = 0; y < heightPx; ++y) {
      for (int x = 0; x < widthPx; ++x) {
        const int sx = x * placed.image.widthPx / widthPx;
        const int sy = y * placed.image.heightPx / heightPx;
        const int tx = (placed.col - 1) * cellW_ + x;
        const int ty = (placed.row - 1) * cellH_ + y;
        // Parts beyond the right or bottom edge of the window are cut off rather than wrapped or
        // scrolled.
        if (tx >= WidthPx() || ty >= rows_ * cellH_) continue;
        canvas[static_cast<std::size_t>(ty) * WidthPx() + tx] =
            placed.image.pixels[static_cast<std::size_t>(sy) * placed.image.widthPx + sx];
      }
    }
  }

  int cellW_;
  int cellH_;
  // Rows of the whole window, which may be more than the 25 that Shown returns.
  int rows_;
  std::optional<PictureSize> sixelLimit_;
  // What the cells show, with sixel images already painted in; kitty images are kept apart in
  // kitty_.
  Canvas text_;
  // Row first, then column, both counted from 1.
  std::pair<int, int> cursor_{1, 1};
  std::pair<int, int> saved_{1, 1};
  std::map<int, Placed> kitty_;
  int sequence_ = 0;
  // True between the chunks of one kitty command; chunkKeys_ and chunkData_ then hold its first
  // keys and the payload so far.
  bool chunking_ = false;
  std::map<std::string, std::string> chunkKeys_;
  std::string chunkData_;
};

// What the screen must look like: the framebuffer stretched or shrunk over
// the cells, in the mode's colours; or, fitted within a limit, stretched or
// shrunk to that size at its place on black.
Canvas Expected(const Framebuffer& fb, int mode, int cellWidthPx, int cellHeightPx, const PictureFit& fit = {}) {
  const int widthPx = kCols * cellWidthPx;
  // A fit without a size means the picture fills its 80 x 25 cells exactly.
  const PictureSize size = fit.size.widthPx > 0 ? fit.size : PictureSize{widthPx, kRows * cellHeightPx};
  const Framebuffer scaled = ScaledPicture(fb, size);
  Canvas canvas(static_cast<std::size_t>(widthPx) * kRows * cellHeightPx, PaletteOfMode(mode)[0]);
  for (int y = 0; y < size.heightPx; ++y) {
    for (int x = 0; x < size.widthPx; ++x) {
      // Offsets count cells, not pixels: 2 columns and 1 row of 13x25 cells move the picture 26
      // pixels right and 25 down.
      const std::size_t at = static_cast<std::size_t>(fit.offsetRows * cellHeightPx + y) * widthPx +
                             static_cast<std::size_t>(fit.offsetCols * cellWidthPx + x);
      canvas[at] = PaletteOfMode(mode)[scaled.At(x, y) & 15];
    }
  }
  return canvas;
}

// Sixel colours travel in per cent: within 3 of each channel.
std::string FirstDifference(const Canvas& shown, const Canvas& expected, int widthPx) {
  // Returns an empty string for a match, so a failing EXPECT_EQ prints the first wrong pixel and
  // both colours. As an example of the rounding allowed for, 170 of 255 is 66.7 per cent; rounded
  // to 67 it comes back as about 171.
  if (shown.size() != expected.size()) return "sizes differ";
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Rgb a = shown[i];
    const Rgb b = expected[i];
    if (std::abs(a.r - b.r) > 3 || std::abs(a.g - b.g) > 3 || std::abs(a.b - b.b) > 3) {
      return "pixel " + std::to_string(i % widthPx) + "," + std::to_string(i / widthPx) + " shows " +
             std::to_string(a.r) + "/" + std::to_string(a.g) + "/" + std::to_string(a.b) + ", not " +
             std::to_string(b.r) + "/" + std::to_string(b.g) + "/" + std::to_string(b.b);
    }
  }
  return "";
}

// A plot-like screen drawn with the console's own services: a frame, a
// dotted zero line, dashed and dotted grid lines, a filled bar, a curve
// and a caption, as a tool leaves it waiting at its prompt.
ScreenModel PlotScreen(int mode) {
  HeadlessBackend backend;
  Console console(backend);
  console.Screen(mode);
  // The plot takes the upper 21 text rows, down to pixel row 21 * 14 - 1 = 293 for cells 14 high.
  // The captions go on rows 22 and 24, which leaves row 23 for the characters the test types.
  const int bottom = CellHeightOfMode(mode) * 21 - 1;
  console.Viewport(0, 0, 630, bottom);
  console.Window(0, -1.25, 6.3, 1.25);
  console.Line(WorldPoint{0, -1.25}, WorldPoint{6.3, 1.25}, std::nullopt, LineShape::kBox);
  // The line patterns differ in density: 0xAAAA sets every other bit, 0x6666 two of each four and
  // 0x1010 one of each eight.
  console.Line(WorldPoint{0, 0}, WorldPoint{6.3, 0}, std::nullopt, LineShape::kSegment, 0xAAAA);
  for (int k = 1; k <= 11; ++k) {
    console.Line(WorldPoint{k * 0.525, -1.25}, WorldPoint{k * 0.525, 1.25}, std::nullopt, LineShape::kSegment, 0x6666);
  }
  for (double y : {-1.0, -0.5, 0.5, 1.0}) {
    console.Line(WorldPoint{0, y}, WorldPoint{6.3, y}, std::nullopt, LineShape::kSegment, 0x1010);
  }
  console.Line(WorldPoint{1, 0}, WorldPoint{1.3, 0.8}, mode == 2 ? 1 : 2, LineShape::kFilledBox);
  const std::optional<int> curve = mode == 2 ? std::nullopt : std::optional<int>(4);
  console.Point(WorldPoint{0, 1}, curve);
  // The segments give no start point, so the point at (0, 1), the cosine of 0, is drawn first. The
  // last one ends at 126 * 0.05 = 6.3, the right edge of the window.
  for (int i = 1; i <= 126; ++i) console.Line(std::nullopt, WorldPoint{i * 0.05, std::cos(i * 0.05)}, curve);
  console.Locate(22, 1);
  console.PrintLine("   The horiz.(time) range is from 0 to one period of the fundamental.");
  console.Locate(24, 1);
  console.Print("   Hit <RETURN> to continue.");
  return console.Model();
}

struct Case {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  PictureProtocol protocol;
  int mode;
  int cellWidthPx;
  int cellHeightPx;
  bool blackFill;
  // The terminal's largest sixel image, and where the picture fitted
  // within it must stand.
  std::optional<PictureSize> sixelLimit = std::nullopt;
  PictureFit fit = {};
  // One row more than the picture needs, so that a sixel picture of full height stays clear of the
  // last row.
  int windowRows = kRows + 1;
};

class PresenterOnARecordingTerminal : public ::testing::TestWithParam<Case> {};

// One presenter and one terminal live through the whole sequence. An update may hold just the
// changes since the one before, so each non-empty result has to be played, in order, or the
// terminal falls behind. The pixels are compared after the first picture and again at the end,
// which also covers the typed characters.
TEST_P(PresenterOnARecordingTerminal, ShowsTheFramebufferAfterEveryUpdateAndSendsLittle) {
  const Case& c = GetParam();
  RecordingTerminal terminal(c.cellWidthPx, c.cellHeightPx, c.windowRows, c.sixelLimit);
  PicturePresenter presenter(c.protocol);
  PicturePlacement placement;
  placement.cellSize = CellSizePx{c.cellWidthPx, c.cellHeightPx};
  placement.windowRows = c.windowRows;
  placement.sixelLimit = c.sixelLimit;
  if (c.blackFill) {
    // Goes to the start of each of the 25 rows and erases 80 characters there.
    for (int row = 1; row <= kRows; ++row) placement.blackFill += "\x1b[" + std::to_string(row) + ";1H\x1b[80X";
  }
  const int widthPx = kCols * c.cellWidthPx;

  ScreenModel model = PlotScreen(c.mode);
  terminal.Play(presenter.Update(model, placement));
  EXPECT_TRUE(presenter.SentWhole());
  EXPECT_EQ(FirstDifference(terminal.Shown(), Expected(model.framebuffer, c.mode, c.cellWidthPx, c.cellHeightPx, c.fit),
                            widthPx),
            "")
      << "the first picture";

  // Typed characters at a prompt on row 23, one at a time.
  for (int i = 0; i < 6; ++i) {
    DrawCharacterCell(model.framebuffer, c.mode, 23, 30 + i, static_cast<char>('0' + i), 15, 0);
    const std::string bytes = presenter.Update(model, placement);
    EXPECT_FALSE(presenter.SentWhole()) << i;
    // A fitted picture's character cell straddles up to four terminal cells.
    EXPECT_LE(bytes.size(), c.sixelLimit ? 300u : 150u) << "typed character " << i;
    terminal.Play(bytes);
  }
  EXPECT_EQ(presenter.Update(model, placement), "") << "nothing changed";
  // A word erased again, and a line drawn across several rows.
  for (int col = 30; col < 36; ++col) DrawCharacterCell(model.framebuffer, c.mode, 23, col, ' ', 15, 0);
  // A steep line of 100 pixels, from x = 305 at y = 20 to x = 329 at y = 119, so the change
  // crosses several character rows and columns.
  for (int y = 20; y < 120; ++y) model.framebuffer.At(300 + y / 4, y) = c.mode == 2 ? 1 : 14;
  terminal.Play(presenter.Update(model, placement));
  EXPECT_EQ(FirstDifference(terminal.Shown(), Expected(model.framebuffer, c.mode, c.cellWidthPx, c.cellHeightPx, c.fit),
                            widthPx),
            "")
      << "after the updates";
}

// Cells smaller than, equal to and larger than the mode's own, for both protocols. On a window of
// 25 rows of 25 pixels a sixel picture must end by pixel 600, so the 1000x600 one has row offset
// 0; with 26 rows the end may be 625, which allows offset 1. In the last case 800x500 is held to
// 700 wide: 500 * 700 / 800 gives 437, with 50 pixels or 5 cells to the left, and 31.5 pixels
// above, nearest to 2 cells of 20.
INSTANTIATE_TEST_SUITE_P(Terminals, PresenterOnARecordingTerminal,
                         ::testing::Values(Case{"sixel_8x14_cells", PictureProtocol::kSixel, 9, 8, 14, false},
                                           Case{"sixel_8x14_cells_on_black", PictureProtocol::kSixel, 9, 8, 14, true},
                                           Case{"sixel_6x13_cells_shrunk", PictureProtocol::kSixel, 9, 6, 13, true},
                                           Case{"sixel_10x20_cells_enlarged", PictureProtocol::kSixel, 9, 10, 20, true},
                                           Case{"sixel_mode_2", PictureProtocol::kSixel, 2, 9, 15, true},
                                           Case{"sixel_mode_8", PictureProtocol::kSixel, 8, 8, 16, false},
                                           Case{"kitty_8x14_cells", PictureProtocol::kKitty, 9, 8, 14, false},
                                           Case{"kitty_6x13_cells_shrunk", PictureProtocol::kKitty, 9, 6, 13, false},
                                           Case{"kitty_10x20_cells_enlarged", PictureProtocol::kKitty, 9, 10, 20,
                                                false},
                                           Case{"kitty_mode_2", PictureProtocol::kKitty, 2, 9, 20, false},
                                           // xterm's 1000x1000 with 13x25 cells: 1000x600, two cells from
                                           // the left, one from the top; on the last row, at the top.
                                           Case{"sixel_13x25_cells_fitted_within_1000x1000", PictureProtocol::kSixel,
                                                9, 13, 25, true, PictureSize{1000, 1000},
                                                PictureFit{{1000, 600}, 2, 1}},
                                           Case{"sixel_13x25_cells_fitted_on_the_last_row", PictureProtocol::kSixel, 9,
                                                13, 25, true, PictureSize{1000, 625}, PictureFit{{1000, 600}, 2, 0},
                                                kRows},
                                           Case{"sixel_mode_2_fitted_within_700x1000", PictureProtocol::kSixel, 2, 10,
                                                20, false, PictureSize{700, 1000}, PictureFit{{700, 437}, 5, 2}}),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qx
