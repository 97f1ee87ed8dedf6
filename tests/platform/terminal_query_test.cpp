/*
 * Plays terminal answers into a TerminalProbe and checks what it concludes: the picture protocol,
 * the cell size, the largest sixel image and whether synchronized output is there. Answers pass
 * through the KeyDecoder first, which must tell them from typed keys, or are handed to the probe
 * directly where only timing matters. The device attributes answer, ending in c, closes a burst of
 * questions, so the question for it has to be the last one sent. Times are passed in as made-up
 * time points, so no test has to sleep.
 */
#include "platform/terminal_query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "support/case_name.h"

namespace qx {
namespace {

using namespace std::chrono_literals;
using Clock = TerminalProbe::Clock;

// What a terminal sent, fed through the key decoder one byte at a time as
// the backend does: answers go to the probe, keys are collected.
struct Fed {
  TerminalProbe probe;
  std::vector<std::string> keys;
};

// The callback writes into the local Fed while the bytes go in, so the decoder must not outlive
// this function. Input still unfinished at the end is left in the decoder, with nothing to flush
// it.
Fed Feed(const std::string& received) {
  Fed fed;
  // The time does not matter here, since the users of Feed never ask whether the probe is still
  // waiting.
  fed.probe.Asked(Clock::time_point{});
  KeyDecoder decoder([&fed](DecodedInput input) {
    if (input.kind == DecodedInput::Kind::kAnswer) fed.probe.Answer(input.text);
    if (input.kind == DecodedInput::Kind::kKey) fed.keys.push_back(input.text);
  });
  for (char c : received) decoder.Feed(static_cast<std::uint8_t>(c));
  return fed;
}

// The bytes received and everything the probe and the key list must hold afterwards. The bytes and
// keys are std::string because a key may contain a zero byte, as the arrow key's "\0H" does; that
// one needs its length given.
struct AnswerCase {
  const char* name;
  std::string received;
  bool complete;
  PictureProtocol protocol;
  std::optional<CellSizePx> cell;  // for an 80x25 window
  bool synchronizedOutput;
  std::vector<std::string> keys;
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, AreRead) {
  const AnswerCase& c = GetParam();
  const Fed fed = Feed(c.received);
  EXPECT_EQ(fed.probe.Complete(), c.complete) << c.name;
  EXPECT_EQ(fed.probe.Protocol(), c.protocol) << c.name;
  // The window's characters are needed when only the text area's pixel size was answered: 720 / 80
  // by 375 / 25 gives a cell of 9x15.
  EXPECT_EQ(fed.probe.CellSize(80, 25), c.cell) << c.name;
  EXPECT_EQ(fed.probe.SynchronizedOutput(), c.synchronizedOutput) << c.name;
  EXPECT_EQ(fed.keys, c.keys) << c.name;
}

const PictureProtocol kSixel = PictureProtocol::kSixel;
const PictureProtocol kKitty = PictureProtocol::kKitty;
const PictureProtocol kBraille = PictureProtocol::kBraille;

// Sizes arrive height first: "6;20;9t" is a cell 9 wide and 20 high. The cell answer wins over the
// text area: mlterm's 528 / 25 would give 21, but 22 is wanted. Sixel is announced by a device
// attribute of exactly 4, also behind a very long number. For mode 2026 the value 2 means
// supported and 0 unknown. The overflowing cell's 2000000000 still fits a 32-bit int, but
// multiplied by 80 columns it no longer would, so the range must be checked before such sums.
INSTANTIATE_TEST_SUITE_P(
    Terminals, Answers,
    ::testing::Values(
        // What three terminals answered to the burst, in their order.
        AnswerCase{
            "xterm vt340", "\x1b[?2026;0$y\x1b[?63;1;2;4;6;9;15;16;22;28c", true, kSixel, std::nullopt, false, {}},
        AnswerCase{"kitty",
                   "\x1b_Gi=31;OK\x1b\\\x1b[6;20;9t\x1b[4;500;720t\x1b[?2026;2$y\x1b[?62;c",
                   true,
                   kKitty,
                   CellSizePx{9, 20},
                   true,
                   {}},
        AnswerCase{"mlterm",
                   "\x1b[6;22;10t\x1b[4;528;800t\x1b[?2026;0$y\x1b[?63;1;2;3;4;6;7;15;18;22;29c",
                   true,
                   kSixel,
                   CellSizePx{10, 22},
                   false,
                   {}},
        AnswerCase{"tmux", "\x1b[?1;2c", true, kBraille, std::nullopt, false, {}},
        AnswerCase{"tmux 3.4 with sixel", "\x1b[?1;2;4c", true, kSixel, std::nullopt, false, {}},
        AnswerCase{"a long list", "\x1b[?" + std::string(200, '9') + ";1;4c", true, kSixel, std::nullopt, false, {}},
        AnswerCase{"parameter 14 is not 4", "\x1b[?62;14;22c", true, kBraille, std::nullopt, false, {}},
        AnswerCase{"kitty error is no kitty",
                   "\x1b_Gi=31;ENOTSUPPORTED\x1b\\\x1b[?62c",
                   true,
                   kBraille,
                   std::nullopt,
                   false,
                   {}},
        AnswerCase{
            "text area alone gives the cell", "\x1b[4;375;720t\x1b[?62c", true, kBraille, CellSizePx{9, 15}, false, {}},
        AnswerCase{"answer not finished", "\x1b[?63;1;4", false, kBraille, std::nullopt, false, {}},
        AnswerCase{"keys typed in between stay keys",
                   "ab\x1b[A\x1b[6;15;9tq\x1b[?63;4cz",
                   true,
                   kSixel,
                   CellSizePx{9, 15},
                   false,
                   {"a", "b", std::string("\0H", 2), "q", "z"}},
        AnswerCase{"no answer", "", false, kBraille, std::nullopt, false, {}},
        // Forged or broken sizes are not believed.
        AnswerCase{"huge cell", "\x1b[6;99999;99999t\x1b[?1;2c", true, kBraille, std::nullopt, false, {}},
        AnswerCase{
            "overflowing cell", "\x1b[6;2000000000;2000000000t\x1b[?1;2c", true, kBraille, std::nullopt, false, {}},
        AnswerCase{"tiny cell", "\x1b[6;2;1t\x1b[?1;2c", true, kBraille, std::nullopt, false, {}},
        AnswerCase{"huge text area", "\x1b[4;99999;99999t\x1b[?1;2c", true, kBraille, std::nullopt, false, {}},
        AnswerCase{"300x150 cells", "\x1b[6;150;300t\x1b[?1;2c", true, kBraille, std::nullopt, false, {}},
        AnswerCase{"synchronized output unknown", "\x1b[?2026;0$y\x1b[?1c", true, kBraille, std::nullopt, false, {}}),
    test::NamedCase{});

TEST(TerminalProbe, DeviceAttributesComeLastAndKittyStaysOutOfMultiplexers) {
  const std::string plain = TerminalProbe::Questions(false);
  const std::string inside = TerminalProbe::Questions(true);
  // Position 0 means the kitty question leads the burst, ahead of the device attributes that end
  // the wait.
  EXPECT_EQ(plain.find("\x1b_G"), 0u);
  EXPECT_EQ(inside.find("\x1b_G"), std::string::npos);
  for (const std::string& questions : {plain, inside}) {
    EXPECT_NE(questions.find("\x1b[16t"), std::string::npos);
    EXPECT_NE(questions.find("\x1b[?2026$p"), std::string::npos);
    // The question is three bytes long, so this position means nothing follows it. Anything asked
    // later could be answered after the probe already counts as complete.
    EXPECT_EQ(questions.rfind("\x1b[c"), questions.size() - 3);
  }
}

// The answer reads item; status; values: item 2 is the sixel geometry and status 0 means success,
// so "?2;0;1000;625S" gives 1000x625. Another item, a failure status, a zero side, a missing value
// or a number too large for an int must all leave the limit empty.
TEST(TerminalProbe, TheLargestSixelImageIsReadFromTheGeometryAnswerOnly) {
  struct Case {
    const char* name;
    std::string received;
    std::optional<PictureSize> limit;
  };
  const Case cases[] = {
      {"xterm with 13x25 cells", "\x1b[?2;0;1000;625S\x1b[?63;1;2;4;6;9;15;16;22;28c", PictureSize{1000, 625}},
      {"the colour registers are no size", "\x1b[?1;0;1024S\x1b[?63;4c", std::nullopt},
      {"mlterm's failure", "\x1b[?1;0;1024S\x1b[?1;3;0S\x1b[?63;4c", std::nullopt},
      {"failure of the geometry item", "\x1b[?2;3;0S\x1b[?63;4c", std::nullopt},
      {"a size of nothing", "\x1b[?2;0;0;1000S\x1b[?63;4c", std::nullopt},
      {"a forged number", "\x1b[?2;0;1000;9999999999S\x1b[?63;4c", std::nullopt},
      {"too few values", "\x1b[?2;0;1000S\x1b[?63;4c", std::nullopt},
      {"no answer", "\x1b[?63;4c", std::nullopt},
  };
  for (const Case& c : cases) {
    const Fed fed = Feed(c.received);
    EXPECT_EQ(fed.probe.SixelLimit(), c.limit) << c.name;
    // Even a refused answer must be swallowed as an answer and not turn up as typed keys.
    EXPECT_TRUE(fed.keys.empty()) << c.name;
    // The protocol rests on the device attributes alone here, so a missing limit does not rule out
    // sixel.
    EXPECT_EQ(fed.probe.Protocol(), PictureProtocol::kSixel) << c.name;
  }
  // Asked before the device attributes, and again with the pixel sizes.
  const std::string questions = TerminalProbe::Questions(false);
  // A missing question fails here too, because find then returns npos, the largest value.
  EXPECT_LT(questions.find("\x1b[?2;1;0S"), questions.rfind("\x1b[c"));
  EXPECT_NE(TerminalProbe::SizeQuestions().find("\x1b[?2;1;0S"), std::string::npos);
}

TEST(TerminalProbe, WaitsUpToTheCapAndALateAnswerStillCounts) {
  TerminalProbe probe;
  EXPECT_FALSE(probe.Waiting(Clock::time_point{}));  // nothing asked
  const Clock::time_point asked = Clock::time_point{} + 10s;
  probe.Asked(asked);
  EXPECT_TRUE(probe.Waiting(asked + 1s));
  // The cap itself is already outside the wait. Until an answer comes, braille is the fallback.
  EXPECT_FALSE(probe.Waiting(asked + TerminalProbe::kAnswerCap));
  EXPECT_EQ(probe.Protocol(), PictureProtocol::kBraille);
  probe.Answer("\x1b[?63;4c");  // two seconds late
  EXPECT_TRUE(probe.Complete());
  EXPECT_EQ(probe.Protocol(), PictureProtocol::kSixel);
}

// Every call of Asked opens a new burst, even when an earlier one has made the probe complete.
// Other answers, such as the sixel geometry, do not close it.
TEST(TerminalProbe, AnswersAreDueUntilEachBurstsDeviceAttributesOrTheCap) {
  TerminalProbe probe;
  const Clock::time_point start = Clock::time_point{} + 10s;
  EXPECT_FALSE(probe.AnswersDue(start));
  probe.Asked(start);
  EXPECT_TRUE(probe.AnswersDue(start + 100ms));
  probe.Answer("\x1b[?2;0;1000;1000S");
  EXPECT_TRUE(probe.AnswersDue(start + 100ms));
  probe.Answer("\x1b[?63;4c");
  EXPECT_FALSE(probe.AnswersDue(start + 100ms));
  // The sizes asked again after a window change end with the device
  // attributes too, and are due until they come.
  EXPECT_EQ(TerminalProbe::SizeQuestions().rfind("\x1b[c"), TerminalProbe::SizeQuestions().size() - 3);
  probe.Asked(start + 5s);
  EXPECT_TRUE(probe.AnswersDue(start + 5s + 1s));
  EXPECT_FALSE(probe.AnswersDue(start + 5s + TerminalProbe::kAnswerCap));
  probe.Answer("\x1b[?63;4c");
  // The time lies before the cap on purpose: the same moment was still due above, so only the
  // answer can have ended it.
  EXPECT_FALSE(probe.AnswersDue(start + 5s + 1s));
}

// Division rounds down, which drops a thin window border: 724 / 80 gives 9 and 379 / 25 gives 15.
// Zero columns or rows must be turned away before dividing. 100 pixels over 80 columns leave 1 per
// column, too narrow to believe.
TEST(CellSizeFromWindow, DividesThePixelSizeByTheCharactersWhenPlausible) {
  struct Case {
    int cols, rows, widthPx, heightPx;
    std::optional<CellSizePx> want;
  };
  const Case cases[] = {
      {80, 25, 724, 379, CellSizePx{9, 15}},                                      // xterm: 9x15 cells and a border of 2
      {80, 24, 484, 316, CellSizePx{6, 13}},                                      // xterm with the fixed font
      {80, 25, 640, 400, CellSizePx{8, 16}},    {80, 25, 0, 0, std::nullopt},     // no pixel size given
      {0, 0, 640, 400, std::nullopt},           {80, 25, 100, 80, std::nullopt},  // below 2 pixels a column
      {80, 25, 65535, 65535, std::nullopt},                                       // 819x2621 cells
      {120, 40, 1440, 880, CellSizePx{12, 22}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CellSizeFromWindow(c.cols, c.rows, c.widthPx, c.heightPx), c.want) << c.widthPx << "x" << c.heightPx;
  }
}

}  // namespace
}  // namespace qx
