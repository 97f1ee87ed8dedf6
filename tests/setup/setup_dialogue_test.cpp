// The setup dialogue through the headless console: key scripts in, the
// exact screen rows, columns and colours out, and the bytes of QXDAT.
#include "setup/setup_dialogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "config/setup_record.h"
#include "platform/headless_backend.h"
#include "services/run_on_console.h"
#include "shell/main_program.h"
#include "support/dialogue_test.h"

namespace qx {
namespace {

using test::Dump;
using test::ExpectCells;
using test::ExpectRows;
using test::Outcome;
using test::RunUntilIdle;
using test::TempFolder;
using test::TrimmedRow;

// The keys of each page for one complete pass.
constexpr const char* kTitle = "{ENTER}";
// Screen type 3 is saved as graphics mode 9.
constexpr const char* kEga = "3{ENTER}";
// The answers come in the order of the prompts: normal text, normal background, emphasized text,
// emphasized background. All four lie inside the ranges offered.
constexpr const char* kExampleColours = "7{ENTER}1{ENTER}14{ENTER}4{ENTER}";

// Tests script the keys, run the dialogue until it ends or wants a key that is not there, then
// look at the screen model and at QXDAT.
class SetupDialogueTest : public ::testing::Test {
 protected:
  TempFolder folder;
  HeadlessBackend backend;
  // Built from the backend, so it must stay declared after it.
  Console console{backend};

  // Each call starts the dialogue again at the title page, on the same console, so a script has to
  // begin with the key for that page. An empty script stops at the first wait.
  test::RunResult Run(const std::string& script) {
    backend.Script(script);
    return RunUntilIdle([this] { RunSetupDialogue(console); });
  }
  const ScreenModel& Screen() const { return console.Model(); }
};

TEST_F(SetupDialogueTest, TitlePageWaitsForReturnInGreyOnBlack) {
  ASSERT_EQ(Run("").outcome, Outcome::kWaitingForKey);
  const ScreenModel& model = Screen();
  EXPECT_EQ(model.mode, 0);
  const std::vector<std::string> expected = {
      "",
      std::string(31, ' ') + "QXNSTAL",
      "",
      "This installation program must be run before you run QX for the first time.",
      "Once you have run this program and answered all of the following",
      "questions, you need not run it ever again, unless you want to",
      "change the setup you have chosen.",
      "",
      "",
      "Hit <RETURN> to continue.",
  };
  ExpectRows(model, expected);
  ExpectCells(model, 2, 32, "QXNSTAL", 7, 0);
  // Row 25 holds no text, so its colours show that the whole screen was cleared in grey on black
  // and not only the printed cells.
  ExpectCells(model, 25, 1, std::string(80, ' '), 7, 0);
  EXPECT_EQ(model.cursorRow, 10);
  // The last line is 25 characters long, so the cursor waits right behind it.
  EXPECT_EQ(model.cursorCol, 26);
}

TEST_F(SetupDialogueTest, ScreenTypePageHasItsLabelsAtColumn25) {
  ASSERT_EQ(Run(kTitle).outcome, Outcome::kWaitingForKey);
  const ScreenModel& model = Screen();
  const std::vector<std::string> expected = {
      std::string(29, ' ') + "Screen Type (for graphics):",
      "",
      "",
      "   Which type of graphics presentation do you want?",
      "",
      std::string(24, ' ') + "1 - CGA monochrome",
      std::string(24, ' ') + "2 - CGA color",
      std::string(24, ' ') + "3 - EGA color",
      "",
      "",
      "   Enter 1, 2, or 3:",
  };
  ExpectRows(model, expected);
  EXPECT_EQ(model.cursorRow, 11);
  // The prompt takes 20 columns, three of them leading spaces; a question mark and a space would
  // have put the cursor at 23.
  EXPECT_EQ(model.cursorCol, 21) << "no \"? \" after the prompt";
}

// The answer, rounded halves to even, picks the graphics mode saved in
// QXDAT; F1 is an ordinary key here and is ignored by the line input.
TEST_F(SetupDialogueTest, ScreenTypeAnswerSelectsGraphicsMode) {
  // The halves show the rounding: 1.5 and 2.5 both become 2 and so save mode 8, while 3.4 becomes
  // 3 and saves mode 9.
  const struct {
    const char* answer;
    const char* savedMode;
  } cases[] = {
      {"1", "2"}, {"2", "8"}, {"3", "9"}, {"2.5", "8"}, {"3.4", "9"}, {"1.5", "8"}, {"{F1}1", "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Neighbouring cases can expect the same bytes, so a file left by the case before could hide a
    // save that never happened.
    std::filesystem::remove("QXDAT");
    Console fresh{backend};
    // After the screen type come the four colours, and the last 2 chooses to save.
    backend.Script(std::string(kTitle) + c.answer + "{ENTER}" + kExampleColours + "2{ENTER}");
    ASSERT_EQ(RunUntilIdle([&fresh] { RunSetupDialogue(fresh); }).outcome, Outcome::kEnded) << Dump(fresh.Model());
    // The record is six lines: a leading 1, the four colours in the order asked, and the graphics
    // mode last, although it was asked first.
    EXPECT_EQ(TempFolder::Read("QXDAT"), std::string("1\r\n7\r\n1\r\n14\r\n4\r\n") + c.savedMode + "\r\n");
  }
}

TEST_F(SetupDialogueTest, AnyOtherScreenTypeShowsThePageAgain) {
  // The fractions fall just outside after rounding to even: 0.5 becomes 0 and 3.5 becomes 4.
  for (const char* answer : {"0", "4", "x", "", "-1", "0.5", "3.5"}) {
    SCOPED_TRACE(answer);
    Console fresh{backend};
    backend.Script(std::string(kTitle) + answer + "{ENTER}");
    ASSERT_EQ(RunUntilIdle([&fresh] { RunSetupDialogue(fresh); }).outcome, Outcome::kWaitingForKey);
    const ScreenModel& model = fresh.Model();
    EXPECT_EQ(TrimmedRow(model, 1), std::string(29, ' ') + "Screen Type (for graphics):") << Dump(model);
    EXPECT_EQ(TrimmedRow(model, 11), "   Enter 1, 2, or 3:") << Dump(model);
    // An empty row under the prompt shows that the page was drawn afresh, not the prompt repeated
    // below the wrong answer.
    EXPECT_EQ(TrimmedRow(model, 12), "") << Dump(model);
  }
  // After a wrong answer a right one still goes on to the colours.
  ASSERT_EQ(Run(std::string(kTitle) + "7{ENTER}2{ENTER}").outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(TrimmedRow(Screen(), 1), std::string(29, ' ') + "Color selection:") << Dump(Screen());
}

TEST_F(SetupDialogueTest, ColourPageShowsEveryTextColourOnEveryBackground) {
  ASSERT_EQ(Run(std::string(kTitle) + kEga).outcome, Outcome::kWaitingForKey);
  const ScreenModel& model = Screen();
  EXPECT_EQ(TrimmedRow(model, 1), std::string(29, ' ') + "Color selection:") << Dump(model);
  EXPECT_EQ(TrimmedRow(model, 2), "");
  EXPECT_EQ(TrimmedRow(model, 3), "");
  EXPECT_EQ(TrimmedRow(model, 4), "Each row shows one of the possible text colors. Choices (0-15).");
  EXPECT_EQ(TrimmedRow(model, 5), "Each column shows a possible background color.  Choices (0-7).");
  EXPECT_EQ(TrimmedRow(model, 6), "") << "one empty line before the grid" << Dump(model);
  // The rows of the grid run from 7 for text colour 0 to 22 for text colour 15.
  for (int textColor = 0; textColor <= 15; ++textColor) {
    const int row = 7 + textColor;
    for (int background = 0; background <= 7; ++background) {
      // Two numbers padded to four columns each, and the terminating null. Text colour 14 on
      // background 3 reads "  14   3" and stands at row 21, column 25.
      char cell[9];
      std::snprintf(cell, sizeof cell, "%4d%4d", textColor, background);
      ExpectCells(model, row, 1 + 8 * background, cell, textColor, background);
    }
    // Eight cells of eight columns fill columns 1 to 64; the rest of the row stays blank.
    EXPECT_EQ(model.TextAt(row, 65, 16), std::string(16, ' ')) << Dump(model);
  }
  // The prompts are back in grey on black after the last cell of the grid, which was 15 on 7.
  ExpectCells(model, 23, 1, "Please tell me what color you would like for each of the following:", 7, 0);
  ExpectCells(model, 24, 1, "     Normal text (0-15)", 7, 0);
  EXPECT_EQ(model.cursorRow, 24);
  EXPECT_EQ(model.cursorCol, 24) << "no \"? \" after the prompt";
}

// The first prompt stands in row 24 and the second in row 25, so the third and the fourth each
// push the screen up a row. The heading thus moves from row 23 to row 21, and each answer stands
// directly behind its prompt.
TEST_F(SetupDialogueTest, ColourPromptsFollowOneAnotherWithoutQuestionMarks) {
  ASSERT_EQ(Run(std::string(kTitle) + kEga + "7{ENTER}1{ENTER}14{ENTER}").outcome, Outcome::kWaitingForKey);
  const ScreenModel& model = Screen();
  // The screen has scrolled up twice under the prompts.
  EXPECT_EQ(TrimmedRow(model, 21), "Please tell me what color you would like for each of the following:")
      << Dump(model);
  EXPECT_EQ(TrimmedRow(model, 22), "     Normal text (0-15)7");
  EXPECT_EQ(TrimmedRow(model, 23), "     Normal background (0-7)1");
  EXPECT_EQ(TrimmedRow(model, 24), "     Emphasized text (0-15)14");
  EXPECT_EQ(TrimmedRow(model, 25), "     Background for emphasized text (0-7)");
  EXPECT_EQ(model.cursorCol, 42);
}

TEST_F(SetupDialogueTest, PreviewShowsBothPairsAndTheChoices) {
  ASSERT_EQ(Run(std::string(kTitle) + kEga + kExampleColours).outcome, Outcome::kWaitingForKey);
  const ScreenModel& model = Screen();
  const std::vector<std::string> expected = {
      "",
      "",
      "",
      "",
      std::string(14, ' ') + "This is what normal text will look like.",
      "",
      std::string(14, ' ') + "This is what emphasized text will look like.",
      "",
      "",
      "",
      "Ok, how do you like the way this looks?",
      "What do you want to do now?",
      std::string(16, ' ') + "1) Start over so I can make different choices.",
      std::string(16, ' ') + "2) Save this setup.",
      std::string(16, ' ') + "3) Quit this program - leave the setup the way it was.",
      "",
      "Enter 1, 2 or 3: ?",
  };
  ExpectRows(model, expected);
  // The blank first row already has the chosen normal pair, so the page was cleared in 7 on 1 and
  // not merely printed in it.
  ExpectCells(model, 1, 1, std::string(80, ' '), 7, 1);
  ExpectCells(model, 5, 15, "This is what normal text will look like.", 7, 1);
  // Only the sentence itself is emphasized. It covers columns 15 to 58, and the 14 columns before
  // it and the 22 after it keep the normal pair.
  ExpectCells(model, 7, 1, std::string(14, ' '), 7, 1);
  ExpectCells(model, 7, 15, "This is what emphasized text will look like.", 14, 4);
  ExpectCells(model, 7, 59, std::string(22, ' '), 7, 1);
  ExpectCells(model, 13, 1, std::string(16, ' ') + "1) Start over", 7, 1);
  ExpectCells(model, 25, 1, std::string(80, ' '), 7, 1);
  EXPECT_EQ(model.cursorRow, 17);
  // This prompt does have a question mark and a space after it: the visible text ends at column
  // 18, the space is column 19.
  EXPECT_EQ(model.cursorCol, 20);
}

// Colours outside the ranges offered but inside the screen's limits are
// shown (blinking foregrounds, backgrounds 8 lower) and saved as typed.
TEST_F(SetupDialogueTest, ColoursBeyondTheOfferedRangesAreShownAndSavedAsTyped) {
  ASSERT_EQ(Run(std::string(kTitle) + kEga + "20{ENTER}9{ENTER}31{ENTER}15{ENTER}2{ENTER}").outcome, Outcome::kEnded)
      << Dump(Screen());
  // Foreground 20 is 4 plus 16 for blinking, and background 9 shows as 1. In the emphasized line
  // background 15 shows as 7.
  ExpectCells(Screen(), 5, 15, "This is what normal text will look like.", 20, 1);
  ExpectCells(Screen(), 7, 15, "This is what emphasized text will look like.", 31, 7);
  // The file holds 9 and 15, the backgrounds typed, not the 1 and 7 seen on the screen.
  EXPECT_EQ(TempFolder::Read("QXDAT"), "1\r\n20\r\n9\r\n31\r\n15\r\n9\r\n");
}

// Each wrong choice moves the prompt down two rows, from 17 to 19, 21 and 23. That still fits on
// 25 rows, so nothing scrolls and the preview can be checked in its old place. The answer 0.5 is
// wrong because it rounds to 0.
TEST_F(SetupDialogueTest, EachWrongChoiceAddsAnEmptyLineAndANewPrompt) {
  ASSERT_EQ(Run(std::string(kTitle) + kEga + kExampleColours + "0{ENTER}4{ENTER}0.5{ENTER}").outcome,
            Outcome::kWaitingForKey);
  const ScreenModel& model = Screen();
  EXPECT_EQ(TrimmedRow(model, 16), "") << Dump(model);
  EXPECT_EQ(TrimmedRow(model, 17), "Enter 1, 2 or 3: ? 0");
  EXPECT_EQ(TrimmedRow(model, 18), "");
  EXPECT_EQ(TrimmedRow(model, 19), "Enter 1, 2 or 3: ? 4");
  EXPECT_EQ(TrimmedRow(model, 20), "");
  EXPECT_EQ(TrimmedRow(model, 21), "Enter 1, 2 or 3: ? 0.5");
  EXPECT_EQ(TrimmedRow(model, 22), "");
  EXPECT_EQ(TrimmedRow(model, 23), "Enter 1, 2 or 3: ?");
  EXPECT_EQ(TrimmedRow(model, 5), std::string(14, ' ') + "This is what normal text will look like.")
      << "the preview stays on the screen";
  EXPECT_EQ(model.cursorRow, 23);
}

TEST_F(SetupDialogueTest, SaveWritesTheRecordAndSaysSo) {
  // An older record that differs in every line, the leading 2 included, so the comparison below
  // shows that the whole file was replaced.
  TempFolder::Write("QXDAT", "2\r\n0\r\n0\r\n0\r\n0\r\n2\r\n");
  // The 4 is refused and asked again, which puts the accepted answer in row 19; 2.5 rounds to 2
  // and saves.
  const auto result = Run(std::string(kTitle) + kEga + kExampleColours + "4{ENTER}2.5{ENTER}");
  ASSERT_EQ(result.outcome, Outcome::kEnded) << Dump(Screen());
  EXPECT_EQ(TempFolder::Read("QXDAT"), "1\r\n7\r\n1\r\n14\r\n4\r\n9\r\n");
  EXPECT_TRUE(TempFolder::TemporaryFiles().empty());
  const ScreenModel& model = Screen();
  EXPECT_EQ(TrimmedRow(model, 19), "Enter 1, 2 or 3: ? 2.5") << Dump(model);
  // The message follows directly under the answer, still in the normal colours just chosen.
  ExpectCells(model, 20, 1, "Ok, you can now run QX.", 7, 1);
  EXPECT_EQ(model.cursorRow, 21);
}

// What QXMAIN does at start-up with the saved file: load it and set the
// normal colours.
TEST_F(SetupDialogueTest, SavedSetupIsWhatTheMainProgramLoads) {
  // Screen type 2, text 15 on 2, emphasized 0 on 6, then save. The five values all differ from one
  // another, except that 2 is also the screen type, so swapped fields would be noticed.
  ASSERT_EQ(Run(std::string(kTitle) + "2{ENTER}15{ENTER}2{ENTER}0{ENTER}6{ENTER}2{ENTER}").outcome, Outcome::kEnded);
  // A second backend and console share nothing with the dialogue's, so the values can reach the
  // main program only through QXDAT.
  HeadlessBackend mainBackend;
  Console mainConsole{mainBackend};
  MainProgram program{mainConsole, {}};
  LoadSetupRecord(mainConsole, program.setup);
  const SetupRecord& setup = program.setup;
  EXPECT_EQ(setup.location, 1);
  EXPECT_EQ(setup.textColor, 15);
  EXPECT_EQ(setup.textBackground, 2);
  EXPECT_EQ(setup.emphColor, 0);
  EXPECT_EQ(setup.emphBackground, 6);
  EXPECT_EQ(setup.graphicsMode, 8);
  SetNormalColours(program);
  mainConsole.Cls();
  mainConsole.Print("QX");
  ExpectCells(mainConsole.Model(), 1, 1, "QX", 15, 2);
  SetEmphasizedColours(program);
  // Nothing is cleared in between: the new pair applies to what is printed next, at column 3
  // behind "QX".
  mainConsole.Print("!");
  ExpectCells(mainConsole.Model(), 1, 3, "!", 0, 6);
}

TEST_F(SetupDialogueTest, QuitLeavesQxdatAsItWas) {
  // From the second line on, each value differs from what the answers below would save, so any
  // write would show.
  const std::string before = "1\r\n2\r\n3\r\n4\r\n5\r\n8\r\n";
  TempFolder::Write("QXDAT", before);
  ASSERT_EQ(Run(std::string(kTitle) + kEga + kExampleColours + "3{ENTER}").outcome, Outcome::kEnded);
  EXPECT_EQ(TempFolder::Read("QXDAT"), before);
  EXPECT_TRUE(TempFolder::TemporaryFiles().empty());

  // The same keys with no record present: quitting must not leave a new one behind.
  std::filesystem::remove("QXDAT");
  Console fresh{backend};
  backend.Script(std::string(kTitle) + kEga + kExampleColours + "3{ENTER}");
  ASSERT_EQ(RunUntilIdle([&fresh] { RunSetupDialogue(fresh); }).outcome, Outcome::kEnded);
  EXPECT_FALSE(std::filesystem::exists("QXDAT")) << "quitting creates no file";
}

TEST_F(SetupDialogueTest, StartOverAsksEverythingAgainFromTheTitlePage) {
  // The colours are chosen far from grey on black, so the title page checked below must have reset
  // them. The final 1.4 rounds to 1, start over.
  const std::string firstPass = std::string(kTitle) + kEga + "20{ENTER}9{ENTER}31{ENTER}15{ENTER}1.4{ENTER}";
  ASSERT_EQ(Run(firstPass).outcome, Outcome::kWaitingForKey);
  const ScreenModel& model = Screen();
  EXPECT_EQ(TrimmedRow(model, 2), std::string(31, ' ') + "QXNSTAL") << Dump(model);
  ExpectCells(model, 2, 32, "QXNSTAL", 7, 0);
  ExpectCells(model, 25, 1, std::string(80, ' '), 7, 0);
  EXPECT_EQ(TrimmedRow(model, 10), "Hit <RETURN> to continue.");

  Console fresh{backend};
  // The second pass gives other answers throughout, and the saved record must hold only those:
  // mode 2 for screen type 1, and none of the first colours.
  backend.Script(firstPass + kTitle + "1{ENTER}0{ENTER}7{ENTER}15{ENTER}1{ENTER}2{ENTER}");
  ASSERT_EQ(RunUntilIdle([&fresh] { RunSetupDialogue(fresh); }).outcome, Outcome::kEnded) << Dump(fresh.Model());
  EXPECT_EQ(TempFolder::Read("QXDAT"), "1\r\n0\r\n7\r\n15\r\n1\r\n2\r\n");
}

// The program as QXNSTAL runs it: RunOnConsole over the dialogue.
class SetupProgramTest : public SetupDialogueTest {
 protected:
  // A complete record whose bytes no script in these tests would save, so an unchanged file means
  // that nothing was written.
  static constexpr const char* kBefore = "1\r\n2\r\n3\r\n4\r\n5\r\n8\r\n";

  // Runs before each test, once the fixture's members exist, so the record is written after the
  // temporary folder has been set up.
  void SetUp() override { TempFolder::Write("QXDAT", kBefore); }

  // Returns the exit status. The backend belongs to the caller, who can still ask it about the
  // terminal and the script afterwards; the console ends with this method, so its screen is copied
  // to lastScreen first.
  int RunProgram(HeadlessBackend& programBackend, const std::string& script) {
    programBackend.Script(script);
    Console programConsole{programBackend};
    const int status = RunOnConsole(programConsole, [&programConsole] { RunSetupDialogue(programConsole); });
    lastScreen = programConsole.Model();
    return status;
  }

  // Looks at one row at a time, so a text that wraps onto the next row is not found.
  bool ScreenShows(const std::string& text) const {
    for (int row = 1; row <= kRows; ++row) {
      if (lastScreen.RowText(row).find(text) != std::string::npos) return true;
    }
    return false;
  }

  // The screen as the latest RunProgram left it; each run overwrites it.
  ScreenModel lastScreen;
};

// Every failure ends the program with the error report, gives the terminal
// back and leaves QXDAT untouched.
TEST_F(SetupProgramTest, FailuresEndWithTheErrorReportAndWriteNothing) {
  const std::string colourPrompt = "     Normal text (0-15)";
  const std::string normalPreview = "This is what normal text will look like.";
  // Numbers that do not fit 16 bits fail with error 6 as soon as they are entered; 32767.5 is one,
  // since it rounds to 32768. Colours that fit but exceed the screen's limits fail with error 5
  // only when the preview uses them: the normal pair after all four answers, the emphasized pair
  // once the normal sentence has been printed.
  const struct {
    const char* name;
    std::string script;
    int errorNumber;
    std::string shownAtFailure;  // where the program was when it failed
  } cases[] = {
      {"screen type beyond 16 bits", std::string(kTitle) + "99999{ENTER}", 6, "   Enter 1, 2, or 3:99999"},
      {"text colour beyond 16 bits", std::string(kTitle) + kEga + "40000{ENTER}", 6, colourPrompt + "40000"},
      {"background rounding beyond 16 bits", std::string(kTitle) + kEga + "7{ENTER}32767.5{ENTER}", 6,
       "     Normal background (0-7)32767.5"},
      {"choice beyond 16 bits", std::string(kTitle) + kEga + kExampleColours + "1e6{ENTER}", 6,
       "Enter 1, 2 or 3: ? 1e6"},
      {"text colour 32", std::string(kTitle) + kEga + "32{ENTER}1{ENTER}14{ENTER}4{ENTER}", 5,
       "     Background for emphasized text (0-7)4"},
      {"normal background 16", std::string(kTitle) + kEga + "7{ENTER}16{ENTER}14{ENTER}4{ENTER}", 5,
       "     Background for emphasized text (0-7)4"},
      {"emphasized text -1", std::string(kTitle) + kEga + "7{ENTER}1{ENTER}-1{ENTER}4{ENTER}", 5, normalPreview},
      {"emphasized background 16", std::string(kTitle) + kEga + "7{ENTER}1{ENTER}14{ENTER}16{ENTER}", 5, normalPreview},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessBackend programBackend;
    EXPECT_EQ(RunProgram(programBackend, c.script), 1);
    EXPECT_TRUE(ScreenShows("Error " + std::to_string(c.errorNumber) + " at pgm-ctr: ")) << Dump(lastScreen);
    EXPECT_TRUE(ScreenShows(c.shownAtFailure)) << Dump(lastScreen);
    EXPECT_EQ(programBackend.Leaves(), 1) << "the terminal is given back";
    // With keys left over, the program would have failed at an earlier answer than the case means.
    EXPECT_TRUE(programBackend.ScriptDone()) << "the failure comes with the last answer";
    EXPECT_EQ(TempFolder::Read("QXDAT"), kBefore);
    EXPECT_TRUE(TempFolder::TemporaryFiles().empty());
  }
}

TEST_F(SetupProgramTest, AFileThatCannotBeWrittenEndsWithTheErrorReport) {
  // SetUp has written a file of this name, which must go before a folder can take its place.
  std::filesystem::remove("QXDAT");
  std::filesystem::create_directory("QXDAT");
  HeadlessBackend programBackend;
  EXPECT_EQ(RunProgram(programBackend, std::string(kTitle) + kEga + kExampleColours + "2{ENTER}"), 1);
  EXPECT_TRUE(ScreenShows("Error 75 at pgm-ctr: ")) << "a folder is no file to replace" << Dump(lastScreen);
  // The success message must not come before the write has succeeded.
  EXPECT_FALSE(ScreenShows("Ok, you can now run QX.")) << Dump(lastScreen);
  EXPECT_EQ(programBackend.Leaves(), 1);
  EXPECT_TRUE(std::filesystem::is_directory("QXDAT"));
  EXPECT_TRUE(TempFolder::TemporaryFiles().empty());
}

// Ctrl-C as the terminal backend delivers it: the wait for a key ends the
// program.
class CtrlCBackend : public HeadlessBackend {
 public:
  std::string WaitKey() override {
    std::string key = HeadlessBackend::WaitKey();
    // The scripted {CTRLC} arrives as the byte 0x03. The exception leaves the dialogue from inside
    // the wait, and RunOnConsole ends with status 0, not the 1 of an error.
    if (key == "\x03") throw ProgramEnd{};
    return key;
  }
};

TEST_F(SetupProgramTest, CtrlCAtAnyPromptEndsWithoutWriting) {
  // Each entry brings the dialogue to a different wait: title, screen type, screen type asked
  // again, first colour, last colour and final choice. The last one stops in the middle of a line,
  // with a 2 typed but not entered.
  const std::string prompts[] = {
      "",
      kTitle,
      std::string(kTitle) + "0{ENTER}",
      std::string(kTitle) + kEga,
      std::string(kTitle) + kEga + "7{ENTER}1{ENTER}14{ENTER}",
      std::string(kTitle) + kEga + kExampleColours,
      std::string(kTitle) + kEga + kExampleColours + "9{ENTER}2",
  };
  for (const std::string& before : prompts) {
    SCOPED_TRACE(before);
    CtrlCBackend programBackend;
    // The keys after Ctrl-C would choose to save at the final prompt, so a Ctrl-C that was ignored
    // there would change QXDAT.
    EXPECT_EQ(RunProgram(programBackend, before + "{CTRLC}2{ENTER}"), 0);
    EXPECT_EQ(programBackend.Leaves(), 1);
    EXPECT_EQ(TempFolder::Read("QXDAT"), kBefore);
  }
}

}  // namespace
}  // namespace qx
