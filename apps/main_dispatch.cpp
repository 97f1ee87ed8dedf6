/*
 * Runs QXMAIN as a loop over dialogues: each returns the Next to run, so control comes back here
 * between them. The loop has no exit of its own; it is left by an exception, such as the
 * ProgramEnd that End throws.
 */
#include "apps/main_dispatch.h"

#include "fourier/fourier_tools.h"
#include "shell/error_explanation.h"
#include "shell/fourier_menu.h"
#include "shell/start_up.h"

namespace qx {

void RunQxMain(MainProgram& program) {
  Next next = Next::kStartUp;
  for (;;) {
    switch (next) {
      case Next::kStartUp:
        next = RunStartUp(program);
        break;
      case Next::kFourierMenu:
        next = RunFourierMenu(program);
        break;
      case Next::kCoefficients:
        next = RunCoefficientsTool(program);
        break;
      case Next::kPlotter:
        next = RunSeriesPlotter(program);
        break;
      case Next::kGcd:
        next = RunGcdTool(program);
        break;
      case Next::kRational:
        next = RunRationalTool(program);
        break;
      case Next::kEnd:
        // "Return to DOS": the screen is already cleared in the normal
        // colours.
        program.console.End();
    }
  }
}

const ProgramRun& QxMainRun() {
  // Static, so the reference handed out stays valid after the call.
  static const ProgramRun run{"QXMAIN",
                              [](Console& console) {
                                // A new MainProgram for each run, so replayed scripts do not share
                                // its fields.
                                MainProgram program{console, {}};
                                RunQxMain(program);
                              },
                              ExplainQxMainError};
  return run;
}

}  // namespace qx
