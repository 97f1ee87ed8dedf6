// The reading of a key script file: lines and line ends, wrong key names
// and where they are, and the parts it is read in.
#include "platform/key_script_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/headless_backend.h"

namespace qx {
namespace {

TEST(KeyScriptFileTest, EveryLineIsTypedWithEnter) {
  struct Case {
    const char* name;
    std::string text;
    std::string script;
  } const cases[] = {
      {"empty file", "", ""},
      {"lines", "4\n3\n", "4{ENTER}3{ENTER}"},
      {"last line without its line end", "4\n3", "4{ENTER}3{ENTER}"},
      {"CR LF", "4\r\n\r\n12{F1}\r\n", "4{ENTER}{ENTER}12{F1}{ENTER}"},
      {"last line a lone CR", "4\n\r", "4{ENTER}{ENTER}"},
      {"a CR inside a line is a key", "1\r2\n", "1\r2{ENTER}"},
      {"a closing brace alone", "}{LBRACE}\n", "}{LBRACE}{ENTER}"},
      {"a last line not ended", "4\n12{NOENTER}", "4{ENTER}12"},
      {"a line not ended, then another", "1{NOENTER}\n2\n", "12{ENTER}"},
      {"not ended, CR LF", "1{NOENTER}\r\n{NOENTER}\r\n", "1"},
      {"an empty line not ended", "{NOENTER}", ""},
      {"Ctrl-F, the second F1", "{CTRL-F}\n", "{CTRL-F}{ENTER}"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScriptOfKeyFile(c.text), c.script) << c.name;
}

TEST(KeyScriptFileTest, AWrongKeyNameIsRefusedWithItsLine) {
  struct Case {
    const char* name;
    std::string text;
    std::string words;
  } const cases[] = {
      {"unknown", "4\n{F99}\n", "line 2: unknown key name in script: F99"},
      {"unclosed at the line end", "4\n3{F1\n{F1}\n", "line 2: unclosed key name in script"},
      {"unclosed at the end", "{ENTER", "line 1: unclosed key name in script"},
      {"braces in a name", "\n\n{AB{F1}\n", "line 3: unknown key name in script: AB{F1"},
      {"a line not ended goes on", "1\n2{NOENTER}3\n", "line 2: {NOENTER} must end its line"},
  };
  for (const Case& c : cases) {
    try {
      ScriptOfKeyFile(c.text);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), c.words) << c.name;
    }
  }
}

// A name longer than any key name is refused as soon as it is that long:
// the rest of the file is not read to find its end.
TEST(KeyScriptFileTest, ANameLongerThanAnyKeyNameIsRefusedWithoutReadingOn) {
  const std::string endless(1 << 20, 'A');
  std::stringbuf bytes("{" + endless + "}\n");
  KeyScriptReader reader(bytes);
  try {
    reader.NextPart();
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(std::string(error.what()),
              "line 1: unknown key name in script: " + std::string(kLongestKeyName + 1, 'A') + "...");
  }
  EXPECT_GT(bytes.in_avail(), static_cast<std::streamsize>(endless.size() - 64)) << "read on to the name's end";
}

// One long line with key names all along it comes in bounded parts, each
// of whole keys, that together are the whole script.
TEST(KeyScriptFileTest, ALongLineComesInPartsOfWholeKeys) {
  std::string line;
  for (int i = 0; i < 3000; ++i) line += i % 7 == 0 ? "{SHIFTTAB}" : "ab";
  std::stringbuf bytes(line + "\r\n");
  KeyScriptReader reader(bytes);
  std::string whole;
  int parts = 0;
  while (std::optional<std::string> part = reader.NextPart()) {
    ++parts;
    EXPECT_LE(part->size(), 4096 + kLongestKeyName + 2) << "part " << parts;
    EXPECT_NO_THROW(ParseKeyScript(*part)) << "part " << parts << " ends inside a key name: " << *part;
    whole += *part;
  }
  EXPECT_GT(parts, 1);
  EXPECT_EQ(whole, line + "{ENTER}");
  EXPECT_FALSE(reader.NextPart()) << "the end stays the end";
}

}  // namespace
}  // namespace qx
