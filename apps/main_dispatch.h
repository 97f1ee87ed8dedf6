// QXMAIN's dispatch loop: runs each dialogue and goes where it says next.
#pragma once

#include "shell/main_program.h"

namespace qx {

// Runs QXMAIN from start-up until the program ends (throws ProgramEnd).
[[noreturn]] void RunQxMain(MainProgram& program);

}  // namespace qx
