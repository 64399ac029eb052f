// The mechanisms of every machine: the batch fast path against PressKey, Back
// against the windows it must give back, cog stepping, the settable
// reflector, UKW-D and the Uhr.
#include "engine/fastpath.h"
#include "engine/machine_table.h"
#include "engine/uhr.h"
#include "engine/ukw_d.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/machines/machine_setup.h"
#include <gtest/gtest.h>

namespace tromlex::test {
namespace {

// Source bytes as a file may hold them: letters of both cases, line feeds,
// carriage returns, umlauts and other bytes.
std::vector<std::uint8_t> RandomText(std::mt19937& rng, std::size_t count) {
  const std::uint8_t kOther[] = {' ', '\n', '\r', '.', 0x81, 0x94, 0xE1, 0, 26, 0xFF};
  std::vector<std::uint8_t> v(count);
  for (auto& b : v) {
    const unsigned r = rng() % 10;
    b = r < 4   ? static_cast<std::uint8_t>('A' + rng() % 26)
        : r < 8 ? static_cast<std::uint8_t>('a' + rng() % 26)
                : kOther[rng() % sizeof kOther];
  }
  return v;
}

void ExpectSameMachine(const MachineState& a, const MachineState& b) {
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(a.position[i], b.position[i]) << "slot " << i;
  EXPECT_EQ(std::memcmp(a.stepHistory, b.stepHistory, sizeof a.stepHistory), 0);
}

// The fast path's loops: the run loop (which hands over to the cycle table
// only after a long text), the cycle table from the first call, and the
// vector loop in its AVX2 and its AVX-512 form where the processor has them;
// cog machines take the press loop in place of the first two.
struct Loop {
  const char* name;
  bool scalarOnly, cycleAtOnce, narrowVectorOnly;
  bool (*available)();
};
bool Always() { return true; }
constexpr Loop kLoops[] = {{"run loop", true, false, false, Always},
                           {"cycle table", true, true, false, Always},
                           {"AVX2 vector loop", false, false, true, VectorLoopAvailable},
                           {"AVX-512 vector loop", false, false, false, WideVectorLoopAvailable}};

// Every machine, with random settings (UKW-D and Uhr included), against
// PressKey in every loop and every way of writing line ends: texts of many
// lengths, so that they cross turnovers (and the vector loop's blocks) at
// every offset.
TEST(EveryMachine, FastPathMatchesPressKey) {
  const LineEnds kLineEnds[] = {LineEnds::kCrLf, LineEnds::kNone, LineEnds::kLf};
  for (const Loop& loop : kLoops) {
    if (!loop.available()) continue;
    std::mt19937 rng(15);
    for (const MachineRecord& record : MachineTable()) {
      for (int round = 0; round < 30; ++round) {
        const std::string settings = RandomSettings(rng, record.modelChar);
        SCOPED_TRACE(testing::Message() << loop.name << ": " << settings);
        Machine slow(settings), fast(settings);
        auto path = std::make_unique<FastPath>();
        path->scalarOnly = loop.scalarOnly;
        path->cycleAtOnce = loop.cycleAtOnce;
        path->narrowVectorOnly = loop.narrowVectorOnly;
        // Several calls on one FastPath, so a machine changes between calls
        // of the same tables too.
        for (int call = 0; call < 3; ++call) {
          const LineEnds lineEnds = kLineEnds[(round + call) % 3];
          const std::size_t size = round % 10 == 0 ? 9000 + rng() % 3000 : 300 + rng() % 700;
          const std::vector<std::uint8_t> text = RandomText(rng, size);
          std::string expected;
          for (std::uint8_t b : text) {
            const int upper = b >= 'a' && b <= 'z' ? b - ('a' - 'A') : b;
            if (upper >= 'A' && upper <= 'Z') {
              expected += IndexLetter(
                  PressKey(slow.state(), slow.session->trace, static_cast<Word>(upper - 'A')));
            } else if (b == '\n' && lineEnds != LineEnds::kNone) {
              expected += lineEnds == LineEnds::kCrLf ? "\r\n" : "\n";
            }
          }
          // Exactly the room the fast path may use.
          std::vector<char> out(lineEnds == LineEnds::kCrLf ? 2 * text.size() : text.size());
          const std::size_t n =
              EncipherText(*path, fast.state(), text.data(), text.size(), out.data(), lineEnds);
          ASSERT_EQ(std::string(out.data(), n), expected) << "call " << call;
          ExpectSameMachine(fast.state(), slow.state());
          if (HasFailure()) return;
        }
      }
    }
  }
}

// Back undoes key presses in reverse. Cog stepping can be run backwards from
// the windows alone, so every Back after any number of presses gives the
// windows back. Lever stepping keeps one flag per letter of the fast wheel,
// so a press can be undone as long as the machine has not gone 26 presses
// beyond it since (as on models D, M3 and M4); the walk below undoes only
// such presses and checks every window, the reflector's included, after
// every Back.
TEST(EveryMachine, BackReturnsEveryWindow) {
  std::mt19937 rng(1944);
  for (const MachineRecord& record : MachineTable()) {
    for (int round = 0; round < 6; ++round) {
      const std::string settings = RandomSettings(rng, record.modelChar);
      SCOPED_TRACE(settings);
      Machine machine(settings);
      MachineState& state = machine.state();
      const bool cog = RecordOf(state).stepping == Stepping::kCog;
      struct Press {
        std::string before;
        std::size_t height, highest;  // stack height after it, highest reached since
      };
      std::vector<Press> stack;
      int backs = 0;
      for (int key = 0; key < 6000; ++key) {
        const bool mayBack =
            !stack.empty() && (cog || stack.back().highest < stack.back().height + 26);
        // Long runs both ways: a stretch of presses, then a stretch of Backs.
        const bool back = mayBack && (key / 500) % 2 == 1 ? rng() % 10 < 8 : rng() % 10 < 3;
        if (back && mayBack) {
          StepBack(state);
          ++backs;
          ASSERT_EQ(machine.Windows(), stack.back().before) << "back " << backs;
          const std::size_t highest = stack.back().highest;
          stack.pop_back();
          if (!stack.empty() && stack.back().highest < highest) stack.back().highest = highest;
          continue;
        }
        const std::string before = machine.Windows();
        PressKey(state, machine.session->trace, static_cast<Word>(rng() % 26));
        stack.push_back({before, stack.size() + 1, stack.size() + 1});
      }
      EXPECT_GT(backs, 1000);
    }
  }
}

// Cog machines: thousands of presses and as many Backs end where they began.
TEST(EveryMachine, CogBackRunsAllTheWayHome) {
  std::mt19937 rng(312);
  for (const MachineRecord& record : MachineTable()) {
    if (record.stepping != Stepping::kCog) continue;
    const std::string settings = RandomSettings(rng, record.modelChar);
    SCOPED_TRACE(settings);
    Machine machine(settings);
    std::vector<std::string> seen;
    for (int k = 0; k < 5000; ++k) {
      seen.push_back(machine.Windows());
      PressKey(machine.state(), machine.session->trace, static_cast<Word>(rng() % 26));
    }
    for (int k = 4999; k >= 0; --k) {
      StepBack(machine.state());
      ASSERT_EQ(machine.Windows(), seen[static_cast<std::size_t>(k)]) << "back " << 5000 - k;
    }
  }
}

// Reset brings every window back to the basic setting, a moving reflector's
// included; Back after it goes on from there.
TEST(EveryMachine, ResetReturnsEveryWindow) {
  std::mt19937 rng(7);
  for (const MachineRecord& record : MachineTable()) {
    const std::string settings = RandomSettings(rng, record.modelChar);
    SCOPED_TRACE(settings);
    Machine machine(settings);
    const std::string basic = machine.Windows();
    for (int k = 0; k < 2000; ++k) PressKeyQuietly(machine.state(), static_cast<Word>(rng() % 26));
    ResetPositions(machine.state());
    EXPECT_EQ(machine.Windows(), basic);
  }
  Machine g("MG GAAAA");
  PressKeyQuietly(g.state(), 0);
  ResetPositions(g.state());
  StepBack(g.state());
  EXPECT_EQ(g.Windows(), "AAAZ");
}

TEST(CogStepping, CarriesOnlyFromAWheelThatSteps) {
  // G-312 with every wheel at a turnover letter: one key moves all four.
  Machine all("MG GAAAA");
  PressKeyQuietly(all.state(), 0);
  EXPECT_EQ(all.Windows(), "BBBB");
  // The middle wheel at a turnover letter does not step itself (no double
  // step) while the fast wheel is not at one: wheel III does not carry at B.
  Machine middle("MG GAAAB");
  for (int k = 0; k < 2; ++k) PressKeyQuietly(middle.state(), 0);
  EXPECT_EQ(middle.Windows(), "AAAD");
  // Over the peer's text the reflector of the G-312 moves 32 times.
  Machine text("MG W231 RACEU GNGRQ");
  int moves = 0;
  for (int k = 0; k < 196; ++k) {  // the letters of the text
    const Word before = text.state().position[4];
    PressKeyQuietly(text.state(), 0);
    if (text.state().position[4] != before) ++moves;
  }
  EXPECT_EQ(moves, 32);
}

TEST(SettableReflector, TakesPartThroughSettingMinusRing) {
  // Ring Z and position J act as ring A and position K.
  Machine a("MR W312 RZQPM GJEZA"), b("MR W312 RAQPM GKEZA");
  std::string x, y;
  for (int k = 0; k < 60; ++k) {
    x += IndexLetter(PressKeyQuietly(a.state(), static_cast<Word>(k % 26)));
    y += IndexLetter(PressKeyQuietly(b.state(), static_cast<Word>(k % 26)));
  }
  EXPECT_EQ(x, y);
  // It takes part: another setting gives another text. It never steps.
  Machine c("MK GAAAA"), d("MK GKAAA");
  std::string p, q;
  for (int k = 0; k < 10; ++k) {
    p += IndexLetter(PressKeyQuietly(c.state(), 0));
    q += IndexLetter(PressKeyQuietly(d.state(), 0));
  }
  EXPECT_EQ(p, "HWQIOLSOTR");
  EXPECT_EQ(q, "OMZRNRGGEZ");
  EXPECT_EQ(d.Windows()[0], 'K');
  // Model D's place stays inert.
  Machine e("MD GKAAA");
  std::string r;
  for (int k = 0; k < 10; ++k) r += IndexLetter(PressKeyQuietly(e.state(), 0));
  EXPECT_EQ(r, "HWQIOLSOTR");
}

TEST(UkwD, BothNotationsAndTheKnownWirings) {
  const struct {
    const char* pairs;
    const char* wiring;
  } kCases[] = {
      {"AQBGCKDIELFXHZMWNVOTPURS", "KOTVPNLMJIAGHFBEWYXCZDQSRU"},    // KD, German
      {"BOAKCTDVEPFNGLHMIJQWRYSXUZ", "KOTVPNLMJIAGHFBEWYXCZDQSRU"},  // KD, Bletchley
      {"HLKNFMEIACBGDSOWPZQXRUTV", "YOLKMHJFXGDCERBVTNWQZPSIAU"},
      {"AGIRBHCSDZEWFKLXMPOUNTQV", "UOXQWKMNYSFPGHBLDVJZARECIT"},
      {"HKGLNQSVUXTZRWADBFCOEPIM", "XOHGJIDCFENWYKBSUTPRQZLAMV"},
      {"AVBOCTDMEZFNGXHQISKRLUPW", "FOWULAQYSRTEZVBXGJIKDNCPHM"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pairs);
    char wiring[26];
    WireUkwD(c.pairs, std::strlen(c.pairs) / 2, wiring);
    EXPECT_EQ(std::string(wiring, 26), c.wiring);
    if (std::strchr(c.pairs, 'J') == nullptr) {
      char pairs[24];
      UkwDGermanPairs(wiring, pairs);
      // The pairs again, each by its earlier letter, sorted.
      std::vector<std::string> given, back;
      for (std::size_t k = 0; k < 24; k += 2) {
        std::string a{c.pairs[k], c.pairs[k + 1]}, b{pairs[k], pairs[k + 1]};
        if (a[0] > a[1]) std::swap(a[0], a[1]);
        given.push_back(a);
        back.push_back(b);
      }
      std::sort(given.begin(), given.end());
      EXPECT_EQ(back, given);
    }
  }
  // Too few pairs, a letter twice, the fixed pair touched: what is left is
  // paired alphabetically, and the result is always a reflector with B-O.
  std::mt19937 rng(9);
  for (int round = 0; round < 500; ++round) {
    std::string letters = RandomLetters(rng, 2 * static_cast<int>(rng() % 14));
    char wiring[26];
    WireUkwD(letters.data(), letters.size() / 2, wiring);
    EXPECT_EQ(wiring['B' - 'A'], 'O');
    for (int x = 0; x < 26; ++x) {
      const int y = wiring[x] - 'A';
      ASSERT_NE(y, x);
      ASSERT_EQ(wiring[y], 'A' + x);
    }
  }
}

TEST(Uhr, ReciprocalExactlyAtMultiplesOfFour) {
  Machine m("MI S00ABCDEFGHIJKLMNOPQRST");
  for (Word s = 0; s < kUhrPositions; ++s) {
    SCOPED_TRACE(s);
    char pairs[20];
    std::memcpy(pairs, m.state().uhrPairs, sizeof pairs);
    FitUhr(m.state(), pairs, s);
    bool involution = true, permutation = true;
    bool hit[26] = {};
    for (Word x = 0; x < 26; ++x) {
      const Word y = m.state().uhrIn[x];
      hit[y] = true;
      if (m.state().uhrIn[y] != x) involution = false;
      EXPECT_EQ(m.state().uhrOut[y], x);
    }
    for (bool h : hit) permutation = permutation && h;
    EXPECT_TRUE(permutation);
    EXPECT_EQ(involution, s % 4 == 0);
    // The six letters without a plug stay themselves.
    for (char c : std::string("UVWXYZ")) EXPECT_EQ(m.state().uhrIn[c - 'A'], c - 'A');
  }
  // At 00 the Uhr is the ten cables.
  EXPECT_EQ(m.state().uhrPosition, kUhrPositions - 1);
  char pairs[20];
  std::memcpy(pairs, m.state().uhrPairs, sizeof pairs);
  FitUhr(m.state(), pairs, 0);
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(m.state().uhrIn[pairs[2 * k] - 'A'], pairs[2 * k + 1] - 'A');
    EXPECT_EQ(m.state().uhrIn[pairs[2 * k + 1] - 'A'], pairs[2 * k] - 'A');
  }
}

}  // namespace
}  // namespace tromlex::test
