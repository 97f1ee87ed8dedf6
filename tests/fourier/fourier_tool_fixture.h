// A headless QXMAIN for the Fourier tools: a scratch folder with QXDAT, a
// scripted keyboard, and helpers that run a tool until it leaves or waits
// for a key the script does not have.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "support/dialogue_test.h"
#include "shell/main_program.h"

namespace qx::test {

class FourierToolTest : public ::testing::Test {
 public:
  void SetUp() override { UseGraphicsMode(9); }

  // QXDAT of the usual example (text 7 on 1, emphasized 14 on 4) with the
  // given graphics screen.
  void UseGraphicsMode(int mode) {
    TempFolder::Write("QXDAT", "1\r\n7\r\n1\r\n14\r\n4\r\n" + std::to_string(mode) + "\r\n");
  }

  // Runs tool with the key script; next receives where the tool left to.
  RunResult Run(const std::function<Next(MainProgram&)>& tool, std::string_view script) {
    backend.Script(script);
    next.reset();
    return RunUntilIdle([&] { next = tool(program); });
  }

  const ScreenModel& Screen() const { return console.Model(); }
  std::string Row(int row) const { return Screen().RowText(row); }
  // A row without its trailing blanks.
  std::string Trimmed(int row) const {
    std::string text = Row(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // The row on which text stands at column 1, searching upwards; 0 if none.
  int RowStartingWith(std::string_view text) const {
    for (int row = kRows; row >= 1; --row) {
      if (Row(row).starts_with(text)) return row;
    }
    return 0;
  }
  int CountPixels(int colour) const {
    int count = 0;
    for (std::uint8_t pixel : Screen().framebuffer.pixels) count += pixel == colour;
    return count;
  }

  TempFolder folder;
  HeadlessBackend backend;
  Console console{backend};
  MainProgram program{console, {}};
  std::optional<Next> next;
};

}  // namespace qx::test
