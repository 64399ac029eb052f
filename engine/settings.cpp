#include "engine/settings.h"

#include "engine/machine_table.h"
#include "engine/uhr.h"
#include "engine/ukw_d.h"
#include "runtime/messages.h"

#include <cstddef>
#include <cstring>

namespace tromlex {

namespace {

// The length of a NUL-ended text held in a fixed array, or the array's size
// when no NUL ends it (which no check lets pass).
template <std::size_t N>
std::size_t FieldLength(const char (&text)[N]) {
  std::size_t n = 0;
  while (n < N && text[n] != '\0') ++n;
  return n;
}

// Pairs of letters in which no letter stands twice and none is paired with
// itself.
bool ArePairs(const char* letters, std::size_t length) {
  if (length % 2 != 0) return false;
  bool used[26] = {};
  for (std::size_t k = 0; k < length; ++k) {
    const Word x = LetterIndex(letters[k]);
    if (x >= 26 || used[x]) return false;
    used[x] = true;
  }
  return true;
}

// The library (or record) number of wheel digit on machine.
Word WheelNumber(const MachineState& machine, Word digit) {
  return static_cast<Word>(digit + RecordOf(machine).wheelNumberBase);
}

// The reflector number the U option's letter selects, or kNoLetter when the
// machine has no reflector of that letter.
Word ReflectorNumber(const MachineRecord& record, char letter) {
  if (record.reflectorLetters[0] == '\0')
    return letter == record.defaultReflector ? record.firstReflector : kNoLetter;
  const char* found = letter != '\0' ? std::strchr(record.reflectorLetters, letter) : nullptr;
  if (found == nullptr) return kNoLetter;
  return static_cast<Word>(record.firstReflector + (found - record.reflectorLetters));
}

// Whether the settings fit a UKW-D, which the machine takes.
bool FitsUkwD(const MachineSettings& s, const MachineRecord& record) {
  return s.reflector == 'D' && (record.ukwD || record.ukwDOnly);
}

SettingsFault CheckOn(const MachineSettings& s, const MachineRecord& record) {
  for (int slot = 1; slot <= 3; ++slot)
    if (s.wheels[slot] > 9 || !NamesWheel(record, s.wheels[slot]))
      return SettingsFault::kNoSuchWheel;
  if (record.greekWheel && s.greekWheel != 'B' && s.greekWheel != 'C')
    return SettingsFault::kNoSuchGreekWheel;

  if (FitsUkwD(s, record)) {
    const std::size_t length = FieldLength(s.ukwDPairs);
    if (length >= sizeof s.ukwDPairs || !ArePairs(s.ukwDPairs, length))
      return SettingsFault::kBadUkwDPairs;
    char wiring[26];
    if (WireUkwD(s.ukwDPairs, length / 2, wiring) != length / 2)
      return SettingsFault::kBadUkwDPairs;
  } else if (record.ukwDOnly || ReflectorNumber(record, s.reflector) == kNoLetter) {
    return SettingsFault::kNoSuchReflector;
  }

  for (int slot = 1; slot <= record.places; ++slot)
    if (s.rings[slot] >= 26 || s.positions[slot] >= 26) return SettingsFault::kNotALetter;

  const std::size_t plugs = FieldLength(s.plugs);
  if (plugs >= sizeof s.plugs || !ArePairs(s.plugs, plugs)) return SettingsFault::kBadPlugs;
  if (plugs != 0 && !record.plugboard) return SettingsFault::kNoPlugboard;

  if (s.uhr) {
    if (!record.uhr) return SettingsFault::kNoUhr;
    if (plugs != 0) return SettingsFault::kUhrAndPlugs;
    const std::size_t length = FieldLength(s.uhrPairs);
    if (s.uhrPosition >= kUhrPositions || length >= sizeof s.uhrPairs ||
        !ArePairs(s.uhrPairs, length))
      return SettingsFault::kBadUhr;
  }
  return SettingsFault::kNone;
}

}  // namespace

const char* SettingsFaultText(SettingsFault fault) {
  switch (fault) {
    case SettingsFault::kNone:
      return Text(Msg::kSettingsFaultNone);
    case SettingsFault::kUnknownMachine:
      return Text(Msg::kSettingsFaultUnknownMachine);
    case SettingsFault::kNoSuchWheel:
      return Text(Msg::kSettingsFaultNoSuchWheel);
    case SettingsFault::kNoSuchGreekWheel:
      return Text(Msg::kSettingsFaultNoSuchGreekWheel);
    case SettingsFault::kNoSuchReflector:
      return Text(Msg::kSettingsFaultNoSuchReflector);
    case SettingsFault::kNotALetter:
      return Text(Msg::kSettingsFaultNotALetter);
    case SettingsFault::kBadPlugs:
      return Text(Msg::kSettingsFaultBadPlugs);
    case SettingsFault::kNoPlugboard:
      return Text(Msg::kSettingsFaultNoPlugboard);
    case SettingsFault::kBadUkwDPairs:
      return Text(Msg::kSettingsFaultBadUkwDPairs);
    case SettingsFault::kNoUhr:
      return Text(Msg::kSettingsFaultNoUhr);
    case SettingsFault::kBadUhr:
      return Text(Msg::kSettingsFaultBadUhr);
    case SettingsFault::kUhrAndPlugs:
      return Text(Msg::kSettingsFaultUhrAndPlugs);
  }
  return Text(Msg::kSettingsFaultUnknown);
}

MachineSettings DefaultSettings(char machine) {
  const MachineRecord& record = ModelOptionMachine(machine);
  MachineSettings s;
  s.machine = record.modelChar;
  for (int slot = 1; slot <= 3; ++slot)
    s.wheels[slot] = static_cast<Word>(record.defaultOrder[3 - slot] - '0');
  s.greekWheel = 'B';
  s.reflector = record.ukwDOnly ? 'D' : record.defaultReflector;
  return s;
}

SettingsFault CheckSettings(const MachineSettings& settings) {
  const MachineRecord* record = FindMachine(settings.machine);
  if (record == nullptr) return SettingsFault::kUnknownMachine;
  return CheckOn(settings, *record);
}

void ApplySettings(const MachineSettings& s, SettingParts parts, const WheelSet& wheels,
                   MachineState& machine) {
  const MachineRecord& record = RecordOf(machine);
  if ((parts & kWheelPart) != 0) {
    for (int slot = 1; slot <= 3; ++slot)
      machine.wheelOrder[slot] = WheelNumber(machine, s.wheels[slot]);
    if (record.greekWheel) machine.wheelOrder[4] = s.greekWheel == 'C' ? 13 : 12;
    AssignNotches(machine, wheels);
  }
  if ((parts & kReflectorPart) != 0) {
    if (FitsUkwD(s, record)) {
      char wiring[26];
      const std::size_t pairs = FieldLength(s.ukwDPairs) / 2;
      if (pairs == 0) {
        DefaultUkwD(wiring);
      } else {
        WireUkwD(s.ukwDPairs, pairs, wiring);
      }
      FitUkwD(machine, wiring);
    } else {
      const Word number = ReflectorNumber(record, s.reflector);
      SelectReflector(machine, wheels, number != kNoLetter ? number : record.firstReflector);
    }
  }
  for (int slot = 1; slot <= machine.wheelCount; ++slot) {
    if ((parts & kRingPart) != 0) machine.ringSetting[slot] = s.rings[slot];
    if ((parts & kPositionPart) != 0)
      machine.basicSetting[slot] = machine.position[slot] = s.positions[slot];
  }
  if ((parts & kPlugPart) != 0) {
    for (Word x = 0; x < 26; ++x) machine.plugboard[x] = IndexLetter(x);
    for (std::size_t k = 0; k + 1 < FieldLength(s.plugs); k += 2) {
      const Word p = LetterIndex(s.plugs[k]), q = LetterIndex(s.plugs[k + 1]);
      if (p >= 26 || q >= 26) continue;
      machine.plugboard[p] = IndexLetter(q);
      machine.plugboard[q] = IndexLetter(p);
    }
    if (s.uhr) {
      char pairs[20];
      CompleteUhrPairs(s.uhrPairs, FieldLength(s.uhrPairs) / 2, pairs);
      FitUhr(machine, pairs, s.uhrPosition);
    } else {
      RemoveUhr(machine);
    }
  }
}

SettingsFault BuildMachine(const MachineSettings& s, const WheelSet& wheels,
                           MachineState& machine) {
  const SettingsFault fault = CheckSettings(s);
  if (fault != SettingsFault::kNone) return fault;

  machine = MachineState{};
  BuildEntryTable(machine);
  ChooseMachine(machine, *FindMachine(s.machine));
  ApplySettings(s, kAllParts, wheels, machine);
  BuildWheelTables(machine, wheels);
  return SettingsFault::kNone;
}

}  // namespace tromlex
