#include "services/screen_keeper.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "picture/png_image.h"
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

}  // namespace

namespace {

// The text screen drawn in the cells of the 640x350 screen, each cell's
// colour c (a blinking one, 16-31, kept lit) drawn as index colourOf[c].
Framebuffer DrawnTextScreen(const ScreenModel& model, const std::array<std::uint8_t, 16>& colourOf) {
  const ModeSize size = SizeOfMode(kTextPictureMode);
  Framebuffer pixels{size.widthPx, size.heightPx, {}};
  pixels.pixels.resize(static_cast<std::size_t>(size.widthPx) * size.heightPx);
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const Cell& cell = model.At(row, col);
      DrawCharacterCell(pixels, kTextPictureMode, row, col, cell.ch, colourOf[cell.fg & 15], colourOf[cell.bg & 15]);
    }
  }
  return pixels;
}

constexpr std::array<std::uint8_t, 16> kSameColours = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The PNG of the screen's picture. A text screen uses few of the sixteen
// colours (a worksheet's table two): when its cells use four or fewer, the
// picture's palette holds only those, so that a pixel takes one or two bits
// instead of four and there is a half or a quarter as much to compress;
// every pixel keeps its colour.
std::string PngOfScreen(const ScreenModel& model) {
  if (model.mode == 0) {
    const auto& palette = PaletteOfMode(kTextPictureMode);
    std::array<int, 16> slot;
    slot.fill(-1);
    std::array<Rgb, 4> colours{};
    std::size_t count = 0;
    for (const Cell& cell : model.cells) {
      for (const int colour : {cell.fg & 15, cell.bg & 15}) {
        if (slot[colour] >= 0) continue;
        if (count < colours.size()) colours[count] = palette[colour];
        slot[colour] = static_cast<int>(count++);
      }
    }
    if (count <= colours.size()) {
      std::array<std::uint8_t, 16> colourOf{};
      for (int colour = 0; colour < 16; ++colour) colourOf[colour] = static_cast<std::uint8_t>(std::max(slot[colour], 0));
      const Framebuffer pixels = DrawnTextScreen(model, colourOf);
      const IndexedImage image{pixels.widthPx, pixels.heightPx, pixels.pixels,
                               std::span<const Rgb>(colours).first(count <= 2 ? 2 : 4),
                               PixelAspectOfMode(kTextPictureMode)};
      return EncodePng(image);
    }
  }
  const ScreenPicture picture = PictureOfScreen(model);
  IndexedImage image = ImageOfFramebuffer(picture.pixels, picture.mode);
  image.aspect = PixelAspectOfMode(picture.mode);
  return EncodePng(image);
}

}  // namespace

ScreenPicture PictureOfScreen(const ScreenModel& model) {
  if (model.mode != 0) return {model.framebuffer, model.mode};
  return {DrawnTextScreen(model, kSameColours), kTextPictureMode};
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
  return text;
}

bool ScreenKeeper::Keep(const ScreenModel& model) {
  const std::string png = PngOfScreen(model);
  const std::string text = TextOfScreen(model);
  auto fail = [this](const std::string& why) {
    ++failures_;
    lastFailure_ = why;
    return false;
  };
  if (png.empty()) return fail("the picture could not be made");
  for (; next_ <= kLastNumber; ++next_) {
    char name[16];
    std::snprintf(name, sizeof name, "QX-%04d", next_);
    const std::string base = folder_ + "/" + name;
    const Created picturePart = CreateWith(base + ".png", png);
    if (picturePart == Created::kExists) continue;
    if (picturePart == Created::kFailed) return fail(base + ".png: " + std::strerror(errno));
    const Created textPart = CreateWith(base + ".txt", text);
    if (textPart == Created::kWritten) {
      kept_.emplace_back(name);
      ++next_;
      return true;
    }
    const int error = errno;
    ::unlink((base + ".png").c_str());
    if (textPart == Created::kFailed) return fail(base + ".txt: " + std::strerror(error));
  }
  return fail("all numbers up to QX-9999 are taken in " + folder_);
}

}  // namespace qx
