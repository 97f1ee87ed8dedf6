// QXMAIN: the main program on the terminal.
#include <cstdio>
#include <exception>
#include <memory>

#include "platform/terminal_backend.h"
#include "services/console.h"
#include "shell/main_program.h"

int main() {
  std::unique_ptr<qx::Backend> backend;
  try {
    backend = qx::MakeTerminalBackend();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "QXMAIN: %s\n", error.what());
    return 1;
  }
  qx::Console console(*backend);
  qx::MainProgram program{console, {}};
  return qx::RunOnConsole(console, [&program] { qx::RunQxMain(program); });
}
