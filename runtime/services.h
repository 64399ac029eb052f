// Small services shared by the program's parts, and the one way to end a run.
#pragma once

#include "runtime/console.h"
#include "runtime/file.h"
#include "runtime/messages.h"

#include <cstdint>
#include <cstdio>
#include <string>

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

// The signal that asked the run to stop (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE), or 0.
int PendingStopSignal();
// Installs handlers for the stop signals that only record the signal;
// blocking calls then return and the loops end the run cleanly. SIGXFSZ is
// ignored, so a file over its size limit fails as a write.
// The terminal and stream backends call it; calling it again is harmless.
void InstallStopHandlers();
// How many times the program was continued (SIGCONT) after a stop, since
// the handlers were installed: a key wait that sees it change sets up the
// terminal again.
unsigned ContinuedCount();
// For tests: records a stop signal as a handler would, or forgets it (0).
void SetPendingStopSignal(int signal);

// What must happen before a fatal message reaches stderr (the terminal put
// back). The terminal backend registers itself; the hook must be safe to run
// more than once. RunExitHook runs it, if any.
using ExitHook = void (*)();
void SetExitHook(ExitHook hook);
void RunExitHook();

// A standard descriptor the program was started without (`<&-`, `>&-`)
// would be the number the first file opened gets: the header or a message
// would then be written into a target, and a target read as standard input.
// Each closed one is held by /dev/null: standard input opened write-only,
// so that reading it fails as reading a closed one does; the outputs opened
// for writing, so that the screen lines and messages nobody can read go
// nowhere while the targets get their whole text. Called first thing in
// main.
void HoldClosedStandardDescriptors();
// Whether standard output was closed when the program started: a run whose
// text would go there (the screen output, the filter) is then refused.
bool StandardOutputClosedAtStart();

// The name messages on stderr start with (the last part of argument 0).
void SetProgramName(const char* argv0);
const char* ProgramName();

// Sleeps, but comes back early when a stop signal arrives.
void SleepMilliseconds(unsigned ms);

void SeedRandom();
void SeedRandom(std::uint32_t seed);   // a fixed sequence, for tests
unsigned RandomBelow(unsigned bound);  // uniform in 0 .. bound-1, no modulo bias

// The real path of the running program (falls back to argument 0), of any
// length.
std::string ProgramPath(const char* argv0);

// The value of an environment variable, or nullptr when it is not set.
const char* EnvironmentValue(const char* name);

// Stops the run with the message on stderr, the path quoted in place of its
// %1, and exit status 2, for paths that do not fit their text.
[[noreturn]] void RefusePath(Msg message, const char* path);
// Whether the system can take path as a name: shorter than kNameSize, and
// no part of it between "/" longer than kMaxNamePart.
bool NameFits(const char* path);
// The refusal (status 2) of a path NameFits refuses: message with the path
// and the most bytes a path takes, or, where a part alone is too long,
// the message that says so.
[[noreturn]] void RefuseName(Msg message, const char* path);

// Writes text to out with control characters and broken UTF-8 escaped, so a
// file name can never steer the terminal it is shown on.
void WriteEscaped(std::FILE* out, const char* text);

}  // namespace tromlex
