// Naming a run's targets from its source names: pure functions of the text,
// no file is looked at.
#pragma once

#include "runtime/file.h"

#include <cstddef>

namespace tromlex {

// Number of leading characters of a pattern that form its directory part.
std::size_t DirectoryLength(const char* pattern);
bool HasWildcards(const char* text);
// A name whose last part holds no wildcard: looked up as typed.
bool IsTypedName(const char* name);
// Where the extension of the name part (from `from` on) begins: its last
// ".", unless that is the name's first character; the end when it has none.
std::size_t ExtensionStart(const char* text, std::size_t from);
// Whether the name part of path has the extension ".EMA", in any case.
bool IsEncipheredName(const char* path);

// targetName := the source path up to its extension, then ".TXT" for an
// ".EMA" source (any case) and ".EMA" for every other. Returns false, leaving
// targetName unchanged, when the name would not fit.
bool DeriveTargetName(const char* sourcePath, std::size_t dirLength, char (&targetName)[kNameSize]);

// targetName := the pattern up to its extension, then ".000"; digitPlace is
// the index of the last digit. Returns false when the name would not fit.
bool NumberedBaseName(const char* pattern, std::size_t dirLength, char (&targetName)[kNameSize],
                      std::size_t& digitPlace);
// Counts the three digits that end at digitPlace up by one (000 -> 001, ...
// 998 -> 999); the caller keeps the count at 999 or below.
void NextNumberedName(char (&targetName)[kNameSize], std::size_t digitPlace);

}  // namespace tromlex
