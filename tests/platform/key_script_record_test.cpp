// The record of a session's keys: after every key it is a whole key script
// that reads back as exactly the keys taken so far, and it is never made
// over an existing file or through a link.
#include "platform/key_script_record.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/key_script_file.h"
#include "platform/headless_backend.h"
#include "services/keyboard.h"
#include "support/dialogue_test.h"

namespace qx {
namespace {

using test::TempFolder;

// What replaying the record's text types, key by key.
std::vector<std::string> KeysOf(const std::string& text) { return ParseKeyScript(ScriptOfKeyFile(text)); }

TEST(KeyScriptRecordTest, AfterEveryKeyTheFileReplaysTheKeysSoFar) {
  const std::vector<std::string> sessions[] = {
      {"4", keys::kEnter, "3", keys::kEnter, "1", "2", keys::kEnter, "1", "8", keys::kCtrlP},
      {keys::kEnter, keys::kEnter, "7"},
      {"{", "}", "\t", keys::kF1, keys::kBackspace, keys::kEscape, keys::kLeft, keys::kDown, "\x82", "5", keys::kEnter},
      {keys::kCtrlP, keys::kEnter, keys::kF1},
  };
  for (const auto& session : sessions) {
    const TempFolder folder;
    KeyScriptRecord record("session.keys");
    ASSERT_TRUE(record.IsOpen()) << record.Problem();
    std::vector<std::string> taken;
    EXPECT_EQ(KeysOf(TempFolder::Read("session.keys")), taken);
    for (const std::string& key : session) {
      record.Write(key);
      taken.push_back(key);
      const std::string text = TempFolder::Read("session.keys");
      EXPECT_EQ(KeysOf(text), taken) << text;
    }
    EXPECT_EQ(record.Problem(), "");
  }
}

TEST(KeyScriptRecordTest, TypedTextIsLinesAndTheOtherKeysTheirNames) {
  const TempFolder folder;
  {
    KeyScriptRecord record("session.keys");
    for (const std::string& key : {std::string("4"), keys::kEnter, std::string("1"), std::string("8"), keys::kCtrlP,
                                   keys::kEnter, std::string("2"), keys::kF1}) {
      record.Write(key);
    }
  }
  EXPECT_EQ(TempFolder::Read("session.keys"), "4\n18{CTRLP}\n2{F1}{NOENTER}");
}

TEST(KeyScriptRecordTest, NeverOverAFileNorThroughALink) {
  const TempFolder folder;
  TempFolder::Write("existing", "keep me");
  std::filesystem::create_symlink("existing", "link");
  std::filesystem::create_symlink("nowhere", "dangling");
  std::filesystem::create_directory("folder");
  for (const char* name : {"existing", "link", "dangling", "folder"}) {
    const KeyScriptRecord record(name);
    EXPECT_FALSE(record.IsOpen()) << name;
    EXPECT_TRUE(record.Existed()) << name;
    EXPECT_EQ(record.Problem(), "it exists already, and a record never replaces a file") << name;
  }
  EXPECT_EQ(TempFolder::Read("existing"), "keep me");
  EXPECT_FALSE(std::filesystem::exists("nowhere"));

  const KeyScriptRecord missingFolder("no/such/folder.keys");
  EXPECT_FALSE(missingFolder.IsOpen());
  EXPECT_EQ(missingFolder.Problem(), "No such file or directory");
}

// A record that cannot grow (a full disk; here a limit of 40 bytes a
// file): the keys it holds stay a whole script, and why it stopped is said.
TEST(KeyScriptRecordTest, WhatCannotBeWrittenIsSaidAndTheRestStaysWhole) {
  const TempFolder folder;
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  small.rlim_cur = 40;
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &small);
  KeyScriptRecord record("session.keys");
  std::vector<std::string> taken;
  for (int i = 0; i < 40 && record.Problem().empty(); ++i) {
    record.Write(std::string(1, static_cast<char>('0' + i % 10)));
    if (record.Problem().empty()) taken.push_back(std::string(1, static_cast<char>('0' + i % 10)));
  }
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(record.Problem(), "File too large");
  EXPECT_FALSE(record.IsOpen());
  EXPECT_EQ(KeysOf(TempFolder::Read("session.keys")), taken) << TempFolder::Read("session.keys");
  EXPECT_EQ(taken.size(), 31u) << "40 bytes hold 31 keys and the mark";
}

}  // namespace
}  // namespace qx
