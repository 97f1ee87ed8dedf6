// QXMAIN's dispatch loop: runs each dialogue and goes where it says next.
#pragma once

#include "apps/program_run.h"
#include "shell/main_program.h"

namespace qx {

// Runs QXMAIN from start-up until the program ends (throws ProgramEnd).
[[noreturn]] void RunQxMain(MainProgram& program);

// QXMAIN as its command line runs it: the dispatch loop on a console,
// the advice of QXMAIN under an error report.
const ProgramRun& QxMainRun();

}  // namespace qx
