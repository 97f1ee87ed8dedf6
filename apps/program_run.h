// How QXMAIN and QXNSTAL run: the command line answered, then the program
// on the terminal (its keys recorded where --record asks) or replaying key
// scripts without one (replay.h).
#pragma once

#include <functional>
#include <string>

#include "apps/command_line.h"
#include "services/console.h"
#include "services/run_on_console.h"

namespace qx {

struct ProgramRun {
  std::string name;                          // "QXMAIN" or "QXNSTAL"
  std::function<void(Console&)> dialogues;   // the whole program on a console
  ErrorExplainer explain;                    // the words under an error report
};

// The program with the arguments after its name; returns the exit status.
int RunProgram(const ProgramRun& program, int argc, char** argv);

// On the terminal. With a record file, it is made before the terminal is
// taken: an existing file or a link at its name, or a file that cannot be
// made, is refused with words and exit status 2. A record that cannot be
// written on later (a full disk) keeps what it holds and is said after
// the terminal is given back, with exit status 1. Where there is no
// terminal to run on, the record made for the session is removed again.
int RunOnTerminal(const ProgramRun& program, const CommandLine& line);

}  // namespace qx
