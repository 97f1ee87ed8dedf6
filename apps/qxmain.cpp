// QXMAIN: the main program on the terminal, or replaying a key script
// without one.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/command_line.h"
#include "apps/main_dispatch.h"
#include "apps/replay.h"
#include "platform/terminal_backend.h"
#include "services/console.h"
#include "services/run_on_console.h"
#include "shell/error_explanation.h"

int main(int argc, char** argv) {
  qx::TakeFileSizeLimitAsAFailedWrite();
  const qx::CommandLine line = qx::ReadCommandLine("QXMAIN", std::vector<std::string>(argv + 1, argv + argc));
  if (const int status = qx::AnswerCommandLine("QXMAIN", line); status >= 0) return status;
  if (line.action == qx::CommandLine::Action::kReplay) {
    std::error_code ec;
    if (std::filesystem::is_directory(line.scriptFile, ec)) return qx::ReplayKeyScripts(line.scriptFile, line.outFolder);
    return qx::ReplayKeyScript(line.scriptFile, line.outFolder);
  }

  std::unique_ptr<qx::Backend> backend;
  try {
    backend = qx::MakeTerminalBackend();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "QXMAIN: %s\n", error.what());
    return qx::exit_status::kFailed;
  }
  qx::Console console(*backend);
  qx::MainProgram program{console, {}};
  const int status = qx::RunOnConsole(
      console, [&program] { qx::RunQxMain(program); }, qx::ExplainQxMainError);
  qx::TellKeptScreens(console.Keeper());
  return status;
}
