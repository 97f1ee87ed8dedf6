// Shared test support: a scratch working folder, a headless console, and
// readable screen dumps for failure messages.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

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

// The setup record file of the usual example: location 1, text 7 on 1,
// emphasized 14 on 4, graphics mode 9.
inline const std::string kExampleSetupFile = "1\r\n7\r\n1\r\n14\r\n4\r\n9\r\n";

}  // namespace qx::test
