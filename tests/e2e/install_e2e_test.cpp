// QX as a user and a packager meet it outside a terminal session of its
// own: the options of both programs answered without a terminal, a key
// script replayed into pictures, and the installed launcher started from an
// empty folder with an empty home.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "apps/main_dispatch.h"
#include "apps/replay.h"
#include "platform/headless_backend.h"
#include "services/screen_keeper.h"
#include "support/dialogue_test.h"
#include "support/png_file.h"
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
      {"QXMAIN --help", 0, "Usage: QXMAIN\n", ""},
      {"QXNSTAL --help", 0, "Usage: QXNSTAL\n", ""},
      {"QXMAIN --version", 0, "QXMAIN (QX - Circuit and Systems Design) " QX_VERSION "\n", ""},
      {"QXNSTAL --version", 0, "QXNSTAL (QX - Circuit and Systems Design) " QX_VERSION "\n", ""},
      {"QXMAIN --colour", 2, "", "QXMAIN: unknown option '--colour'"},
      {"QXNSTAL -x", 2, "", "QXNSTAL: unknown option '-x'"},
      {"QXNSTAL --script keys --out dir", 2, "", "QXNSTAL: unknown option '--script'"},
      {"QXMAIN --script keys", 2, "", "QXMAIN: --script needs --out DIR"},
      {"QXMAIN extra", 2, "", "QXMAIN: unexpected argument 'extra'"},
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
            "kept screens/QX-0001.png\nkept screens/QX-0001.txt\nkept screens/QX-0002.png\nkept screens/QX-0002.txt\n");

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
}

TEST(KeyScriptReplay, AWrongKeyNameOrAMissingScriptIsRefused) {
  const TempFolder folder;
  TempFolder::Write("keys", "4\n{F99}\n");
  const std::string qxmain = Quote((kBin / "QXMAIN").string());
  const std::string here = "cd " + Quote(folder.Path().string()) + " && ";
  const Finished wrong = RunWithoutTerminal(here + qxmain + " --script keys --out out");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("line 2"), std::string::npos) << wrong.err;
  const Finished missing = RunWithoutTerminal(here + qxmain + " --script none --out out");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read the key script none"), std::string::npos) << missing.err;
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
  EXPECT_EQ(finished.out, "out/a/QX-0001.png\nout/a/QX-0001.txt\nout/c/QX-0001.png\nout/c/QX-0001.txt\n");
  EXPECT_NE(finished.err.find("the key script b failed"), std::string::npos) << finished.err;
  EXPECT_NE(finished.err.find("line 2"), std::string::npos) << finished.err;
  // The second session starts at the main menu as the first did.
  const std::string first = TempFolder::Read("out/a/QX-0001.txt");
  EXPECT_NE(first.find("GCD=  6"), std::string::npos) << first;
  EXPECT_EQ(TempFolder::Read("out/c/QX-0001.txt"), first);
  EXPECT_FALSE(std::filesystem::exists("out/notes"));
}

// A missing QXDAT in a replay ends with the report and its words, kept.
TEST(KeyScriptReplay, AnErrorReportIsKeptAsTheLastScreen) {
  const TempFolder folder;
  TempFolder::Write("keys", "\n");
  const Finished finished = RunWithoutTerminal("cd " + Quote(folder.Path().string()) + " && " +
                                               Quote((kBin / "QXMAIN").string()) + " --script keys --out .");
  EXPECT_EQ(finished.status, 1);
  const std::string text = TempFolder::Read("QX-0001.txt");
  EXPECT_TRUE(text.starts_with("Error 53 at pgm-ctr: ")) << text;
  EXPECT_NE(text.find("QXDAT was not found in the folder "), std::string::npos) << text;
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
  const Finished installed = RunWithoutTerminal("cmake --install " + Quote(kBin.parent_path().string()) + " --prefix " +
                                                Quote(prefix.string()));
  ASSERT_EQ(installed.status, 0) << installed.err;
  for (const char* file :
       {"bin/qx", "libexec/qx/QXMAIN", "libexec/qx/QXNSTAL", "libexec/qx/topic_standin", "share/qx/QXDAT",
        "share/man/man1/qx.1", "share/man/man1/QXMAIN.1", "share/man/man1/QXNSTAL.1"}) {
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
}

}  // namespace
}  // namespace qx
