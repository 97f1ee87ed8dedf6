// The graphics screen as pixel images in the terminal, sent economically:
// the whole picture once, then only the character cells whose pixels
// changed, each row's adjacent changed cells as one small image placed at
// its cell. The presenter remembers the framebuffer the terminal shows and
// compares with it cell by cell (8x8 pixels in modes 2 and 8, 8x14 in mode
// 9). When patches would cost as much as the whole picture, the whole
// picture goes again.
//
// The picture covers exactly the 80x25 cells of the terminal (see
// picture_scale.h), unless a sixel picture of that size would be larger
// than the terminal shows: then it is fitted within the terminal's limit,
// centred in the 80x25 cells. Sixel patches are scaled by the same rule and
// placed at the terminal cells they cover, counted from the picture's top
// left, so a patch is pixel for pixel what the whole picture shows there.
// Kitty pictures go at their native size and the terminal stretches them
// over their cells; only where the cells are smaller than the screen's are
// they shrunk here first, so no one-pixel line is lost to the terminal's
// filtering.
//
// Every update leaves the cursor where it found it (saved and restored), so
// the text presenter's idea of the cursor stays true, and leaves it hidden.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture_scale.h"
#include "platform/terminal_query.h"
#include "services/screen_model.h"

namespace qx {

struct PicturePlacement {
  int originRow = 1;                   // terminal row (from 1) of the screen's row 1
  int originCol = 1;                   // terminal column of the screen's column 1
  std::optional<CellSizePx> cellSize;  // terminal cell size in pixels; none = unknown
  bool synchronizedOutput = false;     // the terminal shows a picture sent in one update at once
  // Terminal rows; 0 = unknown, taken as ending with the screen's row 25.
  // A sixel image may not end on the terminal's last row (the terminal
  // would scroll): there the sixel picture covers rows 1-24 only.
  int windowRows = 0;
  // The bytes that paint the screen's 80x25 cells black, where the
  // terminal can; "" where it cannot. With them, a whole sixel picture
  // leaves out its black pixels (far fewer bytes).
  std::string blackFill;
  // The largest sixel image the terminal shows; none = unknown.
  std::optional<PictureSize> sixelLimit;
};

class PicturePresenter {
 public:
  // kSixel or kKitty.
  explicit PicturePresenter(PictureProtocol protocol);

  // The bytes that make the terminal show model.framebuffer (mode 2, 8 or
  // 9) at the placement: the whole picture the first time, after Forget,
  // and when the mode, the placement or the cell size changed; afterwards
  // only the changed cells; "" when nothing changed. A text screen (mode 0)
  // takes the pictures away as Remove does.
  std::string Update(const ScreenModel& model, const PicturePlacement& placement);

  // The terminal no longer shows what was sent (a resize, a resume after a
  // stop, a text screen, the return from another program): the next Update
  // sends the whole picture.
  void Forget();

  // The bytes that take every picture of ours away (kitty: delete our
  // images; sixel: nothing, the text repaint covers it), and Forget.
  std::string Remove();
  // The rows of the screen (from row 1) that the last picture sent covers:
  // 25, or fewer for sixel when the picture would reach the terminal's last
  // row (24 on the 80x25 cells); the rows below are left to the text
  // presenter.
  int PictureRows() const { return pictureRows_; }
  // The last Update sent the whole picture (over every cell of the screen).
  bool SentWhole() const { return sentWhole_; }

 private:
  // Changed cells [firstCol, lastCol] of one row, all counted from 1.
  struct Run {
    int row;
    int firstCol;
    int lastCol;
  };

  std::string WholePicture(const ScreenModel& model, const PicturePlacement& placement);
  std::vector<Run> ChangedRuns(const Framebuffer& fb, int cellHeightPx) const;
  // False for a run in a row the picture does not cover.
  bool Paintable(Run run) const;
  std::string Patch(const ScreenModel& model, Run run);
  std::string SixelPatch(const ScreenModel& model, Run run) const;
  std::string KittyPatch(const ScreenModel& model, Run run);
  // Kitty patches that overlap the run are taken into it, so that deleting
  // them leaves nothing stale; repeated until no patch overlaps.
  Run WithOverlappingPatches(Run run) const;
  // The pixels the terminal shows in the cells of the run, as kitty patches
  // send them.
  Framebuffer TargetCells(const Framebuffer& fb, Run run) const;
  // The screen rows a sixel picture shows at the placement; moves the
  // picture up where its centring would make it reach the last row.
  int SixelRows(const PicturePlacement& placement);
  bool Shrunk() const;

  PictureProtocol protocol_;
  bool sentWhole_ = false;
  bool shown_ = false;
  int mode_ = 0;
  PicturePlacement placement_;
  PictureFit fit_;              // the picture's size and place in the 80x25 cells
  CellSizePx cell_;             // the terminal cells it is placed on, in pixels
  int pictureRows_ = kRows;
  Framebuffer sent_;            // what the terminal shows
  std::size_t wholeBytes_ = 0;  // the size of the last whole picture sent
  struct Span {
    int firstCol;
    int lastCol;
  };
  std::array<std::vector<Span>, kRows> kittyPatches_;  // the patches on the screen, per row
};

}  // namespace qx
