// A session typed at a terminal and recorded with --record, then replayed
// from its record: the replay keeps every screen the session kept with
// Ctrl-P, byte for byte (picture, text, sound, numbers), and its last
// screen is the one the session ended at, also when it was cut in the
// middle of a line. The replay's results.json is checked against the
// schema and against answers computed independently.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/dialogue_test.h"
#include "support/fake_terminal.h"
#include "support/results_check.h"

namespace qx {
namespace {

using namespace std::chrono_literals;
using test::FakeTerminal;
using test::TempFolder;

const std::filesystem::path kBin = QX_BIN_DIR;
const std::filesystem::path kSource = QX_SOURCE_DIR;

// How the session ends.
enum class Ending {
  kCtrlC,      // typed: the program ends at once, status 0
  kHangUp,     // the window closed: SIGHUP
  kTerminate,  // SIGTERM
  kItself,     // its own last step (the steps type it), status 0
  kError,      // an error report, status 1
};

struct Step {
  std::string shown;  // the screen shows this ...
  std::string keys;   // ... and then these bytes are typed
};

struct Session {
  const char* name;
  const char* program;  // "QXMAIN" or "QXNSTAL"
  int graphicsMode;
  std::vector<Step> steps;
  Ending ending;
  // The replay's last screen is the one the terminal showed at the end
  // (false where the program itself ended and left no screen to compare).
  bool sameLastScreen = true;
};

// The main menu's Fourier Analysis.
const Step kFourier{"MAIN MENU", "4\r"};

std::vector<Step> Steps(std::vector<Step> steps) {
  steps.insert(steps.begin(), kFourier);
  return steps;
}

const Session kSessions[] = {
    {"GcdInHz", "QXMAIN", 9,
     Steps({{"4. FOURIER ANALYSIS", "3\r"},
            {"A = ?", "12\r"},
            {"B = ?", "18\x10\r"},
            {"Fourier series terms?", "y\r"},
            {"Which, 1 or 2", "1\r"},
            {"other numbers for which", "\x10n\r"},
            {"4. FOURIER ANALYSIS", ""}}),
     Ending::kCtrlC},
    {"GcdInRadPerSecEndedBySigterm", "QXMAIN", 9,
     Steps({{"4. FOURIER ANALYSIS", "3\r"},
            {"A = ?", "12\r"},
            {"B = ?", "18\r"},
            {"Fourier series terms?", "y\r"},
            {"Which, 1 or 2", "2\r"},
            {"other numbers for which", "\x10"}}),
     Ending::kTerminate},
    {"GcdWhoseOnlyCommonDivisorIsOne", "QXMAIN", 9,
     Steps({{"4. FOURIER ANALYSIS", "3\r"}, {"A = ?", "7\r"}, {"B = ?", "9\r"}, {"only common divisor is 1", "\x10"}}),
     Ending::kCtrlC},
    {"GcdRefusingANegativeNumberThenAPaste", "QXMAIN", 9,
     Steps({{"4. FOURIER ANALYSIS", "3\r"},
            {"A = ?", "-3\r"},
            {"Start again.", "8\r12\rn\r"},
            {"other numbers for which", "\x10"}}),
     Ending::kCtrlC},
    {"RationalApproximationOfPi", "QXMAIN", 9,
     Steps({{"4. FOURIER ANALYSIS", "4\r"},
            {"What is the number", "3.14159\r"},
            {"What order", "4\r"},
            {"try another approximation", "\x10"}}),
     Ending::kCtrlC},
    {"RationalOfANegativeNumberAtAFractionalOrder", "QXMAIN", 9,
     Steps({{"4. FOURIER ANALYSIS", "4\r"},
            {"What is the number", "-0.75\r"},
            {"What order", "2.5\r"},
            {"try another approximation", "\x10y\r"},
            {"What is the number", "0.1\r19\r"},
            {"try another approximation", "\x10"}}),
     Ending::kCtrlC},
    {"CoefficientsWithChartAndPlotKept", "QXMAIN", 9,
     Steps({{"4. FOURIER ANALYSIS", "1\r"},
            {"How many data points", "8\r"},
            {"sampled values", "1\r1\r1\r1\r-1\r-1\r-1\r-1\r"},
            {"see the Fourier magnitudes", "\x10\r"},
            {"given by these 10 harmonics", "\x10\r"},
            {"Hit <RETURN> to continue.", "\x10\r"},
            {"listing of the amplitudes", "n\r"},
            {"coefficients for another f(t)", "\x10"}}),
     Ending::kCtrlC},
    {"CoefficientsOnTheCgaScreenSamplesPasted", "QXMAIN", 2,
     Steps({{"4. FOURIER ANALYSIS", "1\r"},
            {"How many data points", "5\r0\r1\r2.5\r-4\r0.125\r"},
            {"see the Fourier magnitudes", "\r"},
            {"given by these 10 harmonics", "\x10"}}),
     Ending::kHangUp, false},
    {"PlotterCosAndSinWithThePlotKept", "QXMAIN", 9,
     Steps({{"4. FOURIER ANALYSIS", "2\r"},
            {"average value of f(t)", "0.5\r"},
            {"How many harmonics", "3\r"},
            {"(Which, 1 or 2)", "2\r"},
            {"Sin magnitude", "1,0\r0,0.5\r0.25,-0.25\r"},
            {"Hit <RETURN> to continue.", "\x10\r"},
            {"listing of the amplitudes", "n\r"},
            {"another truncated series", "n\r"},
            {"4. FOURIER ANALYSIS", "\x10"}}),
     Ending::kCtrlC},
    {"PlotterMagnitudeAndAngleWithATablePageKept", "QXMAIN", 8,
     Steps({{"4. FOURIER ANALYSIS", "2\r"},
            {"average value of f(t)", "1\r"},
            {"How many harmonics", "2\r"},
            {"(Which, 1 or 2)", "1\r"},
            {"Phase angle in degrees", "2,30\r1,-90\r"},
            {"Hit <RETURN> to continue.", "\r"},
            {"listing of the amplitudes", "y\r"},
            {"-MORE-", "\x10"}}),
     Ending::kCtrlC},
    {"F1AtAPromptInterruptsTheTool", "QXMAIN", 9,
     Steps({{"4. FOURIER ANALYSIS", "3\r"},
            {"A = ?", "5\x1bOP\r"},
            {"INTERRUPTED!", "\x10"}}),
     Ending::kCtrlC},
    {"CtrlFInterruptsAsF1Does", "QXMAIN", 9,
     Steps({{"4. FOURIER ANALYSIS", "4\r"},
            {"What is the number", "2\x06\r"},
            {"INTERRUPTED!", "\x10n\r"},
            {"4. FOURIER ANALYSIS", "\x10"}}),
     Ending::kCtrlC},
    {"F1OnThePlotGoesBackToText", "QXMAIN", 9,
     Steps({{"4. FOURIER ANALYSIS", "2\r"},
            {"average value of f(t)", "0\r2\r2\r1,0\r0,1\r"},
            {"Hit <RETURN> to continue.", "\x1b[11~\r"},
            {"INTERRUPTED!", "\x10"}}),
     Ending::kCtrlC},
    {"EditingWithBackspaceEscAndLeft", "QXMAIN", 9,
     Steps({{"4. FOURIER ANALYSIS", "3\r"},
            {"A = ?", "123\x7f\x7f\x1b[D9\r"},
            {"B = ?", "77\x1b"},
            {"B = ?", "\x10"},
            {"B = ?", "6\r"},
            {"Fourier series terms?", "\x10"}}),
     Ending::kCtrlC},
    // An accented letter is taken as its character of the PC's set, and
    // recorded as that byte; one the set lacks is not taken. (The kept text
    // writes the PC's characters above 127 as "?", so the screen kept with
    // Ctrl-P, byte for byte, stands for the last one here.)
    {"AccentedLettersAsThePcHasThem", "QXMAIN", 9,
     Steps({{"4. FOURIER ANALYSIS", "3\r"}, {"A = ?", "\xc3\xa9" "12\xe2\x82\xac\r"}, {"A = ?", "\x10"}}),
     Ending::kCtrlC, false},
    {"MenusByArrowsAndAWrongDigit", "QXMAIN", 9,
     {{"MAIN MENU", "\x1b[B\x1b[B\x1b[B\r"},
      {"4. FOURIER ANALYSIS", "9\x1b[A\x1b[A\x10"},
      {"4. FOURIER ANALYSIS", "\r"},
      {"RATIONAL APPROXIMATION", "\x10"}},
     Ending::kCtrlC},
    // Keys typed ahead of a menu are thrown away by it, and so are not
    // in the record: replayed, they would choose an item.
    {"KeysTypedAheadOfAMenuAreNotRecorded", "QXMAIN", 9,
     {{"MAIN MENU", "4\r3\r"}, {"4. FOURIER ANALYSIS", "\x10"}},
     Ending::kCtrlC},
    {"TheScoldingPathBackToTheMainMenu", "QXMAIN", 9,
     Steps({{"4. FOURIER ANALYSIS", "1\r"},
            {"How many data points", "0\r"},
            {"Now hit <RETURN>.", "\x10\r"},
            {"MAIN MENU", "\x10"}}),
     Ending::kCtrlC},
    {"AStopAndAWindowChangeAreNoKeys", "QXMAIN", 9,
     Steps({{"4. FOURIER ANALYSIS", "3\r"}, {"A = ?", "4"}, {"A = ? 4", "\x1a"}, {"A = ? 4", "2\r"}, {"B = ?", "\x10"}}),
     Ending::kCtrlC},
    {"HangUpInTheMiddleOfALine", "QXMAIN", 9,
     Steps({{"4. FOURIER ANALYSIS", "3\r"}, {"A = ?", "12\r"}, {"B = ?", "1\x10"}, {"B = ? 1", "8"}}),
     Ending::kHangUp},
    {"AnErrorReportEndsTheSession", "QXMAIN", 9,
     Steps({{"4. FOURIER ANALYSIS", "2\r"},
            {"average value of f(t)", "3e38\r2\r2\r"},
            {"Sin magnitude", "\x10" "3e38,0\r3e38,0\r"}}),
     Ending::kError, false},
    {"QxnstalsDialogueToTheSave", "QXNSTAL", 9,
     {{"Hit <RETURN> to continue.", "\r"},
      {"Enter 1, 2, or 3:", "2\r"},
      {"Normal text (0-15)", "14\r"},
      {"Normal background (0-7)", "1\r"},
      {"Emphasized text (0-15)", "15\r"},
      {"Background for emphasized text (0-7)", "4\r"},
      {"Enter 1, 2 or 3: ?", "\x10" "2\r"}},
     Ending::kItself, false},
};

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The kept files of a folder (QX-NNNN.*), by name.
std::vector<std::string> KeptFiles(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("QX-")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Rows without the blank ones at the end.
std::string WithoutTrailingBlankRows(std::string rows) {
  rows.erase(rows.find_last_not_of('\n') + 1);
  return rows;
}

std::size_t Bells(std::string_view bytes) { return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\a')); }

class SessionRecord : public ::testing::TestWithParam<Session> {};

TEST_P(SessionRecord, ReplaysToTheScreensItKept) {
  const Session& s = GetParam();
  const TempFolder folder;
  const std::filesystem::path live = folder.Path() / "live";
  std::filesystem::create_directory(live);
  const std::string setup = test::ExampleSetupFile(s.graphicsMode);
  TempFolder::Write((live / "QXDAT").string(), setup);

  // The session, on a terminal that shows pictures in braille with their
  // captions as text.
  FakeTerminal terminal(test::PlainProfile(), 80, 25);
  terminal.Start({(kBin / s.program).string(), "--record", "session.keys"}, live.string());
  for (const Step& step : s.steps) {
    ASSERT_TRUE(terminal.WaitForScreen(step.shown)) << step.shown << "\n" << terminal.ScreenText();
    const std::size_t bells = Bells(terminal.Output());
    if (step.keys == "\x1a") {
      // Ctrl-Z stops the program; in between the window changes; fg.
      terminal.Type(step.keys);
      ASSERT_TRUE(terminal.WaitStopped());
      terminal.Resize(100, 30, 0, 0);
      terminal.Signal(SIGCONT);
      terminal.Settle(100ms);
      terminal.Resize(80, 25, 0, 0);
      continue;
    }
    terminal.Type(step.keys);
    // A kept screen rings when its files are written.
    const auto kept = static_cast<std::size_t>(std::count(step.keys.begin(), step.keys.end(), '\x10'));
    if (kept > 0) {
      ASSERT_TRUE(terminal.RunUntil([&] { return Bells(terminal.Output()) >= bells + kept; })) << step.shown;
    }
  }
  terminal.Settle(200ms);
  const std::string lastScreen = WithoutTrailingBlankRows(terminal.ScreenText());
  std::optional<int> status;
  switch (s.ending) {
    case Ending::kCtrlC:
      terminal.Type("\x03");
      status = terminal.WaitExit();
      ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
      break;
    case Ending::kHangUp:
    case Ending::kTerminate: {
      const int signalNumber = s.ending == Ending::kHangUp ? SIGHUP : SIGTERM;
      terminal.Signal(signalNumber);
      status = terminal.WaitExit();
      ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == signalNumber);
      break;
    }
    case Ending::kItself:
    case Ending::kError:
      status = terminal.WaitExit();
      ASSERT_TRUE(status && WIFEXITED(*status)) << terminal.ScreenText();
      EXPECT_EQ(WEXITSTATUS(*status), s.ending == Ending::kError ? 1 : 0) << terminal.ScreenText();
      break;
  }

  // Only the program's keys are in the record: not the Ctrl-C that ended
  // it, not Ctrl-Z, not a change of the window.
  const std::string record = Read(live / "session.keys");
  for (const char* foreign : {"{CTRLC}", "{CTRL-C}", "{CTRL-Z}"}) {
    EXPECT_EQ(record.find(foreign), std::string::npos) << foreign << " in\n" << record;
  }

  // The replay, from the same QXDAT as the session began with.
  const std::filesystem::path again = folder.Path() / "again";
  std::filesystem::create_directory(again);
  TempFolder::Write((again / "QXDAT").string(), setup);
  std::filesystem::copy_file(live / "session.keys", again / "session.keys");
  const std::string command = "cd '" + again.string() + "' && '" + (kBin / s.program).string() +
                              "' --script session.keys --out out >/dev/null 2>replay.err";
  const int replayed = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(replayed));
  EXPECT_EQ(WEXITSTATUS(replayed), s.ending == Ending::kError ? 1 : 0) << Read(again / "replay.err");

  const std::vector<std::string> keptLive = KeptFiles(live);
  const std::vector<std::string> keptAgain = KeptFiles(again / "out");
  ASSERT_FALSE(keptLive.empty()) << "every session keeps a screen";
  for (const std::string& name : keptLive) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::filesystem::exists(again / "out" / name)) << "the record:\n" << record;
    EXPECT_TRUE(Read(live / name) == Read(again / "out" / name)) << "the record:\n" << record;
  }
  // One more: the replay's last screen, where the keys ran out.
  ASSERT_GT(keptAgain.size(), keptLive.size());
  const std::string lastKept = keptAgain.back().substr(0, keptAgain.back().find('.'));
  const std::string lastText = Read(again / "out" / (lastKept + ".txt"));
  if (s.sameLastScreen) {
    EXPECT_EQ(WithoutTrailingBlankRows(lastText), lastScreen) << "the record:\n" << record;
  } else if (s.ending == Ending::kError) {
    EXPECT_NE(lastText.find("Error 6 at pgm-ctr: "), std::string::npos) << lastText;
  }

  EXPECT_EQ(test::ResultsProblemsUnder(again / "out"), "");
}

// A record never replaces a file nor is written through a link, and a
// record that cannot be made is said before the terminal is taken: the
// words are all the terminal gets, and the status is 2.
TEST(SessionRecordRefused, AnExistingFileALinkOrNoFolderBeforeTheScreenIsTaken) {
  const TempFolder folder;
  TempFolder::Write("QXDAT", test::kExampleSetupFile);
  TempFolder::Write("handed-in.keys", "4\n");
  std::filesystem::create_symlink("handed-in.keys", "link.keys");
  std::filesystem::create_symlink("nowhere.keys", "dangling.keys");
  struct Case {
    const char* program;
    const char* file;
    std::string words;
  } const cases[] = {
      {"QXMAIN", "handed-in.keys", "it exists already, and a record never replaces a file"},
      {"QXNSTAL", "handed-in.keys", "it exists already, and a record never replaces a file"},
      {"QXMAIN", "link.keys", "it exists already, and a record never replaces a file"},
      {"QXMAIN", "dangling.keys", "it exists already, and a record never replaces a file"},
      {"QXMAIN", "no/such/folder.keys", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.file);
    FakeTerminal terminal(test::XtermProfile(), 80, 25);
    terminal.Start({(kBin / c.program).string(), "--record=" + std::string(c.file)}, folder.Path().string());
    const std::optional<int> status = terminal.WaitExit();
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 2);
    std::string output = terminal.Output();
    std::erase(output, '\r');
    EXPECT_EQ(output, std::string(c.program) + ": cannot record the keys in " + c.file + ": " + c.words + "\n");
    EXPECT_TRUE(terminal.LineModeAndEcho());
  }
  EXPECT_EQ(TempFolder::Read("handed-in.keys"), "4\n");
  EXPECT_FALSE(std::filesystem::exists("nowhere.keys"));

  // Without a terminal to run on, no session began: the file made for its
  // record goes again, so the same name can be given in a terminal.
  const int status = std::system(("'" + (kBin / "QXMAIN").string() +
                                  "' --record first.keys </dev/null >/dev/null 2>no-terminal.err").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(Read("no-terminal.err").find("QX must be started in a terminal window"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("first.keys"));
}

// The README's walk-through for a teacher: a folder of hand-ins replayed
// in one run, every results.json checked, and the README's jq line, run as
// it stands there, lists each student's GCD.
TEST(HandIns, AFolderIsMarkedAndTheReadmesJqLineListsEachAnswer) {
  std::string jq;
  {
    std::ifstream readme(kSource / "README.md");
    std::string line;
    while (std::getline(readme, line)) {
      if (line.find("jq -r '") != std::string::npos) jq = line.substr(line.find("jq"));
    }
  }
  ASSERT_FALSE(jq.empty()) << "the README has its jq line";
  if (std::system("command -v jq >/dev/null") != 0) GTEST_SKIP() << "jq is not installed (apt-get install jq)";

  const TempFolder folder;
  TempFolder::Write("QXDAT", test::kExampleSetupFile);
  std::filesystem::create_directory("hand-ins");
  TempFolder::Write("hand-ins/ann.keys", "4\n3\n12\n18\ny\n1\n{CTRLP}n\n4\n3.14159\n4\n");
  TempFolder::Write("hand-ins/bob.keys", "4\n3\n7\n9\n");
  TempFolder::Write("hand-ins/cleo.keys", "4\n3\n12{CTRL-F}\n");
  TempFolder::Write("hand-ins/dan.keys", "4\n{F13}\n");
  const int status = std::system(("'" + (kBin / "QXMAIN").string() +
                                  "' --script hand-ins --out marks >/dev/null 2>marks.err").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "dan's hand-in has a wrong key";

  EXPECT_EQ(test::ResultsProblemsUnder("marks"), "");
  EXPECT_FALSE(std::filesystem::exists("marks/dan/results.json"));
  // {CTRL-F} interrupted Cleo's GCD tool, as Ctrl-F does on a terminal.
  EXPECT_NE(Read("marks/cleo/results.json").find("\"tool\":\"gcd\",\"typed\":{},\"answered\":{},\"outcome\":\"interrupted\""),
            std::string::npos)
      << Read("marks/cleo/results.json");

  EXPECT_EQ(std::system((jq + " >answers.txt").c_str()), 0) << jq;
  EXPECT_EQ(Read("answers.txt"), "ann\t6\nbob\t1\ncleo\ndan\n") << jq;
}

INSTANTIATE_TEST_SUITE_P(TypedAtATerminal, SessionRecord, ::testing::ValuesIn(kSessions),
                         [](const ::testing::TestParamInfo<Session>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qx
