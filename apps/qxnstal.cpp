// QXNSTAL, the setup program: the setup dialogue on the terminal, or
// replaying a key script without one. The terminal is given back on every
// way out, and a failure ends the program with the error report.
#include "apps/program_run.h"
#include "setup/setup_dialogue.h"

int main(int argc, char** argv) {
  const qx::ProgramRun program{"QXNSTAL", [](qx::Console& console) { qx::RunSetupDialogue(console); },
                               [](const qx::ServiceError& error) { return qx::ExplainError(error); }};
  return qx::RunProgram(program, argc, argv);
}
