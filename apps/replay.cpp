#include "apps/replay.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <vector>

#include "apps/command_line.h"
#include "platform/headless_backend.h"
#include "platform/key_script_file.h"
#include "services/console.h"
#include "services/file_type.h"
#include "services/json_text.h"
#include "services/result_log.h"
#include "services/run_on_console.h"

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
bool CheckKeyScript(const ProgramRun& program, KeyScriptFile& file, const std::string& scriptFile) {
  auto unreadable = [&](const std::string& why) {
    std::fprintf(stderr, "%s: cannot read the key script %s: %s\n", program.name.c_str(),
                 PrintableName(scriptFile).c_str(), why.c_str());
    return false;
  };
  if (!file.IsOpen()) return unreadable(file.Problem());
  try {
    KeyScriptReader check(file);
    while (check.NextPart()) {
    }
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "%s: %s: %s\n", program.name.c_str(), PrintableName(scriptFile).c_str(),
                 PrintableName(error.what()).c_str());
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

// Writes text to path anew, never through a link at the name. Returns ""
// or what went wrong. (A temporary file renamed over it would cost a
// worksheet of a folder run a tenth of its time again.)
std::string WriteWholeFile(const std::string& path, const std::string& text) {
  // A new file is made without truncating anything (ext4 flushes a file
  // truncated and written again when it is closed); one there already,
  // from an earlier replay, is written anew.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::size_t done = 0;
  int error = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = written < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  return error != 0 ? std::strerror(error) : "";
}

// One script's replay: its exit status and, when it ran, its results.
struct Replayed {
  int status = exit_status::kDone;
  std::string results;  // the JSON object of results.json; "" when nothing ran
};

// A key script replayed as ReplayKeyScript says.
Replayed ReplayOneKeyScript(const ProgramRun& program, const std::string& scriptFile, const std::string& outFolder) {
  const char* name = program.name.c_str();
  KeyScriptFile file(scriptFile);
  if (!CheckKeyScript(program, file, scriptFile)) return {exit_status::kMisused, ""};
  // A folder of its own for each script of a folder run is new: one mkdir
  // makes it; only where that fails are the folders above it made, or an
  // existing one taken.
  std::error_code ec;
  const bool made = ::mkdir(outFolder.c_str(), 0777) == 0;
  if (!made) std::filesystem::create_directories(outFolder, ec);
  if (!made && !std::filesystem::is_directory(outFolder, ec)) {
    std::fprintf(stderr, "%s: %s is not a folder that can be made\n", name, PrintableName(outFolder).c_str());
    return {exit_status::kMisused, ""};
  }

  HeadlessBackend backend;
  backend.KeepPresented(false);
  KeyScriptReader keys(file);
  backend.ScriptFrom([&keys] { return keys.NextPart(); });
  Console console(backend);
  console.Keeper().SetFolder(outFolder);
  console.Results().Keep();
  console.SetProgramStarter([](const std::string&, const std::string& topic) { throw TopicStart{topic}; });

  // An error report is the last screen kept; it is said on stderr too, as
  // a terminal session leaves it readable on the terminal.
  std::string report;
  JsonObject error;
  const auto explain = [&](const ServiceError& failure) {
    const std::string words = program.explain ? program.explain(failure) : std::string();
    report = ErrorReportLine(failure.Number(), failure.Position()) + (words.empty() ? "" : "\n" + words);
    error.Whole("number", failure.Number()).Text("position", failure.Position()).Text("words", words);
    return words;
  };
  int status = exit_status::kDone;
  std::string_view ending = "program";
  try {
    status = RunOnConsole(
        console, [&] { program.dialogues(console); }, explain);
    if (status != exit_status::kDone) ending = "error";
  } catch (const ScriptExhausted&) {
    status = exit_status::kDone;
    ending = "keys";
  } catch (const TopicStart& start) {
    std::fprintf(stderr, "%s: the replay ends where %s would start\n", name, PrintableName(start.name).c_str());
    ending = "topic";
  }
  console.Keeper().Keep(console.Model());

  // Line by line, each printable: the words may name the folder.
  for (std::size_t start = 0; start < report.size();) {
    const std::size_t end = std::min(report.find('\n', start), report.size());
    std::fprintf(stderr, "%s%s%s\n", start == 0 ? name : "", start == 0 ? ": " : "",
                 PrintableName(report.substr(start, end - start)).c_str());
    start = end + 1;
  }

  for (const std::string& kept : console.Keeper().KeptFiles()) {
    std::printf("%s\n", PrintableName((std::filesystem::path(outFolder) / kept).string()).c_str());
  }
  if (console.Keeper().Failures() > 0) {
    std::fprintf(stderr, "%s: %d screen(s) could not be kept: %s\n", name, console.Keeper().Failures(),
                 PrintableName(console.Keeper().LastFailure()).c_str());
    status = exit_status::kFailed;
  }

  Replayed replayed;
  const bool failed = ending == "error";
  const bool reported = !report.empty();
  replayed.results = JsonObject()
                         .Text("program", program.name)
                         .Text("script", scriptFile)
                         .Whole("exitStatus", status)
                         .Text("end", ending)
                         .Raw("error", reported ? error.ToString() : "null")
                         .Raw("runs", console.Results().RunsJson(failed ? run_outcome::kError : run_outcome::kUnfinished))
                         .ToString();
  const std::string resultsFile = (std::filesystem::path(outFolder) / "results.json").string();
  if (const std::string problem = WriteWholeFile(resultsFile, replayed.results + "\n"); !problem.empty()) {
    std::fprintf(stderr, "%s: %s could not be written: %s\n", name, PrintableName(resultsFile).c_str(),
                 problem.c_str());
    status = exit_status::kFailed;
  } else {
    std::printf("%s\n", PrintableName(resultsFile).c_str());
  }
  if (!StandardOutputWritten(program.name)) status = exit_status::kFailed;
  replayed.status = status;
  return replayed;
}

}  // namespace

int ReplayKeyScript(const ProgramRun& program, const std::string& scriptFile, const std::string& outFolder) {
  return ReplayOneKeyScript(program, scriptFile, outFolder).status;
}

int ReplayKeyScripts(const ProgramRun& program, const std::string& scriptFolder, const std::string& outFolder) {
  const char* name = program.name.c_str();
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
      std::fprintf(stderr, "%s: %s is skipped: it is %s, not a key script\n", name,
                   PrintableName(entry.path().string()).c_str(), NotAKeyScript(entry.path()).c_str());
    }
  }
  if (ec) {
    std::fprintf(stderr, "%s: cannot read the folder of key scripts %s\n", name, PrintableName(scriptFolder).c_str());
    return exit_status::kMisused;
  }
  if (scripts.empty()) {
    std::fprintf(stderr, "%s: the folder %s holds no key scripts (*.keys files)\n", name,
                 PrintableName(scriptFolder).c_str());
    return exit_status::kMisused;
  }
  std::sort(scripts.begin(), scripts.end());
  const std::vector<std::string> folders = FoldersOfScripts(scripts);
  int failed = 0;
  // The list of every script, its exit status and its results, as each
  // replay ends.
  std::string list;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const Replayed replayed = ReplayOneKeyScript(program, scripts[i].string(),
                                                 (std::filesystem::path(outFolder) / folders[i]).string());
    if (!list.empty()) list += ',';
    list += JsonObject()
                .Text("name", folders[i])
                .Whole("exitStatus", replayed.status)
                .Raw("results", replayed.results.empty() ? "null" : replayed.results)
                .ToString();
    if (replayed.status == exit_status::kDone) continue;
    ++failed;
    std::fprintf(stderr, "%s: the key script %s failed (exit status %d)\n", name,
                 PrintableName(scripts[i].stem().string()).c_str(), replayed.status);
  }
  const std::string listFile = (std::filesystem::path(outFolder) / "results.json").string();
  const std::string text = JsonObject().Text("program", program.name).Raw("scripts", "[" + list + "]").ToString();
  int status = failed > 0 ? exit_status::kFailed : exit_status::kDone;
  if (const std::string problem = WriteWholeFile(listFile, text + "\n"); !problem.empty()) {
    std::fprintf(stderr, "%s: %s could not be written: %s\n", name, PrintableName(listFile).c_str(), problem.c_str());
    status = exit_status::kFailed;
  } else {
    std::printf("%s\n", PrintableName(listFile).c_str());
    if (!StandardOutputWritten(program.name)) status = exit_status::kFailed;
  }
  if (failed > 0) std::fprintf(stderr, "%s: %d of %zu key scripts failed\n", name, failed, scripts.size());
  return status;
}

}  // namespace qx
