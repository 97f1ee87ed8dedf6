/*
 * Feeds the bytes a terminal sends to a KeyDecoder and checks the keys, interrupts, terminal
 * answers and unmapped characters that reach its callback. A table of byte strings and expected
 * results covers the decoding itself; each row goes through Decode, which builds a new decoder, so
 * no state passes from one row to the next. The tests after the table look at what a finished list
 * cannot show: whether bytes are still pending, what kind an input has and when its wait ends.
 * Where the decoder must stay at hand between bytes, Recorded holds it beside its inputs. The
 * timing test passes its own time points, so it never sleeps.
 */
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
      // Where char is signed, a byte such as 0x82 would be negative here and print as a negative
      // number.
      const auto byte = static_cast<unsigned char>(c);
      // Zero is tested before the other control bytes because it marks an extended key: the byte
      // after it is a scan code, and the space keeps the two apart.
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
// collects the keys; an interrupt is listed as "^C", an answer of the
// terminal as "A:" and its bytes, a character the PC lacks as "!".
std::vector<std::string> Decode(const std::string& bytes, bool timeout = true) {
  // Declared before the decoder, whose callback holds a reference to it, so the list outlives that
  // callback.
  std::vector<std::string> keys;
  KeyDecoder decoder([&keys](DecodedInput input) {
    switch (input.kind) {
      case DecodedInput::Kind::kInterrupt:
        keys.push_back("^C");
        break;
      case DecodedInput::Kind::kAnswer:
        keys.push_back("A:" + input.text);
        break;
      case DecodedInput::Kind::kKey:
        keys.push_back(input.text);
        break;
      case DecodedInput::Kind::kNoCharacter:
        // A typed exclamation mark would give the same entry, so a row that types one could not be
        // told from a row with an unmapped character.
        keys.push_back("!");
        break;
    }
  });
  for (char c : bytes) decoder.Feed(static_cast<std::uint8_t>(c));
  // This settles whatever is still pending: a lone Esc becomes the Escape key, while an unfinished
  // sequence such as Esc [ 1 ; 5 yields nothing. After complete input it adds no entry.
  if (timeout) decoder.TimeoutElapsed();
  return keys;
}

// A decoder whose inputs are kept in the order made.
struct Recorded {
  std::vector<DecodedInput> inputs;
  // The callback captures this, so a Recorded must stay where it was made: a copy's decoder would
  // still append to the first object's list.
  KeyDecoder decoder{[this](DecodedInput input) { inputs.push_back(std::move(input)); }};
};

struct Case {
  const char* name;
  // A literal converted to std::string ends at its first NUL, so a row with a NUL inside must give
  // the length, as the control letter row does with 5.
  std::string bytes;
  std::vector<std::string> keys;
};

class KeyDecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, DecodesToPcKeys) {
  const Case& c = GetParam();
  // The message decodes the bytes again, but gtest evaluates it only when the comparison fails.
  EXPECT_EQ(Decode(c.bytes), c.keys) << c.name << ": got " << Show(Decode(c.bytes)) << " wanted " << Show(c.keys);
}

// Some literals are split because a hex escape takes in every hex digit after it: "\xa9" joined to
// "b" would read as one escape. Alt with a comma is expected to give no key, so that row lists
// four keys for its five inputs. Parameter length is judged by the kind of sequence: 100 digits
// before a tilde are dropped, while an answer with 300 digits is kept whole and one with 2000
// vanishes. In each such row the x or y that follows must still arrive, which shows that the
// dropped bytes do not leak out as keys.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDecoderTable,
    ::testing::Values(
        Case{"printable", "a1 ~", {"a", "1", " ", "~"}},
        Case{"enter and line feed", "\r\n", {keys::kEnter, keys::kEnter}},
        Case{"backspace both forms", "\x7f\b", {keys::kBackspace, keys::kBackspace}}, Case{"tab", "\t", {"\t"}},
        Case{"ctrl-f is F1", "\x06", {keys::kF1}}, Case{"ctrl-c interrupts", "x\x03y", {"x", "^C", "y"}},
        Case{"ctrl letters are their codes, nul dropped",
             std::string("\x01\x02\x00\x1a\x10", 5),
             {"\x01", "\x02", "\x1a", keys::kCtrlP}},
        Case{"csi arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {keys::kUp, keys::kDown, keys::kRight, keys::kLeft}},
        Case{"ss3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {keys::kUp, keys::kDown, keys::kRight, keys::kLeft}},
        Case{"modifiers ignored", "\x1b[1;5A\x1b[1;2D\x1bO5B", {keys::kUp, keys::kLeft, keys::kDown}},
        Case{"rxvt shifted arrows", "\x1b[a\x1bOd", {keys::kUp, keys::kLeft}},
        Case{"home end csi and ss3", "\x1b[H\x1b[F\x1bOH\x1bOF", {keys::kHome, keys::kEnd, keys::kHome, keys::kEnd}},
        Case{"editing keys with tilde",
             "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~",
             {keys::kHome, keys::kInsert, keys::kDelete, keys::kEnd, keys::kPageUp, keys::kPageDown, keys::kHome,
              keys::kEnd}},
        Case{"rxvt modifier finals", "\x1b[5^\x1b[3$\x1b[2@", {keys::kPageUp, keys::kDelete, keys::kInsert}},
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
        Case{"F11 and F12", "\x1b[23~\x1b[24~\x1b[23;2~", {keys::kF11, keys::kF12, keys::kF11}},
        Case{"shift tab", "\x1b[Z", {keys::kShiftTab}},
        Case{"linux console F1-F5", "\x1b[[A\x1b[[E", {keys::kF1, keys::FunctionKey(5)}},
        Case{"lone esc after timeout", "\x1b", {keys::kEscape}},
        Case{"esc esc", "\x1b\x1b", {keys::kEscape, keys::kEscape}},
        Case{"esc then enter", "\x1b\r", {keys::kEscape, keys::kEnter}},
        Case{"alt combinations",
             "\x1bxq\x1bQ\x1b"
             "1\x1b,",
             {keys::AltKey('x'), "q", keys::AltKey('q'), keys::AltKey('1')}},
        Case{"utf-8 as the PC character, no key where it has none",
             "a\xc3\xa9"
             "b\xe2\x82\xac"
             "c\xf0\x9f\x98\x80"
             "d\xc3\xbf\xe2\x96\x91",
             {"a", "\x82", "b", "!", "c", "!", "d", "\x98", "\xb0"}},
        Case{"stray bytes are no key",
             "\x80\xbf"
             "a\xff",
             {"!", "!", "a", "!"}},
        Case{"cut-short utf-8 is no key and keeps the next key",
             "\xe2\x82"
             "z",
             {"!", "z"}},
        Case{"unknown csi dropped", "\x1b[5xq\x1b[200~w", {"q", "w"}},
        Case{"device attributes are an answer",
             "\x1b[?63;1;2;4;6;9;15;16;22;28cx",
             {"A:\x1b[?63;1;2;4;6;9;15;16;22;28c", "x"}},
        Case{"device attributes of any length",
             "\x1b[?" + std::string(300, '1') + ";4c",
             {"A:\x1b[?" + std::string(300, '1') + ";4c"}},
        Case{"cell size report is an answer", "\x1b[6;15;9tx", {"A:\x1b[6;15;9t", "x"}},
        Case{"mode report is an answer", "\x1b[?2026;2$y", {"A:\x1b[?2026;2$y"}},
        Case{"kitty reply is an answer", "\x1b_Gi=31;OK\x1b\\x", {"A:\x1b_Gi=31;OK\x1b\\", "x"}},
        Case{"terminal version is an answer", "a\x1bP>|XTerm(379)\x1b\\b", {"a", "A:\x1bP>|XTerm(379)\x1b\\", "b"}},
        Case{"osc ended by bel is an answer",
             "\x1b]11;rgb:0000/0000/0000\x07x",
             {"A:\x1b]11;rgb:0000/0000/0000\x07", "x"}},
        Case{"keys between answers stay keys",
             "1\x1b[?1;2c2\x1b[6;20;10t3",
             {"1", "A:\x1b[?1;2c", "2", "A:\x1b[6;20;10t", "3"}},
        Case{"an answer too long to keep is dropped", "\x1b[?" + std::string(2000, '1') + "cx", {"x"}},
        Case{"a number beyond every key's is no key, a long modifier is ignored",
             "\x1b[644444444444444~\x1b[6;644444444444444~x",
             {keys::kPageDown, "x"}},
        Case{"overlong parameters dropped", "\x1b[" + std::string(100, '1') + "~x", {"x"}},
        Case{"a number too large for any key dropped", "\x1b[11000010000~x\x1b[1100001000000000000000~y", {"x", "y"}},
        Case{"sequence cut by esc", "\x1b[1\x1b[A", {keys::kUp}},
        Case{"unfinished sequence dropped at timeout", "\x1b[1;5", {}}),
    test::NamedCase{});

// A first Esc may be the key or the start of a sequence, so Feed must report nothing and
// AwaitingMore must say that a timeout is needed. TimeoutElapsed is called directly, without
// regard to a clock.
TEST(KeyDecoder, EscWaitsForTheTimeout) {
  Recorded recorded;
  KeyDecoder& decoder = recorded.decoder;
  decoder.Feed(0x1B);
  EXPECT_TRUE(decoder.AwaitingMore());
  EXPECT_TRUE(recorded.inputs.empty());
  decoder.TimeoutElapsed();
  EXPECT_FALSE(decoder.AwaitingMore());
  ASSERT_EQ(recorded.inputs.size(), 1u);
  EXPECT_EQ(recorded.inputs[0].text, keys::kEscape);
}

// Decode feeds one byte a call, so the arrow arrives in three feeds and its final byte alone must
// complete it. The second check is the counterpart: without the timeout a lone Esc stays
// unreported.
TEST(KeyDecoder, SequenceSplitAcrossFeedsNeedsNoTimeout) {
  EXPECT_EQ(Decode("\x1b[A", /*timeout=*/false), std::vector<std::string>{keys::kUp});
  EXPECT_EQ(Decode("\x1b", /*timeout=*/false), std::vector<std::string>{});
}

// The input comes out during Feed itself, with no timeout, and carries no text, so a receiver has
// to look at the kind to notice it.
TEST(KeyDecoder, InterruptIsNotAKey) {
  Recorded recorded;
  recorded.decoder.Feed(3);
  ASSERT_EQ(recorded.inputs.size(), 1u);
  EXPECT_EQ(recorded.inputs[0].kind, DecodedInput::Kind::kInterrupt);
  EXPECT_TRUE(recorded.inputs[0].text.empty());
}

// The wait after a lone Esc is short, inside a begun sequence long (an
// answer split on a slow link), and long for a lone Esc too while the
// terminal's answers are expected.
TEST(KeyDecoder, WaitsByWhatHasBegun) {
  using namespace std::chrono_literals;
  // All times below are offsets from this fixed point, which makes the deadlines exact.
  const KeyDecoder::Clock::time_point t0{};
  Recorded recorded;
  KeyDecoder& decoder = recorded.decoder;
  EXPECT_FALSE(decoder.Deadline().has_value());
  decoder.Feed(0x1B, t0 + 1s);
  EXPECT_EQ(decoder.Deadline(), t0 + 1s + KeyDecoder::kEscWait);
  decoder.Feed('[', t0 + 1s + 10ms);
  decoder.Feed('?', t0 + 1s + 20ms);
  // The wait runs from the latest byte, not from the Esc: it is counted from 1.02 s, although the
  // sequence began at 1 s.
  EXPECT_EQ(decoder.Deadline(), t0 + 1s + 20ms + KeyDecoder::kSequenceWait);
  // This must leave the begun sequence alone, so kSequenceWait has to stay above 480 ms; otherwise
  // the bytes fed at 1.6 s would no longer complete the answer.
  decoder.Expire(t0 + 1s + 500ms);  // 480 ms later the answer goes on
  for (char c : std::string("1;2c")) decoder.Feed(static_cast<std::uint8_t>(c), t0 + 1s + 600ms);
  ASSERT_EQ(recorded.inputs.size(), 1u);
  EXPECT_EQ(recorded.inputs[0].kind, DecodedInput::Kind::kAnswer);
  EXPECT_EQ(recorded.inputs[0].text, "\x1b[?1;2c");

  decoder.ExpectAnswers(true);
  decoder.Feed(0x1B, t0 + 2s);
  EXPECT_EQ(decoder.Deadline(), t0 + 2s + KeyDecoder::kSequenceWait);
  decoder.ExpectAnswers(false);
  // The Esc was fed while answers were expected, yet the short wait applies again once that is
  // switched off, even to an Esc already pending. Expiry takes effect at the deadline itself, not
  // only after it.
  decoder.Expire(t0 + 2s + KeyDecoder::kEscWait);
  ASSERT_EQ(recorded.inputs.size(), 2u);
  EXPECT_EQ(recorded.inputs[1].text, keys::kEscape);
}

}  // namespace
}  // namespace qx
