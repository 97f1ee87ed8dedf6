// The pictures of the README are what scripts/make_pictures.sh makes of
// their key scripts today: the script is run into a fresh folder and every
// committed picture is compared with its new one, byte by byte, so that
// a change of the PNG encoder (its compression, a palette of fewer bits a
// pixel) is seen as well as a change of what is shown. When they differ,
// the failure says how: what is shown (pixel by pixel in the palette's
// colours), the bit depth and the size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/dialogue_test.h"
#include "support/png_file.h"
#include "support/tmux_pane.h"

namespace qx {
namespace {

using test::Quote;
using test::TempFolder;

// "" when the two pictures show the same; otherwise what differs.
std::string PicturesDiffer(const test::PngFile& committed, const test::PngFile& made) {
  if (!committed.read || !made.read) return "a picture could not be read";
  if (committed.widthPx != made.widthPx || committed.heightPx != made.heightPx) {
    return "size " + std::to_string(committed.widthPx) + "x" + std::to_string(committed.heightPx) + " is now " +
           std::to_string(made.widthPx) + "x" + std::to_string(made.heightPx);
  }
  if (committed.hasAspect != made.hasAspect || committed.acrossPerUnit != made.acrossPerUnit ||
      committed.downPerUnit != made.downPerUnit) {
    return "the recorded pixel shape differs";
  }
  int differing = 0;
  std::string first;
  for (std::size_t i = 0; i < committed.indices.size(); ++i) {
    const Rgb a = committed.palette.at(committed.indices[i]);
    const Rgb b = made.palette.at(made.indices[i]);
    if (a.r == b.r && a.g == b.g && a.b == b.b) continue;
    if (differing++ == 0) {
      first = " (the first at x " + std::to_string(i % static_cast<std::size_t>(committed.widthPx)) + ", y " +
              std::to_string(i / static_cast<std::size_t>(committed.widthPx)) + ")";
    }
  }
  return differing == 0 ? "" : std::to_string(differing) + " pixels differ" + first;
}

// The bit depth of a PNG file's pixels, from its header; 0 when it is none.
int BitDepthOf(const std::string& bytes) {
  constexpr std::size_t kBitDepthAt = 8 + 8 + 8;  // signature, IHDR's length and type, width and height
  if (bytes.size() <= kBitDepthAt || !bytes.starts_with("\x89PNG\r\n\x1a\n")) return 0;
  return static_cast<unsigned char>(bytes[kBitDepthAt]);
}

TEST(ReadmePictures, AreWhatTheScriptMakesToday) {
  const TempFolder out;
  const std::string command = "QXMAIN=" + Quote(QX_BIN_DIR "/QXMAIN") + " " +
                              Quote(QX_SOURCE_DIR "/scripts/make_pictures.sh") + " unused " +
                              Quote(out.Path().string()) + " >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_SOURCE_DIR "/docs/pictures")) {
    if (entry.path().extension() != ".keys") continue;
    const std::string name = entry.path().stem().string() + ".png";
    SCOPED_TRACE(name);
    const std::string committed = QX_SOURCE_DIR "/docs/pictures/" + name, made = (out.Path() / name).string();
    const std::string committedBytes = TempFolder::Read(committed), madeBytes = TempFolder::Read(made);
    if (committedBytes == madeBytes) {
      ++compared;
      continue;
    }
    const std::string shown = PicturesDiffer(test::ReadPngFile(committed), test::ReadPngFile(made));
    ADD_FAILURE() << "the bytes differ: " << (shown.empty() ? "the same pixels" : shown) << ", bit depth "
                  << BitDepthOf(committedBytes) << " made " << BitDepthOf(madeBytes) << ", " << committedBytes.size()
                  << " bytes made " << madeBytes.size() << "; run scripts/make_pictures.sh and commit docs/pictures/"
                  << name;
    ++compared;
  }
  EXPECT_EQ(compared, 3);
}

}  // namespace
}  // namespace qx
