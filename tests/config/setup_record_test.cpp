#include "config/setup_record.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "platform/headless_backend.h"
#include "support/dialogue_test.h"

namespace qx {
namespace {

using test::ErrorNumberOf;
using test::TempFolder;

class SetupRecordTest : public ::testing::Test {
 protected:
  TempFolder folder;
  HeadlessBackend backend;
  Console console{backend};

  SetupRecord Load() {
    SetupRecord record;
    LoadSetupRecord(console, record);
    return record;
  }
  // A failure ends the program; each try here starts with a fresh channel.
  int LoadError() {
    const int number = ErrorNumberOf([this] { Load(); });
    if (number != 0) console.Clear();
    return number;
  }
};

bool operator==(const SetupRecord& a, const SetupRecord& b) {
  return a.location == b.location && a.textColor == b.textColor && a.textBackground == b.textBackground &&
         a.emphColor == b.emphColor && a.emphBackground == b.emphBackground && a.graphicsMode == b.graphicsMode;
}

TEST_F(SetupRecordTest, TheExampleIsNineteenBytesAndReadsBack) {
  const SetupRecord example{1, 7, 1, 14, 4, 9};
  SaveSetupRecord(console, example, "QXDAT");
  EXPECT_EQ(TempFolder::Read("QXDAT"), "1\r\n7\r\n1\r\n14\r\n4\r\n9\r\n");
  EXPECT_EQ(TempFolder::Read("QXDAT").size(), 19u);
  EXPECT_TRUE(Load() == example);
  EXPECT_FALSE(std::filesystem::exists("QXDAT.tmp")) << "no temporary file is left behind";
}

TEST_F(SetupRecordTest, ReaderTakesFieldsNotLines) {
  struct Case {
    const char* content;
    SetupRecord expected;
  };
  const Case cases[] = {
      {"1 7 1 14 4 9", {1, 7, 1, 14, 4, 9}},
      {"1,7,1,14,4,9\r\n", {1, 7, 1, 14, 4, 9}},
      {"1\n7\n1\n14\n4\n9\n3\n99999\n", {1, 7, 1, 14, 4, 9}},  // what follows the sixth is not read
      {"2.5\r\n3.5\r\n7.6\r\n-1\r\n0\r\n8\r\n", {2, 4, 8, -1, 0, 8}},
      {"abc 7 1 14 4 9", {0, 7, 1, 14, 4, 9}},  // a field without a number reads as 0
  };
  for (const Case& c : cases) {
    TempFolder::Write("QXDAT", c.content);
    EXPECT_TRUE(Load() == c.expected) << c.content;
  }
}

TEST_F(SetupRecordTest, MinusOneIsWrittenBackAsMinusOne) {
  SaveSetupRecord(console, SetupRecord{-1, 7, 0, 15, 0, 2}, "QXDAT");
  EXPECT_EQ(TempFolder::Read("QXDAT"), "-1\r\n7\r\n0\r\n15\r\n0\r\n2\r\n");
}

TEST_F(SetupRecordTest, FailuresOfTheReader) {
  EXPECT_EQ(LoadError(), 53) << "no QXDAT";
  TempFolder::Write("QXDAT", "1\r\n7\r\n1\r\n14\r\n4\r\n");
  EXPECT_EQ(LoadError(), 62) << "five fields";
  TempFolder::Write("QXDAT", "1 7 1 40000 4 9");
  EXPECT_EQ(LoadError(), 6) << "a value outside 16 bits";
}

TEST_F(SetupRecordTest, AFailedSaveKeepsTheOldFile) {
  const std::string old = "1\r\n7\r\n1\r\n14\r\n4\r\n9\r\n";
  TempFolder::Write("QXDAT", old);

  // The temporary file cannot be created.
  std::filesystem::create_directory("QXDAT.tmp");
  EXPECT_THROW(SaveSetupRecord(console, SetupRecord{1, 2, 3, 4, 5, 8}, "QXDAT"), ServiceError);
  EXPECT_EQ(TempFolder::Read("QXDAT"), old);
  std::filesystem::remove("QXDAT.tmp");

  // The disk fills up while the record is written: a child process with a
  // file size limit of 5 bytes.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{5, 5};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    HeadlessBackend childBackend;
    Console childConsole(childBackend);
    ::_exit(ErrorNumberOf([&] { SaveSetupRecord(childConsole, SetupRecord{1, 12345, 1, 14, 4, 9}, "QXDAT"); }));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 61) << "a full disk is reported";
  EXPECT_EQ(TempFolder::Read("QXDAT"), old) << "the old record stays whole";
  EXPECT_FALSE(std::filesystem::exists("QXDAT.tmp"));
}

}  // namespace
}  // namespace qx
