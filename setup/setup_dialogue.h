// QXNSTAL's dialogue: a straight sequence of pages on the text screen that
// asks for the graphics screen type and the colours of normal and of
// emphasized text, shows a preview in those colours, and then saves the
// SetupRecord to QXDAT, starts over, or quits leaving QXDAT as it was.
#pragma once

#include "services/console.h"

namespace qx {

// Runs the dialogue from the title page until the user saves or quits;
// either way the program ends (ProgramEnd). A failing service (an answer
// outside 16 bits, a colour the screen rejects, QXDAT that cannot be
// written) ends it with a ServiceError before anything is written.
[[noreturn]] void RunSetupDialogue(Console& console);

}  // namespace qx
