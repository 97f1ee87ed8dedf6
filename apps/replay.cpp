#include "apps/replay.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "apps/command_line.h"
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

// The whole text of a file, or the system's reason why it cannot be read
// (a folder, a missing file, no permission) in problem.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    problem = std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      problem = std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

int ReplayKeyScript(const std::string& scriptFile, const std::string& outFolder) {
  std::string problem;
  const std::optional<std::string> text = ReadWholeFile(scriptFile, problem);
  if (!text) {
    std::fprintf(stderr, "QXMAIN: cannot read the key script %s: %s\n", scriptFile.c_str(), problem.c_str());
    return exit_status::kMisused;
  }
  std::string script;
  try {
    script = ScriptOfKeyFile(*text);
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

  for (const std::string& name : console.Keeper().Kept()) {
    const std::string base = (std::filesystem::path(outFolder) / name).string();
    std::printf("%s.png\n%s.txt\n", base.c_str(), base.c_str());
  }
  if (!StandardOutputWritten("QXMAIN")) return exit_status::kFailed;
  if (console.Keeper().Failures() > 0) {
    std::fprintf(stderr, "QXMAIN: %d screen(s) could not be kept: %s\n", console.Keeper().Failures(),
                 console.Keeper().LastFailure().c_str());
    return exit_status::kFailed;
  }
  return status;
}

}  // namespace qx
