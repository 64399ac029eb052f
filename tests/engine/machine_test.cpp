#include "engine/mechanism.h"

#include <random>
#include <string>

#include "tests/engine/test_machine.h"
#include <gtest/gtest.h>

namespace tromlex {
namespace {

using test::DefaultsOf;
using test::MachineOfRandomSettings;
using test::MachineSetup;
using test::MakeMachine;
using test::RandomMachineSettings;
using test::Type;
using test::Windows;

std::string TraceText(const TraceLine& t) { return std::string(t.text, t.length); }

TEST(Letters, IndexAndLetter) {
  for (char ch : std::string("a@[ \0Z", 6)) {
    SCOPED_TRACE(static_cast<int>(ch));
    EXPECT_EQ(LetterIndex(ch), ch == 'Z' ? 25 : kNoLetter);
  }
  EXPECT_EQ(LetterIndex('A'), 0);
  EXPECT_EQ(IndexLetter(25), 'Z');
  EXPECT_EQ(IndexLetter(0), 'A');
}

TEST(Tables, EntryTableFollowsKeyboardOrder) {
  MachineState m{};
  BuildEntryTable(m);
  EXPECT_EQ(m.forwardOffset[0][LetterIndex('A')], 9);
  EXPECT_EQ(m.forwardOffset[0][LetterIndex('Q')], 0);
  EXPECT_EQ(m.forwardOffset[0][LetterIndex('L')], 25);
}

TEST(Tables, RingSettingMovesForwardOffsets) {
  MachineSetup s;
  s.wheels[0] = 3, s.wheels[2] = 1;  // wheel I in slot 1
  MachineState m = MakeMachine(s);
  EXPECT_EQ(m.forwardOffset[1][0], 4);  // "E" - "A"
  s.rings = "AAB";
  m = MakeMachine(s);
  EXPECT_EQ(m.forwardOffset[1][1], 4);
}

// Backward tables undo forward tables for every library wheel, ring setting,
// slot and contact.
TEST(Tables, BackwardIsInverseOfForward) {
  for (Word wheel = 1; wheel <= 13; ++wheel) {
    for (Word ring = 0; ring < 26; ++ring) {
      MachineSetup s = DefaultsOf('4');
      s.wheels[0] = wheel, s.wheels[1] = wheel, s.wheels[2] = wheel, s.wheels[3] = wheel;
      std::string rings(4, IndexLetter(ring));
      s.rings = rings.c_str();
      MachineState m = MakeMachine(s);
      for (int i = 1; i <= 4; ++i) {
        for (Word j = 0; j < 26; ++j) {
          Word f = m.forwardOffset[i][j];
          Word left = (j + f) % 26;
          ASSERT_EQ((j + f + m.backwardOffset[i][left]) % 26, j)
              << "wheel " << wheel << " ring " << ring << " slot " << i << " contact " << j;
          ASSERT_GE(m.backwardOffset[i][left], 1);
          ASSERT_LE(m.backwardOffset[i][left], 26);
        }
      }
    }
  }
}

TEST(Notches, PerModel) {
  struct Case {
    const char* name;
    MachineSetup setup;
    int slot;
    Word first, second;
  };
  MachineSetup m3vi;
  m3vi.wheels[2] = 6;
  m3vi.rings = "CDE";
  MachineSetup d = DefaultsOf('D');
  d.rings = "AAAB";  // wheel 11 in slot 1 with ring "B"
  MachineSetup m4 = DefaultsOf('4');
  const Case cases[] = {
      {"M3 wheel VI, rings ignored", m3vi, 1, LetterIndex('Z'), LetterIndex('M')},
      {"M3 wheel II, rings ignored", m3vi, 2, LetterIndex('E'), kNoLetter},
      {"D notch moves with the ring", d, 1, LetterIndex('A'), kNoLetter},
      {"D reflector place", d, 4, kNoLetter, kNoLetter},
      {"M4 greek wheel", m4, 4, kNoLetter, kNoLetter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MachineState m = MakeMachine(c.setup);
    EXPECT_EQ(m.notch[c.slot][1], c.first);
    EXPECT_EQ(m.notch[c.slot][2], c.second);
  }
}

TEST(Notches, ModelDWheelWithoutFirstNotchHasNoneAtAnyRing) {
  WheelSet lib = BuiltInWheelSet();
  lib.notchLetters[2 * 11 - 2] = '@';
  lib.notchLetters[2 * 11 - 1] = 'K';  // the second letter never counts under D
  for (Word ring = 0; ring < 26; ++ring) {
    MachineSetup d = DefaultsOf('D');
    std::string rings = std::string("AAA") + IndexLetter(ring);
    d.rings = rings.c_str();
    MachineState m = MakeMachine(d, lib);
    EXPECT_EQ(m.notch[1][1], kNoLetter);
    EXPECT_EQ(m.notch[1][2], kNoLetter);
  }
}

TEST(PressKey, KnownCiphertext) {
  MachineState m = MakeMachine(MachineSetup{});
  EXPECT_EQ(Type(m, "AAAAA"), "BDZGO");
  MachineState m4 = MakeMachine(DefaultsOf('4'));
  EXPECT_EQ(Type(m4, "AAAAA"), "BDZGO");  // Beta at "A" with thin B acts like B
}

TEST(PressKey, DoubleStepOfTheMiddleWheel) {
  MachineSetup s;
  s.basic = "ADU";
  MachineState m = MakeMachine(s);
  TraceLine t{};
  for (const char* want : {"ADV", "AEW", "BFX", "BFY"}) {
    PressKey(m, t, 0);
    EXPECT_EQ(Windows(m), want);
  }
}

TEST(PressKey, TwoNotchWheelCarriesAtBoth) {
  MachineSetup s;
  s.wheels[2] = 7;  // wheel VII (notches Z, M) in slot 1
  for (char start : {'Z', 'M'}) {
    std::string basic = std::string("AA") + start;
    s.basic = basic.c_str();
    MachineState m = MakeMachine(s);
    TraceLine t{};
    PressKey(m, t, 0);
    EXPECT_EQ(m.position[2], 1) << start;
  }
}

TEST(PressKey, SlotThreeNotchAndSlotFourNeverMove) {
  MachineSetup s = DefaultsOf('4');
  s.basic = "CVAA";
  s.wheels[1] = 3;  // wheel III in slot 3, standing at its notch "V"
  MachineState m = MakeMachine(s);
  TraceLine t{};
  for (int k = 0; k < 1000; ++k) PressKey(m, t, static_cast<Word>(k % 26));
  EXPECT_EQ(m.position[4], LetterIndex('C'));
  MachineState d = MakeMachine(DefaultsOf('D'));
  d.position[4] = 7;
  for (int k = 0; k < 1000; ++k) PressKey(d, t, static_cast<Word>(k % 26));
  EXPECT_EQ(d.position[4], 7);
  // Slot 3's notch never turns anything: the left wheel only moves with the
  // middle wheel's own notch (once per 26 steps of the middle wheel here).
  MachineSetup left;
  left.wheels[0] = 3;  // wheel III in slot 3 at its notch "V"
  left.basic = "VAA";
  MachineState l = MakeMachine(left);
  for (int k = 0; k < 26; ++k) PressKey(l, t, 0);
  EXPECT_EQ(Windows(l), "VBA");
}

TEST(PressKey, TraceLines) {
  struct Case {
    char model;
    const char* trace;
    char out;
    const char* plugs = "";
  };
  const Case cases[] = {
      {'3', " A [AAB] A>DDF:S:SEC<B = B", 'B'},
      {'4', "A [AAB] A>DDFC:K:SSEC<B = B", 'B'},
      {'D', " A [AAB] J>RZW:P:BEP<H = H", 'H'},
      // A plug on the way in and out: the letter after "<" is the lamp's
      // before the plugboard, the one after "=" the lamp's after it.
      {'3', " A [AAB] B>FSS:F:DCB<A = B", 'B', "AB"},
      {'4', "A [AAB] B>FSSK:C:FDCB<A = B", 'B', "AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    MachineSetup setup = DefaultsOf(c.model);
    setup.plugs = c.plugs;
    MachineState m = MakeMachine(setup);
    TraceLine t{};
    EXPECT_EQ(IndexLetter(PressKey(m, t, 0)), c.out);
    EXPECT_EQ(TraceText(t), c.trace);
    EXPECT_EQ(t.text[t.length], '\0');
  }
}

TEST(PressKey, ModelDIgnoresThePlugboard) {
  MachineSetup plugged = DefaultsOf('D');
  plugged.plugs = "ABCDEFQW";
  MachineState a = MakeMachine(DefaultsOf('D')), b = MakeMachine(plugged);
  const std::string text = "THEQUICKBROWNFOXJUMPSOVERTHELAZYDOG";
  EXPECT_EQ(Type(a, text), Type(b, text));
}

// The reflector's setting place under model D is set and shown like a wheel
// but takes no part in enciphering.
TEST(PressKey, ModelDReflectorPlaceChangesNoLetter) {
  MachineSetup moved = DefaultsOf('D');
  moved.rings = "QAAA";
  moved.basic = "KAAA";
  MachineState a = MakeMachine(DefaultsOf('D')), b = MakeMachine(moved);
  const std::string text = "DASISTEINLANGERTEXTUEBERDIEWALZENLAGE";
  EXPECT_EQ(Type(a, text), Type(b, text));
  EXPECT_EQ(b.position[4], LetterIndex('K'));
  EXPECT_EQ(Windows(a), Windows(b));
}

// Every machine is its own inverse and never maps a letter to itself.
TEST(PressKey, RandomSettingsAreReciprocal) {
  std::mt19937 rng(1234);
  for (const MachineRecord& record : MachineTable()) {
    for (int round = 0; round < 60; ++round) {
      const MachineSettings settings = RandomMachineSettings(rng, record);
      std::string text;
      for (int k = 0; k < 60; ++k) text += IndexLetter(static_cast<Word>(rng() % 26));
      MachineState enc{}, dec{};
      ASSERT_EQ(BuildMachine(settings, BuiltInWheelSet(), enc), SettingsFault::kNone);
      ASSERT_EQ(BuildMachine(settings, BuiltInWheelSet(), dec), SettingsFault::kNone);
      const std::string cipher = Type(enc, text);
      for (size_t k = 0; k < text.size(); ++k)
        ASSERT_NE(cipher[k], text[k]) << record.name << " round " << round;
      ASSERT_EQ(Type(dec, cipher), text) << record.name << " round " << round;
    }
  }
}

TEST(Trace, AppendStopsAtForty) {
  TraceLine t{};
  ResetTrace(t);
  for (int k = 0; k < 45; ++k) AppendTrace(t, static_cast<char>('a' + k % 26));
  EXPECT_EQ(t.length, 40);
  EXPECT_EQ(t.text[39], 'a' + 39 % 26);
  EXPECT_EQ(t.text[40], '\0');
}

TEST(StepBack, UndoesKeyPresses) {
  MachineState m = MakeMachine(MachineSetup{});
  const std::string first = Type(m, "HELLO");
  for (int k = 0; k < 5; ++k) StepBack(m);
  EXPECT_EQ(Windows(m), "AAA");
  EXPECT_EQ(Type(m, "HELLO"), first);

  MachineSetup s;
  s.basic = "ADU";
  MachineState d = MakeMachine(s);
  Type(d, "XXX");
  EXPECT_EQ(Windows(d), "BFX");
  for (const char* want : {"AEW", "ADV", "ADU"}) {
    StepBack(d);
    EXPECT_EQ(Windows(d), want);
  }
}

TEST(StepBack, FirstCommandAfterStart) {
  MachineSetup s;
  MachineState m = MakeMachine(s);
  StepBack(m);
  EXPECT_EQ(Windows(m), "AAZ");
  s.basic = "AEA";  // middle wheel II at its notch "E"
  MachineState n = MakeMachine(s);
  StepBack(n);
  EXPECT_EQ(Windows(n), "ZEZ");
}

// A key with the middle wheel at a notch turns the middle and left wheels on;
// Back turns both back at either notch of a two-notch wheel (VI, VII, VIII:
// Z and M).
TEST(StepBack, UndoesADoubleStepAtEitherNotch) {
  struct Case {
    const char* name;
    char model;
    Word middle;        // the library wheel in the middle slot
    const char* basic;  // leftmost slot first
    const char* afterKey;
  };
  const Case cases[] = {
      {"M3 wheel II at E", '3', 2, "AEA", "BFB"},  {"M3 wheel VI at Z", '3', 6, "AZA", "BAB"},
      {"M3 wheel VI at M", '3', 6, "AMA", "BNB"},  {"M3 wheel VII at M", '3', 7, "AMA", "BNB"},
      {"M4 wheel VI at M", '4', 6, "AAMA", "BNB"}, {"M4 wheel VIII at M", '4', 8, "AAMA", "BNB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wheel I on the left, wheel II on the right: -W1x2, under M4 after Beta.
    MachineSetup s = DefaultsOf(c.model);
    Word* order = c.model == '4' ? s.wheels + 1 : s.wheels;
    order[0] = 1, order[1] = c.middle, order[2] = 2;
    s.basic = c.basic;
    MachineState m = MakeMachine(s);
    const std::string start = Windows(m);
    Type(m, "A");
    EXPECT_EQ(Windows(m), c.afterKey);
    StepBack(m);
    EXPECT_EQ(Windows(m), start);
  }
}

TEST(StepBack, TwentySixBacksRestoreEveryWindow) {
  std::mt19937 rng(99);
  for (const MachineRecord& record : MachineTable()) {
    for (int round = 0; round < 50; ++round) {
      MachineState m = MachineOfRandomSettings(rng, record);
      TraceLine t{};
      for (int k = 0; k < 40; ++k) PressKey(m, t, 0);  // history from earlier presses too
      Word seen[27][5];
      for (int k = 0; k < 26; ++k) {
        std::copy(m.position, m.position + 5, seen[k]);
        PressKey(m, t, static_cast<Word>(k));
      }
      for (int k = 25; k >= 0; --k) {
        StepBack(m);
        for (int i = 1; i <= 4; ++i) ASSERT_EQ(m.position[i], seen[k][i]) << "back " << 26 - k;
      }
    }
  }
}

TEST(StepBack, AfterModelChoiceHistoryIsClear) {
  MachineSetup s;
  s.basic = "AAV";
  MachineState m = MakeMachine(s);
  Type(m, "X");  // ABW: the middle wheel moved
  ClearStepHistory(m);
  StepBack(m);
  EXPECT_EQ(Windows(m), "ABV");
  // With the middle wheel at its notch the left wheel still goes back.
  s.basic = "ADU";
  MachineState n = MakeMachine(s);
  Type(n, "XX");  // ADV, AEW
  ClearStepHistory(n);
  StepBack(n);
  EXPECT_EQ(Windows(n), "ZEV");
}

TEST(Reset, ReturnsEverySlotAndKeepsHistory) {
  MachineSetup s = DefaultsOf('4');
  s.basic = "BADU";
  MachineState m = MakeMachine(s);
  Type(m, "XYZ");
  m.position[4] = 9;
  ResetPositions(m);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(m.position[i], m.basicSetting[i]);
  // The flags of the presses before the reset still steer Back.
  StepBack(m);
  EXPECT_EQ(Windows(m), "ADT");
  EXPECT_EQ(m.position[4], LetterIndex('B'));
}

}  // namespace
}  // namespace tromlex
