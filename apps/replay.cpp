#include "apps/replay.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "apps/command_line.h"
#include "apps/main_dispatch.h"
#include "platform/headless_backend.h"
#include "platform/key_script_file.h"
#include "services/console.h"
#include "services/run_on_console.h"
#include "shell/error_explanation.h"

namespace qx {

namespace {

// A topic program is not started in a replay: the replay ends there.
struct TopicStart {
  std::string name;
};

// Checks one key script file before it is replayed: it is read once
// to check every key name before anything runs, so that a wrong one runs
// nothing, then rewound for the replay. False, with the words on stderr,
// when it cannot be read.
bool CheckKeyScript(KeyScriptFile& file, const std::string& scriptFile) {
  auto unreadable = [&scriptFile](const std::string& why) {
    std::fprintf(stderr, "QXMAIN: cannot read the key script %s: %s\n", scriptFile.c_str(), why.c_str());
    return false;
  };
  if (!file.IsOpen()) return unreadable(file.Problem());
  try {
    KeyScriptReader check(file);
    while (check.NextPart()) {
    }
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "QXMAIN: %s: %s\n", scriptFile.c_str(), error.what());
    return false;
  } catch (const std::runtime_error& error) {
    return unreadable(error.what());
  }
  return file.Rewind() || unreadable(file.Problem());
}

}  // namespace

int ReplayKeyScript(const std::string& scriptFile, const std::string& outFolder) {
  KeyScriptFile file(scriptFile);
  if (!CheckKeyScript(file, scriptFile)) return exit_status::kMisused;
  std::error_code ec;
  std::filesystem::create_directories(outFolder, ec);
  if (!std::filesystem::is_directory(outFolder, ec)) {
    std::fprintf(stderr, "QXMAIN: %s is not a folder that can be made\n", outFolder.c_str());
    return exit_status::kMisused;
  }

  HeadlessBackend backend;
  KeyScriptReader keys(file);
  backend.ScriptFrom([&keys] { return keys.NextPart(); });
  Console console(backend);
  console.Keeper().SetFolder(outFolder);
  console.SetProgramStarter([](const std::string&, const std::string& name) { throw TopicStart{name}; });
  MainProgram program{console, {}};

  // An error report is the last screen kept; it is said on stderr too, as
  // a terminal session leaves it readable on the terminal.
  std::string report;
  const auto explain = [&report](const ServiceError& error) {
    const std::string words = ExplainQxMainError(error);
    report = ErrorReportLine(error.Number(), error.Position()) + (words.empty() ? "" : "\n" + words);
    return words;
  };
  int status = exit_status::kDone;
  try {
    status = RunOnConsole(
        console, [&program] { RunQxMain(program); }, explain);
  } catch (const ScriptExhausted&) {
    status = exit_status::kDone;
  } catch (const TopicStart& start) {
    std::fprintf(stderr, "QXMAIN: the replay ends where %s would start\n", start.name.c_str());
  }
  console.Keeper().Keep(console.Model());

  if (!report.empty()) std::fprintf(stderr, "QXMAIN: %s\n", report.c_str());

  for (const std::string& kept : console.Keeper().KeptFiles()) {
    std::printf("%s\n", (std::filesystem::path(outFolder) / kept).string().c_str());
  }
  if (!StandardOutputWritten("QXMAIN")) return exit_status::kFailed;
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
  if (scripts.empty()) {
    std::fprintf(stderr, "QXMAIN: the folder %s holds no key scripts (*.keys files)\n", scriptFolder.c_str());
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
