// Output letters in groups, as traffic was sent: a blank between groups and
// a line end after a number of groups. The record only counts; the writer
// of the letters puts in what it says.
#pragma once

#include <cstdint>

namespace tromlex {

enum class GroupBreak : std::uint8_t { kNone, kBlank, kLineEnd };

struct LetterGroups {
  std::uint8_t size = 0;  // letters per group; 0: no groups, the text as it comes
  std::uint8_t perLine = 10;
  std::uint8_t inGroup = 0;  // letters of the group being written
  std::uint8_t onLine = 0;   // groups begun on the line being written
  bool lineOpen = false;     // a letter stands on the line since its last end

  // What goes before the next letter, which is then counted.
  GroupBreak BeforeLetter() {
    lineOpen = true;
    if (size == 0) return GroupBreak::kNone;
    GroupBreak gap = GroupBreak::kNone;
    if (onLine == 0) {
      onLine = 1;
    } else if (inGroup == size) {
      inGroup = 0;
      if (onLine == perLine) {
        onLine = 1;
        gap = GroupBreak::kLineEnd;
      } else {
        ++onLine;
        gap = GroupBreak::kBlank;
      }
    }
    ++inGroup;
    return gap;
  }

  // The text ends: whether its last line wants its line end; the next text
  // begins a line of its own.
  bool EndText() {
    const bool open = lineOpen;
    inGroup = onLine = 0;
    lineOpen = false;
    return open;
  }
};

}  // namespace tromlex
