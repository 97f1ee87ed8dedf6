// Interim: whole pictures only (replaced by the presenter that sends what changed).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/braille_picture.h"
#include "platform/terminal_query.h"
#include "services/screen_model.h"

namespace qx {

struct PicturePlacement {
  int originRow = 1;
  int originCol = 1;
  std::optional<CellSizePx> cellSize;
  bool synchronizedOutput = false;
};

class PicturePresenter {
 public:
  explicit PicturePresenter(PictureProtocol protocol) : protocol_(protocol) {}
  std::string Update(const ScreenModel& model, const PicturePlacement& placement);
  void Forget() { shown_.reset(); }
  std::string Remove();

 private:
  PictureProtocol protocol_;
  std::optional<std::vector<std::uint8_t>> shown_;
};

std::array<PictureCell, kRows * kCols> TextPicture(const ScreenModel& model);

}  // namespace qx
