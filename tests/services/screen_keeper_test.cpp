#include "services/screen_keeper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "platform/headless_backend.h"
#include "services/console.h"
#include "services/console_font.h"
#include "support/dialogue_test.h"
#include "support/palettes.h"
#include "support/png_file.h"

namespace qx {
namespace {

using test::Dump;
using test::ReadPngFile;
using test::TempFolder;

class ScreenKeeperTest : public ::testing::Test {
 protected:
  TempFolder folder;
  HeadlessBackend backend;
  Console console{backend};

  const ScreenModel& Screen() const { return console.Model(); }
  std::string TrimmedRowOf(int row) const { return test::TrimmedRow(Screen(), row); }

  static bool Exists(const std::string& name) {
    std::error_code ec;
    return std::filesystem::symlink_status(name, ec).type() != std::filesystem::file_type::not_found;
  }
};

// Ctrl-P at a wait keeps the text screen, drawn with the 8x14 console font
// in the cell colours, and is not seen as a key.
TEST_F(ScreenKeeperTest, CtrlPKeepsTheTextScreenAndIsNoKey) {
  console.Color(14 + 16, 4);  // blinking yellow on red
  console.Print("Hi");
  console.Color(7, 0);
  console.Locate(25, 75);
  console.Print("end");
  backend.Script("{CTRLP}x");
  EXPECT_EQ(console.WaitKey(), "x");
  EXPECT_EQ(backend.Beeps(), 1) << "a bell says the screen was kept";
  ASSERT_EQ(console.Keeper().Kept(), std::vector<std::string>{"QX-0001"});

  std::string wantText = "Hi\n" + std::string(23, '\n') + std::string(74, ' ') + "end\n";
  EXPECT_EQ(TempFolder::Read("QX-0001.txt"), wantText);

  const test::PngFile picture = ReadPngFile("QX-0001.png");
  ASSERT_TRUE(picture.read);
  EXPECT_EQ(picture.widthPx, 640);
  EXPECT_EQ(picture.heightPx, 350);
  EXPECT_TRUE(picture.hasAspect);
  EXPECT_EQ(picture.acrossPerUnit * 35, picture.downPerUnit * 48u) << "8x14 cells on a 4:3 screen";
  const std::span<const Rgb> colours = test::ColoursOfMode(0);
  // The "H" of cell (1, 1) and the "d" of cell (25, 77), pixel by pixel.
  struct Glyph {
    int col, row, fg, bg;
    char ch;
  } const glyphs[] = {{1, 1, 14, 4, 'H'}, {77, 25, 7, 0, 'd'}, {40, 10, 7, 0, ' '}};
  for (const Glyph& g : glyphs) {
    const auto rows = ConsoleGlyph(14, static_cast<unsigned char>(g.ch));
    for (int r = 0; r < 14; ++r) {
      for (int c = 0; c < 8; ++c) {
        const Rgb want = colours[(rows[r] & (0x80u >> c)) != 0 ? g.fg : g.bg];
        const Rgb got = picture.ColourAt((g.col - 1) * 8 + c, (g.row - 1) * 14 + r);
        ASSERT_TRUE(test::SameColour(got, want)) << "'" << g.ch << "' pixel " << c << "," << r;
      }
    }
  }
}

// A text screen of few colours is written with a palette of only those (two
// or four), one of more with all sixteen: every pixel as the screen's
// picture in the sixteen colours has it.
TEST_F(ScreenKeeperTest, ATextScreenKeepsEveryPixelInAPaletteOfItsColours) {
  struct Case {
    std::vector<std::pair<int, int>> colours;  // foreground and background (0-7) of each line printed
    std::size_t paletteSize;
  };
  for (const Case& c :
       {Case{{{0, 0}}, 2}, Case{{{15, 1}}, 2}, Case{{{7, 1}, {1, 7}}, 2}, Case{{{15, 1}, {14 + 16, 1}}, 4},
        Case{{{15, 1}, {14, 4}}, 4}, Case{{{15, 1}, {14, 4}, {2, 3}}, 16}}) {
    console.Color(c.colours.front().first, c.colours.front().second);
    console.Cls();
    for (const auto& [fg, bg] : c.colours) {
      console.Color(fg, bg);
      console.Print("Sampled values " + std::to_string(fg) + " on " + std::to_string(bg));
      console.Print("");
    }
    backend.Script("{CTRLP}{ENTER}");
    EXPECT_EQ(console.WaitKey(), "\r");
    const std::string name = console.Keeper().Kept().back();
    SCOPED_TRACE(name + "\n" + Dump(Screen()));
    const test::PngFile picture = ReadPngFile(name + ".png");
    EXPECT_EQ(picture.palette.size(), c.paletteSize);
    EXPECT_EQ(test::PictureDiffers(picture, PictureOfScreen(Screen()).pixels, 9), "");
  }
}

// A graphics screen is kept as its framebuffer, pixel for pixel, in the
// mode's palette and pixel shape; the text grid goes to the text file.
TEST_F(ScreenKeeperTest, AGraphicsScreenIsKeptAsItsFramebuffer) {
  for (int mode : {2, 8, 9}) {
    SCOPED_TRACE(mode);
    console.Screen(mode);
    console.Line(WorldPoint{0, 0}, WorldPoint{639, SizeOfMode(mode).heightPx - 1.0}, 3);
    console.Line(WorldPoint{10, 10}, WorldPoint{100, 60}, 12, LineShape::kFilledBox);
    console.Locate(12, 30);
    console.Print("Mode " + std::to_string(mode));
    backend.Script("{CTRLP}{ENTER}");
    EXPECT_EQ(console.WaitKey(), "\r");
    const std::string name = console.Keeper().Kept().back();
    EXPECT_EQ(test::PictureDiffers(ReadPngFile(name + ".png"), Screen().framebuffer, mode), "");
    // Nobody described this picture: a line from its mode stands under
    // the rows.
    const std::string size = mode == 9 ? "640 by 350" : "640 by 200";
    const std::string colours = mode == 2 ? "two colours; it has\nno" : "sixteen colours; it\nhas no";
    EXPECT_EQ(TempFolder::Read(name + ".txt"), Screen().ToString() + "\nA picture on the graphics screen of " + size +
                                                   " pixels in " + colours + " description.\n");
  }
  // A described one keeps its own description.
  console.DescribeScreen({"Two lines.", "Of words."});
  backend.Script("{CTRLP}{ENTER}");
  EXPECT_EQ(console.WaitKey(), "\r");
  EXPECT_EQ(TempFolder::Read(console.Keeper().Kept().back() + ".txt"),
            Screen().ToString() + "\nTwo lines.\nOf words.\n");
  console.Cls();
  EXPECT_TRUE(Screen().description.empty()) << "the description goes with the screen it told";
  EXPECT_EQ(console.Keeper().Kept(), (std::vector<std::string>{"QX-0001", "QX-0002", "QX-0003", "QX-0004"}));
}

// Numbers already taken, by a file or by a link, are passed over; nothing
// is written through a link.
TEST_F(ScreenKeeperTest, NeverReplacesAFileNorFollowsALink) {
  TempFolder::Write("QX-0001.png", "mine");
  std::filesystem::create_symlink("elsewhere.txt", "QX-0002.txt");
  std::filesystem::create_symlink("gone.png", "QX-0003.png");
  ScreenKeeper keeper;
  ASSERT_TRUE(keeper.Keep(console.Model()));
  EXPECT_EQ(keeper.Kept(), std::vector<std::string>{"QX-0004"});
  EXPECT_EQ(TempFolder::Read("QX-0001.png"), "mine");
  EXPECT_FALSE(Exists("QX-0001.txt"));
  EXPECT_FALSE(Exists("QX-0002.png")) << "the picture of a number whose text is taken is taken back";
  EXPECT_FALSE(Exists("elsewhere.txt"));
  EXPECT_FALSE(Exists("gone.png"));
  EXPECT_TRUE(Exists("QX-0004.png") && Exists("QX-0004.txt"));
}

// A folder that cannot be written rings twice, keeps nothing and the
// program goes on; a pending F1 press is kept through a Ctrl-P.
TEST_F(ScreenKeeperTest, AFailureRingsTwiceAndTheProgramGoesOn) {
  console.Keeper().SetFolder((folder.Path() / "no-such-folder").string());
  console.SetF1Trap(true);
  console.Print("Value");
  backend.Script("1{CTRLP}{F1}{CTRLP}2{ENTER}");
  EXPECT_THROW(console.ReadLine("", QuestionMark::kShown), Interruption)
      << "F1 during the line is acted on after ENTER";
  EXPECT_EQ(TrimmedRowOf(1), "Value? 12") << Dump(Screen());
  EXPECT_EQ(backend.Beeps(), 4);
  EXPECT_EQ(console.Keeper().Failures(), 2);
  EXPECT_TRUE(console.Keeper().Kept().empty());
  EXPECT_NE(console.Keeper().LastFailure().find("no-such-folder"), std::string::npos);
}

// A kept screen is a pair or nothing, also when an ending signal comes
// while the pair is written. Here the signal comes at a chosen moment: the
// text file grows past the file size limit, so the kernel raises SIGXFSZ
// (an ending signal, as SIGTERM is) when the picture is already written.
// The keeper holds it back, takes the picture back, and only then does the
// signal end the program.
TEST_F(ScreenKeeperTest, AnEndingSignalWhileAPairIsWrittenLeavesNothingHalfKept) {
  // A blank graphics screen with a letter in every cell of its grid: a
  // small picture and a text of 25 full rows.
  ScreenModel model;
  model.mode = 9;
  model.framebuffer.widthPx = 640;
  model.framebuffer.heightPx = 350;
  model.framebuffer.pixels.assign(640 * 350, 0);
  for (Cell& cell : model.cells) cell.ch = 'x';
  ScreenKeeper measure("measure");
  std::filesystem::create_directory("measure");
  ASSERT_TRUE(measure.Keep(model));
  const auto pictureBytes = std::filesystem::file_size("measure/QX-0001.png");
  const auto textBytes = std::filesystem::file_size("measure/QX-0001.txt");
  ASSERT_LT(pictureBytes, textBytes) << "the limit must let the picture through and stop the text";

  std::filesystem::create_directory("pair");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const rlimit fileSize{pictureBytes, pictureBytes};
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
    ScreenKeeper keeper("pair");
    ::_exit(keeper.Keep(model) ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the signal still ends the program; exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator("pair")) left.push_back(entry.path().filename());
  EXPECT_TRUE(left.empty()) << "half a pair was left: " << ::testing::PrintToString(left);
}

// A screen with extras is kept as one set under one number: a number any
// file of the set would take is passed over whole, and an extra that
// cannot be made keeps nothing at all, with two bells.
TEST_F(ScreenKeeperTest, AScreenIsKeptWithItsExtrasAsOneSetOrNotAtAll) {
  TempFolder::Write("QX-0001.csv", "mine");
  console.Keeper().SetExtras(
      {{".wav", [] { return std::string("sound"); }}, {".csv", [] { return std::string("n\r\n"); }}});
  backend.Script("{CTRLP}x");
  EXPECT_EQ(console.WaitKey(), "x");
  EXPECT_EQ(backend.Beeps(), 1);
  EXPECT_EQ(console.Keeper().KeptFiles(),
            (std::vector<std::string>{"QX-0002.png", "QX-0002.txt", "QX-0002.wav", "QX-0002.csv"}));
  EXPECT_EQ(TempFolder::Read("QX-0002.wav"), "sound");
  EXPECT_EQ(TempFolder::Read("QX-0002.csv"), "n\r\n");
  EXPECT_EQ(TempFolder::Read("QX-0001.csv"), "mine");
  for (const char* taken : {"QX-0001.png", "QX-0001.txt", "QX-0001.wav"}) EXPECT_FALSE(Exists(taken)) << taken;

  console.Keeper().SetExtras({{".wav", [] { return std::string(); }}, {".csv", [] { return std::string("n\r\n"); }}});
  backend.Script("{CTRLP}y");
  EXPECT_EQ(console.WaitKey(), "y");
  EXPECT_EQ(backend.Beeps(), 3) << "two bells: the set could not be kept";
  EXPECT_EQ(console.Keeper().Failures(), 1);
  EXPECT_NE(console.Keeper().LastFailure().find(".wav"), std::string::npos) << console.Keeper().LastFailure();
  for (const char* none : {"QX-0003.png", "QX-0003.txt", "QX-0003.wav", "QX-0003.csv"})
    EXPECT_FALSE(Exists(none)) << none;
  EXPECT_EQ(console.Keeper().Kept(), std::vector<std::string>{"QX-0002"});
}

// Extras belong to the screen that showed them: clearing it or changing
// its mode drops them, and the next screen keeps only picture and text.
TEST_F(ScreenKeeperTest, ExtrasGoWithTheScreenThatShowedThem) {
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"cleared", [&] { console.Cls(); }},
      {"to a graphics screen", [&] { console.Screen(9); }},
      {"back to the text screen", [&] { console.Screen(0); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    console.Keeper().SetExtras({{".csv", [] { return std::string("n\r\n"); }}});
    change();
    backend.Script("{CTRLP}x");
    EXPECT_EQ(console.WaitKey(), "x");
    const std::string kept = console.Keeper().Kept().back();
    EXPECT_EQ(std::vector<std::string>(console.Keeper().KeptFiles().end() - 2, console.Keeper().KeptFiles().end()),
              (std::vector<std::string>{kept + ".png", kept + ".txt"}));
    EXPECT_FALSE(Exists(kept + ".csv"));
  }
  EXPECT_EQ(console.Keeper().KeptFiles().size(), 6u);
}

// The folder is named as a user would type it, in the words of a failure
// and at the end: its absolute path, no ".", doubled or trailing slash.
TEST_F(ScreenKeeperTest, TheFolderIsNamedAsAUserWouldTypeIt) {
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::string folder;
    std::string shown;
  } const cases[] = {
      {".", here}, {"./", here}, {"kept//screens/", here + "/kept/screens"}, {here + "/./", here}, {"/", "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScreenKeeper(c.folder).ShownFolder(), c.shown) << c.folder;
  }

  ScreenKeeper missing("gone//");
  EXPECT_FALSE(missing.Keep(Screen()));
  EXPECT_EQ(missing.LastFailure(), here + "/gone/QX-0001.png: No such file or directory");

  for (int number = 1; number <= 9999; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "QX-%04d.png", number);
    ::close(::creat(name, 0644));
  }
  ScreenKeeper full(".");
  EXPECT_FALSE(full.Keep(Screen()));
  EXPECT_EQ(full.LastFailure(), "all numbers up to QX-9999 are taken in " + here);
}

}  // namespace
}  // namespace qx
