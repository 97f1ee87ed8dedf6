// Names printed where a terminal shows them: printable text as it is, any
// other name quoted so that no control character reaches the terminal and
// bash reads the name back.
#include <gtest/gtest.h>

#include <string>

#include "apps/command_line.h"

namespace qx {
namespace {

TEST(PrintableName, QuotesEveryNameThatAControlCharacterOrAStrayByteWouldReachTheTerminalWith) {
  struct Case {
    std::string name;
    std::string printed;
  } const cases[] = {
      {"out/QX-0001.png", "out/QX-0001.png"},
      {"kept screens/it's \\ here", "kept screens/it's \\ here"},  // printable: as it is
      {"Übung/grüße €.keys", "Übung/grüße €.keys"},
      {"\x1b]0;TITLE\a.keys", "$'\\e]0;TITLE\\a.keys'"},
      {"a\nb", "$'a\\nb'"},
      {"tab\there\r", "$'tab\\there\\r'"},
      {"it's\x01", "$'it\\'s\\x01'"},
      {"back\\slash\x7f", "$'back\\\\slash\\x7f'"},
      {"c1 \xc2\x9b"
       "2J",
       "$'c1 \\xc2\\x9b2J'"},                         // CSI as a UTF-8 C1 control
      {"latin1 \xe9t\xe9", "$'latin1 \\xe9t\\xe9'"},  // not UTF-8
      {"cut \xe2\x82", "$'cut \\xe2\\x82'"},          // a sequence cut short
      {"overlong \xc0\xaf", "$'overlong \\xc0\\xaf'"},
      {"ok \xe2\x82\xac\x1b", "$'ok \xe2\x82\xac\\e'"},  // printable UTF-8 kept inside the quotes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintableName(c.name), c.printed) << ::testing::PrintToString(c.name);
  }
}

}  // namespace
}  // namespace qx
