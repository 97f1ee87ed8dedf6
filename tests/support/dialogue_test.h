// Shared test support: a scratch working folder, a headless console,
// readable screen dumps for failure messages, and checks of screen rows and
// cells.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless_backend.h"
#include "services/console.h"
#include "services/errors.h"

namespace qx::test {

// A fresh folder that is the current folder while the object lives.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qx-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  static void Write(const std::string& name, const std::string& content) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << content;
  }
  // The temporary files a save leaves in folder (names ending in ".tmp"):
  // there must never be any.
  static std::vector<std::string> TemporaryFiles(const std::filesystem::path& folder = ".") {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
    }
    return names;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// The 25 rows with their numbers, for failure messages.
inline std::string Dump(const ScreenModel& model) {
  std::ostringstream out;
  out << "\n   +" << std::string(80, '-') << "+\n";
  for (int row = 1; row <= kRows; ++row) {
    out << (row < 10 ? " " : "") << row << " |" << model.RowText(row) << "|\n";
  }
  out << "   +" << std::string(80, '-') << "+  cursor " << model.cursorRow << "," << model.cursorCol << " mode "
      << model.mode << "\n";
  return out.str();
}

// A row without its trailing blanks.
inline std::string TrimmedRow(const ScreenModel& model, int row) {
  std::string text = model.RowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Text, foreground and background of every cell of a stretch.
inline void ExpectCells(const ScreenModel& model, int row, int col, const std::string& text, int fg, int bg) {
  EXPECT_EQ(model.TextAt(row, col, static_cast<int>(text.size())), text)
      << "row " << row << ", column " << col << Dump(model);
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    const Cell& cell = model.At(row, col + i);
    ASSERT_TRUE(cell.fg == fg && cell.bg == bg)
        << "row " << row << ", column " << col + i << " is " << int{cell.fg} << " on " << int{cell.bg} << ", want "
        << fg << " on " << bg << Dump(model);
  }
}

// The trimmed rows from the top, blank rows as "", compared with want; the
// rows below want must be blank.
inline void ExpectRows(const ScreenModel& model, const std::vector<std::string>& want) {
  for (int row = 1; row <= kRows; ++row) {
    const std::string expected = row <= static_cast<int>(want.size()) ? want[row - 1] : "";
    EXPECT_EQ(TrimmedRow(model, row), expected) << "row " << row << Dump(model);
  }
}

// The trimmed rows from row first on compared with want; the rows below
// are not looked at.
inline void ExpectRowsFrom(const ScreenModel& model, int first, const std::vector<std::string>& want) {
  for (std::size_t i = 0; i < want.size(); ++i) {
    const int row = first + static_cast<int>(i);
    EXPECT_EQ(TrimmedRow(model, row), want[i]) << "row " << row << Dump(model);
  }
}

// How a run of dialogue code ended.
enum class Outcome { kWaitingForKey, kReturned, kEnded, kFailed };

struct RunResult {
  Outcome outcome;
  int errorNumber = 0;  // for kFailed
};

// Runs body until it returns, ends, fails or waits for a key the script
// does not have.
inline RunResult RunUntilIdle(const std::function<void()>& body) {
  try {
    body();
    return {Outcome::kReturned};
  } catch (const ScriptExhausted&) {
    return {Outcome::kWaitingForKey};
  } catch (const ProgramEnd&) {
    return {Outcome::kEnded};
  } catch (const ServiceError& error) {
    return {Outcome::kFailed, error.Number()};
  }
}

// The number of the service error body fails with; 0 if it does not.
inline int ErrorNumberOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const ServiceError& error) {
    return error.Number();
  }
  return 0;
}

// The setup record file of the usual example: location 1, text 7 on 1,
// emphasized 14 on 4, and the given graphics mode.
inline std::string ExampleSetupFile(int graphicsMode) {
  return "1\r\n7\r\n1\r\n14\r\n4\r\n" + std::to_string(graphicsMode) + "\r\n";
}
inline const std::string kExampleSetupFile = ExampleSetupFile(9);

}  // namespace qx::test
