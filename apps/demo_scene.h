// A small scene that exercises every part of a graphics screen: axes with
// a dotted zero line, a styled grid, a filled bar, a curve, a caption and a
// line input. The tests draw it in every mode, and the demo_scene program
// shows it in a terminal.
#pragma once

#include "services/console.h"

namespace qx {

// Draws the scene on graphics screen mode (2, 8 or 9), in the viewport of
// the plot (PictureViewportBottom), and waits for RETURN.
void ShowDemoScene(Console& console, int mode);

}  // namespace qx
