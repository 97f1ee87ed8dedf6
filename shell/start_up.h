// The top level of QXMAIN: start-up (also the restart), the main menu and
// the launch of the topic programs.
#pragma once

#include "shell/main_program.h"

namespace qx {

// Loads QXDAT, sets the text screen in the normal colours, shows the main
// menu and acts on the choice: starts a topic program (never returns),
// refuses and ends, ends, or leads to the Fourier analysis menu.
Next RunStartUp(MainProgram& program);

// The program file of topic 3 or 5 for a location, or empty when the
// location names none (1: current folder, 2: drive B:).
std::string TopicProgramAt(int topic, int location);

// Items 3 and 5 without a location: says so, waits for RETURN and ends.
[[noreturn]] void RefuseWithoutSetup(MainProgram& program);

}  // namespace qx
