// QXMAIN as a user meets it: the program runs in a real terminal (a tmux
// pane) in a prepared working folder; keys are typed with send-keys and the
// screen is read back with capture-pane.
#include <gtest/gtest.h>

#include <filesystem>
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

// QXNSTAL through a whole pass to the save, and a pass ended with Ctrl-C.
TEST(QxnstalInTerminal, SavesTheSetupAndCtrlCLeavesItAsItWas) {
  if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  const TempFolder folder;
  std::filesystem::create_symlink(std::filesystem::path(QX_BIN_DIR) / "QXNSTAL", folder.Path() / "QXNSTAL");
  const TmuxPane session("qxnstal", 80, 25, folder.Path());
  session.Keys("'./QXNSTAL; echo status=$?' Enter");
  ASSERT_TRUE(session.Shows("Hit <RETURN> to continue.")) << session.Screen();
  session.Keys("Enter");
  ASSERT_TRUE(session.Shows("Enter 1, 2, or 3:")) << session.Screen();
  session.Keys("3 Enter");
  ASSERT_TRUE(session.Shows("Normal text (0-15)")) << session.Screen();
  for (const char* answer : {"7", "1", "14", "4"}) session.Keys(std::string(answer) + " Enter");
  ASSERT_TRUE(session.Shows("Enter 1, 2 or 3: ?")) << session.Screen();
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
