// A test-only program to look at the picture presenter in a real terminal:
// it shows the demonstration scene of mode 9, then types a few characters
// at its prompt (row 24) and prints a word in the last row (25), writing
// only what the presenter returns, and waits. It also writes the picture as
// it should look (the framebuffer scaled onto the cells) as a PNG file, to
// compare with a screenshot.
//
// Usage: picture_probe sixel|kitty CELLW CELLH ROW COL EXPECTED.png [SECONDS [FRAME_MS]]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/demo_scene.h"
#include "platform/headless_backend.h"
#include "platform/picture_presenter.h"
#include "services/console.h"
#include "services/graphics.h"
#include "support/png_bytes.h"

namespace {

class RecordingBackend : public qx::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  void Present(const qx::ScreenModel& model) override {
    HeadlessBackend::Present(model);
    frames.push_back(model);
  }
  std::vector<qx::ScreenModel> frames;
};

void Write(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: %s sixel|kitty CELLW CELLH ROW COL EXPECTED.png [SECONDS [FRAME_MS]]\n", argv[0]);
    return 2;
  }
  const qx::PictureProtocol protocol =
      std::string(argv[1]) == "kitty" ? qx::PictureProtocol::kKitty : qx::PictureProtocol::kSixel;
  const qx::PicturePlacement placement{
      std::atoi(argv[4]), std::atoi(argv[5]), qx::CellSizePx{std::atoi(argv[2]), std::atoi(argv[3])}, true, 0, {},
      std::nullopt};
  RecordingBackend backend("Abc{ENTER}");
  qx::Console console(backend);
  qx::ShowDemoScene(console, 9);
  // The last row's word, drawn as the console draws text on the screen.
  qx::ScreenModel last = backend.frames.back();
  for (int i = 0; i < 5; ++i) qx::DrawCharacterCell(last.framebuffer, 9, 25, 70 + i, "Row25"[i], 14, 0);
  backend.frames.push_back(last);

  Write("\x1b[2J\x1b[?25l");
  qx::PicturePresenter presenter(protocol);
  for (const qx::ScreenModel& frame : backend.frames) {
    const std::string bytes = presenter.Update(frame, placement);
    std::fprintf(stderr, "%zu bytes\n", bytes.size());
    Write(bytes);
    ::usleep(static_cast<useconds_t>(argc > 8 ? std::atoi(argv[8]) : 200) * 1000);
  }
  const qx::PictureSize size = qx::SizeOnCells(640, 350, placement.cellSize);
  qx::test::WritePngFile(qx::ImageOfFramebuffer(qx::ScaledPicture(last.framebuffer, size), 9), argv[6]);
  ::sleep(argc > 7 ? std::atoi(argv[7]) : 30);
  return 0;
}
