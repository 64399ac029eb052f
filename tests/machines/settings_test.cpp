// A machine built from a settings value against the same machine set up
// through the option string that names those settings, and the settings
// that name no machine.
#include "engine/settings.h"

#include "engine/machine_table.h"
#include "engine/uhr.h"
#include "engine/ukw_d.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "tests/engine/test_machine.h"
#include "tests/machines/machine_setup.h"
#include <gtest/gtest.h>

namespace tromlex::test {
namespace {

// Letters written leftmost slot first into a slot-indexed array.
template <std::size_t N>
void PutSlots(Word (&slots)[N], const char* letters) {
  const int n = static_cast<int>(std::strlen(letters));
  for (int k = 0; k < n; ++k) slots[n - k] = LetterIndex(letters[k]);
}

// A NUL-ended text into a settings field, cut to fit.
template <std::size_t N>
void CopyText(char (&field)[N], const char* text) {
  const std::size_t n = std::min(std::strlen(text), N - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

MachineSettings Settings(char machine, const char* order, char reflector, const char* rings,
                         const char* positions, const char* plugs = "") {
  MachineSettings s;
  s.machine = machine;
  for (int k = 0; k < 3; ++k) s.wheels[3 - k] = static_cast<Word>(order[k] - '0');
  s.reflector = reflector;
  PutSlots(s.rings, rings);
  PutSlots(s.positions, positions);
  CopyText(s.plugs, plugs);
  return s;
}

MachineSettings WithGreek(MachineSettings s, char greek) {
  s.greekWheel = greek;
  return s;
}

MachineSettings WithUkwD(MachineSettings s, const char* pairs) {
  s.reflector = 'D';
  CopyText(s.ukwDPairs, pairs);
  return s;
}

MachineSettings WithUhr(MachineSettings s, Word position, const char* pairs) {
  s.uhr = true;
  s.uhrPosition = position;
  CopyText(s.uhrPairs, pairs);
  return s;
}

// Both machines give the same letters from the same windows, and step back
// to the same windows.
void ExpectSameLetters(MachineState& built, MachineState& typed, std::mt19937& rng) {
  ASSERT_EQ(built.wheelCount, typed.wheelCount);
  std::string fromBuilt, fromTyped;
  for (int k = 0; k < 300; ++k) {
    const Word x = static_cast<Word>(rng() % 26);
    fromBuilt += IndexLetter(PressKeyQuietly(built, x));
    fromTyped += IndexLetter(PressKeyQuietly(typed, x));
  }
  EXPECT_EQ(fromBuilt, fromTyped);
  for (int k = 0; k < 40; ++k) {
    StepBack(built);
    StepBack(typed);
  }
  for (int slot = 1; slot <= 4; ++slot)
    EXPECT_EQ(built.position[slot], typed.position[slot]) << "slot " << slot;
}

TEST(MachineSettings, BuildsTheMachineItsOptionStringNames) {
  struct Case {
    const char* options;
    MachineSettings settings;
  };
  const Case kCases[] = {
      {"M3", DefaultSettings('3')},
      {"MD", DefaultSettings('D')},
      {"MC", DefaultSettings('C')},
      {"MU", DefaultSettings('U')},
      {"M3 W513 UC RQRS GMEU SAQBGCKDI", Settings('3', "513", 'C', "QRS", "MEU", "AQBGCKDI")},
      {"MI UB W245 RBUL SAVBSCGDLFUHZINKMOWRX GBLA",
       Settings('I', "245", 'B', "BUL", "BLA", "AVBSCGDLFUHZINKMOWRX")},
      {"MD W321 RABCD GQRST", Settings('D', "321", 'A', "ABCD", "QRST")},
      {"M4 WC521 UC RABCD GEFGH SABCDEF",
       WithGreek(Settings('4', "521", 'C', "ABCD", "EFGH", "ABCDEF"), 'C')},
      {"M4 WB123 UDAZBCDEFGHIKLMNOPQRSTUVWX RABCD GEFGH",
       WithUkwD(Settings('4', "123", 'B', "ABCD", "EFGH"), "AZBCDEFGHIKLMNOPQRSTUVWX")},
      {"MK W321 RDBCD GGAQL", Settings('K', "321", 'A', "DBCD", "GAQL")},
      {"MG W231 RACEU GNGRQ", Settings('G', "231", 'A', "ACEU", "NGRQ")},
      {"MU W251 RACEU GNGRQ", Settings('U', "251", 'A', "ACEU", "NGRQ")},
      {"MT W781 RZABC GCBAZ", Settings('T', "781", 'A', "ZABC", "CBAZ")},
      {"MN W231 RCEU GGRQ SABYZ", Settings('N', "231", 'A', "CEU", "GRQ", "ABYZ")},
      {"MC UDAZBCDEFGHIKLMNOPQRSTUVWX W123 RABC GBAZ",
       WithUkwD(Settings('C', "123", 'D', "ABC", "BAZ"), "AZBCDEFGHIKLMNOPQRSTUVWX")},
      {"MI UDACDEFGHIJKLMNPQRSTUVWXYZ W123 RABC GBAZ",
       WithUkwD(Settings('I', "123", 'A', "ABC", "BAZ"), "ACDEFGHIJKLMNPQRSTUVWXYZ")},
      {"MI UA W123 RABC GBAZ S04ABCDEFGHIJKLMNOPQRST",
       WithUhr(Settings('I', "123", 'A', "ABC", "BAZ"), 4, "ABCDEFGHIJKLMNOPQRST")},
      {"M3 S17", WithUhr(DefaultSettings('3'), 17, "")},
      {"M3 S39QWER", WithUhr(DefaultSettings('3'), 39, "QWER")},
  };
  std::mt19937 rng(19);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.options);
    MachineState built{};
    ASSERT_EQ(BuildMachine(c.settings, BuiltInWheelSet(), built), SettingsFault::kNone);
    Machine typed(c.options, false);
    ExpectSameLetters(built, typed.state(), rng);
  }
}

// Random settings of every machine, through BuildMachine and through their
// option string.
TEST(MachineSettings, RandomSettingsOfEveryMachine) {
  std::mt19937 rng(1919);
  for (const MachineRecord& record : MachineTable()) {
    for (int round = 0; round < 30; ++round) {
      const MachineSettings s = RandomMachineSettings(rng, record);
      const std::string options = OptionsOf(s);
      SCOPED_TRACE(options);
      MachineState built{};
      ASSERT_EQ(BuildMachine(s, BuiltInWheelSet(), built), SettingsFault::kNone);
      Machine typed(options, false);
      ExpectSameLetters(built, typed.state(), rng);
    }
  }
}

// A letter that names no machine of the table.
char UnknownMachine() {
  char c = 'A';
  while (FindMachine(c) != nullptr) ++c;
  return c;
}

TEST(MachineSettings, SettingsThatNameNoMachineLeaveTheMachineAsItWas) {
  MachineSettings unended = DefaultSettings('3');
  std::memset(unended.plugs, 'A', sizeof unended.plugs);
  struct Case {
    const char* name;
    MachineSettings settings;
    SettingsFault fault;
  };
  const Case kCases[] = {
      {"unknown machine", Settings(UnknownMachine(), "123", 'B', "AAA", "AAA"),
       SettingsFault::kUnknownMachine},
      {"wheel 6 of the K", Settings('K', "623", 'A', "AAAA", "AAAA"), SettingsFault::kNoSuchWheel},
      {"wheel 0", Settings('3', "023", 'B', "AAA", "AAA"), SettingsFault::kNoSuchWheel},
      {"wheel 3 of the G-111", Settings('U', "123", 'A', "AAAA", "AAAA"),
       SettingsFault::kNoSuchWheel},
      {"greek wheel A", WithGreek(DefaultSettings('4'), 'A'), SettingsFault::kNoSuchGreekWheel},
      {"reflector A of the M3", Settings('3', "123", 'A', "AAA", "AAA"),
       SettingsFault::kNoSuchReflector},
      {"reflector C of the D", Settings('D', "123", 'C', "AAAA", "AAAA"),
       SettingsFault::kNoSuchReflector},
      {"reflector D of the D", Settings('D', "123", 'D', "AAAA", "AAAA"),
       SettingsFault::kNoSuchReflector},
      {"KD without its UKW-D", Settings('C', "123", 'A', "AAA", "AAA"),
       SettingsFault::kNoSuchReflector},
      {"UKW-D pair with the fixed B", WithUkwD(DefaultSettings('I'), "BJ"),
       SettingsFault::kBadUkwDPairs},
      {"UKW-D letter twice", WithUkwD(DefaultSettings('I'), "ACAD"), SettingsFault::kBadUkwDPairs},
      {"UKW-D half a pair", WithUkwD(DefaultSettings('I'), "ACD"), SettingsFault::kBadUkwDPairs},
      {"ring 26",
       [] {
         MachineSettings s = DefaultSettings('3');
         s.rings[2] = 26;
         return s;
       }(),
       SettingsFault::kNotALetter},
      {"position of the reflector place 30",
       [] {
         MachineSettings s = DefaultSettings('K');
         s.positions[4] = 30;
         return s;
       }(),
       SettingsFault::kNotALetter},
      {"plug letter twice", Settings('3', "123", 'B', "AAA", "AAA", "ABAC"),
       SettingsFault::kBadPlugs},
      {"plug to itself", Settings('3', "123", 'B', "AAA", "AAA", "AA"), SettingsFault::kBadPlugs},
      {"plug not a letter", Settings('3', "123", 'B', "AAA", "AAA", "A1"),
       SettingsFault::kBadPlugs},
      {"half a plug", Settings('3', "123", 'B', "AAA", "AAA", "ABC"), SettingsFault::kBadPlugs},
      {"plugs without their end", unended, SettingsFault::kBadPlugs},
      {"plugs on the K", Settings('K', "123", 'A', "AAAA", "AAAA", "AB"),
       SettingsFault::kNoPlugboard},
      {"Uhr on the Norway machine", WithUhr(DefaultSettings('N'), 0, ""), SettingsFault::kNoUhr},
      {"Uhr at 40", WithUhr(DefaultSettings('3'), 40, ""), SettingsFault::kBadUhr},
      {"Uhr letter twice", WithUhr(DefaultSettings('3'), 1, "ABCA"), SettingsFault::kBadUhr},
      {"Uhr and cables", WithUhr(Settings('3', "123", 'B', "AAA", "AAA", "AB"), 1, ""),
       SettingsFault::kUhrAndPlugs},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MachineState machine{};
    ASSERT_EQ(BuildMachine(DefaultSettings('G'), BuiltInWheelSet(), machine), SettingsFault::kNone);
    const MachineState before = machine;
    EXPECT_EQ(CheckSettings(c.settings), c.fault);
    EXPECT_EQ(BuildMachine(c.settings, BuiltInWheelSet(), machine), c.fault);
    EXPECT_EQ(std::memcmp(&machine, &before, sizeof machine), 0);
    EXPECT_STRNE(SettingsFaultText(c.fault), SettingsFaultText(SettingsFault::kNone));
  }
}

}  // namespace
}  // namespace tromlex::test
