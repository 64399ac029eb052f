// Small services shared by the program's parts, and the one way to end a run.
#pragma once

#include "runtime/console.h"

namespace tromlex {

// Thrown to end the program; main catches it, restores the terminal and
// returns the status. Nothing else catches it.
struct ProgramExit {
  int status;
};

[[noreturn]] void EndProgram(int status);
[[noreturn]] void Halt();  // status 0, nothing written

void WriteTextLine(Console& console, const char* text);
// Reads one key; "#" (after upper-casing) and the end of input halt the program.
void WaitForKey(Console& console);

// The signal that asked the run to stop (SIGINT, SIGTERM, SIGHUP), or 0.
int PendingStopSignal();

void SeedRandom();
unsigned RandomBelow(unsigned bound);  // uniform in 0 .. bound-1, no modulo bias

// The real path of the running program (falls back to argument 0).
void ProgramPath(const char* argv0, char* path, std::size_t size);

}  // namespace tromlex
