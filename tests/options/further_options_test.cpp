// The option language on the further machines: model characters, wheel
// digits by the machine's own wheels, reflector letters, UKW-D and the Uhr.
#include "engine/machine_table.h"
#include "engine/uhr.h"
#include "engine/ukw_d.h"

#include <string>

#include "options_fixture.h"

namespace tromlex::test {
namespace {

using FurtherOptionsTest = OptionsTest;

// Model character, wheels (a place without a wheel as "-"), reflector number,
// rings, basic setting, plugs, then the UKW-D's German pairs and the Uhr.
std::string DescribeMachine(const MachineState& m) {
  std::string s(1, RecordOf(m).modelChar);
  s += ' ';
  for (int slot = m.wheelCount; slot >= 1; --slot) {
    s += SlotHoldsWheel(m, slot) ? std::to_string(m.wheelOrder[slot]) : "-";
    if (slot > 1) s += '.';
  }
  s += ' ' + std::to_string(m.reflectorChoice) + ' ' + Letters(m.ringSetting, m.wheelCount) + ' ' +
       Letters(m.basicSetting, m.wheelCount) + ' ';
  const std::string pairs = Pairs(m);
  s += pairs.empty() ? "-" : pairs;
  if (HasUkwD(m)) {
    char german[24];
    UkwDGermanPairs(m.ukwDWiring, german);
    s += " D:" + std::string(german, 24);
  }
  if (UhrInUse(m)) {
    s += " U" + std::to_string(m.uhrPosition) + ":" + std::string(m.uhrPairs, 20);
  }
  return s;
}

struct Case {
  const char* before;
  const char* text;
  const char* settings;
  const char* redraw;  // F frames, T tables, L letters
};

const Case kCases[] = {
    // Model characters and their defaults.
    {"", "MI", "I 1.2.3 1 AAA AAA -", "FTL"},
    {"", "MK", "K -.1.2.3 0 AAAA AAAA -", "FTL"},
    {"", "MS", "S -.1.2.3 0 AAAA AAAA -", "FTL"},
    {"", "MR", "R -.1.2.3 0 AAAA AAAA -", "FTL"},
    {"", "MT", "T -.1.2.3 0 AAAA AAAA -", "FTL"},
    {"", "MG", "G -.1.2.3 0 AAAA AAAA -", "FTL"},
    {"", "MA", "A -.1.2.3 0 AAAA AAAA -", "FTL"},
    {"", "MU", "U -.1.2.5 0 AAAA AAAA -", "FTL"},
    {"", "MZ", "Z -.1.2.3 0 AAAA AAAA -", "FTL"},
    {"", "MN", "N 1.2.3 0 AAA AAA -", "FTL"},
    {"", "MO", "O 1.2.3 0 AAA AAA -", "FTL"},
    {"", "MC", "C 1.2.3 5 AAA AAA - D:AQBGCKDIELFXHZMWNVOTPURS", "FTL"},
    {"MK", "M3", "3 1.2.3 1 AAA AAA -", "FTL"},
    {"SAB", "MN", "N 1.2.3 0 AAA AAA AB", "FTL"},
    // Wheels the machine has; a digit it has not is completed.
    {"MT", "W876", "T -.8.7.6 0 AAAA AAAA -", "-TL"},
    {"MT", "W9", "T -.1.2.3 0 AAAA AAAA -", "-TL"},
    {"MK", "W4", "K -.1.2.3 0 AAAA AAAA -", "-TL"},
    {"MN", "W45", "N 4.5.3 0 AAA AAA -", "-TL"},
    {"MU", "W521", "U -.5.2.1 0 AAAA AAAA -", "-TL"},
    {"MU", "W3", "U -.1.2.5 0 AAAA AAAA -", "-TL"},
    {"MU", "W", "U -.1.2.5 0 AAAA AAAA -", "-TL"},
    // Four letters for a reflector that is set: the first is its own.
    {"MG", "GQRST RBCDE", "G -.1.2.3 0 BCDE QRST -", "-TL"},
    {"MK", "GX", "K -.1.2.3 0 AAAA XAAA -", "--L"},
    // Reflector letters.
    {"MI", "UA", "I 1.2.3 0 AAA AAA -", "---"},
    {"MI", "UC", "I 1.2.3 2 AAA AAA -", "---"},
    {"MI UC", "UX", "I 1.2.3 1 AAA AAA -", "---"},
    {"MI UC", "U", "I 1.2.3 1 AAA AAA -", "---"},
    {"MK", "UB", "K -.1.2.3 0 AAAA AAAA -", "---"},
    // UKW-D: German or Bletchley notation, pairs completed, ended by a blank.
    {"MI", "UD", "I 1.2.3 5 AAA AAA - D:AQBGCKDIELFXHZMWNVOTPURS", "---"},
    {"MI", "UDAZBCDEFGHIKLMNOPQRSTUVWX", "I 1.2.3 5 AAA AAA - D:AZBCDEFGHIKLMNOPQRSTUVWX", "---"},
    {"MI", "UDACDEFGHIJKLMNPQRSTUVWXYZ", "I 1.2.3 5 AAA AAA - D:AZBCDEFGHIKLMNOPQRSTUVWX", "---"},
    {"MI", "UDAQ GB", "I 1.2.3 5 AAA BAA - D:AQBCDEFGHIKLMNOPRSTUVWXZ", "--L"},
    {"MI", "UDAQG", "I 1.2.3 5 AAA AAA - D:AQBCDEFGHIKLMNOPRSTUVWXZ", "--L"},
    {"MI", "UDAQAB", "I 1.2.3 5 AAA AAA - D:AQBCDEFGHIKLMNOPRSTUVWXZ", "---"},
    {"MI UD", "UB", "I 1.2.3 1 AAA AAA -", "---"},
    {"", "UD", "3 1.2.3 5 AAA AAA - D:AQBGCKDIELFXHZMWNVOTPURS", "---"},
    {"MD", "UD", "D -.9.10.11 0 AAAA AAAA -", "---"},
    {"MK", "UD", "K -.1.2.3 0 AAAA AAAA -", "---"},
    {"MC", "UB", "C 1.2.3 5 AAA AAA - D:AQBGCKDIELFXHZMWNVOTPURS", "---"},
    // In the M4 a UKW-D takes the greek wheel's place too; its window goes
    // and comes back with the thin reflector.
    {"M4", "UD", "4 -.1.2.3 5 AAAA AAAA - D:AQBGCKDIELFXHZMWNVOTPURS", "F-L"},
    {"M4 UD", "UC", "4 12.1.2.3 4 AAAA AAAA -", "F-L"},
    {"M4 UD", "UD", "4 -.1.2.3 5 AAAA AAAA - D:AQBGCKDIELFXHZMWNVOTPURS", "---"},
    // The Uhr: a position and ten pairs in the key sheet's order; missing
    // pairs are completed, cables are taken out and not taken while it is in.
    {"MI", "S27ABCDEFGHIJKLMNOPQRST", "I 1.2.3 1 AAA AAA - U27:ABCDEFGHIJKLMNOPQRST", "---"},
    {"MI", "S5QA", "I 1.2.3 1 AAA AAA - U5:QABCDEFGHIJKLMNOPRST", "---"},
    {"MI", "S99", "I 1.2.3 1 AAA AAA - U19:ABCDEFGHIJKLMNOPQRST", "---"},
    {"MI", "S123", "I 1.2.3 1 AAA AAA - U12:ABCDEFGHIJKLMNOPQRST", "---"},
    {"MI SXY", "S01ZA", "I 1.2.3 1 AAA AAA - U1:ZABCDEFGHIJKLMNOPQRS", "---"},
    {"MI S01ZA", "SXY", "I 1.2.3 1 AAA AAA - U1:ZABCDEFGHIJKLMNOPQRS", "---"},
    {"MI S01ZA", "S38", "I 1.2.3 1 AAA AAA - U38:ZABCDEFGHIJKLMNOPQRS", "---"},
    {"MI S01ZA", "S* SXY", "I 1.2.3 1 AAA AAA XY", "---"},
    {"MI", "S04AB GBC", "I 1.2.3 1 AAA BCA - U4:ABCDEFGHIJKLMNOPQRST", "--L"},
    {"", "S10", "3 1.2.3 1 AAA AAA - U10:ABCDEFGHIJKLMNOPQRST", "---"},
    {"M4", "S10", "4 12.1.2.3 3 AAAA AAAA - U10:ABCDEFGHIJKLMNOPQRST", "---"},
    {"MI S10", "M3", "3 1.2.3 1 AAA AAA - U10:ABCDEFGHIJKLMNOPQRST", "FTL"},
    // Machines without the Uhr read S and digits as before.
    {"MN", "S10AB", "N 1.2.3 0 AAA AAA -", "---"},
    {"MD", "S10", "D -.9.10.11 0 AAAA AAAA -", "---"},
};

TEST_F(FurtherOptionsTest, OptionStringsGiveTheirSettingsAndRedrawSet) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.before) + " | " + c.text);
    Start(true);
    Apply(c.before);
    const RedrawSet redraw = Apply(c.text);
    EXPECT_EQ(DescribeMachine(machine()), c.settings);
    EXPECT_EQ(Describe(redraw), c.redraw);
  }
}

TEST_F(FurtherOptionsTest, ModelSetsPlacesAndColumn) {
  for (const MachineRecord& expected : MachineTable()) {
    SCOPED_TRACE(expected.name);
    Start(true);
    Apply(std::string("M") + expected.modelChar);
    const MachineRecord& record = RecordOf(machine());
    EXPECT_EQ(&record, &expected);
    EXPECT_EQ(machine().wheelCount, record.places);
    EXPECT_EQ(run().firstWheelColumn, record.places == 4 ? 29 : 31);
  }
}

}  // namespace
}  // namespace tromlex::test
