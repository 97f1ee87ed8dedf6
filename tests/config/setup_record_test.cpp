#include "config/setup_record.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/replace_file.h"
#include "platform/headless_backend.h"
#include "support/dialogue_test.h"

namespace qx {
namespace {

using test::ErrorNumberOf;
using test::kExampleSetupFile;
using test::TempFolder;

// The names in the current folder, sorted.
std::vector<std::string> FolderNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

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

// The bytes of a saved record: each field in decimal with CR LF, -1 as
// -1; the file reads back as the record.
TEST_F(SetupRecordTest, TheBytesOfASavedRecordReadBack) {
  struct Case {
    SetupRecord record;
    std::string bytes;
    std::size_t size;
  };
  for (const Case& c : {Case{{1, 7, 1, 14, 4, 9}, "1\r\n7\r\n1\r\n14\r\n4\r\n9\r\n", 19},
                        Case{{-1, 7, 0, 15, 0, 2}, "-1\r\n7\r\n0\r\n15\r\n0\r\n2\r\n", 20}}) {
    SaveSetupRecord(console, c.record, "QXDAT");
    EXPECT_EQ(TempFolder::Read("QXDAT"), c.bytes);
    EXPECT_EQ(TempFolder::Read("QXDAT").size(), c.size) << c.bytes;
    EXPECT_TRUE(Load() == c.record) << c.bytes;
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"QXDAT"}) << "no temporary file is left behind";
  }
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

TEST_F(SetupRecordTest, FailuresOfTheReader) {
  EXPECT_EQ(LoadError(), 53) << "no QXDAT";
  TempFolder::Write("QXDAT", "1\r\n7\r\n1\r\n14\r\n4\r\n");
  EXPECT_EQ(LoadError(), 62) << "five fields";
  TempFolder::Write("QXDAT", "1 7 1 40000 4 9");
  EXPECT_EQ(LoadError(), 6) << "a value outside 16 bits";
}

// The bytes this process has read from files so far.
std::optional<long long> BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return std::nullopt;
}

TEST_F(SetupRecordTest, OnlyTheFieldsAreReadOfAHugeFile) {
  // The usual record, then a hole up to 1 GiB: the reader must stop after
  // the sixth field instead of taking in the whole file.
  TempFolder::Write("QXDAT", kExampleSetupFile);
  std::filesystem::resize_file("QXDAT", std::uintmax_t{1} << 30);
  const std::optional<long long> before = BytesReadSoFar();
  if (!before) GTEST_SKIP() << "this system does not count the bytes a process reads";
  EXPECT_TRUE(Load() == (SetupRecord{1, 7, 1, 14, 4, 9}));
  EXPECT_LT(*BytesReadSoFar() - *before, 1 << 20) << "bytes read for a record of 19";

  // A first field of 1 GiB (the hole alone): the reader gives up at its
  // 256th character, not at its end.
  TempFolder::Write("QXDAT", "");
  std::filesystem::resize_file("QXDAT", std::uintmax_t{1} << 30);
  const long long beforeHugeField = *BytesReadSoFar();
  EXPECT_EQ(LoadError(), 23);
  EXPECT_LT(*BytesReadSoFar() - beforeHugeField, 1 << 20) << "bytes read of a field of 1 GiB";
}

// A field may hold as many characters as a typed line, 255; a longer one
// is error 23 that names the field, never a number made of its first
// characters (300 zeros and a 9 would read as 0).
TEST_F(SetupRecordTest, AFieldLongerThan255CharactersIsAnError) {
  struct Case {
    std::string content;
    std::optional<SetupRecord> loads;  // none: error 23
    int field = 0;                     // the field error 23 names
  };
  const Case cases[] = {
      {std::string(254, '0') + "7 7 1 14 4 9", SetupRecord{7, 7, 1, 14, 4, 9}},
      {"1 7 1 14 4 " + std::string(254, ' ') + "9", SetupRecord{1, 7, 1, 14, 4, 9}},  // blanks are no part of a field
      {std::string(255, '0') + "7 7 1 14 4 9", std::nullopt, 1},
      {"1 7 1 14 4 " + std::string(300, '0') + "9", std::nullopt, 6},
      {"1 7 " + std::string(100000, '5') + " 14 4 9", std::nullopt, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.substr(0, 20) + "... of " + std::to_string(c.content.size()) + " bytes");
    TempFolder::Write("QXDAT", c.content);
    if (c.loads) {
      EXPECT_TRUE(Load() == *c.loads);
      continue;
    }
    try {
      Load();
      ADD_FAILURE() << "the load did not fail";
    } catch (const ServiceError& error) {
      EXPECT_EQ(error.Number(), 23);
      EXPECT_EQ(error.Field(), c.field);
      EXPECT_EQ(error.File(), "QXDAT");
    }
    console.Clear();
  }
}

// --- Saving ---------------------------------------------------------------------

const std::string kOldRecord = "1\r\n7\r\n1\r\n14\r\n4\r\n9\r\n";
const SetupRecord kNewRecord{1, 2, 3, 4, 5, 8};
const std::string kNewRecordFile = "1\r\n2\r\n3\r\n4\r\n5\r\n8\r\n";

// What can stand at a name before a save: each is planted, must survive
// the save as it was, and must not stop it.
enum class Planted { kLink, kDanglingLink, kPipe, kFolder, kLeftover };

const char* PlantedName(Planted kind) {
  switch (kind) {
    case Planted::kLink:
      return "a link to another file";
    case Planted::kDanglingLink:
      return "a link to nothing";
    case Planted::kPipe:
      return "a named pipe";
    case Planted::kFolder:
      return "a folder";
    case Planted::kLeftover:
      return "a leftover file";
  }
  return "";
}

constexpr Planted kAllPlanted[] = {Planted::kLink, Planted::kDanglingLink, Planted::kPipe, Planted::kFolder,
                                   Planted::kLeftover};

void Plant(Planted kind, const std::string& name) {
  switch (kind) {
    case Planted::kLink:
      TempFolder::Write("VICTIM", "precious");
      std::filesystem::create_symlink("VICTIM", name);
      break;
    case Planted::kDanglingLink:
      std::filesystem::create_symlink("NOWHERE", name);
      break;
    case Planted::kPipe:
      ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
      break;
    case Planted::kFolder:
      std::filesystem::create_directory(name);
      break;
    case Planted::kLeftover:
      TempFolder::Write(name, "half a rec");
      break;
  }
}

// The planted thing is still there, untouched, and nothing was created
// through it.
void ExpectUntouched(Planted kind, const std::string& name) {
  const auto status = std::filesystem::symlink_status(name);
  switch (kind) {
    case Planted::kLink:
      EXPECT_TRUE(std::filesystem::is_symlink(status));
      EXPECT_EQ(TempFolder::Read("VICTIM"), "precious");
      break;
    case Planted::kDanglingLink:
      EXPECT_TRUE(std::filesystem::is_symlink(status));
      EXPECT_FALSE(std::filesystem::exists("NOWHERE"));
      break;
    case Planted::kPipe:
      EXPECT_TRUE(std::filesystem::is_fifo(status));
      break;
    case Planted::kFolder:
      EXPECT_TRUE(std::filesystem::is_empty(name));
      break;
    case Planted::kLeftover:
      EXPECT_EQ(TempFolder::Read(name), "half a rec");
      break;
  }
}

TEST_F(SetupRecordTest, NothingAtATemporaryNameIsFollowedOrWaitedOnOrStopsTheSave) {
  for (Planted kind : kAllPlanted) {
    SCOPED_TRACE(PlantedName(kind));
    TempFolder scratch;
    TempFolder::Write("QXDAT", kOldRecord);
    // QXDAT.tmp is where earlier versions wrote; the other two names are
    // offered to the save before a free one.
    Plant(kind, "QXDAT.tmp");
    Plant(kind == Planted::kLink ? Planted::kPipe : Planted::kLink, "taken-1");
    Plant(Planted::kLeftover, "taken-2");
    const std::vector<std::string> offered{"QXDAT.tmp", "taken-1", "taken-2", "fresh"};
    std::size_t next = 0;
    ReplaceFile("QXDAT", kNewRecordFile, [&] { return offered.at(next++); });
    EXPECT_EQ(TempFolder::Read("QXDAT"), kNewRecordFile);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status("QXDAT")));
    EXPECT_EQ(next, 4u) << "every taken name is passed over";
    EXPECT_FALSE(std::filesystem::exists("fresh")) << "the temporary file became QXDAT";
    ExpectUntouched(kind, "QXDAT.tmp");
    ExpectUntouched(Planted::kLeftover, "taken-2");

    // And the save as QXNSTAL makes it, with its own names.
    SaveSetupRecord(console, SetupRecord{1, 7, 0, 15, 0, 2}, "QXDAT");
    EXPECT_EQ(TempFolder::Read("QXDAT"), "1\r\n7\r\n0\r\n15\r\n0\r\n2\r\n");
    ExpectUntouched(kind, "QXDAT.tmp");
  }
}

// The error number of a save of the new record, and its words with the
// current folder written as %.
std::pair<int, std::string> SaveFailure(Console& console) {
  try {
    SaveSetupRecord(console, kNewRecord, "QXDAT");
  } catch (const ServiceError& error) {
    std::string words = ExplainError(error);
    const std::string here = std::filesystem::current_path().string();
    if (const std::size_t at = words.find(here); at != std::string::npos) words.replace(at, here.size(), "%");
    return {error.Number(), words};
  }
  return {0, "the save did not fail"};
}

TEST_F(SetupRecordTest, OnlyAPlainWritableQxdatIsReplaced) {
  // A link at QXDAT is neither replaced (the link the user made would be
  // lost) nor written through (it could point anywhere); anything else
  // that is not a plain file is refused the same way, a pipe without
  // waiting for a reader. The words say what stands there.
  struct Case {
    Planted kind;
    const char* found;
  };
  for (const Case& c : {Case{Planted::kLink, "a symbolic link"}, Case{Planted::kDanglingLink, "a symbolic link"},
                        Case{Planted::kPipe, "a named pipe (FIFO)"}, Case{Planted::kFolder, "a folder"}}) {
    SCOPED_TRACE(PlantedName(c.kind));
    TempFolder scratch;
    Plant(c.kind, "QXDAT");
    EXPECT_EQ(SaveFailure(console), std::make_pair(75, "QXDAT in the folder % is " + std::string(c.found) +
                                                           ", not a plain file: it was not replaced."));
    ExpectUntouched(c.kind, "QXDAT");
    EXPECT_EQ(FolderNames().size(), c.kind == Planted::kLink ? 2u : 1u) << "no temporary file is left";
  }

  // A QXDAT marked read-only keeps its record.
  TempFolder::Write("QXDAT", kOldRecord);
  std::filesystem::permissions("QXDAT", std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  EXPECT_EQ(SaveFailure(console),
            std::make_pair(70, std::string("QXDAT in the folder % is marked read-only: it could not be written.")));
  EXPECT_EQ(TempFolder::Read("QXDAT"), kOldRecord);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"QXDAT"});

  // A writable one is replaced and keeps its permission bits.
  const auto ownerAndGroup =
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read;
  std::filesystem::permissions("QXDAT", ownerAndGroup);
  SaveSetupRecord(console, kNewRecord, "QXDAT");
  EXPECT_EQ(TempFolder::Read("QXDAT"), kNewRecordFile);
  EXPECT_EQ(std::filesystem::status("QXDAT").permissions(), ownerAndGroup);
}

TEST_F(SetupRecordTest, AFailedSaveKeepsTheOldFile) {
  TempFolder::Write("QXDAT", kOldRecord);

  // Every name offered is taken.
  EXPECT_EQ(ErrorNumberOf([&] { ReplaceFile("QXDAT", kNewRecordFile, [] { return std::string("QXDAT"); }); }), 75);
  EXPECT_EQ(TempFolder::Read("QXDAT"), kOldRecord);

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
  EXPECT_EQ(TempFolder::Read("QXDAT"), kOldRecord) << "the old record stays whole";
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"QXDAT"}) << "no temporary file is left";
}

// A folder that may not be written: the save, by a user other than the
// folder's owner, is error 70 whose words say that QXDAT could not be
// written there.
TEST_F(SetupRecordTest, AFolderThatMayNotBeWrittenIsNamedInTheWords) {
  if (::geteuid() != 0) GTEST_SKIP() << "the test saves as another user, which only root can become";
  std::filesystem::permissions(".", std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                        std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                        std::filesystem::perms::others_exec);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kOtherUser = 65534;  // nobody
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(99);
    HeadlessBackend childBackend;
    Console childConsole(childBackend);
    const auto [number, words] = SaveFailure(childConsole);
    const std::string want = "QXDAT could not be written in the folder %: the folder may not be written.";
    if (number == 70 && words == want) ::_exit(0);
    std::fprintf(stderr, "error %d: %s\nnot: %s\n", number, words.c_str(), want.c_str());
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 99) << "the other user could not be become";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the words are printed above";
  EXPECT_TRUE(FolderNames().empty());
}

// Set by the signal handler below: whether the temporary file still stood
// when the signal was delivered.
volatile std::sig_atomic_t signalsDelivered = 0;
volatile std::sig_atomic_t temporaryStoodAtDelivery = 0;

TEST_F(SetupRecordTest, ASignalDuringTheSaveWaitsUntilTheTemporaryFileIsGone) {
  struct sigaction action {};
  action.sa_handler = [](int) {
    signalsDelivered = signalsDelivered + 1;
    temporaryStoodAtDelivery = ::access("fresh", F_OK) == 0;
  };
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGTERM, &action, &previous), 0);
  signalsDelivered = 0;
  int deliveredWhileSaving = -1;
  ReplaceFile("QXDAT", kNewRecordFile, [&] {
    ::raise(SIGTERM);  // as if the user ended the program just now
    deliveredWhileSaving = signalsDelivered;
    return std::string("fresh");
  });
  ::sigaction(SIGTERM, &previous, nullptr);
  EXPECT_EQ(deliveredWhileSaving, 0) << "held back while the save runs";
  EXPECT_EQ(signalsDelivered, 1) << "delivered once the save is done";
  EXPECT_EQ(temporaryStoodAtDelivery, 0);
  EXPECT_EQ(TempFolder::Read("QXDAT"), kNewRecordFile);
}

}  // namespace
}  // namespace qx
