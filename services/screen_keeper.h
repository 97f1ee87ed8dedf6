// Keeps the screen as it is shown for later use (a lab report, a
// worksheet): Ctrl-P at any wait writes it into the working folder as a
// picture QX-NNNN.png and a text QX-NNNN.txt with the same number, and,
// while the screen shows more than a picture can hold (the sound of a
// series, its numbers), the files the screen's extras make with the same
// number (QX-NNNN.wav, QX-NNNN.csv). A screen is kept as a whole set or
// not at all.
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
//
// A kept screen is a pair or nothing: the signals that end the program
// from outside are held back while the two files are written, and a pair
// that cannot be written whole is removed.
#pragma once

#include <functional>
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

// The 25 rows of the screen as lines of text, and the description under
// them after an empty line when there is one. Codes the program never
// prints as glyphs (below 32, 127 and above) are written as blanks and "?".
std::string TextOfScreen(const ScreenModel& model);

// A file kept with the screen beside its picture and text: its ending
// (".wav") and what makes its bytes, called only when the screen is kept
// (empty bytes: it could not be made, and the set is not kept).
struct KeptExtra {
  std::string ending;
  std::function<std::string()> make;
};

class ScreenKeeper {
 public:
  explicit ScreenKeeper(std::string folder = ".") : folder_(std::move(folder)) {}

  void SetFolder(std::string folder) { folder_ = std::move(folder); }
  const std::string& Folder() const { return folder_; }
  // The folder as a user would type it: its absolute path with no ".",
  // doubled or trailing slash ("/home/ann/qx"; "/" for the root).
  std::string ShownFolder() const;

  // What the screen shown now keeps besides its picture and text, set by
  // whoever drew it; forgotten when the screen is cleared or changes mode
  // (the console does that) or when its values are gone.
  void SetExtras(std::vector<KeptExtra> extras) { extras_ = std::move(extras); }
  void ClearExtras() { extras_.clear(); }

  // Writes the next free QX-NNNN.png and QX-NNNN.txt, and the files of the
  // extras; returns false, and leaves no file of the set behind, when any
  // of them cannot be made or written.
  bool Keep(const ScreenModel& model);

  // The names kept so far without their endings ("QX-0001"), in order.
  const std::vector<std::string>& Kept() const { return kept_; }
  // The files kept so far with their endings ("QX-0001.png"), set by set.
  const std::vector<std::string>& KeptFiles() const { return keptFiles_; }
  // How many screens could not be kept, and why the last one could not.
  int Failures() const { return failures_; }
  const std::string& LastFailure() const { return lastFailure_; }

 private:
  std::string folder_;
  int next_ = 1;
  std::vector<KeptExtra> extras_;
  std::vector<std::string> kept_;
  std::vector<std::string> keptFiles_;
  int failures_ = 0;
  std::string lastFailure_;
};

}  // namespace qx
