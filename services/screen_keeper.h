// Keeps the screen as it is shown for later use (a lab report, a
// worksheet): Ctrl-P at any wait writes it into the working folder as a
// picture QX-NNNN.png and a text QX-NNNN.txt with the same number.
//
// The picture of a graphics screen is its framebuffer (640x200 or 640x350)
// in the mode's palette; the text screen is drawn with the console font in
// 8x14 cells (640x350) in the sixteen colours, and written with a palette
// of only the colours its cells use when they are four or fewer. Both
// record the shape of their pixels (pHYs). The text is the 25 rows, trailing blanks removed.
//
// Numbers count up from 0001 and never replace a file: each file is
// created exclusively (a name that exists, also as a symbolic link, is
// skipped, and nothing is written through a link).
#pragma once

#include <string>
#include <vector>

#include "services/screen_model.h"

namespace qx {

// The picture a kept screen is written as, and the mode whose palette and
// pixel shape it has.
struct ScreenPicture {
  Framebuffer pixels;
  int mode;
};
ScreenPicture PictureOfScreen(const ScreenModel& model);

// The 25 rows of the screen as lines of text. Codes the program never
// prints as glyphs (below 32, 127 and above) are written as blanks and "?".
std::string TextOfScreen(const ScreenModel& model);

class ScreenKeeper {
 public:
  explicit ScreenKeeper(std::string folder = ".") : folder_(std::move(folder)) {}

  void SetFolder(std::string folder) { folder_ = std::move(folder); }
  const std::string& Folder() const { return folder_; }

  // Writes the next free QX-NNNN.png and QX-NNNN.txt; returns false, and
  // leaves no file behind, when they cannot be written.
  bool Keep(const ScreenModel& model);

  // The names kept so far without their endings ("QX-0001"), in order.
  const std::vector<std::string>& Kept() const { return kept_; }
  // How many screens could not be kept, and why the last one could not.
  int Failures() const { return failures_; }
  const std::string& LastFailure() const { return lastFailure_; }

 private:
  std::string folder_;
  int next_ = 1;
  std::vector<std::string> kept_;
  int failures_ = 0;
  std::string lastFailure_;
};

}  // namespace qx
