// A headless QXMAIN: a scratch folder with QXDAT of the usual example
// (text 7 on 1, emphasized 14 on 4, graphics mode 9), a scripted keyboard,
// and the rows, cells and pixels of the screen to compare.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/main_program.h"
#include "support/dialogue_test.h"

namespace qx::test {

class MainProgramTest : public ::testing::Test {
 public:
  MainProgramTest() { TempFolder::Write("QXDAT", kExampleSetupFile); }

  // QXDAT of the usual example with the given graphics screen.
  static void UseGraphicsMode(int mode) { TempFolder::Write("QXDAT", ExampleSetupFile(mode)); }

  // Runs body with the key script until it returns, ends, fails or waits
  // for a key the script does not have.
  RunResult Run(std::string_view script, const std::function<void()>& body) {
    backend.Script(script);
    return RunUntilIdle(body);
  }

  const ScreenModel& Screen() const { return console.Model(); }
  std::string Row(int row) const { return Screen().RowText(row); }
  // A row without its trailing blanks.
  std::string Trimmed(int row) const { return TrimmedRow(Screen(), row); }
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

  // Text and colours of every cell of a stretch.
  void ExpectCells(int row, int col, const std::string& text, int fg, int bg) const {
    test::ExpectCells(Screen(), row, col, text, fg, bg);
  }
  // The trimmed rows from the top, blank rows as "", compared with want;
  // the rows below want must be blank.
  void ExpectRows(const std::vector<std::string>& want) const { test::ExpectRows(Screen(), want); }
  // The trimmed rows from row first on compared with want.
  void ExpectRowsFrom(int first, const std::vector<std::string>& want) const {
    test::ExpectRowsFrom(Screen(), first, want);
  }
  // The trimmed rows that end at the cursor's row, bottom-aligned with want.
  void ExpectLastRows(const std::vector<std::string>& want) const {
    const int last = Screen().cursorRow;
    ASSERT_GE(last, static_cast<int>(want.size())) << Dump(Screen());
    ExpectRowsFrom(last - static_cast<int>(want.size()) + 1, want);
  }

  TempFolder folder;
  HeadlessBackend backend;
  Console console{backend};
  MainProgram program{console, {}};
};

}  // namespace qx::test
