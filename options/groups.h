// Output letters in groups, as traffic was sent: a blank between groups and
// a line end after a number of groups. The record only counts; the writer
// of the letters puts in what it says.
#pragma once

#include <cstdint>
#include <vector>

namespace tromlex {

enum class GroupBreak : std::uint8_t { kNone, kBlank, kLineEnd };

struct LetterGroups {
  std::uint8_t size = 0;  // letters per group; 0: no groups, the text as it comes
  std::uint8_t perLine = 10;
  std::uint64_t letters = 0;  // letters of the text being written
  // The interactive machine: the letters of each text a Reset ended, which
  // Back returns to once it has taken back every letter written since.
  std::vector<std::uint64_t> ended;

  // What goes before the next letter, which is then counted.
  GroupBreak BeforeLetter() {
    const std::uint64_t before = letters++;
    if (size == 0 || before == 0 || before % size != 0) return GroupBreak::kNone;
    return before % (std::uint64_t{size} * perLine) == 0 ? GroupBreak::kLineEnd
                                                         : GroupBreak::kBlank;
  }

  // The text ends: whether its last line wants its line end. The next text
  // begins a line of its own.
  bool EndText() {
    const bool open = letters > 0;
    letters = 0;
    return open;
  }

  // Reset of the interactive machine: a line end, and the next letter is the
  // first of a group; Back may still go back into this text.
  void EndTextForNow() {
    ended.push_back(letters);
    letters = 0;
  }

  // Back took the last letter written back (over the line ends of Resets
  // too): whether the blank or line end before it goes as well, because
  // that letter began a group.
  bool TakeBack() {
    while (letters == 0 && !ended.empty()) {
      letters = ended.back();
      ended.pop_back();
    }
    if (letters == 0) return false;
    --letters;
    return size != 0 && letters > 0 && letters % size == 0;
  }

  // A new target: its first letter begins a group.
  void Restart() {
    letters = 0;
    ended.clear();
  }
};

}  // namespace tromlex
