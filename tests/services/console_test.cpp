/*
 * Drives a Console whose keys, beeps and shown screens all go through a HeadlessBackend, and
 * checks the results in the console's screen model, cell by cell or pixel by pixel. Keys reach a
 * test in two ways: typed ahead, so that they are there before the program asks, or scripted, so
 * that they arrive when it waits. Failures are compared by error number, and an F1 press shows as
 * an Interruption thrown at a step. Files are made in a temporary folder and programs are started
 * through a replaceable function, so no real program runs. Two fixtures build a new backend and
 * console for each test, so no test depends on another's screen.
 */
#include "services/console.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "platform/headless_backend.h"
#include "services/dynamic_array.h"
#include "services/errors.h"
#include "services/numbers.h"
#include "services/run_on_console.h"
#include "support/dialogue_test.h"

namespace qx {
namespace {

using test::Dump;
using test::ErrorNumberOf;
using test::TempFolder;
using test::TrimmedRow;

class ConsoleTest : public ::testing::Test {
 protected:
  HeadlessBackend backend;
  // The console is built on the backend, so the backend has to stay declared above it: members are
  // constructed in order of declaration and destroyed in reverse.
  Console console{backend};

  const ScreenModel& Screen() const { return console.Model(); }
  // A row without its trailing blanks.
  std::string Row(int row) const { return TrimmedRow(Screen(), row); }
};

// --- Colours, clearing, cursor -------------------------------------------------

TEST_F(ConsoleTest, ColourRangesInTextMode) {
  struct Case {
    int fg, bg, error, storedFg, storedBg;
  };
  // The stored background is the given one modulo 8, so 15 is kept as 7 and 9 as 1, while the
  // foreground is kept whole up to 31. In the rows with error 5 the stored colours are fillers:
  // the loop goes on to the next case before reading them.
  const Case cases[] = {
      {7, 1, 0, 7, 1},    {15, 7, 0, 15, 7}, {20, 4, 0, 20, 4},  // 16-31 blink
      {31, 15, 0, 31, 7}, {14, 9, 0, 14, 1},                     // 8-15 act as 0-7
      {32, 0, 5, 0, 0},   {-1, 0, 5, 0, 0},  {7, 16, 5, 0, 0},  {7, -1, 5, 0, 0},
  };
  for (const Case& c : cases) {
    const int error = ErrorNumberOf([&] { console.Color(c.fg, c.bg); });
    EXPECT_EQ(error, c.error) << "Color(" << c.fg << ", " << c.bg << ")";
    if (error != 0) continue;
    // Clearing puts the cursor back at row 1, column 1, where the x of this case is then looked
    // for, and repaints the screen up to its last cell, row 25, column 80, in the new background.
    console.Cls();
    console.Print("x");
    EXPECT_EQ(Screen().At(1, 1).fg, c.storedFg) << "Color(" << c.fg << ", " << c.bg << ")";
    EXPECT_EQ(Screen().At(1, 1).bg, c.storedBg) << "Color(" << c.fg << ", " << c.bg << ")";
    EXPECT_EQ(Screen().At(25, 80).bg, c.storedBg) << "Cls fills with the background";
  }
}

TEST_F(ConsoleTest, ColourInGraphicsModes) {
  console.Screen(2);
  EXPECT_EQ(ErrorNumberOf([&] { console.Color(7, 0); }), 5) << "the two-colour screen has no colour setting";
  console.Screen(8);
  EXPECT_EQ(ErrorNumberOf([&] { console.Color(7, 0); }), 0);
  // 16 is one past the highest colour here; the blinking colours 16 to 31 exist on the text screen
  // alone.
  EXPECT_EQ(ErrorNumberOf([&] { console.Color(16, 0); }), 5);
  console.Screen(9);
  EXPECT_EQ(ErrorNumberOf([&] { console.Color(7, 0); }), 0);
  // A mode the console does not offer fails with the same number as a colour out of range.
  EXPECT_EQ(ErrorNumberOf([&] { console.Screen(7); }), 5);
}

TEST_F(ConsoleTest, LocateKeepsOmittedValues) {
  console.Locate(5, 10);
  console.Locate(std::nullopt, 20);
  EXPECT_EQ(console.Row(), 5);
  EXPECT_EQ(console.Column(), 20);
  console.Locate(7, std::nullopt);
  EXPECT_EQ(console.Row(), 7);
  EXPECT_EQ(console.Column(), 20);
  // The three refused calls lie just outside the limits, rows 1 to 25 and columns 1 to 80. The
  // last one shows that a row is checked even when the column is omitted.
  EXPECT_EQ(ErrorNumberOf([&] { console.Locate(26, 1); }), 5);
  EXPECT_EQ(ErrorNumberOf([&] { console.Locate(1, 81); }), 5);
  EXPECT_EQ(ErrorNumberOf([&] { console.Locate(0, std::nullopt); }), 5);
}

// --- Printing ------------------------------------------------------------------

TEST_F(ConsoleTest, TextThatWouldRunPastColumn80StartsANewLine) {
  // Columns 75 to 80 hold six characters and the item has eight, so the whole item moves to row 2
  // and row 1 stays empty.
  console.Locate(1, 75);
  console.Print("abcdefgh");
  EXPECT_EQ(Row(1), "") << Dump(Screen());
  EXPECT_EQ(Row(2), "abcdefgh") << Dump(Screen());

  // An item longer than a line is not moved; it wraps where it reaches
  // column 80.
  console.Cls();
  // Ten of the 85 characters fit into columns 71 to 80, and the other 75 go on row 2.
  console.Locate(1, 71);
  console.Print(std::string(85, 'y'));
  EXPECT_EQ(Screen().TextAt(1, 71, 10), std::string(10, 'y')) << Dump(Screen());
  EXPECT_EQ(Row(2), std::string(75, 'y')) << Dump(Screen());
}

TEST_F(ConsoleTest, AFullLineWrapsOnlyWhenTheNextCharacterArrives) {
  // After the 80th character the cursor still counts as being on row 1, with the wrap pending.
  // NewLine uses up that wrap, so b lands on row 2; wrapping at once would have put it on row 3.
  console.Print(std::string(80, 'a'));
  EXPECT_EQ(console.Row(), 1);
  console.NewLine();
  console.Print("b");
  EXPECT_EQ(Row(2), "b") << "no empty line after a full one" << Dump(Screen());
}

TEST_F(ConsoleTest, PrintingPastRow25ScrollsUp) {
  console.Color(7, 1);
  for (int i = 1; i <= 26; ++i) console.PrintLine("line " + std::to_string(i));
  EXPECT_EQ(Row(1), "line 3") << Dump(Screen());
  EXPECT_EQ(Row(24), "line 26") << Dump(Screen());
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(Screen().At(25, 1).bg, 1) << "the new bottom row has the current background";
  EXPECT_EQ(console.Row(), 25);
}

// On a graphics screen the pixels move up with the text, one cell height,
// and the new bottom row is cleared.
TEST_F(ConsoleTest, ScrollingAGraphicsScreenMovesItsPixelsUpOneRow) {
  for (const int mode : {2, 9}) {
    SCOPED_TRACE(mode);
    console.Screen(mode);
    const int cellHeight = CellHeightOfMode(mode);
    const int bottom = SizeOfMode(mode).heightPx - 1;
    // This line lies in the second text row and must arrive in the first. In mode 9, with cells 14
    // pixels high, it goes from y = 17 to y = 3.
    console.Line(WorldPoint{10, cellHeight + 3.0}, WorldPoint{20, cellHeight + 3.0}, 1);
    // This one lies in the bottom text row, which has to be copied up before it is cleared. In
    // mode 9 it goes from y = 348 to y = 334.
    console.Line(WorldPoint{600, bottom - 1.0}, WorldPoint{639, bottom - 1.0}, 1);
    // Ending a line on row 25 causes the one scroll. The x covers pixel columns 0 to 7, clear of
    // both drawn lines, so it cannot disturb the pixels checked below.
    console.Locate(25, 1);
    console.PrintLine("x");
    const Framebuffer& fb = Screen().framebuffer;
    EXPECT_EQ(fb.At(10, 3), 1);
    EXPECT_EQ(fb.At(20, 3), 1);
    EXPECT_EQ(fb.At(10, cellHeight + 3), 0);
    EXPECT_EQ(fb.At(639, bottom - 1 - cellHeight), 1) << "the last row but one moves up";
    EXPECT_EQ(fb.At(639, bottom - 1), 0) << "the new bottom row is cleared";
  }
}

TEST_F(ConsoleTest, TabsZonesColumnMovesAndBlanks) {
  // Tab stops are eight columns apart, so the tabs go from column 1 to 9, 17 and 25.
  console.Print("\t\t\tX");
  EXPECT_EQ(Screen().At(1, 25).ch, 'X') << "three tabs reach column 25";
  console.NewLine();
  // Four characters leave the cursor at column 5. Zones are 14 columns wide and start at 1, 15,
  // 29, 43 and 57, hence the 15 and 29 below.
  console.Print("# 1 ");
  console.NextZone();
  EXPECT_EQ(console.Column(), 15);
  console.NextZone();
  EXPECT_EQ(console.Column(), 29);
  console.TabTo(43);
  EXPECT_EQ(console.Column(), 43);
  console.TabTo(20);  // already past: a new line first
  EXPECT_EQ(console.Row(), 3);
  EXPECT_EQ(console.Column(), 20);
  console.Blanks(5);
  EXPECT_EQ(console.Column(), 25);
  console.Locate(std::nullopt, 60);
  console.NextZone();
  EXPECT_EQ(console.Row(), 4) << "no zone starts after column 57 on this line";
  EXPECT_EQ(console.Column(), 1);
}

TEST_F(ConsoleTest, TheBellBeepsAndDoesNotMove) {
  // The bell character takes no cell: c follows b directly, and the beep is counted in the
  // backend.
  console.Print("ab\acd");
  EXPECT_EQ(Row(1), "abcd");
  EXPECT_EQ(backend.Beeps(), 1);
  console.Beep();
  EXPECT_EQ(backend.Beeps(), 2);
}

TEST_F(ConsoleTest, NumbersCarryTheirSignPositionAndATrailingBlank) {
  // A number that is not negative gets a blank where the minus sign would stand, and both kinds
  // end with a blank. The bar makes that last blank visible, since Row strips trailing ones.
  console.PrintNumber(7);
  console.PrintNumber(-2.5);
  console.Print("|");
  EXPECT_EQ(Row(1), " 7 -2.5 |");
}

// --- Line input and fields -----------------------------------------------------

TEST_F(ConsoleTest, LineInputEchoesEditsAndEnds) {
  struct Case {
    const char* keys;
    const char* line;
    const char* screen;
  };
  // LEFT erases the last character just as Backspace does, ESC drops the whole line, and neither
  // Backspace nor ESC goes back into the prompt. The literals with codes beyond ASCII are split
  // because a hex escape takes in all hex digits that follow: unsplit, \x82 and 12 would be read
  // as one number.
  const Case cases[] = {
      {"12{ENTER}", "12", "Value? 12"},
      {"123{BS}4{ENTER}", "124", "Value? 124"},
      {"123{LEFT}{LEFT}9{ENTER}", "19", "Value? 19"},
      {"abc{ESC}xy{ENTER}", "xy", "Value? xy"},
      {"{BS}{BS}5{ENTER}", "5", "Value? 5"},
      {"7{UP}{F2}{HOME}8{ENTER}", "78", "Value? 78"},  // other keys are ignored
      {"7{F11}{PGDN}{INS}{CTRL-A}{SHIFTTAB}{ALT-X}8{ENTER}", "78", "Value? 78"},
      // A character of the PC's set beyond ASCII is a character like any
      // other (130 is é, 196 a line piece, 255 the last code).
      {"\x82"
       "12\xc4\xff{BS}{ENTER}",
       "\x82"
       "12\xc4",
       "Value? \x82"
       "12\xc4"},
      // A Tab is part of the line, echoed as blanks up to the next tab
      // stop; Backspace takes the whole of it back.
      {"-1{TAB}2{ENTER}", "-1\t2", "Value? -1       2"},
      // From a tab stop (column 17) on to the next one.
      {"abcdefghi{TAB}x{ENTER}", "abcdefghi\tx", "Value? abcdefghi        x"},
      {"a{TAB}{BS}b{ENTER}", "ab", "Value? ab"},
      {"a{TAB}{TAB}{ESC}c{ENTER}", "c", "Value? c"},
  };
  for (const Case& c : cases) {
    // Each case gets its own backend and console, so that the prompt starts at row 1, column 1 and
    // no key is left over from the case before.
    HeadlessBackend keys(c.keys);
    Console input(keys);
    EXPECT_EQ(input.ReadLine("Value", QuestionMark::kShown), c.line) << c.keys;
    EXPECT_EQ(TrimmedRow(input.Model(), 1), c.screen) << c.keys << Dump(input.Model());
    EXPECT_EQ(input.Row(), 2) << "ENTER moves to the next line";
    EXPECT_EQ(input.Column(), 1);
  }
}

TEST_F(ConsoleTest, TabEndsANumericField) {
  // The comma alone separates fields here, so the first is -1, a tab and 2, and the second is 3, a
  // tab and x. Reading a number stops at the tab, and the rest of the field is skipped.
  backend.Script("-1{TAB}2, 3{TAB}x{ENTER}");
  console.ReadLine("", QuestionMark::kNone);
  EXPECT_FLOAT_EQ(console.NextNumber(), -1.f) << "the longest prefix that forms a number";
  EXPECT_FLOAT_EQ(console.NextNumber(), 3.f);
}

// The screen is shown when the program waits with no key typed: keys typed
// ahead (a paste) are taken without showing it for each one.
TEST_F(ConsoleTest, KeysTypedAheadArePresentedOnceWhenTheInputWaits) {
  struct CountingBackend : HeadlessBackend {
    // Counts the call and passes it on, because the base class keeps the screen that LastPresented
    // returns below.
    void Present(const ScreenModel& model) override {
      ++presents;
      HeadlessBackend::Present(model);
    }
    int presents = 0;
  } keys;
  Console input(keys);
  // These keys are there before the read begins, while the ENTER scripted next comes when the
  // console waits. That wait is the single moment the screen is presented.
  keys.TypeAhead(std::string(1000, '7') + "{TAB}8");
  keys.Script("{ENTER}");
  // The line is full after 255 sevens; the other sevens, the tab and the 8 are dropped without an
  // echo.
  EXPECT_EQ(input.ReadLine("Value", QuestionMark::kShown).size(), 255u);
  EXPECT_EQ(keys.presents, 1);
  // The prompt with its question mark takes 7 columns, so 262 characters are on the screen: three
  // full rows and 22 sevens on row 4.
  EXPECT_EQ(TrimmedRow(keys.LastPresented(), 4), std::string(255 - 3 * 80 + 7, '7')) << Dump(keys.LastPresented());

  keys.TypeAhead("1{ENTER}");
  input.ReadLine("Again", QuestionMark::kShown);
  EXPECT_EQ(keys.presents, 1) << "nothing to wait for";
}

TEST_F(ConsoleTest, LineInputWithoutQuestionMarkStaysOnLineWhenAsked) {
  backend.Script("5{ENTER}");
  // The five characters end at column 5 and the next zone starts at column 15. The typed 5 stands
  // there, and the cursor stays behind it in column 16 because ENTER does not end the line on the
  // screen.
  console.Print("#  1 ");
  console.NextZone();
  console.ReadLine("", QuestionMark::kNone, AfterEnter::kStayOnLine);
  EXPECT_EQ(Row(1), "#  1          5");
  EXPECT_EQ(console.Row(), 1);
  EXPECT_EQ(console.Column(), 16);
}

TEST_F(ConsoleTest, LineInputKeepsAtMost255Characters) {
  backend.Script(std::string(300, 'x') + "{ENTER}");
  EXPECT_EQ(console.ReadLine("", QuestionMark::kNone).size(), 255u);
  EXPECT_EQ(Row(4), std::string(15, 'x')) << "255 characters fill three rows and 15 columns" << Dump(Screen());
}

TEST_F(ConsoleTest, BackspaceFollowsTheEchoAcrossAWrap) {
  // The echo wraps character by character, unlike a printed item: a, b and c fill columns 78 to 80
  // and d stands on row 2. Three Backspaces take back d, c and b, crossing to row 1 again, and Z
  // goes to column 79.
  console.Locate(1, 78);
  backend.Script("abcd{BS}{BS}{BS}Z{ENTER}");
  EXPECT_EQ(console.ReadLine("", QuestionMark::kNone), "aZ");
  EXPECT_EQ(Screen().TextAt(1, 78, 3), "aZ ") << Dump(Screen());
  EXPECT_EQ(Row(2), "") << Dump(Screen());
}

TEST_F(ConsoleTest, FieldsOfTheLineLastRead) {
  // The fields are taken one by one from the stored line, numbers and texts in any order, with the
  // blanks before a field skipped.
  backend.Script("1.5, -2e1,  yes, 7{ENTER}");
  console.ReadLine("", QuestionMark::kNone);
  EXPECT_FLOAT_EQ(console.NextNumber(), 1.5f);
  EXPECT_FLOAT_EQ(console.NextNumber(), -20.f);
  EXPECT_EQ(console.NextText(), "yes");
  EXPECT_FLOAT_EQ(console.NextNumber(), 7.f);
  EXPECT_FLOAT_EQ(console.NextNumber(), 0.f) << "a missing field reads as 0";

  // The line itself is read without complaint; the error comes when the field is taken as a
  // number, as 1e39 is beyond the largest single, about 3.4e38.
  backend.Script("1e39{ENTER}");
  console.ReadLine("", QuestionMark::kNone);
  EXPECT_EQ(ErrorNumberOf([&] { console.NextNumber(); }), 6) << "too large for a single";
}

// --- Keys and the F1 trap ------------------------------------------------------

TEST_F(ConsoleTest, ReadingAKeyNeverWaits) {
  EXPECT_EQ(console.InKey(), "");
  backend.TypeAhead("a{UP}{F1}");
  EXPECT_EQ(console.InKey(), "a");
  // Keys without a character come as two characters, a zero and a code. The length has to be
  // given, because a string built from the literal alone would end at the zero and be empty.
  EXPECT_EQ(console.InKey(), std::string("\0H", 2));
  EXPECT_EQ(console.InKey(), std::string("\0;", 2)) << "with the trap off F1 is an ordinary key";
  EXPECT_EQ(console.InKey(), "");
}

TEST_F(ConsoleTest, F1IsTakenAwayAndActedOnAtTheNextStep) {
  console.SetF1Trap(true);
  // Both presses are taken out of the queue at the first step and leave one interruption, so the
  // second Print runs undisturbed and x is the next key.
  backend.TypeAhead("{F1}{F1}x");
  EXPECT_THROW(console.Print("a"), Interruption) << "the press is noticed at the step boundary";
  EXPECT_NO_THROW(console.Print("b")) << "two presses count once";
  EXPECT_EQ(console.InKey(), "x") << "the other keys stay in order";
}

TEST_F(ConsoleTest, ALineInputIsCompletedBeforeTheInterruption) {
  console.SetF1Trap(true);
  // F1 comes in the middle of the line, but the interruption is held back until ENTER has ended
  // the input and moved the cursor to row 2.
  backend.Script("12{F1}3{ENTER}");
  EXPECT_THROW(console.ReadLine("A = ", QuestionMark::kShown), Interruption);
  EXPECT_EQ(Row(1), "A = ? 123") << "the typed text stays and nothing shows for F1" << Dump(Screen());
  EXPECT_EQ(console.Row(), 2);
}

TEST_F(ConsoleTest, SwitchingTheTrapOffForgetsAPress) {
  console.SetF1Trap(true);
  backend.Script("{F1}x");
  // WaitKey takes F1 out of the queue and notes it as pending without throwing. Switching the trap
  // off then drops that note, so the next step passes.
  EXPECT_EQ(console.WaitKey(), "x") << "no key read sees F1 while the trap is on";
  EXPECT_TRUE(console.F1Pending());
  console.SetF1Trap(false);
  EXPECT_FALSE(console.F1Pending());
  EXPECT_NO_THROW(console.Print("a"));
}

TEST_F(ConsoleTest, AFailedStepCheckLeavesNoPressBehind) {
  console.SetF1Trap(true);
  backend.TypeAhead("{F1}");
  EXPECT_THROW(console.StepCheck(), Interruption);
  console.SetF1Trap(false);
  // An unread F1 stays in the key queue whatever the trap's state, and is judged by the state at
  // the time of the check. Here the trap is on again by then, so the press interrupts.
  backend.TypeAhead("{F1}");
  console.SetF1Trap(true);
  EXPECT_THROW(console.StepCheck(), Interruption) << "typed while off, noticed once on";
  // The reverse order: typed with the trap on, but not yet noticed when it is switched off. It was
  // never noted as pending, so it is still in the queue and InKey returns it.
  backend.TypeAhead("{F1}");
  console.SetF1Trap(false);
  EXPECT_NO_THROW(console.StepCheck());
  EXPECT_EQ(console.InKey(), std::string("\0;", 2)) << "with the trap off F1 reaches the program";
}

// --- Numbers and arrays --------------------------------------------------------

TEST(NumbersTest, StoringIntoAnIntegerRoundsHalvesToEven) {
  struct Case {
    double value;
    int expected;
    int error;
  };
  // The range is checked after rounding. -32768.5 rounds to the even -32768 and fits, whereas
  // 32767.5 rounds to the even 32768, one too many, and fails with 6.
  const Case cases[] = {{2.5, 2, 0},         {3.5, 4, 0},           {7.6, 8, 0},     {-2.5, -2, 0},    {-1, -1, 0},
                        {32767.4, 32767, 0}, {-32768.5, -32768, 0}, {32767.5, 0, 6}, {-32768.6, 0, 6}, {1e10, 0, 6}};
  for (const Case& c : cases) {
    try {
      EXPECT_EQ(ToInteger(c.value), c.expected) << c.value;
      // Reached when no error was thrown, so it fails for a case that expects one. The handler
      // covers the opposite: an unexpected error has a number other than 0.
      EXPECT_EQ(c.error, 0) << c.value;
    } catch (const ServiceError& error) {
      EXPECT_EQ(error.Number(), c.error) << c.value;
    }
  }
}

TEST(NumbersTest, FailuresOfArithmetic) {
  EXPECT_FLOAT_EQ(Single(0.1), 0.1f);
  EXPECT_EQ(ErrorNumberOf([] { Single(1e39); }), 6);
  EXPECT_EQ(ErrorNumberOf([] { Single(-1e39); }), 6);
  EXPECT_EQ(ErrorNumberOf([] { Divide(1, 0); }), 11);
  // The product is already infinite as a double; Checked turns that into error 6 instead of
  // passing it on.
  EXPECT_EQ(ErrorNumberOf([] { Checked(1e308 * 10); }), 6);
  // Int rounds down rather than towards zero, which shows for negative values alone.
  EXPECT_EQ(Int(-0.5), -1);
  EXPECT_EQ(Int(2.9), 2);
}

TEST(DynamicArrayTest, DimensionReleaseAndBounds) {
  DynamicArray<float> table;
  // The argument is the highest index, not the count: Dim(20) gives the elements 0 to 20.
  table.Dim(20);
  EXPECT_EQ(table[20], 0.f);
  table[3] = 1.5f;
  EXPECT_EQ(ErrorNumberOf([&] { table.Dim(20); }), 10) << "a second Dim must fail";
  // A table must be released before it gets a new size. The 1.5 stored at index 3 must not survive
  // into the next table.
  table.Erase();
  table.Dim(10);
  EXPECT_EQ(table[3], 0.f) << "a new table starts at 0";
  EXPECT_EQ(ErrorNumberOf([&] { table[11]; }), 9) << "past the upper bound";
  table.Erase();
  EXPECT_EQ(ErrorNumberOf([&] { table[0]; }), 9) << "a released table has no elements";
}

// --- File channel, Clear, End, running programs ------------------------------------

TEST_F(ConsoleTest, FileChannelReadsFieldsAndWritesLines) {
  TempFolder folder;
  // A comma, a blank or a line end closes a field, and empty lines and leading blanks are skipped.
  // The fields are thus 1, 2.5, -3, abc and 7, the last closed by the end of the file; a sixth
  // read fails.
  TempFolder::Write("DATA", "1, 2.5\r\n\r\n  -3 abc\n7");
  console.Open('I', "DATA");
  EXPECT_EQ(console.ReadNumberFromFile(), 1);
  EXPECT_EQ(console.ReadNumberFromFile(), 2.5);
  EXPECT_EQ(console.ReadNumberFromFile(), -3);
  EXPECT_EQ(console.ReadNumberFromFile(), 0) << "a field without a number reads as 0";
  EXPECT_EQ(console.ReadNumberFromFile(), 7);
  EXPECT_EQ(ErrorNumberOf([&] { console.ReadNumberFromFile(); }), 62) << "input past end";
  console.CloseFiles();

  console.Open('O', "OUT");
  for (double value : {7.0, -1.0, 0.5, 14.0}) console.WriteNumberToFile(value);
  console.CloseFiles();
  // Numbers go to a file without the sign position and trailing blank they have on the screen, and
  // 0.5 loses its leading zero.
  EXPECT_EQ(TempFolder::Read("OUT"), "7\r\n-1\r\n.5\r\n14\r\n");

  EXPECT_EQ(ErrorNumberOf([&] { console.Open('I', "MISSING"); }), 53);
}

TEST_F(ConsoleTest, ClearClosesFilesAndSwitchesTheTrapOff) {
  TempFolder folder;
  TempFolder::Write("DATA", "1");
  console.Open('I', "DATA");
  console.SetF1Trap(true);
  console.Clear();
  EXPECT_FALSE(console.FileOpen());
  EXPECT_FALSE(console.F1TrapOn());
  EXPECT_NO_THROW(console.Open('I', "DATA")) << "the channel is free again";
}

TEST_F(ConsoleTest, RunProgramStartsTheNamedFileDirectly) {
  TempFolder folder;
  std::filesystem::create_directory("B");
  for (const char* name : {"TOPIC1.EXE", "B/TOPIC3.EXE"}) {
    TempFolder::Write(name, "#!/bin/sh\n");
    ::chmod(name, 0755);
  }
  std::vector<std::string> started;
  // Stands in for the real start and records the path. It has to throw, because RunProgram treats
  // a starter that returns as a failed start and raises error 53.
  console.SetProgramStarter([&](const std::string& path, const std::string&) {
    started.push_back(path);
    throw ProgramEnd{};  // a real start never comes back
  });
  EXPECT_THROW(console.RunProgram("TOPIC1.EXE"), ProgramEnd);
  EXPECT_THROW(console.RunProgram("B:TOPIC3.EXE"), ProgramEnd);
  EXPECT_EQ(started, (std::vector<std::string>{"./TOPIC1.EXE", "./B/TOPIC3.EXE"}));
  EXPECT_EQ(backend.Leaves(), 2) << "the terminal is given back before the program starts";
  EXPECT_EQ(ErrorNumberOf([&] { console.RunProgram("TOPIC2.EXE"); }), 53);
  EXPECT_EQ(ErrorNumberOf([&] { console.RunProgram("TOPIC3.EXE"); }), 53) << "B: is only looked up when named";
}

// A program file that is there but cannot be run fails like a missing
// one: one without execute permission is not started at all; one whose
// start fails (the starter comes back) fails after the terminal was given
// back.
TEST_F(ConsoleTest, AProgramThatCannotBeRunIsError53) {
  TempFolder folder;
  // The last two fields are how often the starter is called and how often the terminal is given
  // back before error 53 comes.
  struct Case {
    const char* name;
    mode_t mode;
    int starts;
    int leaves;
  };
  for (const Case& c : {Case{"without execute permission", 0644, 0, 0}, Case{"whose start fails", 0755, 1, 1}}) {
    SCOPED_TRACE(c.name);
    TempFolder::Write("TOPIC1.EXE", "#!/bin/sh\n");
    ::chmod("TOPIC1.EXE", c.mode);
    int starts = 0;
    console.SetProgramStarter([&](const std::string&, const std::string&) { ++starts; });
    // The backend counts over the whole test, so each case compares the difference.
    const int leavesBefore = backend.Leaves();
    EXPECT_EQ(ErrorNumberOf([&] { console.RunProgram("TOPIC1.EXE"); }), 53);
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(backend.Leaves() - leavesBefore, c.leaves);
  }
}

TEST_F(ConsoleTest, AFailureEndsWithTheErrorReportOnANewLine) {
  console.Print("Some text");
  // RunOnConsole catches the error, prints the report and returns the exit status, so nothing is
  // thrown into the test. The cursor stood behind the text on row 1, so the report begins on row
  // 2.
  const int status = RunOnConsole(console, [&] { console.Open('I', "NO-SUCH-FILE"); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Row(1), "Some text");
  EXPECT_EQ(Row(2).rfind("Error 53 at pgm-ctr: ", 0), 0u) << Dump(Screen());
  // The part checked above is 21 characters long. The source position follows it and names this
  // test's file, where Open was called, not the file in which the error was raised.
  EXPECT_TRUE(Row(2).substr(21).starts_with("console_test.cpp:")) << "the position of the failing step";
  EXPECT_EQ(backend.Leaves(), 1);
  EXPECT_EQ(backend.LastPresented().RowText(2), Screen().RowText(2)) << "the report is shown";
  // The comparison stops after 31 characters because the folder's path follows, which differs from
  // run to run.
  EXPECT_EQ(TrimmedRow(Screen(), 3).substr(0, 31), "NO-SUCH-FILE was not found in t") << Dump(Screen());
}

// The words under a report name the file and the folder it was looked in,
// drive B: as the folder B, a program file as one that is started, a
// field too long by its place in the file, and what stands at a name that
// is no plain file.
TEST_F(ConsoleTest, TheExplanationNamesTheFileAndItsFolder) {
  TempFolder folder;
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::function<void()> step;
    int number;
    std::string words;
  } const cases[] = {
      {[&] { console.Open('I', "DATA"); }, 53, "DATA was not found in the folder " + here + "."},
      {[&] { console.RunProgram("B:TOPIC3.EXE"); }, 53,
       "The program TOPIC3.EXE was not found in the folder " + here + "/B, or it may not be run."},
      {[&] {
         // The first read takes the 1 and the second finds nothing but the line end, which is
         // error 62 and not a field that reads as 0.
         TempFolder::Write("SHORT", "1\r\n");
         console.Open('I', "SHORT");
         console.ReadNumberFromFile();
         console.ReadNumberFromFile();
       },
       62, "SHORT in the folder " + here + " ended before all its numbers were read."},
      {[&] {
         // The third field has 257 characters, 256 zeros and a 3. Its value would be just 3, so it
         // is the length that is refused.
         TempFolder::Write("LONG", "1 2 " + std::string(256, '0') + "3");
         console.Open('I', "LONG");
         for (int i = 0; i < 3; ++i) console.ReadNumberFromFile();
       },
       23, "Field 3 of LONG in the folder " + here + " is longer than 255 characters."},
      {[&] {
         std::filesystem::create_directory("FOLDER");
         console.Open('I', "FOLDER");
       },
       75, "FOLDER in the folder " + here + " is a folder, not a plain file."},
      {[&] {
         // An ordinary open of a FIFO for reading waits for a writer, so without the refusal this
         // case would hang instead of failing.
         ASSERT_EQ(::mkfifo("PIPE", 0600), 0);
         console.Open('I', "PIPE");
       },
       75, "PIPE in the folder " + here + " is a named pipe (FIFO), not a plain file."},
      {[&] {
         // The link is followed: the words tell what it leads to, under the name the program used.
         std::filesystem::create_symlink("/dev/null", "DEVICE");
         console.Open('I', "DEVICE");
       },
       75, "DEVICE in the folder " + here + " is a device, not a plain file."},
  };
  for (const Case& c : cases) {
    // Some steps fail with their file still open, and the one channel must be free before the next
    // case opens its own.
    console.Clear();
    try {
      c.step();
      // This records a failure without throwing, so the remaining cases still run.
      ADD_FAILURE() << "no failure for " << c.words;
    } catch (const ServiceError& error) {
      EXPECT_EQ(error.Number(), c.number) << c.words;
      EXPECT_EQ(ExplainError(error), c.words);
    }
  }
}

TEST_F(ConsoleTest, EndReturnsCleanly) {
  EXPECT_EQ(RunOnConsole(console, [&] { console.End(); }), 0);
  EXPECT_EQ(backend.Leaves(), 1);
}

}  // namespace
}  // namespace qx

namespace qx {
namespace {

class ConsoleGraphicsTest : public ::testing::Test {
 protected:
  HeadlessBackend backend;
  Console console{backend};
  const Framebuffer& Pixels() const { return console.Model().framebuffer; }
};

TEST_F(ConsoleGraphicsTest, AModeSwitchGivesAClearedScreenOfItsSize) {
  struct Case {
    int mode, widthPx, heightPx;
  };
  for (const Case& c : {Case{2, 640, 200}, Case{8, 640, 200}, Case{9, 640, 350}}) {
    console.Screen(c.mode);
    EXPECT_EQ(Pixels().widthPx, c.widthPx) << c.mode;
    EXPECT_EQ(Pixels().heightPx, c.heightPx) << c.mode;
    console.Line(WorldPoint{0, 0}, WorldPoint{10, 0});
    EXPECT_EQ(Pixels().At(10, 0), c.mode == 2 ? 1 : 15) << "the default colour is the mode's highest";
    console.Screen(c.mode);
    EXPECT_EQ(Pixels().At(10, 0), 0) << "the switch clears";
    // With no start given the line begins at the last point, which a mode switch sets to the
    // centre. In mode 9 it runs from y = 175 to 180, and the pixel at 175 proves where it began.
    console.Line(std::nullopt, WorldPoint{320, c.heightPx / 2.0 + 5});
    EXPECT_EQ(Pixels().At(320, c.heightPx / 2), c.mode == 2 ? 1 : 15) << "the last point starts at the centre";
  }
  console.Screen(0);
  // The text screen has no pixels at all, so drawing must be refused with error 5.
  EXPECT_TRUE(Pixels().Empty());
  EXPECT_EQ(ErrorNumberOf([&] {
              console.Line(WorldPoint{0, 0}, WorldPoint{1, 1});
            }),
            5)
      << "no drawing on the text screen";
}

TEST_F(ConsoleGraphicsTest, ClearingAGraphicsScreenClearsTheViewportOnly) {
  console.Screen(9);
  // Fills the whole screen with colour 15, so that every pixel the clearing leaves alone can be
  // told from a cleared one.
  console.Line(WorldPoint{0, 0}, WorldPoint{639, 349}, std::nullopt, LineShape::kFilledBox);
  // Both corners belong to the viewport: 70 and 290 are cleared below, while 69 and 291 keep their
  // colour.
  console.Viewport(70, 0, 639, 290);
  console.Cls();
  EXPECT_EQ(Pixels().At(69, 100), 15) << "left of the viewport";
  EXPECT_EQ(Pixels().At(70, 100), 0);
  EXPECT_EQ(Pixels().At(639, 290), 0);
  EXPECT_EQ(Pixels().At(300, 291), 15) << "below the viewport";
  EXPECT_EQ(console.Row(), 1);
  EXPECT_EQ(console.Column(), 1);
}

TEST_F(ConsoleGraphicsTest, TextOnTheGraphicsGridIsDrawnAndMarked) {
  console.Screen(9);
  console.Color(7, 0);
  console.Locate(1, 30);
  console.Print("Fourier Amplitudes");
  const Cell& cell = console.Model().At(1, 30);
  EXPECT_EQ(cell.ch, 'F');
  EXPECT_TRUE(cell.written);
  // Counts the pixels drawn for the F. Column 30 covers x from 232 to 239 and row 1 covers y from
  // 0 to 13, 112 pixels in all.
  int lit = 0;
  for (int y = 0; y < 14; ++y) {
    for (int x = 29 * 8; x < 30 * 8; ++x) {
      if (Pixels().At(x, y) != 0) {
        EXPECT_EQ(Pixels().At(x, y), 7) << "in the text colour";
        ++lit;
      }
    }
  }
  EXPECT_GT(lit, 10) << "the glyph of F is drawn in its 8x14 cell";

  // A line input echoes on the graphics screen as on the text screen.
  backend.Script("12{BS}{ENTER}");
  console.Locate(24, 13);
  // The prompt fills columns 13 to 24, the 1 goes to column 25, and the 2 in column 26 is erased
  // again. The 14 characters read back therefore end in a blank.
  console.ReadLine("Hit <RETURN>", QuestionMark::kNone);
  EXPECT_EQ(console.Model().TextAt(24, 13, 14), "Hit <RETURN>1 ");
  // The colour 7 set for mode 9 does not carry over: the switch homes the cursor and gives the
  // text the new mode's own colour.
  console.Screen(2);
  console.Print("x");
  EXPECT_EQ(console.Model().At(1, 1).fg, 1) << "the two-colour screen writes in colour 1";
}

}  // namespace
}  // namespace qx
