#pragma once

#include "console/command_loop.h"

namespace tromlex {

// Draws the title screen, waits for a key and leaves the working picture.
// Returns false when a stop signal arrived during the wait (the window set
// and the target are then closed and *status holds 128 + the signal).
// "#" and the end of input end the program through Halt, after closing an
// open (still empty) target file.
bool ShowTitleScreen(Interactive& machine, int* status);

}  // namespace tromlex
