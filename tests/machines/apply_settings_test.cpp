// Setting one part of a machine's settings on a built machine gives the
// machine built from settings with that part changed, and leaves the other
// parts as they were.
#include "engine/machine_table.h"
#include "engine/settings.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace tromlex {
namespace {

// What the parts set, and what the machine makes of a text.
std::string Describe(MachineState machine) {
  std::string s;
  auto put = [&](const auto& field) {
    s.append(reinterpret_cast<const char*>(&field), sizeof field);
  };
  put(machine.wheelOrder), put(machine.reflectorChoice), put(machine.ringSetting);
  put(machine.basicSetting), put(machine.position), put(machine.plugboard), put(machine.uhrActive);
  for (Word k = 0; k < 300; ++k) s += IndexLetter(PressKeyQuietly(machine, k % 26));
  return s;
}

// The part's fields copied from one settings value into another.
void CopyPart(SettingParts part, const MachineSettings& from, MachineSettings& to) {
  if (part == kWheelPart) {
    std::memcpy(to.wheels, from.wheels, sizeof to.wheels);
    to.greekWheel = from.greekWheel;
  } else if (part == kReflectorPart) {
    to.reflector = from.reflector;
    std::memcpy(to.ukwDPairs, from.ukwDPairs, sizeof to.ukwDPairs);
  } else if (part == kRingPart) {
    std::memcpy(to.rings, from.rings, sizeof to.rings);
  } else if (part == kPositionPart) {
    std::memcpy(to.positions, from.positions, sizeof to.positions);
  } else {
    std::memcpy(to.plugs, from.plugs, sizeof to.plugs);
    to.uhr = from.uhr;
    to.uhrPosition = from.uhrPosition;
    std::memcpy(to.uhrPairs, from.uhrPairs, sizeof to.uhrPairs);
  }
}

MachineSettings Changed(char machine) {
  MachineSettings s = DefaultSettings(machine);
  const Word order[4] = {0, 1, 3, 2};
  std::memcpy(s.wheels, order, sizeof order);
  for (int slot = 1; slot <= 4; ++slot) {
    s.rings[slot] = static_cast<Word>(3 * slot);
    s.positions[slot] = static_cast<Word>(5 * slot + 1);
  }
  return s;
}

TEST(ApplySettings, OnePartGivesTheMachineBuiltWithThatPart) {
  const WheelSet& wheels = BuiltInWheelSet();
  struct Case {
    const char* name;
    MachineSettings before, after;
  };
  MachineSettings m4 = Changed('4');
  m4.greekWheel = 'C';
  m4.reflector = 'D';
  std::strcpy(m4.ukwDPairs, "AQBG");
  m4.uhr = true;
  m4.uhrPosition = 17;
  std::strcpy(m4.uhrPairs, "QWERTZ");
  MachineSettings m3 = Changed('3');
  m3.reflector = 'C';
  std::strcpy(m3.plugs, "ABCD");
  MachineSettings k = Changed('K');
  const Case cases[] = {
      {"M4, UKW-D and the Uhr", DefaultSettings('4'), m4},
      {"M3, plugs", DefaultSettings('3'), m3},
      {"K, the reflector's place", DefaultSettings('K'), k},
  };
  for (const Case& c : cases) {
    for (SettingParts part : {kWheelPart, kReflectorPart, kRingPart, kPositionPart, kPlugPart}) {
      SCOPED_TRACE(std::string(c.name) + ", part " + std::to_string(part));
      MachineState applied{};
      ASSERT_EQ(BuildMachine(c.before, wheels, applied), SettingsFault::kNone);
      ApplySettings(c.after, part, wheels, applied);
      BuildWheelTables(applied, wheels);
      MachineSettings expected = c.before;
      CopyPart(part, c.after, expected);
      MachineState built{};
      ASSERT_EQ(BuildMachine(expected, wheels, built), SettingsFault::kNone);
      EXPECT_EQ(Describe(applied), Describe(built));
    }
  }
}

}  // namespace
}  // namespace tromlex
