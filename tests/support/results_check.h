// The check of a replay's results.json files, as the tests make them: each
// against the JSON Schema of docs/ and against answers computed apart
// (results_check.py, with Debian's python3-jsonschema and numpy).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qx::test {

// Every results.json under folder (at any depth) checked; "" when all of
// them hold and there is at least one, else what the checker said.
inline std::string ResultsProblemsUnder(const std::filesystem::path& folder) {
  std::string files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().filename() == "results.json") files += " '" + entry.path().string() + "'";
  }
  if (files.empty()) return "no results.json under " + folder.string();
  const std::filesystem::path said = folder / "results-check.out";
  const std::string command = std::string("/usr/bin/python3 '") + QX_SOURCE_DIR + "/tests/support/results_check.py' '" +
                              QX_SOURCE_DIR + "/docs/results.schema.json'" + files + " >'" + said.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(said);
  const std::string words((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(said);
  return status == 0 ? "" : "results_check.py:" + files + "\n" + words;
}

}  // namespace qx::test
