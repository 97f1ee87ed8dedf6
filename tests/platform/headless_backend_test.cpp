// The key script notation: every name stands for the PC key the program
// receives from that key of the keyboard.
#include "platform/headless_backend.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qx {
namespace {

std::string Extended(int scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }

TEST(KeyScriptTest, NamesStandForTheirPcKeys) {
  struct Case {
    const char* script;
    std::string key;
  };
  const Case cases[] = {
      {"{ENTER}", "\r"},         {"{TAB}", "\t"},           {"{SHIFTTAB}", Extended(15)}, {"{BS}", "\b"},
      {"{ESC}", "\x1b"},         {"{UP}", Extended(72)},    {"{DOWN}", Extended(80)},     {"{LEFT}", Extended(75)},
      {"{RIGHT}", Extended(77)}, {"{HOME}", Extended(71)},  {"{END}", Extended(79)},      {"{PGUP}", Extended(73)},
      {"{PGDN}", Extended(81)},  {"{INS}", Extended(82)},   {"{DEL}", Extended(83)},      {"{F1}", Extended(59)},
      {"{F10}", Extended(68)},   {"{F11}", Extended(133)},  {"{F12}", Extended(134)},     {"{ALT-Q}", Extended(16)},
      {"{ALT-a}", Extended(30)}, {"{ALT-M}", Extended(50)}, {"{ALT-1}", Extended(120)},   {"{ALT-0}", Extended(129)},
      {"{CTRL-A}", "\x01"},      {"{CTRL-P}", "\x10"},      {"{CTRL-Z}", "\x1a"},         {"{CTRLC}", "\x03"},
      {"{LBRACE}", "{"},         {"\xe9", "\xe9"},        {"{CTRL-F}", Extended(59)},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseKeyScript(c.script), std::vector<std::string>{c.key}) << c.script;
  // And back: every key is written in the notation as a name (or itself)
  // that reads as that key again.
  for (const Case& c : cases) {
    const std::string text = KeyScriptText(c.key);
    EXPECT_EQ(ParseKeyScript(text), std::vector<std::string>{c.key}) << c.script << " written as " << text;
  }
  EXPECT_EQ(KeyScriptText("{"), "{LBRACE}");
  EXPECT_EQ(KeyScriptText(Extended(59)), "{F1}");
  EXPECT_EQ(KeyScriptText("\x10"), "{CTRLP}");
  EXPECT_EQ(ParseKeyScript("1{TAB}2}"), (std::vector<std::string>{"1", "\t", "2", "}"}));
}

TEST(KeyScriptTest, UnknownNamesAreRefused) {
  for (const char* script :
       {"{F0}", "{F13}", "{F1x}", "{CTRL-1}", "{CTRL-AB}", "{ALT-!}", "{ALT-}", "{PAGEUP}", "{F1"}) {
    EXPECT_THROW(ParseKeyScript(script), std::invalid_argument) << script;
  }
}

// Keys typed while the program computes come at the chosen look at the
// keyboard, after what was typed ahead before; a wait neither counts as a
// look nor brings them early.
TEST(HeadlessBackendTest, KeysTypedAtALaterLookArriveThere) {
  HeadlessBackend backend("s");
  backend.TypeAhead("a");
  backend.TypeAheadAtPoll(3, "{F1}b");
  EXPECT_EQ(backend.PollKey(), "a");
  EXPECT_EQ(backend.WaitKey(), "s");
  EXPECT_EQ(backend.PollKey(), "");
  EXPECT_FALSE(backend.ScriptDone());
  EXPECT_EQ(backend.PollKey(), Extended(59));
  EXPECT_EQ(backend.PollKey(), "b");
  EXPECT_EQ(backend.Polls(), 4);
  EXPECT_TRUE(backend.ScriptDone());
  EXPECT_THROW(backend.WaitKey(), ScriptExhausted);
}

// A script read a part at a time: each part is asked for only when the
// keys before it are used up, and a wait runs dry only after the last.
TEST(HeadlessBackendTest, AScriptSourceGivesItsPartsWhenTheKeysRunOut) {
  HeadlessBackend backend("a");
  std::vector<std::string> parts = {"b{F1}", "", "c"};
  std::size_t asked = 0;
  backend.ScriptFrom([&]() -> std::optional<std::string> {
    if (asked == parts.size()) return std::nullopt;
    return parts[asked++];
  });
  EXPECT_EQ(backend.WaitKey(), "a");
  EXPECT_EQ(asked, 0u) << "asked before the keys given ran out";
  EXPECT_EQ(backend.PollKey(), "") << "script keys are no type-ahead";
  EXPECT_EQ(backend.WaitKey(), "b");
  EXPECT_EQ(asked, 1u);
  EXPECT_EQ(backend.WaitKey(), Extended(59));
  EXPECT_FALSE(backend.ScriptDone());
  EXPECT_EQ(backend.WaitKey(), "c");
  EXPECT_THROW(backend.WaitKey(), ScriptExhausted);
  EXPECT_TRUE(backend.ScriptDone());
}

}  // namespace
}  // namespace qx
