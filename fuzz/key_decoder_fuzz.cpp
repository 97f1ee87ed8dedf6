// The key decoder fed what a terminal may send: any bytes, the timeout
// between them, and, at moments when no sequence is unfinished, the
// answers the terminal gives to the start-up questions. Checks that every
// decoded key is a PC key (one ordinary character, or NUL and a scan code),
// that an answer never becomes a key, that every answer is bounded, and
// that the probe takes every answer without fault and believes only
// plausible cell sizes and sixel limits of a bounded, positive size.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/key_decoder.h"
#include "platform/terminal_query.h"

namespace {

// Answers of the kind terminals send to the start-up questions, arriving
// late, after the program has started reading keys.
constexpr std::string_view kAnswers[] = {
    "\x1b[?62;4;22c",                    // device attributes with sixel
    "\x1b[?1;2c",                        // device attributes without
    "\x1b[6;16;8t",                      // cell size
    "\x1b[4;700;1280t",                  // window size in pixels
    "\x1b[?2;0;1000;1000S",              // the largest sixel image
    "\x1b[?1;3;0S",                      // a graphics attribute not known
    "\x1b_Gi=31;OK\x1b\\",               // kitty graphics: supported
    "\x1b_Gi=31;ENOTSUPPORTED:\x1b\\",   // kitty graphics: not
    "\x1bP1$r0m\x1b\\",                  // a status string
    "\x1b]11;rgb:0000/0000/0000\x1b\\",  // a colour, ended by ST
    "\x1b]10;rgb:ffff/ffff/ffff\a",      // a colour, ended by BEL
};

// Checks one input the decoder made, answers to the probe; counts the keys.
void Receive(const qx::DecodedInput& input, qx::TerminalProbe& probe, int& keyCount) {
  if (input.kind == qx::DecodedInput::Kind::kInterrupt) {
    FUZZ_CHECK(input.text.empty());
    return;
  }
  if (input.kind == qx::DecodedInput::Kind::kNoCharacter) {
    FUZZ_CHECK(input.text.empty());
    return;
  }
  if (input.kind == qx::DecodedInput::Kind::kAnswer) {
    FUZZ_CHECK(input.text.size() <= qx::KeyDecoder::kMaxSequence);
    probe.Answer(input.text);
    return;
  }
  const std::string& key = input.text;
  FUZZ_CHECK(key.size() == 1 || key.size() == 2);
  FUZZ_CHECK((key.size() == 2) == (key[0] == '\0'));
  if (key.size() == 1) FUZZ_CHECK(key[0] != '\0');
  ++keyCount;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  qx::TerminalProbe probe;
  int keyCount = 0;
  qx::KeyDecoder decoder([&](qx::DecodedInput decoded) { Receive(decoded, probe, keyCount); });
  using Clock = qx::KeyDecoder::Clock;
  Clock::time_point now{};
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
      case 1:
        for (std::uint8_t byte : input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<int>(1, 16))) {
          decoder.Feed(byte, now);
        }
        break;
      case 2:
        now += std::chrono::milliseconds(input.ConsumeIntegralInRange<int>(0, 2000));
        decoder.ExpectAnswers(input.ConsumeBool());
        decoder.Expire(now);
        if (const auto deadline = decoder.Deadline()) FUZZ_CHECK(*deadline > now);
        break;
      case 3: {
        const std::string_view answer = kAnswers[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kAnswers) - 1)];
        if (decoder.AwaitingMore()) break;
        const int keysBefore = keyCount;
        for (char ch : answer) decoder.Feed(static_cast<std::uint8_t>(ch), now);
        FUZZ_CHECK(keyCount == keysBefore);
        FUZZ_CHECK(!decoder.AwaitingMore());
        break;
      }
    }
  }
  for (int cols : {1, 80, 500}) {
    if (const auto cell = probe.CellSize(cols, 25)) FUZZ_CHECK(qx::PlausibleCell(*cell));
  }
  if (const auto limit = probe.SixelLimit()) {
    FUZZ_CHECK(limit->widthPx > 0 && limit->widthPx <= 99999 && limit->heightPx > 0 && limit->heightPx <= 99999);
  }
  return 0;
}
