// The program's start-up and the choice of mode.
#pragma once

#include "driver/arguments.h"
#include "options/session.h"
#include "runtime/console.h"

namespace tromlex {

// The start-up from the cleared screen to the end of the chosen mode, over a
// console that the caller has set up for that mode (line.interactive).
// Returns the exit status; every ProgramExit raised on the way ends here.
int RunProgram(Session& session, Console& console, const CommandLine& line,
               const char* programPath);

}  // namespace tromlex
