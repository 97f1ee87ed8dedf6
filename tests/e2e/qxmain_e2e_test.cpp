// QXMAIN as a user meets it: the program runs in a real terminal (a tmux
// pane) in a prepared working folder; keys are typed with send-keys and the
// screen is read back with capture-pane.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/dialogue_test.h"
#include "support/tmux_pane.h"

namespace qx {
namespace {

using test::TempFolder;
using test::TmuxInstalled;
using test::TmuxPane;

// A working folder as run.sh prepares it: the program, the stand-in of
// topic 1 and QXDAT of the usual example.
void PrepareFolder(const std::filesystem::path& folder) {
  const std::filesystem::path bin = QX_BIN_DIR;
  std::filesystem::create_symlink(bin / "QXMAIN", folder / "QXMAIN");
  std::filesystem::create_symlink(bin / "topic_standin", folder / "TOPIC1.EXE");
  TempFolder::Write((folder / "QXDAT").string(), test::kExampleSetupFile);
}

// The pane's screen as one line, so that a text the terminal wrapped is
// found whole.
std::string ScreenOnOneLine(const TmuxPane& session) {
  std::string joined;
  for (char ch : session.Screen()) {
    if (ch != '\n') joined += ch;
  }
  return joined;
}

// QXNSTAL started in the pane (by the command start) and answered, from its
// title page through the EGA screen and the colours 7 on 1 and 14 on 4, up
// to the question whether to save; whether every screen came.
bool PlayQxnstalToTheSaveQuestion(const TmuxPane& session, const std::string& start = "./QXNSTAL") {
  session.Keys("'" + start + "; echo status=$?' Enter");
  if (!session.Shows("Hit <RETURN> to continue.")) return false;
  session.Keys("Enter");
  if (!session.Shows("Enter 1, 2, or 3:")) return false;
  session.Keys("3 Enter");
  if (!session.Shows("Normal text (0-15)")) return false;
  for (const char* answer : {"7", "1", "14", "4"}) session.Keys(std::string(answer) + " Enter");
  return session.Shows("Enter 1, 2 or 3: ?");
}

TEST(QxMainInTerminal, MainMenuFourierMenuTopicStandInAndReturnToDos) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  const TempFolder folder;
  PrepareFolder(folder.Path());
  const TmuxPane session("qxmain-menu", 80, 25, folder.Path());
  session.Keys("./QXMAIN Enter");
  ASSERT_TRUE(
      session.ShowsAll({"MAIN MENU", " 4)  Fourier Analysis", "Use up and down ARROWS or type a NUMBER to move,"}))
      << session.Screen();

  session.Keys("Down Down Down Enter");
  ASSERT_TRUE(session.Shows("4. FOURIER ANALYSIS")) << session.Screen();
  session.Keys("5 Enter");
  ASSERT_TRUE(session.Shows("MAIN MENU")) << session.Screen();

  // Item 1 starts the stand-in of topic 1, which starts QXMAIN again.
  session.Keys("Enter");
  ASSERT_TRUE(session.Shows("TOPIC1.EXE is a separate program")) << session.Screen();
  session.Keys("Enter");
  ASSERT_TRUE(session.Shows("MAIN MENU")) << session.Screen();

  session.Keys("6 Enter");
  ASSERT_TRUE(session.Shows("qx-shell$")) << session.Screen();
  EXPECT_EQ(session.Screen().find("MAIN MENU"), std::string::npos) << session.Screen();
}

// A terminal type QX cannot use is told in words, with status 1, before
// anything is drawn: TERM not set at all, a type that cannot place the
// cursor, a type the terminal database does not know.
TEST(QxMainInTerminal, ATerminalTypeItCannotUseIsToldInWords) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  const TempFolder folder;
  PrepareFolder(folder.Path());
  const TmuxPane session("qxmain-term", 200, 25, folder.Path());
  const struct {
    const char* environment;
    const char* words;
  } cases[] = {
      {"env -u TERM", "TERM is not set, so its type is unknown; set TERM to the terminal's type"},
      {"env TERM=dumb", "the terminal type \"dumb\" cannot; start QX in a terminal window"},
      {"env TERM=no-such-terminal", "the terminal type \"no-such-terminal\" is unknown to the terminal database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    session.Keys("clear Enter");
    session.Type(std::string(c.environment) + " ./QXMAIN; echo \"status=$?\"");
    session.Keys("Enter");
    const std::string screen = session.WaitForText("status=1");
    EXPECT_NE(screen.find(c.words), std::string::npos) << screen;
    EXPECT_EQ(screen.find("MAIN MENU"), std::string::npos) << screen;
  }
}

// The GCD tool typed at in the terminal: the answer, the closing question,
// and F1 (as the terminal sends it) during a line input.
TEST(QxMainInTerminal, TheGcdToolAnswersAndF1Interrupts) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  const TempFolder folder;
  PrepareFolder(folder.Path());
  const TmuxPane session("qxmain-gcd", 80, 25, folder.Path());
  session.Keys("'./QXMAIN; echo status=$?' Enter");
  ASSERT_TRUE(session.Shows("MAIN MENU")) << session.Screen();
  session.Keys("4 Enter");
  ASSERT_TRUE(session.Shows("4. FOURIER ANALYSIS")) << session.Screen();
  session.Keys("3 Enter");
  ASSERT_TRUE(
      session.ShowsAll({"GREATEST COMMON DIVISOR OF TWO NUMBERS", "(Please enter only positive integers.)", "  A = ?"}))
      << session.Screen();
  session.Type("12");
  session.Keys("Enter");
  session.Type("18");
  session.Keys("Enter");
  ASSERT_TRUE(session.ShowsAll({"  A = ? 12", "  B = ? 18", "GCD=  6", " 2 * 6 = 12  and  3 * 6 = 18",
                                "  Are these numbers the frequencies of two Fourier series terms?"}))
      << session.Screen();
  session.Keys("n Enter");
  ASSERT_TRUE(session.Shows("  Do you have 2 other numbers for which you want the GCD? (Y or N)")) << session.Screen();

  // Again, on a clean screen; F1 while A is typed interrupts after ENTER.
  session.Keys("y Enter");
  session.WaitFor([](const std::string& shown) {
    return shown.find("  A = ?") != std::string::npos && shown.find("GCD=") == std::string::npos;
  });
  session.Type("1");
  session.Keys("F1");
  session.Type("2");
  session.Keys("Enter");
  ASSERT_TRUE(session.ShowsAll(
      {"  A = ? 12", "INTERRUPTED!", "  Do you have 2 other numbers for which you want the GCD? (Y or N)"}))
      << session.Screen();
  EXPECT_EQ(session.Screen().find("B = ?"), std::string::npos) << session.Screen();

  session.Keys("n Enter");
  ASSERT_TRUE(session.Shows("4. FOURIER ANALYSIS")) << session.Screen();
  session.Keys("5 Enter");
  ASSERT_TRUE(session.Shows("MAIN MENU")) << session.Screen();
  session.Keys("6 Enter");
  EXPECT_TRUE(session.Shows("status=0")) << session.Screen();
}

// A topic program that is there but cannot be run: the report and its
// words are left on the terminal, which is the shell's again.
TEST(QxMainInTerminal, ATopicProgramThatCannotBeRunEndsWithTheReport) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* name;
    const char* content;
    std::filesystem::perms perms;
  };
  const auto readable = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  for (const Case& c :
       {Case{"without execute permission", "#!/bin/sh\necho started\n", readable},
        Case{"whose start fails", "#!/nonexistent/interpreter\n", readable | std::filesystem::perms::owner_exec}}) {
    SCOPED_TRACE(c.name);
    const TempFolder folder;
    std::filesystem::create_symlink(std::filesystem::path(QX_BIN_DIR) / "QXMAIN", folder.Path() / "QXMAIN");
    TempFolder::Write((folder.Path() / "QXDAT").string(), test::kExampleSetupFile);
    TempFolder::Write((folder.Path() / "TOPIC1.EXE").string(), c.content);
    std::filesystem::permissions(folder.Path() / "TOPIC1.EXE", c.perms);
    const TmuxPane session("qxmain-topic-not-run", 80, 25, folder.Path());
    session.Keys("'./QXMAIN; echo status=$?' Enter");
    ASSERT_TRUE(session.Shows("MAIN MENU")) << session.Screen();
    session.Keys("Enter");
    ASSERT_TRUE(session.Shows("status=1")) << session.Screen();
    const std::string joined = ScreenOnOneLine(session);
    EXPECT_NE(joined.find("Error 53 at pgm-ctr: "), std::string::npos) << session.Screen();
    EXPECT_NE(joined.find("The program TOPIC1.EXE was not found in the folder " + folder.Path().string() +
                          ", or it may not be run."),
              std::string::npos)
        << session.Screen();
    EXPECT_EQ(joined.find("started"), std::string::npos) << session.Screen();
    EXPECT_EQ(joined.find("MAIN MENU"), std::string::npos) << session.Screen();
    session.Type("echo typed-$((6*7))");
    session.Keys("Enter");
    EXPECT_TRUE(session.ShowsAll({"qx-shell$ echo typed-$((6*7))\n", "\ntyped-42\n"})) << session.Screen();
  }
}

TEST(QxMainInTerminal, AnErrorReportStaysReadableAfterTheEnd) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  const TempFolder folder;
  std::filesystem::create_symlink(std::filesystem::path(QX_BIN_DIR) / "QXMAIN", folder.Path() / "QXMAIN");
  const TmuxPane session("qxmain-no-setup", 80, 25, folder.Path());
  session.Keys("'./QXMAIN; echo status=$?' Enter");
  ASSERT_TRUE(session.Shows("status=1")) << session.Screen();
  EXPECT_NE(session.Screen().find("Error 53 at pgm-ctr: "), std::string::npos)
      << "QXDAT is missing; the report is left on the terminal\n"
      << session.Screen();
  EXPECT_EQ(session.Screen().find("MAIN MENU"), std::string::npos) << session.Screen();
}

// The screens kept with Ctrl-P are named at the end with their folder as
// a user would type it: the program's current folder by its path, with no
// trailing slash.
TEST(QxMainInTerminal, TheScreensKeptAreNamedWithTheirFolderAtTheEnd) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  const TempFolder folder;
  PrepareFolder(folder.Path());
  const TmuxPane session("qxmain-kept", 80, 25, folder.Path());
  session.Keys("'./QXMAIN; echo status=$?' Enter");
  ASSERT_TRUE(session.Shows("MAIN MENU")) << session.Screen();
  session.Keys("C-p");
  session.Keys("6 Enter");
  ASSERT_TRUE(session.Shows("status=0")) << session.Screen();
  const std::string joined = ScreenOnOneLine(session);
  EXPECT_NE(joined.find("QX: screens kept in " + folder.Path().string() + ": QX-0001 (.png and .txt)"),
            std::string::npos)
      << session.Screen();
}

// Under a file size limit a kept screen is a write that fails, as on a full
// disk: Ctrl-P rings twice and the program goes on, where SIGXFSZ would
// have ended it; the end names what could not be kept and why.
TEST(QxMainInTerminal, AFileSizeLimitLetsCtrlPFailAndTheProgramGoOn) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  const TempFolder folder;
  PrepareFolder(folder.Path());
  const TmuxPane session("qxmain-file-size", 80, 25, folder.Path());
  session.Keys("'prlimit --fsize=1000 -- ./QXMAIN; echo status=$?' Enter");
  ASSERT_TRUE(session.Shows("MAIN MENU")) << session.Screen();
  session.Keys("C-p");
  session.Keys("Down Down Down Enter");
  ASSERT_TRUE(session.Shows("4. FOURIER ANALYSIS")) << session.Screen();
  session.Keys("5 Enter");
  ASSERT_TRUE(session.Shows("MAIN MENU")) << session.Screen();
  session.Keys("6 Enter");
  ASSERT_TRUE(session.Shows("status=0")) << session.Screen();
  const std::string joined = ScreenOnOneLine(session);
  EXPECT_NE(joined.find("QX: 1 screen(s) could not be kept: " + folder.Path().string() + "/QX-0001.png: File too large"),
            std::string::npos)
      << session.Screen();
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "QX-0001.png"));
}

// A save that cannot be written ends QXNSTAL with the report, and below it
// the words name QXDAT and say why, left on the terminal.
TEST(QxnstalInTerminal, ASaveThatCannotBeWrittenSaysWhy) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> plant;
    std::string report;
    std::string words;  // % stands for the folder
    std::string start = "./QXNSTAL";
  } const cases[] = {
      {"marked read-only",
       [](const std::filesystem::path& qxdat) {
         TempFolder::Write(qxdat.string(), test::kExampleSetupFile);
         std::filesystem::permissions(qxdat, std::filesystem::perms::owner_read);
       },
       "Error 70 at pgm-ctr: ", "QXDAT in the folder % is marked read-only: it could not be written."},
      {"a named pipe", [](const std::filesystem::path& qxdat) { ASSERT_EQ(::mkfifo(qxdat.c_str(), 0600), 0); },
       "Error 75 at pgm-ctr: ", "QXDAT in the folder % is a named pipe (FIFO), not a plain file: it was not replaced."},
      // A file may grow to 10 bytes, QXDAT has 19: the write fails as on a
      // full disk, and SIGXFSZ does not end the program.
      {"a file size limit", [](const std::filesystem::path&) {}, "Error 61 at pgm-ctr: ",
       "QXDAT could not be written in the folder %: the disk may be full.", "prlimit --fsize=10 -- ./QXNSTAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder folder;
    std::filesystem::create_symlink(std::filesystem::path(QX_BIN_DIR) / "QXNSTAL", folder.Path() / "QXNSTAL");
    c.plant(folder.Path() / "QXDAT");
    const TmuxPane session("qxnstal-save-fails", 80, 25, folder.Path());
    ASSERT_TRUE(PlayQxnstalToTheSaveQuestion(session, c.start)) << session.Screen();
    session.Keys("2 Enter");
    ASSERT_TRUE(session.Shows("status=1")) << session.Screen();
    const std::string joined = ScreenOnOneLine(session);
    std::string words = c.words;
    words.replace(words.find('%'), 1, folder.Path().string());
    EXPECT_NE(joined.find(c.report), std::string::npos) << session.Screen();
    EXPECT_NE(joined.find(words), std::string::npos) << session.Screen();
    EXPECT_TRUE(TempFolder::TemporaryFiles(folder.Path()).empty());
  }
}

// QXNSTAL through a whole pass to the save, and a pass ended with Ctrl-C.
TEST(QxnstalInTerminal, SavesTheSetupAndCtrlCLeavesItAsItWas) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  const TempFolder folder;
  std::filesystem::create_symlink(std::filesystem::path(QX_BIN_DIR) / "QXNSTAL", folder.Path() / "QXNSTAL");
  const TmuxPane session("qxnstal", 80, 25, folder.Path());
  ASSERT_TRUE(PlayQxnstalToTheSaveQuestion(session)) << session.Screen();
  session.Keys("2 Enter");
  ASSERT_TRUE(session.Shows("status=0")) << session.Screen();
  EXPECT_NE(session.Screen().find("Ok, you can now run QX."), std::string::npos)
      << "the closing line stays on the terminal\n"
      << session.Screen();
  EXPECT_EQ(TempFolder::Read((folder.Path() / "QXDAT").string()), test::kExampleSetupFile);

  session.Keys("clear Enter");
  session.Keys("'./QXNSTAL; echo status=$?' Enter");
  ASSERT_TRUE(session.Shows("Hit <RETURN> to continue.")) << session.Screen();
  session.Keys("Enter");
  ASSERT_TRUE(session.Shows("Enter 1, 2, or 3:")) << session.Screen();
  session.Keys("1 Enter");
  ASSERT_TRUE(session.Shows("Normal text (0-15)")) << session.Screen();
  session.Keys("C-c");
  ASSERT_TRUE(session.Shows("status=0")) << session.Screen();
  EXPECT_EQ(TempFolder::Read((folder.Path() / "QXDAT").string()), test::kExampleSetupFile) << "Ctrl-C writes nothing";
  EXPECT_TRUE(TempFolder::TemporaryFiles(folder.Path()).empty());
  // The command line comes back as typed and its output on a line of its
  // own: the terminal echoes and ends lines again.
  session.Type("echo typed-$((6*7))");
  session.Keys("Enter");
  EXPECT_TRUE(session.ShowsAll({"qx-shell$ echo typed-$((6*7))\n", "\ntyped-42\n"})) << session.Screen();
}

}  // namespace
}  // namespace qx
