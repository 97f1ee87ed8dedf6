#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/backend.h"
#include "support/case_name.h"

namespace qx {
namespace {

// Readable form of a key list for failure messages: "\0H" prints as <0 H>.
std::string Show(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& key : keys) {
    out += '<';
    for (char c : key) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte == 0) {
        out += "0 ";
      } else if (byte < 0x20 || byte >= 0x7F) {
        out += "\\x" + std::to_string(byte) + ' ';
      } else {
        out += c;
      }
    }
    out += "> ";
  }
  return out;
}

// Feeds every byte, then (when asked) lets the Esc timeout pass, and
// collects the keys; an interrupt is listed as "^C".
std::vector<std::string> Decode(const std::string& bytes, bool timeout = true) {
  KeyDecoder decoder;
  std::vector<std::string> keys;
  auto drain = [&] {
    while (auto input = decoder.Next()) {
      keys.push_back(input->kind == DecodedInput::Kind::kInterrupt ? "^C" : input->key);
    }
  };
  for (char c : bytes) {
    decoder.Feed(static_cast<std::uint8_t>(c));
    drain();
  }
  if (timeout) decoder.TimeoutElapsed();
  drain();
  return keys;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::string> keys;
};

const std::string kPgUp("\0I", 2);
const std::string kPgDn("\0Q", 2);
const std::string kIns("\0R", 2);

class KeyDecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, DecodesToPcKeys) {
  const Case& c = GetParam();
  EXPECT_EQ(Decode(c.bytes), c.keys) << c.name << ": got " << Show(Decode(c.bytes)) << " wanted " << Show(c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDecoderTable,
    ::testing::Values(
        Case{"printable", "a1 ~", {"a", "1", " ", "~"}},
        Case{"enter and line feed", "\r\n", {keys::kEnter, keys::kEnter}},
        Case{"backspace both forms", "\x7f\b", {keys::kBackspace, keys::kBackspace}}, Case{"tab", "\t", {"\t"}},
        Case{"ctrl-f is F1", "\x06", {keys::kF1}}, Case{"ctrl-c interrupts", "x\x03y", {"x", "^C", "y"}},
        Case{"other controls dropped", std::string("\x01\x02\x00\x1a", 4), {}},
        Case{"csi arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {keys::kUp, keys::kDown, keys::kRight, keys::kLeft}},
        Case{"ss3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {keys::kUp, keys::kDown, keys::kRight, keys::kLeft}},
        Case{"modifiers ignored", "\x1b[1;5A\x1b[1;2D\x1bO5B", {keys::kUp, keys::kLeft, keys::kDown}},
        Case{"rxvt shifted arrows", "\x1b[a\x1bOd", {keys::kUp, keys::kLeft}},
        Case{"home end csi and ss3", "\x1b[H\x1b[F\x1bOH\x1bOF", {keys::kHome, keys::kEnd, keys::kHome, keys::kEnd}},
        Case{"editing keys with tilde",
             "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~",
             {keys::kHome, kIns, keys::kDelete, keys::kEnd, kPgUp, kPgDn, keys::kHome, keys::kEnd}},
        Case{"rxvt modifier finals", "\x1b[5^\x1b[3$\x1b[2@", {kPgUp, keys::kDelete, kIns}},
        Case{"modified tilde", "\x1b[3;5~", {keys::kDelete}},
        Case{"ss3 F1-F4",
             "\x1bOP\x1bOQ\x1bOR\x1bOS",
             {keys::kF1, keys::FunctionKey(2), keys::FunctionKey(3), keys::FunctionKey(4)}},
        Case{"csi modified F1", "\x1b[1;2P", {keys::kF1}},
        Case{"tilde F1-F5",
             "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
             {keys::kF1, keys::FunctionKey(2), keys::FunctionKey(3), keys::FunctionKey(4), keys::FunctionKey(5)}},
        Case{"tilde F6-F10",
             "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
             {keys::FunctionKey(6), keys::FunctionKey(7), keys::FunctionKey(8), keys::FunctionKey(9),
              keys::FunctionKey(10)}},
        Case{"F11 and F12 have no key here", "\x1b[23~\x1b[24~", {}},
        Case{"linux console F1-F5", "\x1b[[A\x1b[[E", {keys::kF1, keys::FunctionKey(5)}},
        Case{"lone esc after timeout", "\x1b", {keys::kEscape}},
        Case{"esc esc", "\x1b\x1b", {keys::kEscape, keys::kEscape}},
        Case{"esc then enter", "\x1b\r", {keys::kEscape, keys::kEnter}},
        Case{"alt combination dropped", "\x1bxq", {"q"}},
        Case{"utf-8 dropped whole",
             "a\xc3\xa9"
             "b\xe2\x82\xac"
             "c\xf0\x9f\x98\x80"
             "d",
             {"a", "b", "c", "d"}},
        Case{"stray continuation bytes dropped",
             "\x80\xbf"
             "a\xff",
             {"a"}},
        Case{"cut-short utf-8 keeps next key",
             "\xe2\x82"
             "z",
             {"z"}},
        Case{"unknown csi dropped", "\x1b[5Zq\x1b[200~w", {"q", "w"}},
        Case{"device attributes reply dropped", "\x1b[?63;1;2;4;6;9;15;16;22;28cx", {"x"}},
        Case{"cell size reply dropped", "\x1b[6;15;9tx", {"x"}},
        Case{"kitty reply dropped", "\x1b_Gi=31;OK\x1b\\x", {"x"}},
        Case{"osc ended by bel dropped", "\x1b]11;rgb:0000/0000/0000\x07x", {"x"}},
        Case{"overlong parameters dropped", "\x1b[" + std::string(100, '1') + "~x", {"x"}},
        Case{"sequence cut by esc", "\x1b[1\x1b[A", {keys::kUp}},
        Case{"unfinished sequence dropped at timeout", "\x1b[1;5", {}}),
    test::NamedCase{});

TEST(KeyDecoder, EscWaitsForTheTimeout) {
  KeyDecoder decoder;
  decoder.Feed(0x1B);
  EXPECT_TRUE(decoder.AwaitingMore());
  EXPECT_FALSE(decoder.Next().has_value());
  decoder.TimeoutElapsed();
  EXPECT_FALSE(decoder.AwaitingMore());
  auto key = decoder.Next();
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->key, keys::kEscape);
}

TEST(KeyDecoder, SequenceSplitAcrossFeedsNeedsNoTimeout) {
  EXPECT_EQ(Decode("\x1b[A", /*timeout=*/false), std::vector<std::string>{keys::kUp});
  EXPECT_EQ(Decode("\x1b", /*timeout=*/false), std::vector<std::string>{});
}

TEST(KeyDecoder, InterruptIsNotAKey) {
  KeyDecoder decoder;
  decoder.Feed(3);
  auto input = decoder.Next();
  ASSERT_TRUE(input.has_value());
  EXPECT_EQ(input->kind, DecodedInput::Kind::kInterrupt);
  EXPECT_TRUE(input->key.empty());
}

}  // namespace
}  // namespace qx
