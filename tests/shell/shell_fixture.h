// A headless QXMAIN for the shell's dialogues: a scratch folder with QXDAT
// (text 7 on 1, emphasized 14 on 4), a scripted keyboard, and the cells of
// the screen to compare.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "shell/main_program.h"
#include "support/dialogue_test.h"

namespace qx::test {

constexpr int kTextColor = 7, kTextBackground = 1, kEmphColor = 14, kEmphBackground = 4;

class ShellTest : public ::testing::Test {
 public:
  ShellTest() { TempFolder::Write("QXDAT", kExampleSetupFile); }

  RunResult Run(std::string_view script, const std::function<void()>& body) {
    backend.Script(script);
    return RunUntilIdle(body);
  }
  // The whole program from its start, until it waits, ends or fails.
  RunResult RunProgram(std::string_view script) {
    return Run(script, [this] { RunQxMain(program); });
  }

  const ScreenModel& Screen() const { return console.Model(); }
  std::string Trimmed(int row) const {
    std::string text = Screen().RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  // Text and colours of every cell of a stretch.
  void ExpectCells(int row, int col, const std::string& text, int fg, int bg) const {
    const ScreenModel& model = Screen();
    EXPECT_EQ(model.TextAt(row, col, static_cast<int>(text.size())), text)
        << "row " << row << ", column " << col << Dump(model);
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
      const Cell& cell = model.At(row, col + i);
      ASSERT_TRUE(cell.fg == fg && cell.bg == bg)
          << "row " << row << ", column " << col + i << " is " << int{cell.fg} << " on " << int{cell.bg}
          << ", want " << fg << " on " << bg << Dump(model);
    }
  }

  // The trimmed rows from the top, blank rows as "", compared with want;
  // the rows below want must be blank.
  void ExpectRows(const std::vector<std::string>& want) const {
    for (int row = 1; row <= kRows; ++row) {
      const std::string expected = row <= static_cast<int>(want.size()) ? want[row - 1] : "";
      EXPECT_EQ(Trimmed(row), expected) << "row " << row << Dump(Screen());
    }
  }

  TempFolder folder;
  HeadlessBackend backend;
  Console console{backend};
  MainProgram program{console, {}};
};

}  // namespace qx::test
