#include "engine/machine.h"

#include <cstring>

namespace tromlex {

namespace {

// Indices derived from outside data (configuration file, option strings) are
// folded into 0-25 before they touch a table, so no setting can make the
// machine read or write outside one.
inline Word Mod26(unsigned value) { return static_cast<Word>(value % 26); }

// A wiring character as a contact: a letter gives its index; anything else
// (the file may hold blanks, digits, NUL) leaves the contact unwired, and the
// signal passes straight through it.
inline Word WiredContact(char ch, Word contact) {
  Word index = LetterIndex(ch);
  return index < 26 ? index : contact;
}

const char* WheelWiringOf(const WheelSet& wheels, Word wheel) {
  static const char kUnwired[26] = {};
  return wheel >= 1 && wheel <= kLibraryWheels ? wheels.wheelWiring[wheel] : kUnwired;
}

char NotchLetterOf(const WheelSet& wheels, Word wheel, int which) {
  if (wheel < 1 || wheel > kLibraryWheels) return '@';
  return wheels.notchLetters[2 * wheel - 2 + which];
}

bool IsUsedWheelSlot(const MachineState& machine, int slot) {
  return slot <= machine.wheelCount && !(machine.isModelD && slot == 4);
}

// The passage through one wheel: stator contact v in, stator contact out; the
// letter appended is the contact counted on the wheel itself.
inline Word Passage(const Word* offsets, Word position, Word v, TraceLine& trace) {
  Word y = Mod26(v + position);
  Word z = Mod26(y + offsets[y]);
  AppendTrace(trace, IndexLetter(z));
  return Mod26(z + 26 - Mod26(position));
}

}  // namespace

Word LetterIndex(char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<Word>(ch - 'A') : kNoLetter;
}

char IndexLetter(Word index) { return static_cast<char>(65 + index); }

const WheelSet& BuiltInWheelSet() {
  static const WheelSet kBuiltIn = [] {
    WheelSet set{};
    const char* wheels[kLibraryWheels] = {
        "EKMFLGDQVZNTOWYHXUSPAIBRCJ", "AJDKSIRUXBLHWTMCQGZNPYFVOE", "BDFHJLCPRTXVZNYEIWGAKMUSQO",
        "ESOVPZJAYQUIRHXLNFTGKDCMWB", "VZBRGITYUPSDNHLXAWMJQOFECK", "JPGVOUMFYQBENHZRDKASXLICTW",
        "NZJHGRCXMYSWBOUFAIVLPEKQDT", "FKQHTLXOCBJSPDZRAMEWNIUYGV", "LPGSZMHAEOQKVXRFYBUTNICJDW",
        "SLVGBTFXJQOHEWIRZYAMKPCNDU", "CJGDPSHKTURAWZXFMYNQOBVLIE", "LEYJVCNIXWPBQMDRTAKZGFUHOS",
        "FSOKANUERHMBTIYCWLQPZXVGJD"};
    const char* reflectors[kLibraryReflectors] = {
        "IMETCGFRAYSQBZXWLHKDVUPOJN", "YRUHQSLDPXNGOKMIEBFZCWVJAT", "FVPJIAOYEDRZXWGCTKUQSBNMHL",
        "ENKQAUYWJICOPBLMDXZVFTHRGS", "RDOBJNTKVEHMLFCWZAXGYIPSUQ"};
    for (int w = 0; w < kLibraryWheels; ++w) std::memcpy(set.wheelWiring[w + 1], wheels[w], 26);
    for (int r = 0; r < kLibraryReflectors; ++r)
      std::memcpy(set.reflectorWiring[r], reflectors[r], 26);
    std::memcpy(set.notchLetters, "Q@E@V@J@Z@ZMZMZMZ@Z@Z@@@@@", 26);
    return set;
  }();
  return kBuiltIn;
}

void BuildEntryTable(MachineState& machine) {
  for (Word k = 0; k < 26; ++k) machine.forwardOffset[0][LetterIndex(KeyboardOrder[k])] = k;
}

void SelectReflector(MachineState& machine, const WheelSet& wheels, Word reflectorNumber) {
  machine.reflectorChoice = reflectorNumber;
  static const char kUnwired[26] = {};
  const char* wiring =
      reflectorNumber < kLibraryReflectors ? wheels.reflectorWiring[reflectorNumber] : kUnwired;
  for (Word x = 0; x < 26; ++x) machine.reflector[x] = WiredContact(wiring[x], x);
}

void AssignNotches(MachineState& machine, const WheelSet& wheels) {
  for (int i = 1; i <= 4; ++i) {
    if (!IsUsedWheelSlot(machine, i)) continue;
    Word w = machine.wheelOrder[i];
    machine.notch[i][1] = LetterIndex(NotchLetterOf(wheels, w, 0));
    machine.notch[i][2] = LetterIndex(NotchLetterOf(wheels, w, 1));
  }
}

void BuildWheelTables(MachineState& machine, const WheelSet& wheels) {
  for (int i = 1; i <= 4; ++i) {
    if (!IsUsedWheelSlot(machine, i)) continue;
    const char* wiring = WheelWiringOf(wheels, machine.wheelOrder[i]);
    Word ring = Mod26(machine.ringSetting[i]);
    Word* forward = machine.forwardOffset[i];
    Word* backward = machine.backwardOffset[i];
    for (Word j = 0; j < 26; ++j)
      forward[Mod26(ring + j)] = Mod26(WiredContact(wiring[j], j) + 26 - j);
    // A wiring from the file need not be a permutation. Start from straight
    // through, so a left-hand contact that no right-hand contact reaches still
    // leads somewhere; where several reach it, the last one wins.
    for (Word j = 0; j < 26; ++j) backward[j] = 26;
    for (Word j = 0; j < 26; ++j) {
      Word a = WiredContact(wiring[j], j);
      backward[Mod26(a + ring)] = static_cast<Word>(26 - forward[Mod26(j + ring)]);
    }
  }
  if (machine.isModelD) {
    for (int i = 1; i <= 3; ++i) {
      Word n = LetterIndex(NotchLetterOf(wheels, machine.wheelOrder[i], 0));
      machine.notch[i][1] = n < 26 ? Mod26(machine.ringSetting[i] + n) : kNoLetter;
      machine.notch[i][2] = kNoLetter;
    }
    machine.notch[4][1] = machine.notch[4][2] = kNoLetter;
  }
}

void ClearStepHistory(MachineState& machine) {
  for (bool& flag : machine.stepHistory) flag = false;
}

void ResetTrace(TraceLine& trace) {
  trace.length = 0;
  std::memset(trace.text, 0, sizeof trace.text);
}

void AppendTrace(TraceLine& trace, char ch) {
  if (trace.length < 40) trace.text[trace.length++] = ch;
}

Word PressKey(MachineState& machine, TraceLine& trace, Word x) {
  x = Mod26(x);
  Word* pos = machine.position;
  const Word p1 = pos[1], p2 = pos[2], p3 = pos[3];
  const bool middleAtNotch = p2 == machine.notch[2][1] || p2 == machine.notch[2][2];
  const bool fastAtNotch = p1 == machine.notch[1][1] || p1 == machine.notch[1][2];
  if (middleAtNotch) pos[3] = Mod26(p3 + 1);
  const bool middleMoves = fastAtNotch || middleAtNotch;
  if (middleMoves) pos[2] = Mod26(p2 + 1);
  machine.stepHistory[Mod26(p1)] = middleMoves;
  pos[1] = Mod26(p1 + 1);

  ResetTrace(trace);
  if (!machine.isModelM4) AppendTrace(trace, ' ');
  AppendTrace(trace, IndexLetter(x));
  AppendTrace(trace, ' ');
  AppendTrace(trace, '[');
  AppendTrace(trace, IndexLetter(Mod26(pos[3])));
  AppendTrace(trace, IndexLetter(Mod26(pos[2])));
  AppendTrace(trace, IndexLetter(Mod26(pos[1])));
  AppendTrace(trace, ']');
  AppendTrace(trace, ' ');

  const bool modelD = machine.isModelD;
  const int wheels = modelD ? 3 : (machine.wheelCount >= 4 ? 4 : 3);
  Word v = modelD ? Mod26(machine.forwardOffset[0][x]) : WiredContact(machine.plugboard[x], x);
  AppendTrace(trace, IndexLetter(v));
  AppendTrace(trace, '>');
  for (int i = 1; i <= wheels; ++i) v = Passage(machine.forwardOffset[i], pos[i], v, trace);
  v = Mod26(machine.reflector[v]);
  AppendTrace(trace, ':');
  AppendTrace(trace, IndexLetter(v));
  AppendTrace(trace, ':');
  for (int i = wheels; i >= 1; --i) v = Passage(machine.backwardOffset[i], pos[i], v, trace);
  Word out;
  AppendTrace(trace, '<');
  if (modelD) {
    out = LetterIndex(KeyboardOrder[v]);
    AppendTrace(trace, IndexLetter(out));
  } else {
    AppendTrace(trace, IndexLetter(v));
    out = WiredContact(machine.plugboard[v], v);
  }
  AppendTrace(trace, ' ');
  AppendTrace(trace, '=');
  AppendTrace(trace, ' ');
  AppendTrace(trace, IndexLetter(out));
  return out;
}

void StepBack(MachineState& machine) {
  Word* pos = machine.position;
  pos[1] = Mod26(pos[1] + 25);
  if (machine.stepHistory[pos[1]]) pos[2] = Mod26(pos[2] + 25);
  if (pos[2] == machine.notch[2][1] || pos[2] == machine.notch[2][2]) pos[3] = Mod26(pos[3] + 25);
}

void ResetPositions(MachineState& machine) {
  for (int i = 1; i <= machine.wheelCount && i <= 4; ++i)
    machine.position[i] = machine.basicSetting[i];
}

}  // namespace tromlex
