#include "services/screen_keeper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "picture/png_image.h"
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
  std::string png = EncodePng(image);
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
