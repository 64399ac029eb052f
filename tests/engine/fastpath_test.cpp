// The fast path against PressKey, letter for letter: same output, and after
// every call the same positions and step history.
#include "engine/fastpath.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/test_machine.h"
#include <gtest/gtest.h>

namespace tromlex {
namespace {

using test::DefaultsOf;
using test::MachineSetup;
using test::MakeMachine;

// How a test hands its input to the fast path.
enum class Way { kOneByOne, kLetters, kText, kTextWithoutLineEnds, kTextWithLineFeeds };

bool IsText(Way way) {
  return way == Way::kText || way == Way::kTextWithoutLineEnds || way == Way::kTextWithLineFeeds;
}

LineEnds LineEndsOf(Way way) {
  return way == Way::kText                ? LineEnds::kCrLf
         : way == Way::kTextWithLineFeeds ? LineEnds::kLf
                                          : LineEnds::kNone;
}

// Which loop of the fast path takes the text: the run loop (which hands over
// to the cycle table only after kCycleAfter bytes), the cycle table from the
// first call, or the vector loop in its AVX2 or its AVX-512 form (where the
// processor has it).
enum class Loop { kRuns, kCycle, kVector, kWideVector };

// Two copies of one machine: one driven by PressKey, one by the fast path.
struct Twins {
  MachineState slow;
  MachineState fast;
  std::unique_ptr<FastPath> owned = std::make_unique<FastPath>();  // zeroed
  FastPath& path = *owned;
  int doubleSteps = 0;  // presses on which the middle wheel stepped itself
  std::size_t presses = 0;

  Twins(const MachineState& m, Loop loop) : slow(m), fast(m) {
    path.scalarOnly = loop == Loop::kRuns || loop == Loop::kCycle;
    path.cycleAtOnce = loop == Loop::kCycle;
    path.narrowVectorOnly = loop == Loop::kVector;
  }

  // Letter indices for the letter ways, source bytes for the text ways.
  void Type(const std::vector<std::uint8_t>& input, Way way) {
    const LineEnds lineEnds = LineEndsOf(way);
    std::string expected;
    TraceLine trace{};
    for (std::uint8_t x : input) {
      Word letter = x;
      if (IsText(way)) {
        const int upper = x >= 'a' && x <= 'z' ? x - ('a' - 'A') : x;
        if (x == '\n')
          expected += lineEnds == LineEnds::kCrLf ? "\r\n" : lineEnds == LineEnds::kLf ? "\n" : "";
        if (upper < 'A' || upper > 'Z') continue;
        letter = static_cast<Word>(upper - 'A');
      }
      const Word p2 = slow.position[2];
      if (p2 == slow.notch[2][1] || p2 == slow.notch[2][2]) ++doubleSteps;
      expected += IndexLetter(PressKey(slow, trace, letter));
      ++presses;
    }
    // Exactly the room the fast path may use, so that the sanitizers see
    // any write beyond it.
    std::vector<char> out(input.size() * (lineEnds == LineEnds::kCrLf ? 2 : 1));
    std::string got;
    switch (way) {
      case Way::kOneByOne:
        for (std::uint8_t x : input) got += IndexLetter(FastPressKey(path, fast, x));
        break;
      case Way::kLetters:
        EncipherLetters(path, fast, input.data(), input.size(), out.data());
        got.assign(out.data(), out.size());
        break;
      case Way::kText:
      case Way::kTextWithoutLineEnds:
      case Way::kTextWithLineFeeds:
        got.assign(out.data(),
                   EncipherText(path, fast, input.data(), input.size(), out.data(), lineEnds));
        break;
    }
    ASSERT_EQ(got, expected);
    ExpectSameState();
  }

  void ExpectSameState() const {
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(fast.position[i], slow.position[i]) << "slot " << i;
    EXPECT_EQ(std::memcmp(fast.stepHistory, slow.stepHistory, sizeof slow.stepHistory), 0);
  }
};

std::string RandomLetters(std::mt19937& rng, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>('A' + rng() % 26);
  return s;
}

// A library as a configuration file may give it: mostly letters, with
// blanks, digits, NUL and repeated letters, so most wirings are no
// permutations, and notch letters anywhere or none.
WheelSet RandomLibrary(std::mt19937& rng) {
  WheelSet w{};
  const char kOdd[] = {'\0', ' ', '7', 'a', '@'};
  auto pick = [&] {
    return rng() % 8 == 0 ? kOdd[rng() % sizeof kOdd] : static_cast<char>('A' + rng() % 26);
  };
  for (auto& wiring : w.wheelWiring)
    for (char& c : wiring) c = pick();
  for (auto& wiring : w.reflectorWiring)
    for (char& c : wiring) c = pick();
  for (char& c : w.notchLetters) c = rng() % 3 == 0 ? '@' : static_cast<char>('A' + rng() % 26);
  return w;
}

MachineState RandomMachine(std::mt19937& rng, char model, const WheelSet& library, bool anyWheel) {
  MachineSetup s = DefaultsOf(model);
  const int n = model == '3' ? 3 : 4;
  for (int k = 0; k < n; ++k) {
    Word wheel = static_cast<Word>(model == 'D' ? 9 + rng() % 3 : 1 + rng() % 8);
    if (model == '4' && k == 0) wheel = static_cast<Word>(12 + rng() % 2);
    s.wheels[k] = anyWheel ? static_cast<Word>(1 + rng() % 13) : wheel;
  }
  if (model == '3') s.reflector = static_cast<Word>(1 + rng() % 2);
  if (model == '4') s.reflector = static_cast<Word>(3 + rng() % 2);
  if (anyWheel) s.reflector = static_cast<Word>(rng() % 5);
  const std::string rings = RandomLetters(rng, n), basic = RandomLetters(rng, n);
  s.rings = rings.c_str();
  s.basic = basic.c_str();
  std::string plugs;
  std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::shuffle(letters.begin(), letters.end(), rng);
  plugs = letters.substr(0, 2 * (rng() % 14));
  s.plugs = plugs.c_str();
  return MakeMachine(s, library);
}

// Letter indices as a caller may pass them, values above 25 included.
std::vector<std::uint8_t> RandomInput(std::mt19937& rng, std::size_t count) {
  std::vector<std::uint8_t> v(count);
  for (auto& x : v) x = static_cast<std::uint8_t>(rng() % 16 == 0 ? rng() % 256 : rng() % 26);
  return v;
}

// Source bytes as a file may hold them: letters of both cases, line feeds,
// carriage returns, umlauts in code page 437, any other byte, and now and
// then a long stretch without letters, so runs of the fast wheel end in the
// middle of, at the end of and before such stretches.
std::vector<std::uint8_t> RandomText(std::mt19937& rng, std::size_t count) {
  const std::uint8_t kOther[] = {' ', '\n', '\r', '.', 0x81, 0x94, 0xE1, 0, 26, 0xFF, '@', '['};
  std::vector<std::uint8_t> v;
  while (v.size() < count) {
    const unsigned r = rng() % 100;
    if (r < 3) {
      for (unsigned n = rng() % 20; n > 0 && v.size() < count; --n)
        v.push_back(kOther[rng() % sizeof kOther]);
    } else if (r < 40) {
      v.push_back(static_cast<std::uint8_t>('A' + rng() % 26));
    } else if (r < 80) {
      v.push_back(static_cast<std::uint8_t>('a' + rng() % 26));
    } else if (r < 95) {
      v.push_back(kOther[rng() % sizeof kOther]);
    } else {
      v.push_back(static_cast<std::uint8_t>(rng() % 256));
    }
  }
  return v;
}

std::vector<std::uint8_t> RandomInput(std::mt19937& rng, std::size_t count, Way way) {
  return IsText(way) ? RandomText(rng, count) : RandomInput(rng, count);
}

// Chunks of every size from 0 to beyond a full turn of the fast wheel, so
// runs start and end at and around every notch, handed over every way.
void TypeInChunks(Twins& t, std::mt19937& rng, int chunks) {
  const Way kWays[] = {
      Way::kOneByOne,         Way::kLetters, Way::kText, Way::kText, Way::kTextWithoutLineEnds,
      Way::kTextWithLineFeeds};
  for (int c = 0; c < chunks && !testing::Test::HasFatalFailure(); ++c) {
    const Way way = kWays[rng() % std::size(kWays)];
    const std::size_t size = rng() % 4 == 0 ? rng() % 3 : rng() % (IsText(way) ? 300 : 90);
    t.Type(RandomInput(rng, size, way), way);
  }
}

class FastPathLoop : public testing::TestWithParam<Loop> {
 protected:
  void SetUp() override {
    if (loop() == Loop::kVector && !VectorLoopAvailable())
      GTEST_SKIP() << "this processor has no vector loop";
    if (loop() == Loop::kWideVector && !WideVectorLoopAvailable())
      GTEST_SKIP() << "this processor has no AVX-512 vector loop";
  }
  Loop loop() const { return GetParam(); }
};

std::string LoopName(const testing::TestParamInfo<Loop>& info) {
  switch (info.param) {
    case Loop::kRuns:
      return "RunLoop";
    case Loop::kCycle:
      return "CycleTable";
    case Loop::kVector:
      return "VectorLoop";
    case Loop::kWideVector:
      break;
  }
  return "WideVectorLoop";
}

INSTANTIATE_TEST_SUITE_P(FastPath, FastPathLoop,
                         testing::Values(Loop::kRuns, Loop::kCycle, Loop::kVector,
                                         Loop::kWideVector),
                         LoopName);

TEST_P(FastPathLoop, MatchesPressKeyOnRandomSettings) {
  const struct {
    char model;
    bool configFile;
  } kCases[] = {{'D', false}, {'3', false}, {'4', false}, {'D', true}, {'3', true}, {'4', true}};
  for (const auto& c : kCases) {
    int doubleSteps = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
      SCOPED_TRACE(testing::Message() << "model " << static_cast<int>(c.model) << " config "
                                      << c.configFile << " seed " << seed);
      std::mt19937 rng(seed);
      const WheelSet library = c.configFile ? RandomLibrary(rng) : BuiltInWheelSet();
      Twins t(RandomMachine(rng, c.model, library, c.configFile), loop());
      TypeInChunks(t, rng, 60);
      if (HasFatalFailure()) return;
      doubleSteps += t.doubleSteps;
    }
    // The settings drawn must really have exercised the double step.
    EXPECT_GT(doubleSteps, 20) << "model " << static_cast<int>(c.model);
  }
}

// Model D moves its turnover with the ring setting: every ring of the fast
// and middle wheel, started just before the moved notch.
TEST_P(FastPathLoop, ModelDMovedNotchesAtEveryRing) {
  for (Word ring = 0; ring < 26; ++ring) {
    SCOPED_TRACE(testing::Message() << "ring " << ring);
    MachineSetup s = DefaultsOf('D');
    std::string rings = std::string("AA") + IndexLetter(ring) + IndexLetter(ring);
    std::string basic = std::string("AA") + IndexLetter((ring + 24) % 26) + IndexLetter(ring);
    s.rings = rings.c_str();
    s.basic = basic.c_str();
    Twins t(MakeMachine(s), loop());
    std::mt19937 rng(ring);
    t.Type(RandomInput(rng, 1000, Way::kText), Way::kText);
    EXPECT_GT(t.doubleSteps, 0);
  }
}

// The machine may change between calls: new settings on the same FastPath,
// positions set from outside, a step back.
TEST_P(FastPathLoop, FollowsChangesBetweenCalls) {
  std::mt19937 rng(7);
  Twins t(RandomMachine(rng, '3', BuiltInWheelSet(), false), loop());
  const struct {
    const char* what;
    void (*change)(MachineState&);
  } kChanges[] = {
      {"plug", [](MachineState& m) { std::swap(m.plugboard[0], m.plugboard[1]); }},
      {"ring",
       [](MachineState& m) {
         m.ringSetting[1] = (m.ringSetting[1] + 5) % 26;
         BuildWheelTables(m, BuiltInWheelSet());
       }},
      {"positions",
       [](MachineState& m) { m.position[1] = 20, m.position[2] = 4, m.position[3] = 9; }},
      {"step back", [](MachineState& m) { StepBack(m), StepBack(m), StepBack(m); }},
      {"reflector", [](MachineState& m) { SelectReflector(m, BuiltInWheelSet(), 2); }},
      {"wheel order",
       [](MachineState& m) {
         m.wheelOrder[2] = 6;
         AssignNotches(m, BuiltInWheelSet());
         BuildWheelTables(m, BuiltInWheelSet());
       }},
      {"model M4",
       [](MachineState& m) {
         ChooseMachine(m, *FindMachine('4'));
         m.wheelOrder[4] = 12, m.position[4] = 3;
         SelectReflector(m, BuiltInWheelSet(), 3);
         AssignNotches(m, BuiltInWheelSet());
         BuildWheelTables(m, BuiltInWheelSet());
       }},
      {"greek position", [](MachineState& m) { m.position[4] = 17; }},
      // Positions no press leads to: the middle wheel on its notch, the fast
      // wheel anywhere but just past its own.
      {"middle wheel on its notch",
       [](MachineState& m) {
         m.position[2] = m.notch[2][1];
         m.position[1] = static_cast<Word>((m.notch[1][1] + 9) % 26);
       }},
  };
  t.Type(RandomInput(rng, 300, Way::kText), Way::kText);
  for (const auto& c : kChanges) {
    SCOPED_TRACE(c.what);
    c.change(t.slow);
    c.change(t.fast);
    t.Type(RandomInput(rng, 300, Way::kText), Way::kText);
    if (HasFatalFailure()) return;
  }
}

// Positions outside 0-25 cannot come from the option language; if they come
// from anywhere else, the fast path still does what PressKey does.
TEST_P(FastPathLoop, PositionsOutsideTheAlphabet) {
  const Word kPositions[][3] = {{30, 0, 0}, {0, 26, 0}, {0, 0, 40}, {26, 26, 26}, {999, 12, 3}};
  for (const auto& p : kPositions) {
    for (Word middle : {2, 6}) {  // one notch ("E", none: 26) or two ("Z", "M")
      SCOPED_TRACE(testing::Message()
                   << p[0] << " " << p[1] << " " << p[2] << " middle " << middle);
      MachineSetup s = DefaultsOf('3');
      s.wheels[1] = middle;
      MachineState m = MakeMachine(s);
      for (int i = 0; i < 3; ++i) m.position[i + 1] = p[i];
      for (Way way : {Way::kLetters, Way::kText}) {
        Twins t(m, loop());
        std::mt19937 rng(p[0] + p[1] + p[2]);
        t.Type(RandomInput(rng, 100, way), way);
        t.Type(RandomInput(rng, 700, way), way);
      }
    }
  }
}

// Every length of text from every position of the fast wheel, with and
// without a double step to come: carries at every offset of a text, and texts
// that end before, on and after one.
TEST_P(FastPathLoop, EveryLengthFromEveryFastPosition) {
  for (char model : {'D', '3', '4'}) {
    std::mt19937 rng(static_cast<unsigned>(model) + 11);
    Twins t(RandomMachine(rng, model, BuiltInWheelSet(), false), loop());
    const Word middleNotch = t.slow.notch[2][1] < 26 ? t.slow.notch[2][1] : Word{0};
    for (Word fastAt = 0; fastAt < 26; ++fastAt) {
      for (Word middle : {static_cast<Word>((middleNotch + 25) % 26),
                          static_cast<Word>((middleNotch + 7) % 26)}) {
        for (std::size_t length = 0; length <= 70; ++length) {
          for (Way way : {Way::kLetters, Way::kText}) {
            SCOPED_TRACE(testing::Message()
                         << "model " << static_cast<int>(model) << " fast " << fastAt << " middle "
                         << middle << " length " << length << " text " << IsText(way));
            for (MachineState* m : {&t.slow, &t.fast}) m->position[1] = fastAt;
            for (MachineState* m : {&t.slow, &t.fast}) m->position[2] = middle;
            t.Type(RandomInput(rng, length, way), way);
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

// Texts long enough to go round the wheels' whole cycle (and, for the run
// loop, to hand over to the cycle table), in chunks of every size, on every
// model, on wheels with two notches, on positions that no press leads to
// (the table then starts with presses outside the cycle) and on a library
// without notches, whose cycle is one turn of the fast wheel.
TEST_P(FastPathLoop, LongTextsGoRoundTheCycle) {
  WheelSet noNotches = BuiltInWheelSet();
  for (char& c : noNotches.notchLetters) c = '@';
  const struct {
    const char* what;
    char model;
    Word wheels[4];
    const WheelSet* library;
    bool offTheCycle;
  } kCases[] = {
      {"D", 'D', {0, 9, 10, 11}, &BuiltInWheelSet(), false},
      {"M3", '3', {1, 2, 3, 0}, &BuiltInWheelSet(), false},
      {"M3 two notches", '3', {6, 7, 8, 0}, &BuiltInWheelSet(), false},
      {"M3 off the cycle", '3', {4, 5, 2, 0}, &BuiltInWheelSet(), true},
      {"M4", '4', {13, 8, 6, 1}, &BuiltInWheelSet(), false},
      {"M4 off the cycle", '4', {12, 3, 4, 5}, &BuiltInWheelSet(), true},
      {"no notches", '3', {1, 2, 3, 0}, &noNotches, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::mt19937 rng(static_cast<unsigned>(c.model) + 5);
    MachineSetup s = DefaultsOf(c.model);
    std::copy(std::begin(c.wheels), std::end(c.wheels), s.wheels);
    s.plugs = "AZBYCXDWEVFUGTHSIRJQ";
    s.rings = c.model == '3' ? "QKD" : "QKDL";
    MachineState m = MakeMachine(s, *c.library);
    if (c.offTheCycle) {
      m.position[2] = m.notch[2][1];
      m.position[1] = static_cast<Word>((m.notch[1][1] + 4) % 26);
    }
    Twins t(m, loop());
    std::size_t typed = 0;
    while (typed < kCycleAfter + 70000 && !HasFatalFailure()) {
      const std::size_t size = rng() % 3 == 0 ? rng() % 64 : rng() % 20000;
      t.Type(RandomInput(rng, size, Way::kText), Way::kText);
      typed += size;
    }
    if (HasFatalFailure()) return;
    if (loop() == Loop::kVector || loop() == Loop::kWideVector) continue;  // it needs no table
    ASSERT_TRUE(t.path.cycleBuilt);
    ASSERT_GE(t.path.segments, 1);
    EXPECT_GT(t.presses, t.path.segmentEnd[0]) << "the text went round the cycle";
    if (c.offTheCycle && loop() == Loop::kCycle) {
      EXPECT_GT(t.path.segmentNext[0], 0) << "the first rows are off the cycle";
    }
    if (c.library == &noNotches) {
      EXPECT_EQ(t.path.segmentEnd[0], 26);
    }
  }
}

}  // namespace
}  // namespace tromlex
