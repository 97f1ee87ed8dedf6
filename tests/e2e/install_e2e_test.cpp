// QX as a user and a packager meet it outside a terminal session of its
// own: the options of both programs answered without a terminal, a key
// script replayed into pictures, and the installed launcher started from an
// empty folder with an empty home.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "apps/main_dispatch.h"
#include "apps/replay.h"
#include "platform/headless_backend.h"
#include "platform/key_script_file.h"
#include "services/screen_keeper.h"
#include "support/dialogue_test.h"
#include "support/png_file.h"
#include "support/results_check.h"
#include "support/tmux_pane.h"

namespace qx {
namespace {

using test::Quote;
using test::TempFolder;

const std::filesystem::path kBin = QX_BIN_DIR;

struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs command with no terminal: standard input from /dev/null, TERM unset.
Finished RunWithoutTerminal(const std::string& command) {
  const std::string here = std::filesystem::current_path().string();
  const TempFolder scratch;  // the current folder until it goes
  const std::string out = (scratch.Path() / "out").string(), err = (scratch.Path() / "err").string();
  const int raw = std::system(
      ("cd " + Quote(here) + " && unset TERM && (" + command + ") </dev/null >" + Quote(out) + " 2>" + Quote(err))
          .c_str());
  Finished finished;
  finished.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  finished.out = TempFolder::Read(out);
  finished.err = TempFolder::Read(err);
  return finished;
}

TEST(ProgramOptions, AnsweredWithoutATerminal) {
  struct Case {
    std::string command;
    int status;
    std::string out;  // the start of standard output
    std::string err;  // found in standard error
  } const cases[] = {
      {"QXMAIN --help", 0, "Usage: QXMAIN [--record FILE]\n", ""},
      {"QXNSTAL --help", 0, "Usage: QXNSTAL [--record FILE]\n", ""},
      {"QXMAIN --version", 0, "QXMAIN (QX - Circuit and Systems Design) " QX_VERSION "\n", ""},
      {"QXNSTAL --version", 0, "QXNSTAL (QX - Circuit and Systems Design) " QX_VERSION "\n", ""},
      {"QXMAIN --colour", 2, "", "QXMAIN: unknown option '--colour'"},
      {"QXNSTAL -x", 2, "", "QXNSTAL: unknown option '-x'"},
      {"QXNSTAL --script keys --out dir", 2, "", "QXNSTAL: cannot read the key script keys"},
      {"QXMAIN --record keys --script k --out o", 2, "", "QXMAIN: --record is for a session on the terminal"},
      {"QXNSTAL --record=", 2, "", "QXNSTAL: option --record needs a file name"},
      {"QXMAIN --script keys", 2, "", "QXMAIN: --script needs --out DIR"},
      {"QXMAIN --script=keys", 2, "", "QXMAIN: --script needs --out DIR"},
      {"QXMAIN --out= --script keys", 2, "", "QXMAIN: option --out needs a file name"},
      {"QXMAIN --script", 2, "", "QXMAIN: option --script needs a file name"},
      {"QXMAIN extra", 2, "", "QXMAIN: unexpected argument 'extra'"},
      {"QXMAIN -- --help", 2, "", "QXMAIN: unexpected argument '--help'"},
      {"QXMAIN -h", 0, "Usage: QXMAIN [--record FILE]\n", ""},
      {"QXNSTAL -- -h", 2, "", "QXNSTAL: unexpected argument '-h'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Finished finished = RunWithoutTerminal(Quote((kBin / c.command.substr(0, c.command.find(' '))).string()) +
                                                 c.command.substr(c.command.find(' ')));
    EXPECT_EQ(finished.status, c.status) << finished.err;
    EXPECT_TRUE(finished.out.starts_with(c.out)) << finished.out;
    if (c.out.empty()) {
      EXPECT_EQ(finished.out, "");
    }
    EXPECT_NE(finished.err.find(c.err), std::string::npos) << finished.err;
  }
}

// The screen the headless console shows after script, as QXMAIN runs it.
ScreenModel HeadlessScreenAfter(const std::string& script) {
  HeadlessBackend backend(script);
  Console console(backend);
  MainProgram program{console, {}};
  EXPECT_EQ(test::RunUntilIdle([&] { RunQxMain(program); }).outcome, test::Outcome::kWaitingForKey);
  return console.Model();
}

// The GCD tool replayed from a key script: the screen kept with Ctrl-P and
// the last one, each the same text and pixels as the headless console.
TEST(KeyScriptReplay, TheGcdToolGivesTheScreensOfTheHeadlessConsole) {
  const TempFolder folder;
  TempFolder::Write("QXDAT", test::kExampleSetupFile);
  TempFolder::Write("keys", "4\n3\n12\n18{CTRLP}\r\nn\n");
  const Finished finished =
      RunWithoutTerminal("cd " + Quote(folder.Path().string()) + " && " + Quote((kBin / "QXMAIN").string()) +
                         " --script keys --out 'kept screens'");
  ASSERT_EQ(finished.status, 0) << finished.err;
  EXPECT_EQ(finished.out,
            "kept screens/QX-0001.png\nkept screens/QX-0001.txt\nkept screens/QX-0002.png\nkept screens/QX-0002.txt\n"
            "kept screens/results.json\n");

  struct Screen {
    std::string name;
    std::string script;
  } const screens[] = {
      {"QX-0001", "4{ENTER}3{ENTER}12{ENTER}18"},
      {"QX-0002", ScriptOfKeyFile("4\n3\n12\n18{CTRLP}\nn\n")},
  };
  for (const Screen& s : screens) {
    SCOPED_TRACE(s.name);
    const ScreenModel shown = HeadlessScreenAfter(s.script);
    const std::string base = "kept screens/" + s.name;
    EXPECT_EQ(TempFolder::Read(base + ".txt"), TextOfScreen(shown));
    const ScreenPicture picture = PictureOfScreen(shown);
    EXPECT_EQ(test::PictureDiffers(test::ReadPngFile(base + ".png"), picture.pixels, picture.mode), "");
  }
  EXPECT_NE(TempFolder::Read("kept screens/QX-0001.txt").find("  B = ? 18\n"), std::string::npos);
  EXPECT_NE(TempFolder::Read("kept screens/QX-0002.txt").find("GCD=  6"), std::string::npos);
  EXPECT_EQ(test::ResultsProblemsUnder(folder.Path()), "");
}

// A plot kept in a replay keeps its sound and its numbers too, and all
// four files are listed; the last screen, the closing question, keeps
// only picture and text.
TEST(KeyScriptReplay, APlotKeepsItsSoundAndNumbersAndAllAreListed) {
  const TempFolder folder;
  TempFolder::Write("QXDAT", test::kExampleSetupFile);
  TempFolder::Write("keys", "4\n2\n3\n2\n2\n1,0\n0,0.5\n{CTRLP}\nn\n");
  const Finished finished = RunWithoutTerminal("cd " + Quote(folder.Path().string()) + " && " +
                                               Quote((kBin / "QXMAIN").string()) + " --script keys --out out");
  ASSERT_EQ(finished.status, 0) << finished.err;
  EXPECT_EQ(finished.out,
            "out/QX-0001.png\nout/QX-0001.txt\nout/QX-0001.wav\nout/QX-0001.csv\n"
            "out/QX-0002.png\nout/QX-0002.txt\nout/results.json\n");
  EXPECT_NE(TempFolder::Read("out/QX-0001.txt").find("Hit <RETURN> to continue."), std::string::npos);
  // The plot told in words stands under the rows, as Ctrl-P keeps it on a
  // terminal.
  EXPECT_NE(
      TempFolder::Read("out/QX-0001.txt")
          .find("\n\nThe plot: f(t) over one period, t from 0 to 360 degrees, 126 points.\nFmax= +4.30 at 29 degrees"),
      std::string::npos)
      << TempFolder::Read("out/QX-0001.txt");
  EXPECT_TRUE(TempFolder::Read("out/QX-0001.wav").starts_with("RIFF"));
  EXPECT_TRUE(TempFolder::Read("out/QX-0001.csv").starts_with("n,t,degrees,f(t)\r\n1,0,0,4\r\n"));
  EXPECT_EQ(test::ResultsProblemsUnder(folder.Path()), "");
}

TEST(KeyScriptReplay, AWrongKeyNameOrAMissingScriptIsRefused) {
  const TempFolder folder;
  TempFolder::Write("keys", "4\n{F99}\n");
  const std::string qxmain = Quote((kBin / "QXMAIN").string());
  const std::string here = "cd " + Quote(folder.Path().string()) + " && ";
  const Finished wrong = RunWithoutTerminal(here + qxmain + " --script keys --out out");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("line 2"), std::string::npos) << wrong.err;
  // The reason a script cannot be read is given.
  const Finished missing = RunWithoutTerminal(here + qxmain + " --script=none --out=out");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read the key script none: No such file or directory"), std::string::npos)
      << missing.err;
  const Finished folderAsScript = RunWithoutTerminal(here + qxmain + " --script . --out out");
  EXPECT_EQ(folderAsScript.status, 2);
  EXPECT_NE(folderAsScript.err.find("the folder . holds no key scripts"), std::string::npos) << folderAsScript.err;
}

// A folder of key scripts: each *.keys file in name order, each a session of
// its own into a folder of its name; a failing one is named and the rest run.
TEST(KeyScriptReplay, AFolderOfScriptsRunsEachOnItsOwn) {
  const TempFolder folder;
  TempFolder::Write("QXDAT", test::kExampleSetupFile);
  std::filesystem::create_directory("scripts");
  TempFolder::Write("scripts/c.keys", "4\n3\n12\n18\n");
  TempFolder::Write("scripts/a.keys", "4\n3\n12\n18\n");
  TempFolder::Write("scripts/b.keys", "4\n{F99}\n");
  TempFolder::Write("scripts/notes.txt", "4\n");
  const Finished finished = RunWithoutTerminal("cd " + Quote(folder.Path().string()) + " && " +
                                               Quote((kBin / "QXMAIN").string()) + " --script scripts --out out");
  EXPECT_EQ(finished.status, 1);
  EXPECT_EQ(finished.out,
            "out/a/QX-0001.png\nout/a/QX-0001.txt\nout/a/results.json\n"
            "out/c/QX-0001.png\nout/c/QX-0001.txt\nout/c/results.json\nout/results.json\n");
  EXPECT_NE(finished.err.find("the key script b failed"), std::string::npos) << finished.err;
  EXPECT_NE(finished.err.find("line 2"), std::string::npos) << finished.err;
  // The second session starts at the main menu as the first did.
  const std::string first = TempFolder::Read("out/a/QX-0001.txt");
  EXPECT_NE(first.find("GCD=  6"), std::string::npos) << first;
  EXPECT_EQ(TempFolder::Read("out/c/QX-0001.txt"), first);
  EXPECT_FALSE(std::filesystem::exists("out/notes"));
  EXPECT_EQ(test::ResultsProblemsUnder(folder.Path()), "");
}

// Names a folder of scripts may hold: every script keeps its screens in a
// folder of its own inside the output folder ("..keys" and "...keys" would
// be the output folder itself and its parent), no control character of a
// name reaches the terminal, on either stream, and an entry *.keys that is
// no plain file is named as skipped.
TEST(KeyScriptReplay, EveryNameOfAFolderOfScriptsStaysInsideTheOutputFolderAndPrintable) {
  const TempFolder folder;
  TempFolder::Write("QXDAT", test::kExampleSetupFile);
  std::filesystem::create_directories("work/scripts");
  for (const char* name : {"...keys", "..keys", ".keys.keys", "a\nb.keys"}) {
    TempFolder::Write("work/scripts/" + std::string(name), "6\n");
  }
  TempFolder::Write("work/scripts/\x1b]0;TITLE\a.keys", "4\n{F99}\n");
  std::filesystem::create_directory("work/scripts/sub.keys");
  std::filesystem::create_symlink("nowhere", "work/scripts/gone.keys");
  const Finished finished =
      RunWithoutTerminal("cd " + Quote((folder.Path() / "work").string()) + " && cp ../QXDAT . && " +
                         Quote((kBin / "QXMAIN").string()) + " --script scripts --out out");
  EXPECT_EQ(finished.status, 1) << finished.err;
  EXPECT_EQ(finished.out,
            "out/...keys/QX-0001.png\nout/...keys/QX-0001.txt\nout/...keys/results.json\n"
            "out/..keys/QX-0001.png\nout/..keys/QX-0001.txt\nout/..keys/results.json\n"
            "out/.keys/QX-0001.png\nout/.keys/QX-0001.txt\nout/.keys/results.json\n"
            "$'out/a\\nb/QX-0001.png'\n$'out/a\\nb/QX-0001.txt'\n$'out/a\\nb/results.json'\n"
            "out/results.json\n");
  for (const char* line : {"QXMAIN: scripts/gone.keys is skipped: it is a link that leads nowhere, not a key script\n",
                           "QXMAIN: scripts/sub.keys is skipped: it is a folder, not a key script\n",
                           "QXMAIN: $'scripts/\\e]0;TITLE\\a.keys': line 2: ",
                           "QXMAIN: the key script $'\\e]0;TITLE\\a' failed (exit status 2)\n"}) {
    EXPECT_NE(finished.err.find(line), std::string::npos) << line << "\n" << finished.err;
  }
  for (const std::string& stream : {finished.out, finished.err}) {
    EXPECT_EQ(stream.find_first_of("\x1b\a\r"), std::string::npos) << stream;
  }
  // Nothing outside the output folder, nothing kept in it but folders and
  // the list of the scripts' results.
  std::vector<std::string> beside;
  for (const auto& entry : std::filesystem::directory_iterator("work")) beside.push_back(entry.path().filename());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"QXDAT", "out", "scripts"}));
  for (const auto& entry : std::filesystem::directory_iterator("work/out")) {
    EXPECT_TRUE(entry.is_directory() || entry.path().filename() == "results.json") << entry.path();
  }

  // An error report that names its folder, one whose name clears the screen.
  const std::string clearing = "\x1b[2J";
  std::filesystem::create_directory(clearing);
  TempFolder::Write(clearing + "/keys", "\n");
  const Finished report = RunWithoutTerminal("cd " + Quote((folder.Path() / clearing).string()) + " && " +
                                             Quote((kBin / "QXMAIN").string()) + " --script keys --out out");
  EXPECT_EQ(report.status, 1);
  EXPECT_NE(report.err.find("QXMAIN: Error 53 at pgm-ctr: "), std::string::npos) << report.err;
  EXPECT_NE(report.err.find("$'QXDAT was not found in the folder " + folder.Path().string() + "/\\e[2J: "),
            std::string::npos)
      << report.err;
  EXPECT_EQ(report.err.find('\x1b'), std::string::npos) << report.err;
  EXPECT_EQ(test::ResultsProblemsUnder(folder.Path()), "");
}

// A replay that ends with an error report says it on stderr as well, as a
// terminal session leaves it on the terminal: here a topic program that is
// not in the folder.
TEST(KeyScriptReplay, AnErrorReportIsSaidOnStandardError) {
  const TempFolder folder;
  TempFolder::Write("QXDAT", test::kExampleSetupFile);
  TempFolder::Write("keys", "1\n");
  const Finished finished = RunWithoutTerminal("cd " + Quote(folder.Path().string()) + " && " +
                                               Quote((kBin / "QXMAIN").string()) + " --script keys --out out");
  EXPECT_EQ(finished.status, 1);
  EXPECT_NE(finished.err.find("QXMAIN: Error 53 at pgm-ctr: "), std::string::npos) << finished.err;
  EXPECT_NE(finished.err.find("The program TOPIC1.EXE was not found in the folder"), std::string::npos) << finished.err;
  EXPECT_EQ(test::ResultsProblemsUnder(folder.Path()), "");
}

// What a program prints on standard output that cannot be written (a full
// disk) ends it with status 1 and a message, never a silent 0.
TEST(ProgramOptions, AFullStandardOutputIsAnError) {
  const TempFolder folder;
  TempFolder::Write("QXDAT", test::kExampleSetupFile);
  TempFolder::Write("keys", "6\n");
  const std::string here = "cd " + Quote(folder.Path().string()) + " && ";
  struct Case {
    std::string program;
    std::string arguments;
  } const cases[] = {
      {"QXMAIN", "--help"}, {"QXMAIN", "--version"}, {"QXNSTAL", "--help"}, {"QXMAIN", "--script keys --out out"},
      {"qx-web", "--help"},
  };
  for (const Case& c : cases) {
    if (!std::filesystem::exists(kBin / c.program)) continue;  // qx-web is not built everywhere
    SCOPED_TRACE(c.program + " " + c.arguments);
    const Finished finished =
        RunWithoutTerminal(here + Quote((kBin / c.program).string()) + " " + c.arguments + " >/dev/full");
    EXPECT_EQ(finished.status, 1) << finished.err;
    EXPECT_NE(finished.err.find(c.program + ": standard output could not be written: No space left on device"),
              std::string::npos)
        << finished.err;
  }
}

// A replay short of what the system lends: under a file size limit a kept
// screen fails as on a full disk (the program is not ended by SIGXFSZ), and
// with no descriptor left for QXDAT (standard input, output and error and
// the key script take all four) the report says that too many files are
// open, not that QXDAT may not be read.
TEST(KeyScriptReplay, ShortOfFileSizeOrDescriptorsTheWordsSayWhich) {
  const TempFolder folder;
  TempFolder::Write("QXDAT", test::kExampleSetupFile);
  TempFolder::Write("keys", "4\n3\n12\n18{CTRLP}\nn\n");
  const std::string qxmain = Quote((kBin / "QXMAIN").string());
  struct Case {
    const char* limit;
    std::string words;
  } const cases[] = {
      {"--fsize=1000",
       "QXMAIN: 2 screen(s) could not be kept: " + folder.Path().string() + "/out/QX-0001.png: File too large\n"},
      {"--nofile=4", "QXMAIN: Error 67 at pgm-ctr: start_up.cpp:26/setup_record.cpp:9\nQXDAT in the folder " +
                         folder.Path().string() + " could not be read: too many files are open.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers' runtime needs descriptors of its own to report.
    if (std::string(c.limit).starts_with("--nofile")) continue;
#endif
    std::filesystem::remove_all("out");
    const Finished finished =
        // Descriptor 3, which the test's runner may have left open, is closed.
        RunWithoutTerminal("exec 3>&-; prlimit " + std::string(c.limit) + " -- " + qxmain + " --script keys --out out");
    EXPECT_EQ(finished.status, 1) << "ended by a signal, or not failed: " << finished.err;
    EXPECT_NE(finished.err.find(c.words), std::string::npos) << finished.err;
  }
}

// The replays below run under a limit of memory (not under
// AddressSanitizer, which needs far more address space of its own), so
// that a script read without bound ends them instead of the machine.
std::string UnderMemoryLimit(const std::string& command) {
#ifdef __SANITIZE_ADDRESS__
  return command;
#else
  return "ulimit -v 262144 && " + command;
#endif
}

// A key script is a plain file: a device or a pipe (also as /dev/stdin) is
// refused before anything is read or written, and so is a folder that holds
// no key scripts (a folder of them is a set). Standard
// input redirected from a plain file is one.
TEST(KeyScriptReplay, OnlyAPlainFileIsAKeyScript) {
  const TempFolder folder;
  TempFolder::Write("QXDAT", test::kExampleSetupFile);
  TempFolder::Write("keys", "6\n");
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  // A pipe without a writer would hold a program that opens it.
  const std::string qxmain = "timeout 20 " + Quote((kBin / "QXMAIN").string());
  struct Case {
    const char* name;
    std::string command;
    std::string words;
  } const cases[] = {
      {"folder without key scripts", qxmain + " --script . --out out",
       "QXMAIN: the folder . holds no key scripts (*.keys files)\n"},
      {"device", qxmain + " --script /dev/zero --out out",
       "QXMAIN: cannot read the key script /dev/zero: it is a device, not a file\n"},
      {"FIFO", qxmain + " --script fifo --out out",
       "QXMAIN: cannot read the key script fifo: it is a pipe (FIFO), not a file\n"},
      {"pipe on standard input", "echo 6 | " + qxmain + " --script /dev/stdin --out out",
       "QXMAIN: cannot read the key script /dev/stdin: it is a pipe (FIFO), not a file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Finished finished = RunWithoutTerminal(UnderMemoryLimit(c.command));
    EXPECT_EQ(finished.status, 2) << finished.err;
    EXPECT_EQ(finished.err, c.words);
    EXPECT_FALSE(std::filesystem::exists("out")) << "nothing is written";
  }
  const Finished redirected = RunWithoutTerminal(qxmain + " --script /dev/stdin --out out <keys");
  EXPECT_EQ(redirected.status, 0) << redirected.err;
  EXPECT_EQ(redirected.out, "out/QX-0001.png\nout/QX-0001.txt\nout/results.json\n");
  EXPECT_EQ(test::ResultsProblemsUnder(folder.Path()), "");
}

// The script is read as its keys are used: its length costs no memory. Its
// first line ends the program, and a second line of 32 MB follows, every
// byte of it a key.
TEST(KeyScriptReplay, ALongScriptIsReadAsItIsUsed) {
  const TempFolder folder;
  TempFolder::Write("QXDAT", test::kExampleSetupFile);
  TempFolder::Write("keys", "6\n");
  std::filesystem::resize_file("keys", 2 + (std::uintmax_t{32} << 20));
  const Finished finished =
      RunWithoutTerminal(UnderMemoryLimit(Quote((kBin / "QXMAIN").string()) + " --script keys --out out"));
  EXPECT_EQ(finished.status, 0) << finished.err;
  EXPECT_EQ(finished.out, "out/QX-0001.png\nout/QX-0001.txt\nout/results.json\n");
  EXPECT_EQ(test::ResultsProblemsUnder(folder.Path()), "");
}

// A QXDAT that is missing, has a field longer than a line, or is a named
// pipe ends a replay with the report and its words, kept as the last
// screen; the pipe is not waited on.
TEST(KeyScriptReplay, AnErrorReportIsKeptAsTheLastScreen) {
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string report;
    std::string words;  // % stands for the folder
  } const cases[] = {
      {"missing", [] {}, "Error 53 at pgm-ctr: ", "QXDAT was not found in the folder %: run QXNSTAL in this folder"},
      {"a field of 301 characters",
       [] { TempFolder::Write("QXDAT", "1\r\n7\r\n1\r\n14\r\n4\r\n" + std::string(300, '0') + "9\r\n"); },
       "Error 23 at pgm-ctr: ", "Field 6 of QXDAT in the folder % is longer than 255 characters: run QXNSTAL"},
      {"a named pipe", [] { ASSERT_EQ(::mkfifo("QXDAT", 0600), 0); },
       "Error 75 at pgm-ctr: ", "QXDAT in the folder % is a named pipe (FIFO), not a plain file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder folder;
    TempFolder::Write("keys", "\n");
    c.plant();
    const Finished finished = RunWithoutTerminal("cd " + Quote(folder.Path().string()) + " && " +
                                                 Quote((kBin / "QXMAIN").string()) + " --script keys --out .");
    EXPECT_EQ(finished.status, 1);
    std::string text;  // the words run on over the lines of the screen
    for (char ch : TempFolder::Read("QX-0001.txt")) {
      if (ch != '\n') text += ch;
    }
    EXPECT_TRUE(text.starts_with(c.report)) << text;
    std::string words = c.words;
    words.replace(words.find('%'), 1, folder.Path().string());
    EXPECT_NE(text.find(words), std::string::npos) << text;
    // The report in the results too: its number, and how the replay ended.
    const std::string results = TempFolder::Read("results.json");
    EXPECT_NE(results.find("\"end\":\"error\",\"error\":{\"number\":" + c.report.substr(6, 2)), std::string::npos)
        << results;
    EXPECT_EQ(test::ResultsProblemsUnder(folder.Path()), "");
  }
}

// Installs the build into prefix, as a packager would.
void InstallInto(const std::filesystem::path& prefix) {
  const Finished installed = RunWithoutTerminal("cmake --install " + Quote(kBin.parent_path().string()) + " --prefix " +
                                                Quote(prefix.string()));
  ASSERT_EQ(installed.status, 0) << installed.err;
}

// The installed qx started without a terminal, its home the folder home:
// it prepares its working folder, then QXMAIN finds no terminal to use.
// The shell commands limits come first. What it writes, both streams,
// passes through a pipe (so that a file size limit does not stop it),
// followed by "status=N".
std::string StartQxWithoutTerminal(const std::filesystem::path& prefix, const std::filesystem::path& home,
                                   const std::string& limits = "") {
  return RunWithoutTerminal("(" + limits + "HOME=" + Quote(home.string()) + "; export HOME; unset XDG_DATA_HOME; " +
                            Quote((prefix / "bin/qx").string()) + "; echo status=$?) 2>&1 | cat")
      .out;
}

// Installed into an empty prefix, qx started from an empty folder with an
// empty home reaches the main menu and keeps QXDAT in ~/.local/share/qx.
TEST(InstalledQx, StartsFromAnEmptyFolderWithAnEmptyHome) {
  if (!test::TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  const TempFolder root;
  const std::filesystem::path prefix = root.Path() / "prefix", home = root.Path() / "home",
                              start = root.Path() / "start";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(start);
  InstallInto(prefix);
  for (const char* file : {"bin/qx", "libexec/qx/QXMAIN", "libexec/qx/QXNSTAL", "libexec/qx/topic_standin",
                           "share/man/man1/qx.1.gz", "share/man/man1/QXMAIN.1.gz", "share/man/man1/QXNSTAL.1.gz"}) {
    EXPECT_TRUE(std::filesystem::exists(prefix / file)) << file;
  }

  const test::TmuxPane session("installed-qx", 80, 25, start);
  const std::string qx = Quote((prefix / "bin/qx").string());
  session.Keys(Quote("HOME=" + home.string() + "; export HOME; unset XDG_DATA_HOME; " + qx + "; echo status=$?") +
               " Enter");
  ASSERT_TRUE(session.Shows("MAIN MENU")) << session.Screen();
  const std::filesystem::path folder = home / ".local/share/qx";
  EXPECT_EQ(TempFolder::Read((folder / "QXDAT").string()), TempFolder::Read(QX_SOURCE_DIR "/data/QXDAT"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "B/TOPIC3.EXE"));
  session.Keys("6 Enter");
  ASSERT_TRUE(session.Shows("status=0")) << session.Screen();
  EXPECT_NE(session.Screen().find("a default setup was written to QXDAT"), std::string::npos) << session.Screen();
  EXPECT_TRUE(std::filesystem::is_empty(start)) << "nothing is written where qx was started";

  // The second start says nothing more; "qx setup" is QXNSTAL in the same
  // folder.
  session.Keys("clear Enter");
  session.Keys(Quote(qx + " setup; echo status=$?") + " Enter");
  ASSERT_TRUE(session.Shows("Hit <RETURN> to continue.")) << session.Screen();
  session.Keys("C-c");
  ASSERT_TRUE(session.Shows("status=0")) << session.Screen();
  EXPECT_EQ(session.Screen().find("default setup"), std::string::npos) << session.Screen();
  const Finished wrong = RunWithoutTerminal(qx + " '$(touch x)'");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("unknown word or option '$(touch x)'"), std::string::npos) << wrong.err;
  // A full standard output is said in one sentence of qx's own, without
  // the shell's or cat's words before it.
  for (const char* word : {"--help", "--version"}) {
    const Finished full = RunWithoutTerminal(qx + " " + word + " >/dev/full");
    EXPECT_EQ(full.status, 1) << word;
    EXPECT_EQ(full.err, "qx: standard output could not be written\n") << word;
  }
  // The help names every kind of file a kept screen may have.
  const Finished help = RunWithoutTerminal(qx + " --help");
  for (const char* ending : {".png", ".txt", ".wav", ".csv"})
    EXPECT_NE(help.out.find(ending), std::string::npos) << help.out;
}

// The links of the working folder that lead nowhere, as a removed package
// or a moved installation leaves them, are made again at the next start;
// a real topic program in the folder is kept.
TEST(InstalledQx, MendsTheLinksOfItsFolderThatLeadNowhere) {
  const TempFolder root;
  const std::filesystem::path prefix = root.Path() / "prefix", data = root.Path() / "data";
  const Finished installed = RunWithoutTerminal("cmake --install " + Quote(kBin.parent_path().string()) + " --prefix " +
                                                Quote(prefix.string()) + " --component qx");
  ASSERT_EQ(installed.status, 0) << installed.err;
  const std::filesystem::path folder = data / "qx";
  std::filesystem::create_directories(folder / "B");
  for (const char* name : {"QXMAIN", "TOPIC1.EXE", "B/TOPIC3.EXE"}) {
    std::filesystem::create_symlink("/usr/libexec/qx-removed/" + std::string(name), folder / name);
  }
  TempFolder::Write((folder / "TOPIC2.EXE").string(), "a real topic program");

  // Without a terminal QXMAIN itself refuses to start, after qx has made
  // its folder ready.
  RunWithoutTerminal("XDG_DATA_HOME=" + Quote(data.string()) + " " + Quote((prefix / "bin/qx").string()));
  const std::filesystem::path programs = std::filesystem::canonical(prefix / "libexec/qx");
  const struct {
    const char* name;
    std::filesystem::path target;
  } links[] = {{"QXMAIN", programs / "QXMAIN"},
               {"TOPIC1.EXE", programs / "topic_standin"},
               {"B/TOPIC3.EXE", programs / "topic_standin"}};
  for (const auto& link : links) {
    SCOPED_TRACE(link.name);
    ASSERT_TRUE(std::filesystem::is_symlink(folder / link.name));
    EXPECT_EQ(std::filesystem::read_symlink(folder / link.name), link.target);
  }
  EXPECT_EQ(TempFolder::Read((folder / "TOPIC2.EXE").string()), "a real topic program");
}

// qx --record FILE names FILE from the folder qx was started in, and the
// program refuses a FILE that exists; the words qx takes are checked first.
TEST(InstalledQx, RecordsFromTheFolderItWasStartedIn) {
  const TempFolder root;
  const std::filesystem::path prefix = root.Path() / "prefix", data = root.Path() / "data";
  const Finished installed = RunWithoutTerminal("cmake --install " + Quote(kBin.parent_path().string()) + " --prefix " +
                                                Quote(prefix.string()) + " --component qx");
  ASSERT_EQ(installed.status, 0) << installed.err;
  TempFolder::Write("handed-in.keys", "4\n");
  const std::string qx = "cd " + Quote(root.Path().string()) + " && XDG_DATA_HOME=" + Quote(data.string()) + " " +
                         Quote((prefix / "bin/qx").string());
  struct Case {
    std::string words;
    int status;
    std::string err;
  } const cases[] = {
      {" --record handed-in.keys", 2,
       "QXMAIN: cannot record the keys in " + std::filesystem::canonical(root.Path()).string() +
           "/handed-in.keys: it exists already"},
      {" setup --record=handed-in.keys", 2, "QXNSTAL: cannot record the keys in "},
      {" --record", 2, "qx: --record needs a file name"},
      {" --record=", 2, "qx: --record needs a file name"},
      {" --record a --record b", 2, "qx: --record is given once"},
      {" setup setup", 2, "qx: setup is said once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const Finished finished = RunWithoutTerminal(qx + c.words);
    EXPECT_EQ(finished.status, c.status) << finished.err;
    EXPECT_NE(finished.err.find(c.err), std::string::npos) << finished.err;
  }
  EXPECT_EQ(TempFolder::Read("handed-in.keys"), "4\n");
}

// The first start on a full disk (here: a file size limit of 0, so that no
// byte of QXDAT can be written) fails and leaves no QXDAT, not even an
// empty one, and no temporary file; the next start, with room again,
// writes the default setup.
TEST(InstalledQx, AFullDiskLeavesNoSetupFileAndTheNextStartWritesIt) {
  const TempFolder root;
  const std::filesystem::path prefix = root.Path() / "prefix", home = root.Path() / "home";
  std::filesystem::create_directories(home);
  InstallInto(prefix);
  const std::filesystem::path folder = home / ".local/share/qx";

  const std::string full = StartQxWithoutTerminal(prefix, home, "ulimit -f 0; trap '' XFSZ; ");
  EXPECT_NE(full.find("qx: cannot write " + (folder / "QXDAT").string()), std::string::npos) << full;
  EXPECT_NE(full.find("status=1"), std::string::npos) << full;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / "QXDAT")));
  EXPECT_TRUE(TempFolder::TemporaryFiles(folder).empty());

  const std::string next = StartQxWithoutTerminal(prefix, home);
  EXPECT_NE(next.find("a default setup was written to QXDAT"), std::string::npos) << next;
  EXPECT_EQ(TempFolder::Read((folder / "QXDAT").string()), TempFolder::Read(QX_SOURCE_DIR "/data/QXDAT"));
  EXPECT_TRUE(TempFolder::TemporaryFiles(folder).empty());
}

// The names and bytes of every file under folder, one per line.
std::string FilesUnder(const std::filesystem::path& folder) {
  std::string files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    files += entry.path().lexically_relative(folder).string();
    if (entry.is_regular_file()) files += " " + TempFolder::Read(entry.path().string());
    files += "\n";
  }
  return files;
}

// Installed into ~/.local, as the README says, the installation's folders
// are those of the user's own working folder ~/.local/share/qx: an install,
// the first or a later one, puts nothing there, so the first start still
// writes the default setup and says so, and an install after a saved setup
// and a kept screen leaves both as they were.
TEST(InstalledQx, AnInstallIntoTheHomeLeavesTheSetupAndTheScreensAlone) {
  const TempFolder root;
  const std::filesystem::path home = root.Path() / "home", prefix = home / ".local", folder = home / ".local/share/qx";
  std::filesystem::create_directories(home);
  InstallInto(prefix);
  EXPECT_FALSE(std::filesystem::exists(folder)) << FilesUnder(folder);

  const std::string first = StartQxWithoutTerminal(prefix, home);
  EXPECT_NE(first.find("a default setup was written to QXDAT"), std::string::npos) << first;
  EXPECT_EQ(TempFolder::Read((folder / "QXDAT").string()), TempFolder::Read(QX_SOURCE_DIR "/data/QXDAT"));
  TempFolder::Write((folder / "QXDAT").string(), "1\r\n10\r\n1\r\n12\r\n4\r\n9\r\n");
  TempFolder::Write((folder / "QX-0001.txt").string(), "a kept screen\n");
  const std::string before = FilesUnder(folder);
  InstallInto(prefix);
  EXPECT_EQ(FilesUnder(folder), before);
}

// A working folder that belongs to another user, or a link to one, is
// refused before anything is made in it.
TEST(InstalledQx, AnotherUsersFolderIsRefusedBeforeAnythingIsMadeInIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user here";
  const TempFolder root;
  const std::filesystem::path prefix = root.Path() / "prefix";
  InstallInto(prefix);
  constexpr uid_t kOtherUser = 65534;  // nobody
  struct Case {
    const char* name;
    bool throughLink;
  };
  for (const Case& c : {Case{"the folder itself", false}, Case{"a link to it", true}}) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path home = root.Path() / (c.throughLink ? "home-link" : "home"),
                                theirs = c.throughLink ? root.Path() / "theirs" : home / ".local/share/qx";
    std::filesystem::create_directories(home / ".local/share");
    std::filesystem::create_directories(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    if (c.throughLink) std::filesystem::create_symlink(theirs, home / ".local/share/qx");

    const std::string refused = StartQxWithoutTerminal(prefix, home);
    EXPECT_NE(refused.find("belongs to another user"), std::string::npos) << refused;
    EXPECT_NE(refused.find("status=1"), std::string::npos) << refused;
    EXPECT_TRUE(std::filesystem::is_empty(theirs)) << "nothing is made in a refused folder";
  }
}

}  // namespace
}  // namespace qx
