// Builds a machine of model D, M3 or M4 in one line for the engine's tests,
// without the option language: settings are given as the user reads them,
// leftmost slot first, wheels and reflector by library number.
#pragma once

#include "engine/machine_table.h"
#include "engine/mechanism.h"
#include "engine/settings.h"
#include "engine/uhr.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace tromlex::test {

struct MachineSetup {
  char model = '3';
  // Library wheel numbers, leftmost first: 3 entries for M3, 4 for D and M4
  // (under D the first entry, the reflector place, is ignored).
  Word wheels[4] = {1, 2, 3, 0};
  Word reflector = 1;
  const char* rings = "AAA";
  const char* basic = "AAA";
  const char* plugs = "";  // pairs such as "ABCD"
};

// Builds the machine through BuildMachine. Wheels and reflectors that the
// machine's own settings cannot name (any library wheel in any slot), and
// model D's cables, are fitted afterwards, as the engine must cope with them
// all the same.
inline MachineState MakeMachine(const MachineSetup& s,
                                const WheelSet& library = BuiltInWheelSet()) {
  const MachineRecord& record = ModelOptionMachine(s.model);
  MachineSettings settings = DefaultSettings(record.modelChar);
  const int n = record.places;
  bool named = true;
  for (int k = 0; k < n; ++k) {
    const int slot = n - k;
    settings.rings[slot] = LetterIndex(s.rings[k]);
    settings.positions[slot] = LetterIndex(s.basic[k]);
    if (slot == 4) {
      if (record.greekWheel) {
        named = named && (s.wheels[k] == 12 || s.wheels[k] == 13);
        settings.greekWheel = s.wheels[k] == 13 ? 'C' : 'B';
      }
      continue;
    }
    const int digit = static_cast<int>(s.wheels[k]) - record.wheelNumberBase;
    named = named && digit >= 1 && digit <= 9 && NamesWheel(record, digit);
    settings.wheels[slot] = static_cast<Word>(digit);
  }
  const std::size_t letters = std::strlen(record.reflectorLetters);
  const int k = static_cast<int>(s.reflector) - record.firstReflector;
  if (letters == 0) {
    named = named && k == 0;
  } else if (k >= 0 && static_cast<std::size_t>(k) < letters) {
    settings.reflector = record.reflectorLetters[k];
  } else {
    named = false;
  }
  std::strncpy(settings.plugs, s.plugs, sizeof settings.plugs - 1);
  // Model D has no plugboard; the S option cables its sockets all the same.
  named = named && (record.plugboard || s.plugs[0] == '\0');
  MachineState m{};
  if (!named) {
    // The machine's own wheels stand in for the build; the named ones follow.
    MachineSettings own = settings;
    const MachineSettings defaults = DefaultSettings(record.modelChar);
    std::memcpy(own.wheels, defaults.wheels, sizeof own.wheels);
    own.greekWheel = defaults.greekWheel;
    own.reflector = defaults.reflector;
    own.plugs[0] = '\0';
    EXPECT_EQ(BuildMachine(own, library, m), SettingsFault::kNone);
    for (const char* p = s.plugs; p[0] != '\0' && p[1] != '\0'; p += 2) {
      m.plugboard[p[0] - 'A'] = p[1];
      m.plugboard[p[1] - 'A'] = p[0];
    }
    for (int j = 0; j < n; ++j) m.wheelOrder[n - j] = s.wheels[j];
    SelectReflector(m, library, s.reflector);
    AssignNotches(m, library);
    BuildWheelTables(m, library);
    return m;
  }
  EXPECT_EQ(BuildMachine(settings, library, m), SettingsFault::kNone);
  return m;
}

// Random settings of the machine of record: wheels it has, rings and
// positions, and where it has them a reflector letter, a UKW-D of random
// pairs (in either notation), plug cables or the Uhr.
inline MachineSettings RandomMachineSettings(std::mt19937& rng, const MachineRecord& record) {
  MachineSettings s = DefaultSettings(record.modelChar);
  for (int slot = 1; slot <= 3; ++slot) {
    do {
      s.wheels[slot] = static_cast<Word>(1 + rng() % 9);
    } while (!NamesWheel(record, s.wheels[slot]));
  }
  s.greekWheel = rng() % 2 == 0 ? 'B' : 'C';
  for (int slot = 1; slot <= record.places; ++slot) {
    s.rings[slot] = static_cast<Word>(rng() % 26);
    s.positions[slot] = static_cast<Word>(rng() % 26);
  }
  std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::shuffle(letters.begin(), letters.end(), rng);
  const std::size_t pairs = rng() % 14;
  const unsigned pick = rng() % 3;
  if (record.uhr && pick == 0) {
    s.uhr = true;
    s.uhrPosition = static_cast<Word>(rng() % kUhrPositions);
    const std::string uhr = letters.substr(0, 2 * (pairs % 11));
    std::memcpy(s.uhrPairs, uhr.c_str(), uhr.size() + 1);
  } else if (record.plugboard) {
    const std::string plugs = letters.substr(0, 2 * pairs);
    std::memcpy(s.plugs, plugs.c_str(), plugs.size() + 1);
  }
  if ((record.ukwD && pick == 1) || record.ukwDOnly) {
    // Pairs over the 24 letters of one notation, as many as chance gives.
    std::shuffle(letters.begin(), letters.end(), rng);
    const bool bletchley = rng() % 2 == 0;
    std::string pairs;
    for (char c : letters)
      if (bletchley ? c != 'B' && c != 'O' : c != 'J' && c != 'Y') pairs += c;
    pairs.resize(2 * (rng() % 13));
    s.reflector = 'D';
    std::memcpy(s.ukwDPairs, pairs.c_str(), pairs.size() + 1);
  } else if (record.reflectorLetters[0] != '\0') {
    s.reflector = record.reflectorLetters[rng() % std::strlen(record.reflectorLetters)];
  }
  return s;
}

// The machine of random settings, built through BuildMachine.
inline MachineState MachineOfRandomSettings(std::mt19937& rng, const MachineRecord& record) {
  MachineState m{};
  EXPECT_EQ(BuildMachine(RandomMachineSettings(rng, record), BuiltInWheelSet(), m),
            SettingsFault::kNone);
  return m;
}

inline MachineSetup DefaultsOf(char model) {
  MachineSetup s;
  s.model = model;
  if (model == 'D') {
    s.wheels[0] = 0, s.wheels[1] = 9, s.wheels[2] = 10, s.wheels[3] = 11;
    s.reflector = 0, s.rings = "AAAA", s.basic = "AAAA";
  } else if (model == '4') {
    s.wheels[0] = 12, s.wheels[1] = 1, s.wheels[2] = 2, s.wheels[3] = 3;
    s.reflector = 3, s.rings = "AAAA", s.basic = "AAAA";
  }
  return s;
}

inline std::string Windows(const MachineState& m) {
  std::string s;
  for (int i = 3; i >= 1; --i) s += IndexLetter(m.position[i]);
  return s;
}

inline std::string Type(MachineState& m, const std::string& text) {
  TraceLine trace{};
  std::string out;
  for (char ch : text) out += IndexLetter(PressKey(m, trace, LetterIndex(ch)));
  return out;
}

}  // namespace tromlex::test
