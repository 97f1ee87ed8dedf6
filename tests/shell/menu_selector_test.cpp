// The menu selector through the headless console: both layouts cell by
// cell, the keys and their beeps, the type-ahead that is thrown away.
#include "shell/menu_selector.h"

#include <gtest/gtest.h>

#include <vector>

#include "shell_fixture.h"
#include "support/case_name.h"

namespace qx {
namespace {

using test::Dump;
using test::kEmphBackground;
using test::kEmphColor;
using test::kTextBackground;
using test::kTextColor;
using test::Outcome;

const std::vector<std::string> kMainItems = {"Circuit Design Utilities",         "Systems, Poles & Zeros",
                                             "Passive and Active Filter Design", "Fourier Analysis",
                                             "Switched Cap & Digital Filters",   "Return to DOS"};
const std::vector<std::string> kFourierItems = {"Fourier Series Coefficients", "Plot a Truncated Fourier Series",
                                                "Greatest Common Divisor of 2 Nos.",
                                                "Rational Approximation of a Number", "Return to Main Menu"};

class MenuSelectorTest : public test::ShellTest {
 public:
  MenuSelectorTest() {
    LoadSetupRecord(console, program.setup);
    SetNormalColours(program);
  }
  test::RunResult Select(std::string_view script, const MenuLayout& layout, const std::vector<std::string>& items) {
    return Run(script, [&] { selection = MenuSelector(program, layout, items); });
  }
  int selection = 0;
};

// An item line as the template prints it, padded to width columns.
std::string ItemLine(int number, const std::string& text, int width) {
  std::string line = (number < 10 ? " " : "") + std::to_string(number) + ")  " + text;
  line.resize(static_cast<std::size_t>(width), ' ');
  return line;
}

TEST(MenuTemplate, TemplateAndColumnFollowTheLongestText) {
  EXPECT_EQ(MenuLineTemplate(32), "##)  \\" + std::string(31, ' ') + "\\");
  EXPECT_EQ(MenuListColumn(MenuLineTemplate(32)), 21);
  EXPECT_EQ(MenuListColumn(MenuLineTemplate(34)), 20);
  // Short texts still get a field of three: L is at least 2.
  EXPECT_EQ(MenuLineTemplate(1), "##)  \\ \\");
  // 40 - 8 / 2 = 36; 40 - 9 / 2 = 35.5 goes to the even 36; 40 - 11 / 2 =
  // 34.5 to 34.
  EXPECT_EQ(MenuListColumn(MenuLineTemplate(2)), 36);
  EXPECT_EQ(MenuListColumn(MenuLineTemplate(3)), 36);
  EXPECT_EQ(MenuListColumn(MenuLineTemplate(5)), 34);
}

TEST_F(MenuSelectorTest, MainMenuScreenCellByCell) {
  ASSERT_EQ(Select("", MainMenuLayout(), kMainItems).outcome, Outcome::kWaitingForKey);
  std::vector<std::string> rows(23);
  rows[1] = std::string(23, ' ') + "QX - Circuit and Systems Design";
  rows[3] = std::string(33, ' ') + "MAIN MENU";
  rows[4] = std::string(16, ' ') + std::string(46, '_');
  for (int i = 1; i <= 6; ++i) rows[8 + i] = std::string(20, ' ') + ItemLine(i, kMainItems[i - 1], 38);
  for (auto& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  rows[21] = std::string(16, ' ') + "Use up and down ARROWS or type a NUMBER to move,";
  rows[22] = std::string(27, ' ') + "then hit ENTER to accept.";
  ExpectRows(rows);

  ExpectCells(2, 24, "QX - Circuit and Systems Design", kTextColor, kTextBackground);
  ExpectCells(5, 17, std::string(46, '_'), kTextColor, kTextBackground);
  // The bar runs from column 21 to 58, one past the longest text.
  ExpectCells(10, 21, ItemLine(1, kMainItems[0], 38), kEmphColor, kEmphBackground);
  ExpectCells(10, 59, " ", kTextColor, kTextBackground);
  for (int i = 2; i <= 6; ++i) ExpectCells(9 + i, 21, ItemLine(i, kMainItems[i - 1], 38), kTextColor, kTextBackground);
  ExpectCells(1, 1, std::string(80, ' '), kTextColor, kTextBackground);
}

TEST_F(MenuSelectorTest, FourierMenuScreen) {
  ASSERT_EQ(Select("", FourierMenuLayout(), kFourierItems).outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(Trimmed(1), "");
  ExpectCells(2, 30, "4. FOURIER ANALYSIS", kTextColor, kTextBackground);
  EXPECT_EQ(Trimmed(2), std::string(29, ' ') + "4. FOURIER ANALYSIS");
  EXPECT_EQ(Trimmed(3), std::string(19, ' ') + std::string(40, '_'));
  for (int row = 4; row <= 6; ++row) EXPECT_EQ(Trimmed(row), "") << row << Dump(Screen());
  // Items from column 20 to 59, under the underline from 20 to 59.
  ExpectCells(7, 20, ItemLine(1, kFourierItems[0], 40), kEmphColor, kEmphBackground);
  for (int i = 2; i <= 5; ++i)
    ExpectCells(6 + i, 20, ItemLine(i, kFourierItems[i - 1], 40), kTextColor, kTextBackground);
  EXPECT_EQ(Trimmed(12), "");
  EXPECT_EQ(Trimmed(22), std::string(16, ' ') + "Use up and down ARROWS or type a NUMBER to move,");
  EXPECT_EQ(Trimmed(23), std::string(27, ' ') + "then hit ENTER to accept.");
}

struct KeyCase {
  const char* script;
  int selection;
  int beeps;
};

class MenuKeys : public MenuSelectorTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MenuKeys, SelectAndBeep) {
  const KeyCase& keys = GetParam();
  ASSERT_EQ(Select(keys.script, MainMenuLayout(), kMainItems).outcome, Outcome::kReturned) << Dump(Screen());
  EXPECT_EQ(selection, keys.selection) << keys.script;
  EXPECT_EQ(backend.Beeps(), keys.beeps) << keys.script;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeys,
    ::testing::Values(KeyCase{"{ENTER}", 1, 0}, KeyCase{"{DOWN}{DOWN}{ENTER}", 3, 0}, KeyCase{"{UP}{ENTER}", 6, 0},
                      KeyCase{"6{DOWN}{ENTER}", 1, 0}, KeyCase{"4{UP}{ENTER}", 3, 0},
                      // Only the last character counts: H and P are the
                      // scan codes of Up and Down.
                      KeyCase{"H{ENTER}", 6, 0}, KeyCase{"PP{ENTER}", 3, 0},
                      // A digit moves only; ENTER accepts.
                      KeyCase{"5{ENTER}", 5, 0}, KeyCase{"1{ENTER}", 1, 0}, KeyCase{"25{ENTER}", 5, 0},
                      KeyCase{"0{ENTER}", 1, 1}, KeyCase{"7{ENTER}", 1, 1}, KeyCase{"9{ENTER}", 1, 1},
                      KeyCase{"3x{ESC}{LEFT}{RIGHT}{F1}{F10}{ENTER}", 3, 6}),
    [](const ::testing::TestParamInfo<KeyCase>& param) { return test::CaseName(param.param.script); });

// Every key of the PC keyboard that is not an arrow, ENTER or an item's
// digit: a bell and a new line, the highlight stays on item 1. The codes
// are those of the key text's last character.
struct RejectedKey {
  const char* name;
  const char* script;
};

class MenuRejectedKeys : public MenuSelectorTest, public ::testing::WithParamInterface<RejectedKey> {};

TEST_P(MenuRejectedKeys, BeepAndMoveTheCursorDown) {
  ASSERT_EQ(Select("", MainMenuLayout(), kMainItems).outcome, Outcome::kWaitingForKey);
  const int row = Screen().cursorRow;
  ASSERT_EQ(Select(GetParam().script, MainMenuLayout(), kMainItems).outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(backend.Beeps(), 1) << GetParam().name;
  EXPECT_EQ(Screen().cursorRow, row + 1) << GetParam().name << Dump(Screen());
  ExpectCells(10, 21, ItemLine(1, kMainItems[0], 38), kEmphColor, kEmphBackground);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuRejectedKeys,
    ::testing::Values(
        RejectedKey{"F1", "{F1}"}, RejectedKey{"F2", "{F2}"}, RejectedKey{"F10", "{F10}"}, RejectedKey{"F11", "{F11}"},
        RejectedKey{"F12", "{F12}"}, RejectedKey{"Insert", "{INS}"}, RejectedKey{"Delete", "{DEL}"},
        RejectedKey{"Home", "{HOME}"}, RejectedKey{"End", "{END}"}, RejectedKey{"PageUp", "{PGUP}"},
        RejectedKey{"PageDown", "{PGDN}"}, RejectedKey{"Left", "{LEFT}"}, RejectedKey{"Right", "{RIGHT}"},
        RejectedKey{"ShiftTab", "{SHIFTTAB}"}, RejectedKey{"Tab", "{TAB}"}, RejectedKey{"Esc", "{ESC}"},
        RejectedKey{"Backspace", "{BS}"}, RejectedKey{"CtrlA", "{CTRL-A}"}, RejectedKey{"CtrlB", "{CTRL-B}"},
        RejectedKey{"CtrlL", "{CTRL-L}"}, RejectedKey{"CtrlZ", "{CTRL-Z}"}, RejectedKey{"AltA", "{ALT-A}"},
        RejectedKey{"AltX", "{ALT-X}"}, RejectedKey{"Alt1", "{ALT-1}"}, RejectedKey{"Alt0", "{ALT-0}"},
        // Alt-B's scan code 48 is the code of "0".
        RejectedKey{"AltB", "{ALT-B}"}, RejectedKey{"Digit0", "0"}, RejectedKey{"Digit7", "7"},
        RejectedKey{"Letter", "x"}, RejectedKey{"Blank", " "}, RejectedKey{"Tilde", "~"},
        RejectedKey{"Delete127", "\x7f"},
        // Characters of the PC character set above 127: e acute, a box
        // piece, the last code.
        RejectedKey{"PcCode130", "\x82"}, RejectedKey{"PcCode196", "\xc4"}, RejectedKey{"PcCode255", "\xff"}),
    [](const ::testing::TestParamInfo<RejectedKey>& param) { return std::string(param.param.name); });

// The keys the menu knows, each with the item it leaves highlighted when
// ENTER follows: none of them beeps.
INSTANTIATE_TEST_SUITE_P(KnownKeys, MenuKeys,
                         ::testing::Values(KeyCase{"{DOWN}{ENTER}", 2, 0}, KeyCase{"{UP}{UP}{ENTER}", 5, 0},
                                           KeyCase{"{CTRL-M}", 1, 0},  // the ENTER character
                                           // The last character of Alt-N and Alt-M is scan code
                                           // 49 or 50, the code of "1" or "2".
                                           KeyCase{"2{ALT-N}{ENTER}", 1, 0}, KeyCase{"{ALT-M}{ENTER}", 2, 0},
                                           KeyCase{"6{ENTER}", 6, 0}, KeyCase{"3{F11}{F12}{CTRL-A}\xe9{ENTER}", 3, 4}),
                         [](const ::testing::TestParamInfo<KeyCase>& param) {
                           return test::CaseName(param.param.script);
                         });

TEST_F(MenuSelectorTest, MovingRepaintsTheOldItemInTheNormalColours) {
  ASSERT_EQ(Select("{DOWN}{DOWN}", MainMenuLayout(), kMainItems).outcome, Outcome::kWaitingForKey);
  ExpectCells(10, 21, ItemLine(1, kMainItems[0], 38), kTextColor, kTextBackground);
  ExpectCells(11, 21, ItemLine(2, kMainItems[1], 38), kTextColor, kTextBackground);
  ExpectCells(12, 21, ItemLine(3, kMainItems[2], 38), kEmphColor, kEmphBackground);
}

TEST_F(MenuSelectorTest, RejectedKeyBeepsAndMovesTheCursorDownOnly) {
  ASSERT_EQ(Select("", MainMenuLayout(), kMainItems).outcome, Outcome::kWaitingForKey);
  const ScreenModel before = Screen();
  ASSERT_EQ(Select("x", MainMenuLayout(), kMainItems).outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(backend.Beeps(), 1);
  EXPECT_EQ(Screen().cursorRow, before.cursorRow + 1);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Screen().RowText(row), before.RowText(row)) << row;
  ExpectCells(10, 21, ItemLine(1, kMainItems[0], 38), kEmphColor, kEmphBackground);
}

TEST_F(MenuSelectorTest, ReturnsWithTheChoiceHighlightedAndTheNormalColoursCurrent) {
  ASSERT_EQ(Select("4{ENTER}", MainMenuLayout(), kMainItems).outcome, Outcome::kReturned);
  ExpectCells(13, 21, ItemLine(4, kMainItems[3], 38), kEmphColor, kEmphBackground);
  console.Locate(25, 1);
  console.Print("x");
  ExpectCells(25, 1, "x", kTextColor, kTextBackground);
}

// The keys typed before the menu is shown, up to sixteen of them, are
// thrown away; a seventeenth counts.
TEST_F(MenuSelectorTest, SixteenKeysTypedAheadAreThrownAway) {
  struct Case {
    const char* typedAhead;
    int selection;
  };
  for (const Case& c : {Case{"{DOWN}{DOWN}3{ENTER}xxxxxxxxxxxx", 1}, Case{"xxxxxxxxxxxxxxxx{DOWN}", 2}}) {
    const int beepsBefore = backend.Beeps();
    backend.TypeAhead(c.typedAhead);
    ASSERT_EQ(Select("{ENTER}", MainMenuLayout(), kMainItems).outcome, Outcome::kReturned) << c.typedAhead;
    EXPECT_EQ(selection, c.selection) << c.typedAhead;
    EXPECT_EQ(backend.Beeps(), beepsBefore) << c.typedAhead;
  }
}

TEST_F(MenuSelectorTest, EveryCallStartsAtItemOne) {
  ASSERT_EQ(Select("3{ENTER}", FourierMenuLayout(), kFourierItems).outcome, Outcome::kReturned);
  ASSERT_EQ(Select("{ENTER}", FourierMenuLayout(), kFourierItems).outcome, Outcome::kReturned);
  EXPECT_EQ(selection, 1);
}

}  // namespace
}  // namespace qx
