// QXNSTAL, the setup program: the setup dialogue on the terminal. The
// terminal is given back on every way out, and a failure ends the program
// with the error report.
#include <cstdio>
#include <exception>
#include <memory>

#include "platform/terminal_backend.h"
#include "services/console.h"
#include "setup/setup_dialogue.h"

int main() {
  std::unique_ptr<qx::Backend> backend;
  try {
    backend = qx::MakeTerminalBackend();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "QXNSTAL: %s\n", error.what());
    return 2;
  }
  qx::Console console(*backend);
  return qx::RunOnConsole(console, [&console] { qx::RunSetupDialogue(console); });
}
