#include "platform/picture_presenter.h"

#include "platform/kitty_image.h"
#include "platform/sixel_image.h"
#include "services/graphics.h"

namespace qx {

std::string PicturePresenter::Update(const ScreenModel& model, const PicturePlacement& placement) {
  const Framebuffer& fb = model.framebuffer;
  if (shown_ && *shown_ == fb.pixels) return "";
  shown_ = fb.pixels;
  std::string at = "\x1b[" + std::to_string(placement.originRow) + ";" + std::to_string(placement.originCol) + "H";
  if (protocol_ == PictureProtocol::kSixel) {
    std::string s = EncodeSixel(fb, model.mode, SizeOnCells(fb.widthPx, fb.heightPx, placement.cellSize));
    return "\x1b[?80h" + at + s + "\x1b[?80l\x1b[?25l";
  }
  return KittyDeletePictures() + at + KittyPicture(EncodePng(fb, model.mode)).substr(6);
}

std::string PicturePresenter::Remove() {
  shown_.reset();
  return protocol_ == PictureProtocol::kKitty ? KittyDeletePictures() : "";
}

std::array<PictureCell, kRows * kCols> TextPicture(const ScreenModel& model) {
  auto cells = BraillePicture(model);
  for (auto& c : cells) {
    if (c.ch >= 0x2800 && c.ch <= 0x28FF) c.ch = c.ch == 0x2800 ? U' ' : U'#';
  }
  return cells;
}

}  // namespace qx
