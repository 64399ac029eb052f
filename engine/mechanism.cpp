#include "engine/mechanism.h"

#include "engine/machine_table.h"
#include "engine/signal_path.h"

#include <cstring>

namespace tromlex {

namespace {

char NotchLetterOf(const WheelSet& wheels, Word wheel, int which) {
  if (wheel < 1 || wheel > kLibraryWheels) return '@';
  return wheels.notchLetters[2 * wheel - 2 + which];
}

// Slots that hold a wheel with tables of its own: not a reflector's place.
// The greek wheel keeps its tables while a UKW-D stands in its room.
bool IsUsedWheelSlot(const MachineState& machine, int slot) {
  if (slot > machine.wheelCount) return false;
  return slot <= 3 || RecordOf(machine).greekWheel;
}

// Forward and backward offsets of slot i for a wiring as stored (26
// characters, maybe no permutation) at the slot's ring setting.
void BuildOffsets(MachineState& machine, int i, const char* wiring) {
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

// A reflector that takes part gets the tables of a wheel in slot 4: its
// setting and ring act as a wheel's do.
void BuildReflectorPlace(MachineState& machine) {
  char wiring[26];
  for (Word x = 0; x < 26; ++x) wiring[x] = IndexLetter(Mod26(machine.reflector[x]));
  BuildOffsets(machine, 4, wiring);
}

// The three original models keep their notches as two letters a slot; the
// stepping reads them as the same turnover letters every machine has.
void TurnoversFromNotches(MachineState& machine) {
  for (int i = 1; i <= 4; ++i) {
    machine.turnovers[i] = 0;
    if (i > machine.wheelCount) continue;
    for (int k = 1; k <= 2; ++k)
      if (machine.notch[i][k] < 26) machine.turnovers[i] |= 1u << machine.notch[i][k];
  }
}

}  // namespace

Word LetterIndex(char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<Word>(ch - 'A') : kNoLetter;
}

char IndexLetter(Word index) { return static_cast<char>(65 + index); }

void BuildEntryTable(MachineState& machine) {
  for (Word k = 0; k < 26; ++k) machine.forwardOffset[0][LetterIndex(KeyboardOrder[k])] = k;
}

void SelectReflector(MachineState& machine, const WheelSet& wheels, Word reflectorNumber) {
  machine.reflectorChoice = reflectorNumber;
  static const char kUnwired[26] = {};
  const MachineRecord& record = RecordOf(machine);
  const char* wiring = kUnwired;
  if (record.libraryWheels) {
    if (reflectorNumber < kLibraryReflectors) wiring = wheels.reflectorWiring[reflectorNumber];
  } else if (reflectorNumber < 3 && record.reflectorWirings[reflectorNumber] != nullptr) {
    wiring = record.reflectorWirings[reflectorNumber];
  }
  for (Word x = 0; x < 26; ++x) machine.reflector[x] = WiredContact(wiring[x], x);
  if (ReflectorTakesPart(machine)) BuildReflectorPlace(machine);
}

void AssignNotches(MachineState& machine, const WheelSet& wheels) {
  const MachineRecord& record = RecordOf(machine);
  for (int i = 1; i <= 4; ++i) {
    if (!IsUsedWheelSlot(machine, i)) continue;
    Word w = machine.wheelOrder[i];
    if (record.libraryWheels) {
      machine.notch[i][1] = LetterIndex(NotchLetterOf(wheels, w, 0));
      machine.notch[i][2] = LetterIndex(NotchLetterOf(wheels, w, 1));
      continue;
    }
    // The further machines carry at window letters, as many as the wheel has.
    const char* letters = w >= 1 && w <= 8 ? record.wheels[w].turnovers : nullptr;
    machine.turnovers[i] = 0;
    machine.notch[i][1] = machine.notch[i][2] = kNoLetter;
    for (int k = 0; letters != nullptr && letters[k] != '\0'; ++k) {
      const Word t = LetterIndex(letters[k]);
      if (t >= 26) continue;
      machine.turnovers[i] |= 1u << t;
      if (k < 2) machine.notch[i][k + 1] = t;
    }
  }
  if (!record.libraryWheels && record.reflectorPlace != ReflectorPlace::kFixed) {
    machine.turnovers[4] = 0;
    machine.notch[4][1] = machine.notch[4][2] = kNoLetter;
  }
  if (record.libraryWheels) TurnoversFromNotches(machine);
}

void BuildWheelTables(MachineState& machine, const WheelSet& wheels) {
  for (int i = 1; i <= 4; ++i) {
    if (!IsUsedWheelSlot(machine, i)) continue;
    static const char kUnwired[26] = {};
    const char* wiring = SlotWiring(machine, wheels, i);
    if (wiring == nullptr) wiring = kUnwired;
    BuildOffsets(machine, i, wiring);
  }
  if (ReflectorTakesPart(machine)) BuildReflectorPlace(machine);
  const MachineRecord& record = RecordOf(machine);
  if (record.notchMovesWithRing) {
    for (int i = 1; i <= 3; ++i) {
      Word n = LetterIndex(NotchLetterOf(wheels, machine.wheelOrder[i], 0));
      machine.notch[i][1] = n < 26 ? Mod26(machine.ringSetting[i] + n) : kNoLetter;
      machine.notch[i][2] = kNoLetter;
    }
    machine.notch[4][1] = machine.notch[4][2] = kNoLetter;
  }
  if (record.libraryWheels) TurnoversFromNotches(machine);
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

namespace {

// Lever stepping: pawls push the wheels; a pawl that falls into the middle
// wheel's notch pushes it and the left wheel together (the double step).
// The step history records what Back cannot tell from the windows.
void StepLevers(MachineState& machine) {
  Word* pos = machine.position;
  const Word p1 = pos[1], p2 = pos[2], p3 = pos[3];
  const bool middleAtNotch = AtTurnover(machine, 2, p2);
  const bool fastAtNotch = AtTurnover(machine, 1, p1);
  if (middleAtNotch) pos[3] = Mod26(p3 + 1);
  const bool middleMoves = fastAtNotch || middleAtNotch;
  if (middleMoves) pos[2] = Mod26(p2 + 1);
  machine.stepHistory[Mod26(p1)] = middleMoves;
  pos[1] = Mod26(p1 + 1);
}

// Cog stepping: the fast wheel turns on every key; a wheel that turns
// while it shows a turnover letter turns its left neighbour, and the left
// wheel so turns a moving reflector. No wheel moves unless the one to its
// right moved, so there is no double step, and Back can run it backwards
// without any history. last is the highest slot that can be turned.
void StepCogs(MachineState& machine, int last) {
  Word* pos = machine.position;
  for (int slot = 1; slot <= last; ++slot) {
    const Word before = pos[slot];
    pos[slot] = Mod26(before + 1);
    if (slot == last || !AtTurnover(machine, slot, before)) break;
  }
}

void UnstepCogs(MachineState& machine, int last) {
  Word* pos = machine.position;
  for (int slot = 1; slot <= last; ++slot) {
    pos[slot] = Mod26(pos[slot] + 25);
    if (slot == last || !AtTurnover(machine, slot, pos[slot])) break;
  }
}

}  // namespace

PathShape ShapeOf(const MachineState& machine) {
  const MachineRecord& record = RecordOf(machine);
  const ReflectorPlace place = record.reflectorPlace;
  return PathShape{record.stepping == Stepping::kCog,
                   place == ReflectorPlace::kMoving ? 4 : 3,
                   place == ReflectorPlace::kSettable || place == ReflectorPlace::kMoving,
                   WheelsInPath(machine),
                   record.uhr && machine.uhrActive,
                   record.plugboard,
                   record.entry};
}

namespace {

struct TraceSink {
  TraceLine& line;
  void Reset() { ResetTrace(line); }
  void Put(char ch) { AppendTrace(line, ch); }
};

struct NoTrace {
  void Reset() {}
  void Put(char) {}
};

// The passage through one wheel: stator contact v in, stator contact out; the
// letter written is the contact counted on the wheel itself.
template <class Trace>
inline Word Passage(const Word* offsets, Word position, Word v, Trace& trace) {
  const Word z = WheelContact(offsets, position, v);
  trace.Put(IndexLetter(z));
  return StatorContact(z, position);
}

// One key press of any machine: the record says which mechanisms take part.
template <class Trace>
Word Press(MachineState& machine, Trace& trace, Word x) {
  const PathShape shape = ShapeOf(machine);
  x = Mod26(x);
  if (shape.cog) {
    StepCogs(machine, shape.lastCog);
  } else {
    StepLevers(machine);
  }
  const Word* pos = machine.position;
  const bool reflectorTakesPart = shape.reflectorTakesPart;
  const int wheels = shape.wheels;

  trace.Reset();
  if (wheels == 3) trace.Put(' ');
  trace.Put(IndexLetter(x));
  trace.Put(' ');
  trace.Put('[');
  if (reflectorTakesPart) trace.Put(IndexLetter(Mod26(pos[4])));
  trace.Put(IndexLetter(Mod26(pos[3])));
  trace.Put(IndexLetter(Mod26(pos[2])));
  trace.Put(IndexLetter(Mod26(pos[1])));
  trace.Put(']');
  trace.Put(' ');

  // Plugboard (or the Uhr in its place), then the entry wheel.
  Word v = shape.entry->in[PlugIn(machine, shape, x)];
  trace.Put(IndexLetter(v));
  trace.Put('>');
  for (int i = 1; i <= wheels; ++i) v = Passage(machine.forwardOffset[i], pos[i], v, trace);
  trace.Put(':');
  // A reflector with a setting passes the signal as a wheel does; its
  // letter is the contact counted on the reflector itself.
  Word shown = 0;
  v = Reflect(machine, shape, v, shown);
  trace.Put(IndexLetter(shown));
  trace.Put(':');
  for (int i = wheels; i >= 1; --i) v = Passage(machine.backwardOffset[i], pos[i], v, trace);
  const Word key = shape.entry->out[v];
  trace.Put('<');
  trace.Put(IndexLetter(key));
  const Word out = PlugOut(machine, shape, key);
  trace.Put(' ');
  trace.Put('=');
  trace.Put(' ');
  trace.Put(IndexLetter(out));
  return out;
}

}  // namespace

Word PressKey(MachineState& machine, TraceLine& trace, Word x) {
  TraceSink sink{trace};
  return Press(machine, sink, x);
}

Word PressKeyQuietly(MachineState& machine, Word x) {
  NoTrace none;
  return Press(machine, none, x);
}

void StepBack(MachineState& machine) {
  const PathShape shape = ShapeOf(machine);
  if (shape.cog) {
    UnstepCogs(machine, shape.lastCog);
    return;
  }
  Word* pos = machine.position;
  pos[1] = Mod26(pos[1] + 25);
  if (machine.stepHistory[pos[1]]) pos[2] = Mod26(pos[2] + 25);
  if (AtTurnover(machine, 2, pos[2])) pos[3] = Mod26(pos[3] + 25);
}

void ResetPositions(MachineState& machine) {
  for (int i = 1; i <= machine.wheelCount && i <= 4; ++i)
    machine.position[i] = machine.basicSetting[i];
}

}  // namespace tromlex
