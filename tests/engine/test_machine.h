// Builds a machine of any model in one line for the engine's tests, without
// the option language: settings are given as the user reads them, leftmost
// slot first.
#pragma once

#include "engine/machine.h"

#include <cstring>
#include <string>

namespace tromlex::test {

struct MachineSetup {
  Model model = Model::M3;
  // Library wheel numbers, leftmost first: 3 entries for M3, 4 for D and M4
  // (under D the first entry, the reflector place, is ignored).
  Word wheels[4] = {1, 2, 3, 0};
  Word reflector = 1;
  const char* rings = "AAA";
  const char* basic = "AAA";
  const char* plugs = "";  // pairs such as "ABCD"
};

inline MachineState MakeMachine(const MachineSetup& s,
                                const WheelSet& library = BuiltInWheelSet()) {
  MachineState m{};
  BuildEntryTable(m);
  m.isModelD = s.model == Model::D;
  m.isModelM3 = s.model == Model::M3;
  m.isModelM4 = s.model == Model::M4;
  m.wheelCount = s.model == Model::M3 ? 3 : 4;
  const int n = m.wheelCount;
  for (int k = 0; k < n; ++k) {
    const int slot = n - k;
    m.wheelOrder[slot] = s.wheels[k];
    m.ringSetting[slot] = LetterIndex(s.rings[k]);
    m.basicSetting[slot] = m.position[slot] = LetterIndex(s.basic[k]);
  }
  for (int x = 0; x < 26; ++x) m.plugboard[x] = static_cast<char>('A' + x);
  for (const char* p = s.plugs; p[0] && p[1]; p += 2) {
    m.plugboard[p[0] - 'A'] = p[1];
    m.plugboard[p[1] - 'A'] = p[0];
  }
  SelectReflector(m, library, s.reflector);
  AssignNotches(m, library);
  BuildWheelTables(m, library);
  return m;
}

inline MachineSetup DefaultsOf(Model model) {
  MachineSetup s;
  s.model = model;
  if (model == Model::D) {
    s.wheels[0] = 0, s.wheels[1] = 9, s.wheels[2] = 10, s.wheels[3] = 11;
    s.reflector = 0, s.rings = "AAAA", s.basic = "AAAA";
  } else if (model == Model::M4) {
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
