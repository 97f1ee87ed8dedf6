// Start-up, the main menu's dispatch and the Fourier analysis menu through
// the headless console: QXDAT failures, the topic programs started by
// location, the refusal, the end, and the ways back to the main menu.
#include "shell/start_up.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "services/run_on_console.h"
#include "shell/error_explanation.h"
#include "shell/fourier_menu.h"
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

// Thrown by the test's program starter in place of replacing the process.
struct Started {
  std::string path;
  std::string name;
};

void MakeProgramFile(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  TempFolder::Write(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), 0755);
}

void WriteSetup(int location, int emphColor = kEmphColor) {
  TempFolder::Write("QXDAT",
                    std::to_string(location) + "\r\n7\r\n1\r\n" + std::to_string(emphColor) + "\r\n4\r\n9\r\n");
}

class StartUpTest : public test::ShellTest {
 public:
  StartUpTest() {
    console.SetProgramStarter([](const std::string& path, const std::string& name) { throw Started{path, name}; });
  }
  // The main menu's item 1 highlighted on a screen of its own.
  void ExpectMainMenuAtItemOne() const {
    EXPECT_EQ(Trimmed(4), std::string(33, ' ') + "MAIN MENU") << Dump(Screen());
    ExpectCells(10, 21, " 1)  Circuit Design Utilities", kEmphColor, kEmphBackground);
    ExpectCells(11, 21, " 2)  Systems, Poles & Zeros", kTextColor, kTextBackground);
  }
};

// A missing, short or wrong QXDAT ends with the report, and below it what
// went wrong: for a missing, short or overlong one the folder it was
// looked for in and what to run, for a folder at its name what is there,
// whatever the position reads.
TEST_F(StartUpTest, AMissingShortOrWrongSetupFileEndsWithTheReportAndWhatToRun) {
  struct Case {
    const char* name;
    std::optional<std::string> setupFile;
    std::string report;
    std::string explanation;              // % stands for the current folder
    std::function<void()> plant = [] {};  // puts something else at QXDAT
  } const cases[] = {
      {"missing", std::nullopt,
       "Error 53 at pgm-ctr: ", "QXDAT was not found in the folder %: run QXNSTAL in this folder first."},
      {"five fields", "1\r\n7\r\n1\r\n14\r\n4\r\n", "Error 62 at pgm-ctr: ",
       "QXDAT in the folder % ended before all its numbers were read: run QXNSTAL in this folder to write it "
       "again."},
      {"a field outside 16 bits", "1\r\n7\r\n1\r\n40000\r\n4\r\n9\r\n",
       "Error 6 at pgm-ctr: ", "A number was too large for where it is kept."},
      {"a field of 301 characters", "1\r\n7\r\n1\r\n14\r\n4\r\n" + std::string(300, '0') + "9\r\n",
       "Error 23 at pgm-ctr: ",
       "Field 6 of QXDAT in the folder % is longer than 255 characters: run QXNSTAL in this folder to write it "
       "again."},
      {"a folder", std::nullopt, "Error 75 at pgm-ctr: ", "QXDAT in the folder % is a folder, not a plain file.",
       [] { std::filesystem::create_directory("QXDAT"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("QXDAT");
    if (c.setupFile) TempFolder::Write("QXDAT", *c.setupFile);
    c.plant();
    Console fresh(backend);
    MainProgram freshProgram{fresh, {}};
    const int status = RunOnConsole(
        fresh, [&] { RunQxMain(freshProgram); }, ExplainQxMainError);
    EXPECT_EQ(status, 1);
    const ScreenModel& screen = fresh.Model();
    EXPECT_TRUE(test::TrimmedRow(screen, 1).starts_with(c.report)) << Dump(screen);
    std::string want = c.explanation;
    if (const std::size_t mark = want.find('%'); mark != std::string::npos) {
      want.replace(mark, 1, std::filesystem::current_path().string());
    }
    std::string shown;
    for (int row = 2; row <= 25; ++row) shown += screen.RowText(row);
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, want) << Dump(screen);
  }
}

TEST_F(StartUpTest, AnEmphasizedColourTheScreenRejectsEndsAtTheFirstHighlight) {
  TempFolder::Write("QXDAT", "1\r\n7\r\n1\r\n40\r\n4\r\n9\r\n");
  const int status = RunOnConsole(console, [this] { RunQxMain(program); });
  EXPECT_EQ(status, 1);
  // The cursor stood on item 1's line when the colour was refused: the
  // report starts the line below it, over item 2's row, and its three
  // lines leave the items below them as they were.
  ExpectCells(10, 21, " 1)  Circuit Design Utilities", kTextColor, kTextBackground);
  EXPECT_TRUE(Trimmed(11).starts_with("Error 5 at pgm-ctr: ")) << Dump(Screen());
  ExpectCells(14, 21, " 5)  Switched Cap & Digital Filters", kTextColor, kTextBackground);
  EXPECT_EQ(Trimmed(16), "") << Dump(Screen());
}

TEST_F(StartUpTest, ShowsTheMainMenuOnTheTextScreenInTheNormalColours) {
  ASSERT_EQ(RunProgram("").outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(Screen().mode, 0);
  ExpectMainMenuAtItemOne();
  ExpectCells(1, 1, std::string(80, ' '), kTextColor, kTextBackground);
}

struct LaunchCase {
  int location;
  const char* keys;
  const char* name;
  const char* path;
};

class Launch : public StartUpTest, public ::testing::WithParamInterface<LaunchCase> {};

// "location1_3_ENTER" for location 1 and the keys "3{ENTER}".
std::string LocationAndKeysName(int location, const char* keys) {
  const std::string number = location < 0 ? "minus" + std::to_string(-location) : std::to_string(location);
  return "location" + number + "_" + test::CaseName(keys);
}

TEST_P(Launch, StartsTheTopicProgramByLocation) {
  const LaunchCase& launch = GetParam();
  WriteSetup(launch.location);
  MakeProgramFile(launch.path);
  backend.Script(launch.keys);
  try {
    RunQxMain(program);
    FAIL() << "no program started" << Dump(Screen());
  } catch (const Started& started) {
    EXPECT_EQ(started.name, launch.name);
    EXPECT_EQ(started.path, launch.path);
  }
  // The screen was cleared before the start; all files are closed.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Trimmed(row), "") << row << Dump(Screen());
  EXPECT_FALSE(console.FileOpen());
}

INSTANTIATE_TEST_SUITE_P(Items, Launch,
                         ::testing::Values(LaunchCase{1, "{ENTER}", "TOPIC1.EXE", "./TOPIC1.EXE"},
                                           LaunchCase{2, "{ENTER}", "TOPIC1.EXE", "./TOPIC1.EXE"},
                                           LaunchCase{0, "{ENTER}", "TOPIC1.EXE", "./TOPIC1.EXE"},
                                           LaunchCase{0, "2{ENTER}", "TOPIC2.EXE", "./TOPIC2.EXE"},
                                           LaunchCase{2, "{DOWN}{ENTER}", "TOPIC2.EXE", "./TOPIC2.EXE"},
                                           LaunchCase{1, "3{ENTER}", "TOPIC3.EXE", "./TOPIC3.EXE"},
                                           LaunchCase{2, "3{ENTER}", "B:TOPIC3.EXE", "./B/TOPIC3.EXE"},
                                           LaunchCase{1, "5{ENTER}", "TOPIC5.EXE", "./TOPIC5.EXE"},
                                           LaunchCase{2, "5{ENTER}", "B:TOPIC5.EXE", "./B/TOPIC5.EXE"}),
                         [](const ::testing::TestParamInfo<LaunchCase>& param) {
                           return LocationAndKeysName(param.param.location, param.param.keys);
                         });

TEST_F(StartUpTest, MissingTopicProgramEndsWithError53) {
  WriteSetup(2);
  MakeProgramFile("./TOPIC3.EXE");  // in the wrong folder for location 2
  const test::RunResult result = RunProgram("3{ENTER}");
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_EQ(result.errorNumber, 53);
}

class Refusal : public StartUpTest, public ::testing::WithParamInterface<std::tuple<int, const char*>> {};

TEST_P(Refusal, ItemsThreeAndFiveWithoutALocation) {
  const auto [location, keys] = GetParam();
  WriteSetup(location);
  MakeProgramFile("./TOPIC3.EXE");
  MakeProgramFile("./TOPIC5.EXE");
  ASSERT_EQ(RunProgram(keys).outcome, Outcome::kWaitingForKey);
  ExpectRows({"You must run QXNSTAL first.", "Hit <RETURN> to quit."});
  ExpectCells(1, 1, "You must run QXNSTAL first.", kTextColor, kTextBackground);
  EXPECT_EQ(Screen().cursorRow, 2);
  EXPECT_EQ(Screen().cursorCol, 22);
  // The program starts again from QXDAT; this time ENTER ends it.
  EXPECT_EQ(RunProgram(std::string(keys) + "{ENTER}").outcome, Outcome::kEnded);
  // Whatever is typed ends it: the answer is not read as a number.
  EXPECT_EQ(RunProgram(std::string(keys) + "1E39{ENTER}").outcome, Outcome::kEnded);
  EXPECT_EQ(RunProgram(std::string(keys) + "1E400{ENTER}").outcome, Outcome::kEnded);
}

INSTANTIATE_TEST_SUITE_P(Locations, Refusal,
                         ::testing::Values(std::tuple{0, "3{ENTER}"}, std::tuple{0, "5{ENTER}"},
                                           std::tuple{3, "3{ENTER}"}, std::tuple{-1, "5{ENTER}"}),
                         [](const ::testing::TestParamInfo<Refusal::ParamType>& param) {
                           return LocationAndKeysName(std::get<0>(param.param), std::get<1>(param.param));
                         });

TEST_F(StartUpTest, ReturnToDosLeavesAnEmptyScreenInTheNormalColours) {
  ASSERT_EQ(RunProgram("6{ENTER}").outcome, Outcome::kEnded);
  for (int row = 1; row <= 25; ++row) ExpectCells(row, 1, std::string(80, ' '), kTextColor, kTextBackground);
}

TEST_F(StartUpTest, FourierMenuAndBackToTheMainMenu) {
  ASSERT_EQ(RunProgram("4{ENTER}").outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(Trimmed(2), std::string(29, ' ') + "4. FOURIER ANALYSIS") << Dump(Screen());
  ExpectCells(7, 20, " 1)  Fourier Series Coefficients", kEmphColor, kEmphBackground);
  ASSERT_EQ(RunProgram("4{ENTER}5{ENTER}").outcome, Outcome::kWaitingForKey);
  ExpectMainMenuAtItemOne();
  ASSERT_EQ(RunProgram("4{ENTER}5{ENTER}4{ENTER}").outcome, Outcome::kWaitingForKey);
  ExpectCells(7, 20, " 1)  Fourier Series Coefficients", kEmphColor, kEmphBackground);
}

TEST_F(StartUpTest, ReturnToMainMenuReadsTheSetupFileAgain) {
  ASSERT_EQ(Run("4{ENTER}", [this] { EXPECT_EQ(RunStartUp(program), Next::kFourierMenu); }).outcome,
            Outcome::kReturned);
  WriteSetup(1, 2);
  ASSERT_EQ(Run("5{ENTER}", [this] { EXPECT_EQ(RunFourierMenu(program), Next::kStartUp); }).outcome,
            Outcome::kReturned);
  ASSERT_EQ(Run("", [this] { RunStartUp(program); }).outcome, Outcome::kWaitingForKey);
  ExpectCells(10, 21, " 1)  Circuit Design Utilities", 2, kEmphBackground);
}

TEST_F(StartUpTest, FourierMenuItemsLeadToTheirTools) {
  const std::pair<const char*, Next> cases[] = {{"{ENTER}", Next::kCoefficients},
                                                {"2{ENTER}", Next::kPlotter},
                                                {"3{ENTER}", Next::kGcd},
                                                {"{UP}{UP}{ENTER}", Next::kRational},
                                                {"{UP}{ENTER}", Next::kStartUp}};
  LoadSetupRecord(console, program.setup);
  for (const auto& [keys, want] : cases) {
    Next next = Next::kEnd;
    ASSERT_EQ(Run(keys, [&] { next = RunFourierMenu(program); }).outcome, Outcome::kReturned) << keys;
    EXPECT_EQ(next, want) << keys;
    // The menu clears the screen behind it.
    EXPECT_EQ(Trimmed(2), "") << keys << Dump(Screen());
  }
}

TEST_F(StartUpTest, AfterAToolTheFourierMenuStartsAtItemOne) {
  // The GCD tool with 5 and 3 goes straight to its closing question.
  ASSERT_EQ(RunProgram("4{ENTER}3{ENTER}5{ENTER}3{ENTER}n{ENTER}").outcome, Outcome::kWaitingForKey);
  ExpectCells(7, 20, " 1)  Fourier Series Coefficients", kEmphColor, kEmphBackground);
  ExpectCells(9, 20, " 3)  Greatest Common Divisor of 2 Nos.", kTextColor, kTextBackground);
  // The F1 trap is off: F1 is a rejected key of the menu.
  EXPECT_FALSE(console.F1TrapOn());
  ASSERT_EQ(RunProgram("4{ENTER}3{ENTER}5{ENTER}3{ENTER}n{ENTER}{F1}").outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(backend.Beeps(), 1);
}

}  // namespace
}  // namespace qx
