/*
 * Carries a program from its arguments to an exit status. RunProgram parses the command line and
 * answers help, version and mistakes; what remains goes to a replay or to RunOnTerminal. There the
 * key record is opened first and the terminal backend next, then the dialogues run, and the
 * messages about kept screens and the record come last.
 */
#include "apps/program_run.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "apps/replay.h"
#include "platform/key_script_record.h"
#include "platform/terminal_backend.h"

namespace qx {

int RunOnTerminal(const ProgramRun& program, const CommandLine& line) {
  // Declared before the console, so it outlives the callback below that holds a reference to it.
  std::optional<KeyScriptRecord> record;
  if (!line.recordFile.empty()) {
    record.emplace(line.recordFile);
    if (!record->IsOpen()) {
      std::fprintf(stderr, "%s: cannot record the keys in %s: %s\n", program.name.c_str(), line.recordFile.c_str(),
                   record->Problem().c_str());
      return exit_status::kMisused;
    }
  }
  std::unique_ptr<Backend> backend;
  try {
    backend = MakeTerminalBackend();
  } catch (const std::exception& error) {
    if (record) record->Discard();
    std::fprintf(stderr, "%s: %s\n", program.name.c_str(), error.what());
    return exit_status::kFailed;
  }
  Console console(*backend);
  if (record) console.RecordKeysTo([&record](const std::string& key) { record->Write(key); });
  int status = RunOnConsole(
      console, [&] { program.dialogues(console); }, program.explain);
  TellKeptScreens(console.Keeper());
  if (record && !record->Problem().empty()) {
    std::fprintf(stderr, "%s: the record %s could not be written on (%s): it holds the keys up to then\n",
                 program.name.c_str(), line.recordFile.c_str(), record->Problem().c_str());
    // Only a kDone status is replaced, so a failure of the dialogues keeps its own.
    if (status == exit_status::kDone) status = exit_status::kFailed;
  }
  return status;
}

int RunProgram(const ProgramRun& program, int argc, char** argv) {
  TakeFileSizeLimitAsAFailedWrite();
  const CommandLine line = ReadCommandLine(program.name, std::vector<std::string>(argv + 1, argv + argc));
  if (const int status = AnswerCommandLine(program.name, line); status >= 0) return status;
  if (line.action == CommandLine::Action::kReplay) {
    std::error_code ec;
    // An error here, such as a missing path, counts as no folder, and ReplayKeyScript then reports
    // the file.
    if (std::filesystem::is_directory(line.scriptFile, ec)) {
      return ReplayKeyScripts(program, line.scriptFile, line.outFolder);
    }
    return ReplayKeyScript(program, line.scriptFile, line.outFolder);
  }
  return RunOnTerminal(program, line);
}

}  // namespace qx
