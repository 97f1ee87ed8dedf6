/*
 * Keeps a terminal's picture in step with the framebuffer by choosing, on each update, between
 * sending nothing, patches for the changed cells, or the whole picture. WholePicture records the
 * placement, fit, cell size, covered rows, pixels and byte count, and the patch methods depend on
 * that record, so patches are made only after a whole picture has gone out. Update falls back to
 * WholePicture whenever the record no longer matches or the patches grow too costly. The returned
 * bytes must reach the terminal, since the record already counts them as shown.
 */
#include "platform/picture_presenter.h"

#include <algorithm>

#include "platform/kitty_image.h"
#include "platform/sixel_image.h"

namespace qx {

namespace {

constexpr int kCellWidthPx = 8;
// A kitty patch's id is kFirstPatchId plus the number of its first cell,
// so sending a cell's patch again replaces it (the whole picture is id 1).
constexpr int kFirstPatchId = 1000;
// Beyond this many changed cells the whole picture is sent without first
// encoding the patches.
constexpr int kMostChangedCells = kRows * kCols / 2;
// Colour index 0 is black in every graphics mode's palette.
constexpr std::uint8_t kBlackIndex = 0;

// The literal is split because a hex escape takes in every hex digit that follows: "\x1b7" would
// be read as one number, not as Esc and '7'.
constexpr char kSaveCursor[] =
    "\x1b"
    "7";
constexpr char kRestoreCursor[] =
    "\x1b"
    "8";
constexpr char kBeginSynchronized[] = "\x1b[?2026h";
constexpr char kEndSynchronized[] = "\x1b[?2026l";

std::string CursorTo(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }

// Any difference here makes Update send the whole picture, so a new placement field that affects
// the output must be compared too. The sizes are read only once both are known to be present.
bool SamePlacement(const PicturePlacement& a, const PicturePlacement& b) {
  const bool sameCells =
      a.cellSize.has_value() == b.cellSize.has_value() &&
      (!a.cellSize || (a.cellSize->widthPx == b.cellSize->widthPx && a.cellSize->heightPx == b.cellSize->heightPx));
  return a.originRow == b.originRow && a.originCol == b.originCol && sameCells &&
         a.synchronizedOutput == b.synchronizedOutput && a.windowRows == b.windowRows && a.blackFill == b.blackFill &&
         a.sixelLimit == b.sixelLimit;
}

// Whether the screen's row 25 is the terminal's last row.
bool AtTerminalBottom(const PicturePlacement& placement) {
  // With originRow 1 the screen ends on row 25, so 25 window rows give true and 26 give false. An
  // unknown count of 0 also gives true.
  return placement.windowRows <= placement.originRow + kRows - 1;
}

}  // namespace

// Needs fit_ and cell_ already set, and may change fit_.offsetRows, so it has to run before the
// picture's position is used.
int PicturePresenter::SixelRows(const PicturePlacement& placement) {
  if (!AtTerminalBottom(placement)) return kRows;
  // The pixels above the terminal's last row, from the area's top.
  const int roomPx = (kRows - 1) * cell_.heightPx;
  const int heightPx = fit_.size.heightPx;
  if (fit_.offsetRows * cell_.heightPx + heightPx <= roomPx) return kRows;
  // Giving up the vertical centring may already make room for all rows. If not, rows are dropped
  // from the bottom: 400 pixels on 16-pixel cells have 384 to use, and 400 * 24 / 25 = 384 fits,
  // so 24 rows stay.
  fit_.offsetRows = 0;
  int rows = kRows;
  while (rows > 1 && heightPx * rows / kRows > roomPx) --rows;
  return rows;
}

namespace {

// Both framebuffers must have the same size, since offsets computed from a are used on b as well.
// Update checks this before it looks for changes.
bool CellDiffers(const Framebuffer& a, const Framebuffer& b, int cellHeightPx, int row, int col) {
  const int x0 = (col - 1) * kCellWidthPx;
  const int y0 = (row - 1) * cellHeightPx;
  for (int y = y0; y < y0 + cellHeightPx && y < a.heightPx; ++y) {
    const auto begin = static_cast<std::ptrdiff_t>(y) * a.widthPx + x0;
    if (!std::equal(a.pixels.begin() + begin, a.pixels.begin() + begin + kCellWidthPx, b.pixels.begin() + begin)) {
      return true;
    }
  }
  return false;
}

}  // namespace

PicturePresenter::PicturePresenter(PictureProtocol protocol) : protocol_(protocol) {}

// Clearing shown_ is what forces the next whole picture. The patch lists go too, because they
// describe images laid over the forgotten one.
void PicturePresenter::Forget() {
  shown_ = false;
  sent_ = {};
  for (auto& row : kittyPatches_) row.clear();
}

std::string PicturePresenter::Remove() {
  const bool kitty = protocol_ == PictureProtocol::kKitty;
  Forget();
  return kitty ? KittyDeletePictures() : "";
}

// Measures against sent_, so it is meaningful only after WholePicture has stored the framebuffer
// there.
bool PicturePresenter::Shrunk() const {
  return fit_.size.widthPx < sent_.widthPx || fit_.size.heightPx < sent_.heightPx;
}

std::string PicturePresenter::Update(const ScreenModel& model, const PicturePlacement& placement) {
  sentWhole_ = false;
  const Framebuffer& fb = model.framebuffer;
  const bool picture = (model.mode == 2 || model.mode == 8 || model.mode == 9) && !fb.Empty() && fb.Whole();
  // Removal bytes go out only if a picture is up, so repeated updates on a text screen cost
  // nothing.
  if (!picture) return shown_ ? Remove() : "";

  // The size check also protects the comparison in ChangedRuns, which walks both pixel arrays with
  // the same offsets.
  const bool sameScreen = shown_ && model.mode == mode_ && SamePlacement(placement, placement_) &&
                          fb.widthPx == sent_.widthPx && fb.heightPx == sent_.heightPx;
  if (!sameScreen) return WholePicture(model, placement);

  const std::vector<Run> runs = ChangedRuns(fb, model.CellHeightPx());
  if (runs.empty()) return "";
  int changedCells = 0;
  for (const Run& run : runs) changedCells += run.lastCol - run.firstCol + 1;
  // The limit is 25 * 80 / 2 = 1000 cells: exactly 1000 are still tried as patches, 1001 are not.
  if (changedCells > kMostChangedCells) return WholePicture(model, placement);

  // Patches are encoded against a copy of the state, so that giving up on
  // them for the whole picture leaves nothing half remembered.
  const auto patchesBefore = kittyPatches_;
  std::string out = kSaveCursor;
  for (const Run& run : runs) {
    if (!Paintable(run)) continue;
    const std::string patch = Patch(model, run);
    // An empty patch means it could not be made. Otherwise the running total, with the cursor
    // save, must stay below the last whole picture's size for patching to pay.
    if (patch.empty() || out.size() + patch.size() >= wholeBytes_) {
      kittyPatches_ = patchesBefore;
      return WholePicture(model, placement);
    }
    out += patch;
  }
  out += kRestoreCursor;
  // Stored only once all patches are accepted. Runs skipped as not paintable are recorded too, so
  // they are not found as changed again next time.
  sent_.pixels = fb.pixels;
  return out;
}

std::string PicturePresenter::WholePicture(const ScreenModel& model, const PicturePlacement& placement) {
  const Framebuffer& fb = model.framebuffer;
  Forget();
  placement_ = placement;
  mode_ = model.mode;
  const PictureSize native{fb.widthPx, fb.heightPx};
  const bool sixel = protocol_ == PictureProtocol::kSixel;
  const std::optional<PictureFit> fit =
      FitPicture(native, placement.cellSize, sixel ? placement.sixelLimit : std::nullopt);
  // shown_ is still false here, so the next Update with a picture tries again from the start.
  if (!fit) return "";
  fit_ = *fit;
  // With no known cell size, the fitted picture is divided evenly over the screen: 640x200 gives
  // cells of 8x8 pixels.
  cell_ = placement.cellSize ? SaneCellSize(*placement.cellSize)
                             : CellSizePx{fit_.size.widthPx / kCols, fit_.size.heightPx / kRows};
  // Must come before the Shrunk call below, which compares the fit with this size.
  sent_ = fb;
  pictureRows_ = sixel ? SixelRows(placement) : kRows;

  std::string image;
  if (sixel) {
    // On cells painted black, the black pixels need not be sent.
    const bool filled = !placement.blackFill.empty();
    image = SixelPictureAt(placement.originRow + fit_.offsetRows, placement.originCol + fit_.offsetCols,
                           ScaledPicture(fb, fit_.size), model.mode, pictureRows_,
                           filled ? std::optional<std::uint8_t>(kBlackIndex) : std::nullopt);
    // The fill goes first, as it supplies the black that the sixel data leaves out; after the
    // image it would paint over it.
    if (filled && !image.empty()) image = placement.blackFill + image;
  } else {
    const KittyImageData data = KittyImageOf(Shrunk() ? ScaledPicture(fb, fit_.size) : fb, model.mode);
    if (!data.bytes.empty()) {
      // Old patches lie above the whole picture, so they are deleted first or they would cover the
      // new one.
      image = KittyDeletePictures() + CursorTo(placement.originRow, placement.originCol) + KittyWholePicture(data);
    }
  }
  if (image.empty()) {
    Forget();
    return "";
  }
  std::string out = kSaveCursor;
  if (placement.synchronizedOutput) out += kBeginSynchronized;
  out += image;
  if (placement.synchronizedOutput) out += kEndSynchronized;
  out += kRestoreCursor;
  shown_ = true;
  sentWhole_ = true;
  // Counts the cursor and synchronizing bytes as well, and serves Update as the budget for later
  // patches.
  wholeBytes_ = out.size();
  return out;
}

std::vector<PicturePresenter::Run> PicturePresenter::ChangedRuns(const Framebuffer& fb, int cellHeightPx) const {
  std::vector<Run> runs;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      if (!CellDiffers(fb, sent_, cellHeightPx, row, col)) continue;
      // Cells are visited row by row from the left, so only the latest run can grow. Changes in
      // columns 3, 4 and 6 give the runs 3-4 and 6-6.
      if (!runs.empty() && runs.back().row == row && runs.back().lastCol == col - 1) {
        runs.back().lastCol = col;
      } else {
        runs.push_back({row, col, col});
      }
    }
  }
  return runs;
}

Framebuffer PicturePresenter::TargetCells(const Framebuffer& fb, Run run) const {
  const int cells = run.lastCol - run.firstCol + 1;
  if (!Shrunk()) {
    const int cellHeightPx = CellHeightOfMode(mode_);
    return ScaledRegion(fb, {fb.widthPx, fb.heightPx}, (run.firstCol - 1) * kCellWidthPx, (run.row - 1) * cellHeightPx,
                        cells * kCellWidthPx, cellHeightPx);
  }
  const int cellWidthPx = fit_.size.widthPx / kCols;
  const int cellHeightPx = fit_.size.heightPx / kRows;
  // Positions are counted in shrunken cells: a picture fitted to 400x200 has cells 5 pixels wide,
  // so columns 3-4 start at pixel 10 and are 10 wide.
  return ScaledRegion(fb, fit_.size, (run.firstCol - 1) * cellWidthPx, (run.row - 1) * cellHeightPx,
                      cells * cellWidthPx, cellHeightPx);
}

bool PicturePresenter::Paintable(Run run) const { return run.row <= pictureRows_; }

std::string PicturePresenter::Patch(const ScreenModel& model, Run run) {
  return protocol_ == PictureProtocol::kSixel ? SixelPatch(model, run) : KittyPatch(model, run);
}

std::string PicturePresenter::SixelPatch(const ScreenModel& model, Run run) const {
  // The picture's pixels that the run's cells give their colour, in whole
  // terminal cells from the picture's top left, within the rows it shows.
  const Framebuffer& fb = model.framebuffer;
  const int cellHeightPx = model.CellHeightPx();
  // Stops the patch at the rows the whole picture covers: 400 pixels with 24 of 25 rows shown
  // leave 384.
  const int shownHeightPx = fit_.size.heightPx * pictureRows_ / kRows;
  const PixelRange across =
      TargetCellsOf(fb.widthPx, fit_.size.widthPx, {(run.firstCol - 1) * kCellWidthPx, run.lastCol * kCellWidthPx},
                    cell_.widthPx, fit_.size.widthPx);
  const PixelRange down =
      TargetCellsOf(fb.heightPx, fit_.size.heightPx, {(run.row - 1) * cellHeightPx, run.row * cellHeightPx},
                    cell_.heightPx, shownHeightPx);
  if (across.last <= across.first || down.last <= down.first) return "";
  const Framebuffer pixels =
      ScaledRegion(fb, fit_.size, across.first, down.first, across.last - across.first, down.last - down.first);
  // Dividing by the cell size turns pixels into terminal cells: a range starting at pixel 32 on
  // 16-pixel cells lies two rows below the picture's top.
  return SixelAt(placement_.originRow + fit_.offsetRows + down.first / cell_.heightPx,
                 placement_.originCol + fit_.offsetCols + across.first / cell_.widthPx, pixels, model.mode);
}

// A kitty image can only be deleted whole, so a patch that sticks out of the run widens it. Run
// 5-8 with patches 3-6 and 8-10 becomes 3-10, and the next pass finds nothing more to add.
PicturePresenter::Run PicturePresenter::WithOverlappingPatches(Run run) const {
  bool grown = true;
  while (grown) {
    grown = false;
    for (const Span& span : kittyPatches_[run.row - 1]) {
      const bool overlaps = span.firstCol <= run.lastCol && span.lastCol >= run.firstCol;
      const bool inside = span.firstCol >= run.firstCol && span.lastCol <= run.lastCol;
      if (overlaps && !inside) {
        run.firstCol = std::min(run.firstCol, span.firstCol);
        run.lastCol = std::max(run.lastCol, span.lastCol);
        grown = true;
      }
    }
  }
  return run;
}

std::string PicturePresenter::KittyPatch(const ScreenModel& model, Run run) {
  run = WithOverlappingPatches(run);
  std::string out;
  std::vector<Span>& patches = kittyPatches_[run.row - 1];
  // After the widening, a patch in this row lies either wholly inside the run or wholly outside
  // it. Those inside are deleted and forgotten, the others stay.
  std::erase_if(patches, [&](const Span& span) {
    if (span.firstCol < run.firstCol || span.lastCol > run.lastCol) return false;
    out += KittyDeleteImage(kFirstPatchId + (run.row - 1) * kCols + (span.firstCol - 1));
    return true;
  });
  const KittyImageData data = KittyImageOf(TargetCells(model.framebuffer, run), model.mode);
  if (data.bytes.empty()) return "";
  // Row 2, column 3 gives 1000 + 80 + 2 = 1082. The highest id is 2999, and none can meet the
  // whole picture's id 1.
  const int id = kFirstPatchId + (run.row - 1) * kCols + (run.firstCol - 1);
  out += CursorTo(placement_.originRow + run.row - 1, placement_.originCol + run.firstCol - 1);
  // z=1 puts the patch above the whole picture, and c and r stretch it over just the run's cells
  // in one row.
  out += KittyCommand(
      "a=T,i=" + std::to_string(id) + ",q=2,C=1,c=" + std::to_string(run.lastCol - run.firstCol + 1) + ",r=1,z=1",
      data);
  // Recorded so that a later run touching these cells can find this patch and delete it by its
  // first column.
  patches.push_back({run.firstCol, run.lastCol});
  return out;
}

}  // namespace qx
