// Batch mode: enciphering source files into target files or onto the screen.
#pragma once

#include "driver/arguments.h"
#include "options/session.h"
#include "runtime/console.h"
#include "runtime/file.h"

#include <cstddef>

namespace tromlex {

// Runs the whole batch over the source names of line and returns the exit
// status: 0 when every source name matched a file, 1 when one matched
// nothing (reported on the screen, the others still processed). Ends the
// program itself on "#" at a debug key wait, on a stop signal and on the
// refusals that come before any file is written.
int RunBatch(Session& session, Console& console, const CommandLine& line);

// Lists the sources of line for the batch run that follows, before any
// option can create a file: the moment the run starts, for the stamp rule,
// is taken here. RunBatch lists them itself when this was not called.
void PrepareSources(const CommandLine& line);
void ForgetSources();
// Stops the run (a message, status 2) when path names one of the listed
// sources, links followed: creating it as a target would empty that source.
void RefuseTargetThatIsSource(const char* path);

// The one output routine: the letter, or in debug mode the trace line in its
// place, into the target file or onto the screen.
void EmitLetter(Session& session, Console& console, char letter);
void WriteTraceToTarget(Session& session);

// Number of leading characters of a pattern that form its directory part.
std::size_t DirectoryLength(const char* pattern);

// targetName := the source path up to its extension, then ".TXT" for an
// ".EMA" source (any case) and ".EMA" for every other. Returns false, leaving
// targetName unchanged, when the name would not fit.
bool DeriveTargetName(const char* sourcePath, std::size_t dirLength, char (&targetName)[kTextSize]);

// targetName := the pattern up to its extension, then ".000"; digitPlace is
// the index of the last digit. Returns false when the name would not fit.
bool NumberedBaseName(const char* pattern, std::size_t dirLength, char (&targetName)[kTextSize],
                      std::size_t& digitPlace);
// Counts the three digits that end at digitPlace up by one (000 -> 001, ...
// 998 -> 999); the caller keeps the count at 999 or below.
void NextNumberedName(char (&targetName)[kTextSize], std::size_t digitPlace);

}  // namespace tromlex
