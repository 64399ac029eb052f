// The command line: option words joined into one option string, and the
// source names that select batch mode.
#pragma once

#include "driver/operator.h"
#include "runtime/file.h"

#include <string>

namespace tromlex {

struct CommandLine {
  // The option words without their lead character, joined by single blanks,
  // whatever their length.
  std::string commandOptions;
  // What the header shows: the source names as typed, joined by blanks.
  char sourcePattern[kTextSize] = {};
  bool interactive = true;
  bool showVersion = false;
  bool longHelp = false;     // --help: the usage text and the POSIX additions
  bool quiet = false;        // --quiet: no header, report or per-file lines
  bool printConfig = false;  // --print-config: the built-in library as a file
  // What a batch run does with a target that exists: refuse it before
  // anything is written (--no-clobber), or keep it as NAME~ (--backup).
  bool noClobber = false;
  bool backup = false;
  OperatorTools tools;  // --groups, --line, --prepare, --new-key
  // No source name and no terminal on standard input: it is the source.
  bool standardInputImplied = false;
  // The source names stay in the caller's argument vector, which outlives
  // the run; SourceName walks them in command-line order.
  int argumentCount = 0;
  const char* const* arguments = nullptr;
  int optionsEnd = 0;  // index of "--", or argumentCount
  int sourceCount = 0;
};

// Fills line from arguments 1 .. count-1. A source name longer than 81
// characters is refused (message on stderr, exit status 2) before anything
// else happens, since it could be neither opened nor shown uncut; so is a
// word beginning with "--" that is no long option (--help, --version,
// --quiet, --print-config, --no-clobber, --backup and the operator's tools
// of driver/operator.h), and one of those spelt with one dash. After --help
// nothing else on the line acts: the options are "h" alone and there are no
// source names.
void ScanArguments(int count, const char* const* arguments, CommandLine& line);

// Chooses the language of every text: the environment's (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), or that of the last --language=xx before "--". A
// language without a catalogue is refused (message, exit status 2).
void ChooseLanguage(int count, const char* const* arguments);

// The next source name at or after argument index cursor, or nullptr when
// there is none; cursor then points past it. Start with cursor = 1.
const char* NextSourceName(const CommandLine& line, int& cursor);

// Whether a word is an option word rather than a source name: "-" first, or
// "/" first with no further "/" (so absolute paths are source names).
bool IsOptionWord(const char* argument);

}  // namespace tromlex
