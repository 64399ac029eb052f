// Batch mode: enciphering source files into target files or onto the screen.
#pragma once

#include "driver/arguments.h"
#include "driver/sources.h"
#include "options/session.h"
#include "runtime/console.h"

namespace tromlex {

// Runs the whole batch over the sources of line and returns the exit
// status: 0 when every source name matched a file, 1 when one matched
// nothing (reported on the screen, the others still processed). Ends the
// program itself on "#" at a debug key wait, on a stop signal and on the
// refusals that come before any file is written. sources were listed by
// ListSources before any option could create a file; the run adds to them
// what it finds at a name's turn.
int RunBatch(Session& session, Console& console, const CommandLine& line, SourceList& sources);
// The same, listing the sources first.
int RunBatch(Session& session, Console& console, const CommandLine& line);

// The one output routine: the letter, or in debug mode the trace line in its
// place, into the target file or onto the screen.
void EmitLetter(Session& session, Console& console, char letter);
void WriteTraceToTarget(Session& session);

}  // namespace tromlex
