// The Fourier analysis menu: the hub of the four tools inside QXMAIN.
#pragma once

#include "shell/main_program.h"

namespace qx {

// Shows the menu with item 1 highlighted and returns the chosen tool, or
// the restart of the main menu.
Next RunFourierMenu(MainProgram& program);

}  // namespace qx
