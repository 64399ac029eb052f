// The wheel configuration file beside the program: <program>.CFG.
//
// Data lines 1-13 fill the wheel wirings, 14 the notch letters, 15-19 the
// reflectors; comments ("#" first) and empty lines are skipped. Nothing in the
// file is validated: the machine copes with any wiring (see machine.cpp).
#pragma once

#include "engine/machine.h"

#include <cstddef>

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

// Replaces the extension of the file-name part of path with ".CFG" (or
// appends it). Returns false, leaving path unchanged, when the result would
// not fit into kPathSize.
bool ConfigFileName(char (&path)[kPathSize]);

// Copies the table text of a configuration line into entry: from after the
// first double quote or control character, up to the next control character
// or the end, at most 26 characters, lower case raised.
void ReadTableLine(const char* line, std::size_t length, char (&entry)[26]);

// Fills wheels (which the caller has zeroed) from the file's bytes.
void ReadWheelConfig(ByteSource& source, WheelSet& wheels);

// Start-up: reads <program>.CFG when it exists, else copies the built-in
// library. configRead tells whether the file was read.
void LoadWheelSet(const char* programPath, WheelSet& wheels, bool& configRead);

}  // namespace tromlex
