// The conventions every Fourier analysis tool follows, through the real
// tools: F1 during a line input and at the closing questions, the yes/no
// answers, and the scolding path back to the main menu.
#include "shell/tool_conventions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fourier/fourier_tools.h"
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
using test::TempFolder;

// Scripted key presses drive the GCD tool, the rational approximation tool and the whole program,
// and the tests check how a run ended and what it left on the screen. A script that runs out of
// keys ends its run as kWaitingForKey, so that outcome together with the rows tells which question
// the code had reached. Tool calls one tool directly and keeps the destination it returns, while
// RunProgram goes in through the menus. Where a test has a second, longer script, it repeats the
// earlier keys because the tool or program is started again rather than continued.
constexpr const char* kGcdClosing = "  Do you have 2 other numbers for which you want the GCD? (Y or N)";
constexpr const char* kRationalClosing = "   Do you want to try another approximation? (Y or N)?";

class ToolConventionsTest : public test::ShellTest {
 public:
  // next is assigned only if the tool returns. A run that stops for want of a key leaves the
  // earlier value, so check for kReturned before trusting next.
  test::RunResult Tool(Next (*tool)(MainProgram&), std::string_view script) {
    return Run(script, [this, tool] { next = tool(program); });
  }
  Next next = Next::kEnd;
};

// The setup file gives text colour 2 on background 3. Finding blanks and the title's G in those
// colours from column 1 shows that "left over" was cleared and the file loaded before anything was
// drawn.
TEST_F(ToolConventionsTest, PrologueClearsLoadsAndSwitchesTheTrapOn) {
  TempFolder::Write("QXDAT", "1\r\n2\r\n3\r\n14\r\n4\r\n9\r\n");
  console.Print("left over");
  ASSERT_EQ(Tool(RunGcdTool, "").outcome, Outcome::kWaitingForKey);
  EXPECT_TRUE(console.F1TrapOn());
  EXPECT_EQ(program.setup.textColor, 2);
  ExpectCells(1, 1, std::string(20, ' ') + "G", 2, 3);
}

// F1 falls between the two digits, yet the row reads 12: the key neither splits nor ends the
// input, and the interruption waits for ENTER. The trap is then off, so the closing question takes
// n normally.
TEST_F(ToolConventionsTest, F1DuringALineInputLetsTheLineEndThenInterrupts) {
  ASSERT_EQ(Tool(RunGcdTool, "1{F1}2{ENTER}").outcome, Outcome::kWaitingForKey);
  // Rows 13 on: the A question, then the interruption.
  ExpectRowsFrom(13, {"  A = ? 12", "", "INTERRUPTED!", kGcdClosing, ""});
  EXPECT_FALSE(console.F1TrapOn());
  EXPECT_EQ(Tool(RunGcdTool, "1{F1}2{ENTER}n{ENTER}").outcome, Outcome::kReturned);
  EXPECT_EQ(next, Next::kFourierMenu);
}

// F1 comes before the first character of the second answer here. The 3 is still accepted and
// shown, but the interruption replaces the approximation.
TEST_F(ToolConventionsTest, F1DuringTheDialogueOfTheRationalTool) {
  ASSERT_EQ(Tool(RunRationalTool, "2{ENTER}{F1}3{ENTER}").outcome, Outcome::kWaitingForKey);
  ExpectRowsFrom(7, {"   What is the number? 2", "   What order of approximation would you like (start low)? 3", "",
                     "INTERRUPTED!", kRationalClosing, ""});
}

TEST_F(ToolConventionsTest, F1AtTheGcdClosingQuestionAsksItAgain) {
  // The trap is still on at this closing question: the answer is dropped.
  ASSERT_EQ(Tool(RunGcdTool, "5{ENTER}3{ENTER}{F1}y{ENTER}").outcome, Outcome::kWaitingForKey);
  ExpectRowsFrom(15, {"        The only common divisor is 1", std::string(kGcdClosing) + "y", "", "INTERRUPTED!",
                      kGcdClosing, ""});
  // Now F1 is an ordinary key and the answer counts.
  ASSERT_EQ(Tool(RunGcdTool, "5{ENTER}3{ENTER}{F1}y{ENTER}{F1}y{ENTER}").outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(Trimmed(13), "  A = ?") << Dump(Screen());
  EXPECT_EQ(Trimmed(14), "");
}

// Unlike in the GCD tool, the first answer after F1 counts here: y restarts at row 7 and n leaves.
TEST_F(ToolConventionsTest, F1AtTheRationalClosingQuestionIsAnOrdinaryKey) {
  ASSERT_EQ(Tool(RunRationalTool, "2{ENTER}1{ENTER}{F1}y{ENTER}").outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(Trimmed(7), "   What is the number?") << Dump(Screen());
  EXPECT_EQ(Trimmed(8), "");
  ASSERT_EQ(Tool(RunRationalTool, "2{ENTER}1{ENTER}{F1}n{ENTER}").outcome, Outcome::kReturned);
  EXPECT_EQ(next, Next::kFourierMenu);
}

// name becomes the test's name through CaseName, so "blank yes" turns into blank_yes, and names
// must stay distinct after that. answer is typed as it stands before ENTER.
struct AnswerCase {
  const char* name;
  const char* answer;
  bool yes;
};

class ClosingAnswers : public ToolConventionsTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ClosingAnswers, YesRestartsTheToolAnythingElseLeavesForTheMenu) {
  const AnswerCase& answer = GetParam();
  const std::string keys = std::string("5{ENTER}3{ENTER}") + answer.answer + "{ENTER}";
  const test::RunResult result = Tool(RunGcdTool, keys);
  if (answer.yes) {
    ASSERT_EQ(result.outcome, Outcome::kWaitingForKey) << Dump(Screen());
    EXPECT_EQ(Trimmed(13), "  A = ?") << Dump(Screen());
    // A restart switches the trap on again, whereas leaving for the menu must leave it off.
    EXPECT_TRUE(console.F1TrapOn());
  } else {
    ASSERT_EQ(result.outcome, Outcome::kReturned) << Dump(Screen());
    EXPECT_EQ(next, Next::kFourierMenu);
    EXPECT_FALSE(console.F1TrapOn());
  }
}

// The first character after leading blanks decides, in either case: " yes" and "Yup, sure"
// restart, while "ny", ",y" and an empty line leave.
INSTANTIATE_TEST_SUITE_P(Answers, ClosingAnswers,
                         ::testing::Values(AnswerCase{"y", "y", true}, AnswerCase{"Y", "Y", true},
                                           AnswerCase{"yes", "yes", true}, AnswerCase{"blank yes", " yes", true},
                                           AnswerCase{"Yup sure", "Yup, sure", true}, AnswerCase{"n", "n", false},
                                           AnswerCase{"N", "N", false}, AnswerCase{"x", "x", false},
                                           AnswerCase{"comma y", ",y", false}, AnswerCase{"nothing", "", false},
                                           AnswerCase{"ny", "ny", false}),
                         test::NamedCase{});

TEST_F(ToolConventionsTest, ScoldingPathThenTheMainMenu) {
  ASSERT_EQ(RunProgram("4{ENTER}1{ENTER}0{ENTER}").outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(Trimmed(4), "   How many data points will you give me per cycle? 0") << Dump(Screen());
  for (int row = 5; row <= 7; ++row) EXPECT_EQ(Trimmed(row), "") << row << Dump(Screen());
  // Adding 16 to a foreground colour makes it blink.
  const int blinking = kEmphColor + 16;
  const char* lines[] = {"What kind of meshugenah answer is that!",
                         "I don't think you really understand what you just said!",
                         "It's impossible!!",
                         "Maybe you should go drink a cup of coffee.  Relax!",
                         "Start over. Go slowly and THINK about your answers this time.",
                         "Now hit <RETURN>."};
  for (int i = 0; i < 6; ++i) {
    std::string line = lines[i];
    // The longest line has 61 characters, so this only pads. The emphasized band is thus 61
    // columns wide on every row, and column 62 must be back on the text background.
    line.resize(61, ' ');
    ExpectCells(8 + i, 1, line, blinking, kEmphBackground);
    EXPECT_EQ(Trimmed(8 + i).size(), std::string(lines[i]).size());
    EXPECT_EQ(Screen().At(8 + i, 62).bg, kTextBackground) << 8 + i << Dump(Screen());
  }
  EXPECT_EQ(backend.Beeps(), 2);
  // Row 13 is the last of the six lines (8 + 5), and the cursor waits just past its padding.
  EXPECT_EQ(Screen().cursorRow, 13);
  EXPECT_EQ(Screen().cursorCol, 62);
  EXPECT_FALSE(console.F1TrapOn());

  ASSERT_EQ(RunProgram("4{ENTER}1{ENTER}0{ENTER}{ENTER}").outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(Trimmed(4), std::string(33, ' ') + "MAIN MENU") << Dump(Screen());
  ExpectCells(10, 21, " 1)  Circuit Design Utilities", kEmphColor, kEmphBackground);
  ExpectCells(11, 21, " 2)  Systems, Poles & Zeros", kTextColor, kTextBackground);
}

TEST_F(ToolConventionsTest, ScoldingGoesOnWhateverIsTypedAtItsLastPrompt) {
  // 1E39 is too large for single precision and 1E400 for double as well, and "hello" is no number.
  // None of them may end the run with an error.
  for (std::string_view answer : {"1E39", "1E400", "-1E39", "hello"}) {
    const test::RunResult result = RunProgram("4{ENTER}1{ENTER}0{ENTER}" + std::string(answer) + "{ENTER}");
    ASSERT_EQ(result.outcome, Outcome::kWaitingForKey) << answer << ": error " << result.errorNumber << Dump(Screen());
    EXPECT_EQ(Trimmed(4), std::string(33, ' ') + "MAIN MENU") << answer << Dump(Screen());
  }
}

// The scolding adds 16 for blinking, so 15 would still give 31 but the 16 in this file gives 32,
// and the run fails with error 5.
TEST_F(ToolConventionsTest, ScoldingPathWithAnEmphasizedColourAbove15Fails) {
  TempFolder::Write("QXDAT", "1\r\n7\r\n1\r\n16\r\n4\r\n9\r\n");
  const test::RunResult result = RunProgram("4{ENTER}1{ENTER}0{ENTER}");
  EXPECT_EQ(result.outcome, Outcome::kFailed) << Dump(Screen());
  EXPECT_EQ(result.errorNumber, 5);
}

}  // namespace
}  // namespace qx
