#include "services/screen_keeper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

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

ScreenPicture PictureOfScreen(const ScreenModel& model) {
  if (model.mode != 0) return {model.framebuffer, model.mode};
  ScreenPicture picture{{}, kTextPictureMode};
  const ModeSize size = SizeOfMode(kTextPictureMode);
  picture.pixels.widthPx = size.widthPx;
  picture.pixels.heightPx = size.heightPx;
  picture.pixels.pixels.assign(static_cast<std::size_t>(size.widthPx) * size.heightPx, 0);
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const Cell& cell = model.At(row, col);
      // A blinking colour (16-31) is kept in its colour, lit.
      DrawCharacterCell(picture.pixels, kTextPictureMode, row, col, cell.ch, cell.fg & 15, cell.bg);
    }
  }
  return picture;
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

std::string ScreenKeeper::ShownFolder() const {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(folder_, ec);
  if (ec) folder = folder_;
  std::string shown = folder.lexically_normal().string();
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return shown;
}

bool ScreenKeeper::Keep(const ScreenModel& model) {
  const ScreenPicture picture = PictureOfScreen(model);
  IndexedImage image = ImageOfFramebuffer(picture.pixels, picture.mode);
  image.aspect = PixelAspectOfMode(picture.mode);
  const std::string png = EncodePng(image);
  const std::string text = TextOfScreen(model);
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
  for (; next_ <= kLastNumber; ++next_) {
    char name[16];
    std::snprintf(name, sizeof name, "QX-%04d", next_);
    const std::string base = folder_ + "/" + name;
    const Created picturePart = CreateWith(base + ".png", png);
    if (picturePart == Created::kExists) continue;
    if (picturePart == Created::kFailed) return failedFile(name + std::string(".png"), errno);
    const Created textPart = CreateWith(base + ".txt", text);
    if (textPart == Created::kWritten) {
      kept_.emplace_back(name);
      ++next_;
      return true;
    }
    const int error = errno;
    ::unlink((base + ".png").c_str());
    if (textPart == Created::kFailed) return failedFile(name + std::string(".txt"), error);
  }
  return fail("all numbers up to QX-9999 are taken in " + ShownFolder());
}

}  // namespace qx
