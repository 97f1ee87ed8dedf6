#include "platform/terminal_query.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace qx {
namespace {

struct AnswerCase {
  const char* name;
  std::string received;
  bool sixel;
  bool kitty;
  bool complete;
  int cellWidthPx;  // 0: unknown
  int cellHeightPx;
  PictureProtocol protocol;
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, AreRead) {
  const AnswerCase& c = GetParam();
  const TerminalAnswers answers = ParseTerminalAnswers(c.received);
  EXPECT_EQ(answers.sixel, c.sixel) << c.name;
  EXPECT_EQ(answers.kitty, c.kitty) << c.name;
  EXPECT_EQ(answers.complete, c.complete) << c.name;
  EXPECT_EQ(answers.cellSize.has_value(), c.cellWidthPx != 0) << c.name;
  if (answers.cellSize && c.cellWidthPx != 0) {
    EXPECT_EQ(answers.cellSize->widthPx, c.cellWidthPx) << c.name;
    EXPECT_EQ(answers.cellSize->heightPx, c.cellHeightPx) << c.name;
  }
  EXPECT_EQ(ChooseProtocol(answers), c.protocol) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, Answers,
    ::testing::Values(
        AnswerCase{"xterm vt340", "\x1b[6;15;9t\x1b[?63;1;2;4;6;9;15;16;22;28c", true, false, true, 9, 15,
                   PictureProtocol::kSixel},
        AnswerCase{"tmux", "\x1b[?1;2c", false, false, true, 0, 0, PictureProtocol::kBraille},
        AnswerCase{"parameter 14 is not 4", "\x1b[?62;14;22c", false, false, true, 0, 0, PictureProtocol::kBraille},
        AnswerCase{"4 last", "\x1b[?64;4c", true, false, true, 0, 0, PictureProtocol::kSixel},
        AnswerCase{"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;c", false, true, true, 10, 20,
                   PictureProtocol::kKitty},
        AnswerCase{"kitty and sixel", "\x1b_Gi=31;OK\x1b\\\x1b[?62;4c", true, true, true, 0, 0,
                   PictureProtocol::kKitty},
        AnswerCase{"kitty error is no kitty", "\x1b_Gi=31;ENOTSUPPORTED\x1b\\\x1b[?62c", false, false, true, 0, 0,
                   PictureProtocol::kBraille},
        AnswerCase{"reply not finished", "\x1b[?63;1;4", false, false, false, 0, 0, PictureProtocol::kBraille},
        AnswerCase{"keys typed in between", "ab\x1b[A\x1b[?63;4cq", true, false, true, 0, 0, PictureProtocol::kSixel},
        AnswerCase{"no answer", "", false, false, false, 0, 0, PictureProtocol::kBraille},
        AnswerCase{"other window reports ignored", "\x1b[4;700;900t\x1b[?1;2c", false, false, true, 0, 0,
                   PictureProtocol::kBraille}),
    test::NamedCase{});

TEST(TerminalQueries, DeviceAttributesComeLast) {
  const std::string queries = TerminalQueries();
  EXPECT_EQ(queries.find("\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"), 0u);
  EXPECT_NE(queries.find("\x1b[16t"), std::string::npos);
  EXPECT_EQ(queries.rfind("\x1b[c"), queries.size() - 3);
}

}  // namespace
TEST(CellSizeFromWindow, DividesThePixelSizeByTheCharacters) {
  struct Case {
    int cols, rows, widthPx, heightPx;
    std::optional<CellSizePx> want;
  };
  const Case cases[] = {
      {80, 25, 724, 379, CellSizePx{9, 15}},  // xterm: 9x15 cells and a border of 2
      {80, 25, 640, 400, CellSizePx{8, 16}},
      {80, 25, 0, 0, std::nullopt},  // no pixel size given
      {0, 0, 640, 400, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = CellSizeFromWindow(c.cols, c.rows, c.widthPx, c.heightPx);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.widthPx << "x" << c.heightPx;
    if (got) {
      EXPECT_EQ(got->widthPx, c.want->widthPx);
      EXPECT_EQ(got->heightPx, c.want->heightPx);
    }
  }
}

}  // namespace qx
