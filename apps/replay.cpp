#include "apps/replay.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "apps/main_dispatch.h"
#include "platform/headless_backend.h"
#include "services/console.h"
#include "shell/error_explanation.h"

namespace qx {

std::string ScriptOfKeyFile(const std::string& text) {
  std::string script;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    try {
      ParseKeyScript(line);
    } catch (const std::exception& error) {
      throw std::invalid_argument("line " + std::to_string(number) + ": " + error.what());
    }
    script += line + "{ENTER}";
  }
  return script;
}

namespace {

// A topic program is not started in a replay: the replay ends there.
struct TopicStart {
  std::string name;
};

}  // namespace

int ReplayKeyScript(const std::string& scriptFile, const std::string& outFolder) {
  std::ifstream in(scriptFile, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "QXMAIN: cannot read the key script %s\n", scriptFile.c_str());
    return exit_status::kMisused;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string script;
  try {
    script = ScriptOfKeyFile(text.str());
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "QXMAIN: %s: %s\n", scriptFile.c_str(), error.what());
    return exit_status::kMisused;
  }
  std::error_code ec;
  std::filesystem::create_directories(outFolder, ec);
  if (!std::filesystem::is_directory(outFolder, ec)) {
    std::fprintf(stderr, "QXMAIN: %s is not a folder that can be made\n", outFolder.c_str());
    return exit_status::kMisused;
  }

  HeadlessBackend backend(script);
  Console console(backend);
  console.Keeper().SetFolder(outFolder);
  console.SetProgramStarter([](const std::string&, const std::string& name) { throw TopicStart{name}; });
  MainProgram program{console, {}};

  int status = exit_status::kDone;
  try {
    status = RunOnConsole(
        console, [&program] { RunQxMain(program); }, ExplainQxMainError);
  } catch (const ScriptExhausted&) {
    status = exit_status::kDone;
  } catch (const TopicStart& start) {
    std::fprintf(stderr, "QXMAIN: the replay ends where %s would start\n", start.name.c_str());
  }
  console.Keeper().Keep(console.Model());

  for (const std::string& name : console.Keeper().Kept()) {
    const std::string base = (std::filesystem::path(outFolder) / name).string();
    std::printf("%s.png\n%s.txt\n", base.c_str(), base.c_str());
  }
  if (console.Keeper().Failures() > 0) {
    std::fprintf(stderr, "QXMAIN: %d screen(s) could not be kept: %s\n", console.Keeper().Failures(),
                 console.Keeper().LastFailure().c_str());
    return exit_status::kFailed;
  }
  return status;
}

int ReplayKeyScripts(const std::string& scriptFolder, const std::string& outFolder) {
#ifdef __GLIBC__
  // Every script makes the same few large buffers again (the screen's
  // picture, its packed rows, zlib's window). Keeping the memory freed
  // between scripts, instead of handing it back to the system, spares the
  // kernel mapping and clearing it afresh for each one; the peak stays that
  // of one script.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  std::vector<std::filesystem::path> scripts;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(scriptFolder, ec)) {
    if (entry.path().extension() == ".keys" && entry.is_regular_file(ec)) scripts.push_back(entry.path());
  }
  if (ec) {
    std::fprintf(stderr, "QXMAIN: cannot read the folder of key scripts %s\n", scriptFolder.c_str());
    return exit_status::kMisused;
  }
  std::sort(scripts.begin(), scripts.end());
  int failed = 0;
  for (const std::filesystem::path& script : scripts) {
    const std::string name = script.stem().string();
    const int status = ReplayKeyScript(script.string(), (std::filesystem::path(outFolder) / name).string());
    if (status == exit_status::kDone) continue;
    ++failed;
    std::fprintf(stderr, "QXMAIN: the key script %s failed (exit status %d)\n", name.c_str(), status);
  }
  if (failed > 0) {
    std::fprintf(stderr, "QXMAIN: %d of %zu key scripts failed\n", failed, scripts.size());
    return exit_status::kFailed;
  }
  return exit_status::kDone;
}

}  // namespace qx
