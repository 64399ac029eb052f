// The long options of the command line: one row an option, with its word and
// its line in the POSIX additions of --help. The command-line scanner
// (driver/arguments.cpp) acts on each by its LongOption; a word beginning
// with "--" that no row names is refused there.
#pragma once

#include "runtime/messages.h"

#include <span>

namespace tromlex {

enum class LongOption : unsigned char {
  kHelp,
  kQuiet,
  kVersion,
  kPrintConfig,
  kNoClobber,
  kBackup,
  // The operator's tools (driver/operator.h).
  kGroups,
  kLine,
  kPrepare,
  kNewKey,
  kLanguage,
};

struct LongOptionRow {
  const char* word;  // with its "--"
  LongOption option;
  // Takes a value as "word=value"; without, the word must stand alone.
  bool takesValue = false;
  // Its lines in the POSIX additions (from the message catalogue), when
  // listed.
  bool listed = false;
  Msg help{};
};

// Every long option, in the order --help lists them.
std::span<const LongOptionRow> LongOptions();

// The row naming argument, or nullptr. *value is then the text after "="
// of a row that takes a value, or nullptr when none was given.
const LongOptionRow* FindLongOption(const char* argument, const char** value);

}  // namespace tromlex
