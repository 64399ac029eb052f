// The working part of interactive mode: letters and command keys until the
// user confirms Quit, the input ends or a stop signal arrives.
#pragma once

#include "console/picture.h"
#include "console/window_set.h"
#include "options/options.h"
#include "options/session.h"
#include "runtime/console.h"

namespace tromlex {

// What the interactive machine works on, held together for the run.
struct Interactive {
  Session& session;
  Console& console;
  OptionContext options;
  WindowSet windows;
  Picture picture;
};

// Returns the exit status: 0 after a confirmed quit or the end of input,
// 128 + the signal number after a stop signal. The target file is cut at its
// write position and closed and the window set closed on each of these ways.
int RunCommandLoop(Interactive& machine);

// Cuts an open target file at its write position and closes it.
void CloseTarget(RunOptions& run);
// Moves the target's write position back onto the last letter "A"-"Z"
// written before it (or to 0), passing over line ends.
void MoveTargetBackToLetter(TextFile& target);
// Moves it on back over what stands before that letter, to just after the
// letter before it (or to 0): the blank or line end between two groups.
void MoveTargetBackOverGap(TextFile& target);

}  // namespace tromlex
