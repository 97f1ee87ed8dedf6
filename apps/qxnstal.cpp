// QXNSTAL, the setup program: the setup dialogue on the terminal. The
// terminal is given back on every way out, and a failure ends the program
// with the error report.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "apps/command_line.h"
#include "platform/terminal_backend.h"
#include "services/console.h"
#include "services/run_on_console.h"
#include "setup/setup_dialogue.h"

int main(int argc, char** argv) {
  qx::TakeFileSizeLimitAsAFailedWrite();
  const qx::CommandLine line = qx::ReadCommandLine("QXNSTAL", std::vector<std::string>(argv + 1, argv + argc));
  if (const int status = qx::AnswerCommandLine("QXNSTAL", line); status >= 0) return status;

  std::unique_ptr<qx::Backend> backend;
  try {
    backend = qx::MakeTerminalBackend();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "QXNSTAL: %s\n", error.what());
    return qx::exit_status::kFailed;
  }
  qx::Console console(*backend);
  const int status = qx::RunOnConsole(console, [&console] { qx::RunSetupDialogue(console); });
  qx::TellKeptScreens(console.Keeper());
  return status;
}
