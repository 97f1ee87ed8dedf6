// The backend of a real terminal, composed of parts that each do one job:
//
//   TerminalSession  holds the terminal: modes, signals, giving it back once
//   TerminalProbe    what the terminal answered about itself
//   KeyDecoder       bytes in, PC keys and terminal answers out
//   TextPresenter    the character cells, only those that changed
//   PicturePresenter a graphics screen as a sixel or kitty image, then only
//                    its changed cells
//
// Order at start: the terminal type is read (a terminal that cannot place
// its cursor is refused before anything is written), the session takes raw
// mode and installs the signal handlers, the probe's questions go out, and
// the alternate screen is taken. Nothing waits for the answers then: they
// are read with the keys, and only the first graphics screen waits for
// them (up to the probe's cap).
//
// Order of one present: session held? -> a resume or window change since
// the last present? (then everything is drawn anew, and after a window
// change the pixel sizes are asked again) -> the window large enough?
// (else the message, until it is) -> a graphics screen: the answers still
// due awaited (up to the probe's cap), so the picture is drawn once, at
// the size they give -> the text presenter (the cells, braille or ASCII
// cells of a graphics screen, or, under a picture drawn anew, the window
// cleared before the picture, never after it) -> the picture presenter
// (the picture or its changed cells) -> one write.
//
// Keys: every byte read (while waiting for a key, looking at the keyboard,
// or waiting for the terminal's answers during a present) goes through the
// decoder, and each key it makes goes at once to the console's keyboard;
// the backend keeps none.
//
// Ctrl-C typed at the keyboard ends the program at once: the next look at
// the keyboard throws ProgramEnd, keys typed after it count for nothing,
// and nothing more is drawn. Leave gives the terminal
// back and writes the text of the last screen once on the ordinary screen;
// HandOver gives it back for another program without that text.
#pragma once

#include <memory>

#include "platform/terminal_query.h"
#include "services/backend.h"

namespace qx {

// Takes over the terminal on standard input and output, with the picture
// protocol that QX_GRAPHICS names (sixel, kitty, braille, text or words) or, when
// it is not set, the one the terminal answers for. Throws
// std::runtime_error with a message for the user when either of them is
// not a terminal, the terminal cannot place its cursor, or QX_GRAPHICS
// names no protocol.
std::unique_ptr<Backend> MakeTerminalBackend();

// For tests only: the same backend with the picture protocol given instead
// of asked from the terminal.
std::unique_ptr<Backend> MakeTerminalBackendForTest(PictureProtocol protocol);

}  // namespace qx
