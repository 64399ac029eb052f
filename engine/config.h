// The wheel configuration file: named by TROMLEX_CONFIG, beside the program
// (<program>.CFG), or $XDG_CONFIG_HOME/tromlex/tromlex.cfg.
//
// Data lines 1-13 fill the wheel wirings, 14 the notch letters, 15-19 the
// reflectors; comments ("#" first) and empty lines are skipped. Nothing in the
// file is validated: the machine copes with any wiring (see machine.cpp).
#pragma once

#include "engine/mechanism.h"

#include <cstddef>
#include <string>

namespace tromlex {

inline constexpr std::size_t kPathSize = 82;  // 81 characters and a terminator
inline constexpr std::size_t kConfigLineSize = 82;

// Bytes of a configuration file; Next gives 0-255, or -1 at the end (the
// source itself ends the file at a Ctrl-Z).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int Next() = 0;
};

// The program path with the extension of its file-name part (from its first
// ".") replaced by ".CFG", or ".CFG" appended. Paths have no length limit.
std::string ConfigFileName(const std::string& programPath);

// The configuration file to read, or "" for the built-in library: the file
// TROMLEX_CONFIG names when it is set (set but empty: none), else the file
// beside the program when it exists, else $XDG_CONFIG_HOME/tromlex/tromlex.cfg
// ($HOME/.config when XDG_CONFIG_HOME is unset or empty) when it exists.
std::string FindConfigFile(const std::string& programPath);

// The built-in library written out as a configuration file, which read back
// gives the built-in machine exactly.
std::string BuiltInConfigText();

// Copies the table text of a configuration line into entry: from after the
// first double quote or control character, up to the next control character
// or the end, at most 26 characters, lower case raised.
void ReadTableLine(const char* line, std::size_t length, char (&entry)[26]);

// Fills wheels (which the caller has zeroed) from the file's bytes.
void ReadWheelConfig(ByteSource& source, WheelSet& wheels);

// Start-up: reads the file FindConfigFile names, else copies the built-in
// library. configRead tells whether a file was read. A file that
// TROMLEX_CONFIG names and that cannot be opened is a file error (status 1).
void LoadWheelSet(const char* programPath, WheelSet& wheels, bool& configRead);

}  // namespace tromlex
