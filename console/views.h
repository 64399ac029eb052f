// Views inside the machine: the wiring of the wheels in their slots and the
// signal-path trace of a key press.
#pragma once

#include "engine/mechanism.h"
#include "runtime/console.h"

namespace tromlex {

// Writes the heading, one line per wheel slot in use and the reflector line
// into the current window from its current position.
void DrawWiringView(Console& console, const MachineState& machine, const WheelSet& wheels);
// Writes the trace line at the current position, with no line end.
void ShowTraceLine(Console& console, const TraceLine& trace);

}  // namespace tromlex
