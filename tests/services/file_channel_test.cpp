// File channel #1 alone: which use of the channel fails in which state, and
// what was written reaching the file or failing when it cannot.
#include "services/file_channel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/dialogue_test.h"

namespace qx {
namespace {

using test::ErrorNumberOf;
using test::TempFolder;

// Runs each misuse on a channel of its own and compares the error number: 54 for a use that does
// not fit the mode or a closed channel, 55 for a second open, 62 for the end of the data.
TEST(FileChannelTest, EachUseFailsInTheWrongState) {
  TempFolder folder;
  TempFolder::Write("DATA", "4 5");
  const std::source_location here = std::source_location::current();
  struct Case {
    const char* name;
    std::function<void(FileChannel&)> use;
    int number;
  } const cases[] = {
      {"an unknown mode", [&](FileChannel& c) { c.Open('A', "DATA", here); }, 54},
      {"a second open",
       [&](FileChannel& c) {
         c.Open('I', "DATA", here);
         c.Open('I', "DATA", here);
       },
       55},
      {"reading what is written",
       [&](FileChannel& c) {
         c.Open('O', "OUT", here);
         c.ReadNumber(here);
       },
       54},
      {"writing what is read",
       [&](FileChannel& c) {
         c.Open('I', "DATA", here);
         c.WriteNumber(1, here);
       },
       54},
      {"reading a closed channel", [&](FileChannel& c) { c.ReadNumber(here); }, 54},
      {"reading past the end",
       [&](FileChannel& c) {
         c.Open('I', "DATA", here);
         // DATA holds two numbers, so the third read is the one that fails.
         for (int i = 0; i < 3; ++i) c.ReadNumber(here);
       },
       62},
  };
  for (const Case& c : cases) {
    // A new channel for each case, since several uses leave theirs open and the next Open would
    // fail with 55.
    FileChannel channel;
    EXPECT_EQ(ErrorNumberOf([&] { c.use(channel); }), c.number) << c.name;
  }
}

TEST(FileChannelTest, ClosingFreesTheChannelAndReportsWhatCouldNotBeWritten) {
  TempFolder folder;
  FileChannel channel;
  const std::source_location here = std::source_location::current();
  channel.Open('O', "OUT", here);
  channel.WriteNumber(-2.5, here);
  EXPECT_TRUE(channel.IsOpen());
  // Close reports by its result whether everything was written, while CloseOrFail raises an error
  // instead.
  EXPECT_TRUE(channel.Close());
  EXPECT_FALSE(channel.IsOpen());
  EXPECT_EQ(TempFolder::Read("OUT"), "-2.5\r\n");
  channel.Open('I', "OUT", here);
  EXPECT_EQ(channel.ReadNumber(here), -2.5);
  channel.CloseOrFail(here);

  // Writes to /dev/full fail for lack of space. The device does not exist on every system, so the
  // checks that need no device come first.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  std::filesystem::create_symlink("/dev/full", "FULL");
  // Opening a device for output is accepted, although opening one for input fails with 75.
  channel.Open('O', "FULL", here);
  channel.WriteNumber(1, here);  // buffered: the failure shows when it is flushed
  EXPECT_EQ(ErrorNumberOf([&] { channel.CloseOrFail(here); }), 61);
  EXPECT_FALSE(channel.IsOpen()) << "closed even so";
}

}  // namespace
}  // namespace qx
