// The interactive machine: configuration notice, window set, title screen and
// command loop, over an already started console.
#pragma once

#include "options/session.h"
#include "runtime/console.h"

namespace tromlex {

// Runs interactive mode to its end and returns the exit status: 0 after a
// confirmed quit or the end of input, 128 + the signal number after SIGINT,
// SIGTERM or SIGHUP. The target file, if any, is cut and closed on every way
// out. "#" on the title screen ends the program through Halt.
int RunInteractive(Session& session, Console& console);

}  // namespace tromlex
