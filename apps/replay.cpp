#include "apps/replay.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <vector>

#include "apps/command_line.h"
#include "apps/main_dispatch.h"
#include "platform/headless_backend.h"
#include "platform/key_script_file.h"
#include "services/console.h"
#include "services/file_type.h"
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
    std::fprintf(stderr, "QXMAIN: cannot read the key script %s: %s\n", PrintableName(scriptFile).c_str(), why.c_str());
    return false;
  };
  if (!file.IsOpen()) return unreadable(file.Problem());
  try {
    KeyScriptReader check(file);
    while (check.NextPart()) {
    }
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "QXMAIN: %s: %s\n", PrintableName(scriptFile).c_str(), PrintableName(error.what()).c_str());
    return false;
  } catch (const std::runtime_error& error) {
    return unreadable(error.what());
  }
  return file.Rewind() || unreadable(file.Problem());
}

// Why an entry named *.keys is not replayed: what stands there instead of a
// plain file.
std::string NotAKeyScript(const std::filesystem::path& entry) {
  switch (FileTypeAt(entry.string(), Links::kFollowed)) {
    case FileType::kNone:
      return "a link that leads nowhere";
    case FileType::kFolder:
      return "a folder";
    case FileType::kPipe:
      return "a pipe (FIFO)";
    case FileType::kDevice:
      return "a device";
    case FileType::kSocket:
      return "a socket";
    default:
      return "not a plain file";
  }
}

// The folder inside the output folder that keeps each script's screens:
// NAME for NAME.keys. A NAME that is no folder of its own ("." of
// "..keys", ".." of "...keys", which would be the output folder or its
// parent) takes the script's whole file name instead, and where that is
// another script's NAME, a number after it: every script gets a folder
// of its own, always inside the output folder.
std::vector<std::string> FoldersOfScripts(const std::vector<std::filesystem::path>& scripts) {
  std::set<std::string> taken;
  for (const std::filesystem::path& script : scripts) taken.insert(script.stem().string());
  std::vector<std::string> folders;
  for (const std::filesystem::path& script : scripts) {
    std::string folder = script.stem().string();
    if (folder == "." || folder == "..") {
      const std::string whole = script.filename().string();
      folder = whole;
      for (int number = 2; taken.contains(folder); ++number) folder = whole + "-" + std::to_string(number);
      taken.insert(folder);
    }
    folders.push_back(folder);
  }
  return folders;
}

// A key script replayed as ReplayKeyScript says; the notes of its keeper
// (a kind of file left out of the sets) are said on stderr unless they are
// among said already, so that a folder of scripts says each once.
int ReplayOneKeyScript(const std::string& scriptFile, const std::string& outFolder, std::set<std::string>& said) {
  KeyScriptFile file(scriptFile);
  if (!CheckKeyScript(file, scriptFile)) return exit_status::kMisused;
  std::error_code ec;
  std::filesystem::create_directories(outFolder, ec);
  if (!std::filesystem::is_directory(outFolder, ec)) {
    std::fprintf(stderr, "QXMAIN: %s is not a folder that can be made\n", PrintableName(outFolder).c_str());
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
    std::fprintf(stderr, "QXMAIN: the replay ends where %s would start\n", PrintableName(start.name).c_str());
  }
  console.Keeper().Keep(console.Model());

  // Line by line, each printable: the words may name the folder.
  for (std::size_t start = 0; start < report.size();) {
    const std::size_t end = std::min(report.find('\n', start), report.size());
    std::fprintf(stderr, "%s%s\n", start == 0 ? "QXMAIN: " : "",
                 PrintableName(report.substr(start, end - start)).c_str());
    start = end + 1;
  }

  for (const std::string& kept : console.Keeper().KeptFiles()) {
    std::printf("%s\n", PrintableName((std::filesystem::path(outFolder) / kept).string()).c_str());
  }
  if (!StandardOutputWritten("QXMAIN")) return exit_status::kFailed;
  for (const std::string& note : console.Keeper().Notes()) {
    if (said.insert(note).second) std::fprintf(stderr, "QXMAIN: %s\n", PrintableName(note).c_str());
  }
  if (console.Keeper().Failures() > 0) {
    std::fprintf(stderr, "QXMAIN: %d screen(s) could not be kept: %s\n", console.Keeper().Failures(),
                 PrintableName(console.Keeper().LastFailure()).c_str());
    return exit_status::kFailed;
  }
  return status;
}

}  // namespace

int ReplayKeyScript(const std::string& scriptFile, const std::string& outFolder) {
  std::set<std::string> said;
  return ReplayOneKeyScript(scriptFile, outFolder, said);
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
    if (entry.path().extension() != ".keys") continue;
    std::error_code typeError;
    if (entry.is_regular_file(typeError)) {
      scripts.push_back(entry.path());
    } else {
      std::fprintf(stderr, "QXMAIN: %s is skipped: it is %s, not a key script\n",
                   PrintableName(entry.path().string()).c_str(), NotAKeyScript(entry.path()).c_str());
    }
  }
  if (ec) {
    std::fprintf(stderr, "QXMAIN: cannot read the folder of key scripts %s\n", PrintableName(scriptFolder).c_str());
    return exit_status::kMisused;
  }
  if (scripts.empty()) {
    std::fprintf(stderr, "QXMAIN: the folder %s holds no key scripts (*.keys files)\n",
                 PrintableName(scriptFolder).c_str());
    return exit_status::kMisused;
  }
  std::sort(scripts.begin(), scripts.end());
  const std::vector<std::string> folders = FoldersOfScripts(scripts);
  int failed = 0;
  std::set<std::string> said;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const int status =
        ReplayOneKeyScript(scripts[i].string(), (std::filesystem::path(outFolder) / folders[i]).string(), said);
    if (status == exit_status::kDone) continue;
    ++failed;
    std::fprintf(stderr, "QXMAIN: the key script %s failed (exit status %d)\n",
                 PrintableName(scripts[i].stem().string()).c_str(), status);
  }
  if (failed > 0) {
    std::fprintf(stderr, "QXMAIN: %d of %zu key scripts failed\n", failed, scripts.size());
    return exit_status::kFailed;
  }
  return exit_status::kDone;
}

}  // namespace qx
