// The backend of a real terminal: the text screen through ncurses, keys
// through the KeyDecoder, and graphics screens as sixel images, kitty
// images or braille characters, whichever the terminal answers that it can
// show when the backend starts.
//
// The terminal is given back as it was found on every way out: Leave, the
// end of the process (an atexit safety net), and SIGTERM, SIGHUP or SIGINT
// (restored from the signal handler, then the process ends with 128 plus
// the signal number). Ctrl-C typed at the keyboard leaves the terminal and
// throws ProgramEnd, so the program ends through its normal top level.
#pragma once

#include <memory>

#include "platform/terminal_query.h"
#include "services/backend.h"

namespace qx {

// Takes over the terminal on standard input and output. Throws
// std::runtime_error with a message for the user when either of them is
// not a terminal or the terminal type is unknown to the terminal database.
std::unique_ptr<Backend> MakeTerminalBackend();

// For tests only: the same backend with the picture protocol given instead
// of asked from the terminal.
std::unique_ptr<Backend> MakeTerminalBackendForTest(PictureProtocol protocol);

}  // namespace qx
