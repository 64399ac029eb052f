// The fast path against PressKey, letter for letter: same output, and after
// every call the same positions and step history.
#include "engine/fastpath.h"

#include <cstring>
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
enum class Way { kOneByOne, kLetters, kText, kTextWithoutLineEnds };

bool IsText(Way way) { return way == Way::kText || way == Way::kTextWithoutLineEnds; }

// Two copies of one machine: one driven by PressKey, one by the fast path.
struct Twins {
  MachineState slow;
  MachineState fast;
  FastPath path{};
  int doubleSteps = 0;  // presses on which the middle wheel stepped itself

  explicit Twins(const MachineState& m) : slow(m), fast(m) {}

  // Letter indices for the letter ways, source bytes for the text ways.
  void Type(const std::vector<std::uint8_t>& input, Way way) {
    const bool lineEnds = way == Way::kText;
    std::string expected;
    TraceLine trace{};
    for (std::uint8_t x : input) {
      Word letter = x;
      if (IsText(way)) {
        const int upper = x >= 'a' && x <= 'z' ? x - ('a' - 'A') : x;
        if (lineEnds && x == '\n') expected += "\r\n";
        if (upper < 'A' || upper > 'Z') continue;
        letter = static_cast<Word>(upper - 'A');
      }
      const Word p2 = slow.position[2];
      if (p2 == slow.notch[2][1] || p2 == slow.notch[2][2]) ++doubleSteps;
      expected += IndexLetter(PressKey(slow, trace, letter));
    }
    // Exactly the room the fast path may use, so that the sanitizers see
    // any write beyond it.
    std::vector<char> out(input.size() * (lineEnds ? 2 : 1));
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

MachineState RandomMachine(std::mt19937& rng, Model model, const WheelSet& library, bool anyWheel) {
  MachineSetup s = DefaultsOf(model);
  const int n = model == Model::M3 ? 3 : 4;
  for (int k = 0; k < n; ++k) {
    Word wheel = static_cast<Word>(model == Model::D ? 9 + rng() % 3 : 1 + rng() % 8);
    if (model == Model::M4 && k == 0) wheel = static_cast<Word>(12 + rng() % 2);
    s.wheels[k] = anyWheel ? static_cast<Word>(1 + rng() % 13) : wheel;
  }
  if (model == Model::M3) s.reflector = static_cast<Word>(1 + rng() % 2);
  if (model == Model::M4) s.reflector = static_cast<Word>(3 + rng() % 2);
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
  const Way kWays[] = {Way::kOneByOne, Way::kLetters, Way::kText, Way::kText,
                       Way::kTextWithoutLineEnds};
  for (int c = 0; c < chunks && !testing::Test::HasFatalFailure(); ++c) {
    const Way way = kWays[rng() % std::size(kWays)];
    const std::size_t size = rng() % 4 == 0 ? rng() % 3 : rng() % (IsText(way) ? 300 : 90);
    t.Type(RandomInput(rng, size, way), way);
  }
}

TEST(FastPath, MatchesPressKeyOnRandomSettings) {
  const struct {
    Model model;
    bool configFile;
  } kCases[] = {{Model::D, false}, {Model::M3, false}, {Model::M4, false},
                {Model::D, true},  {Model::M3, true},  {Model::M4, true}};
  for (const auto& c : kCases) {
    int doubleSteps = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
      SCOPED_TRACE(testing::Message() << "model " << static_cast<int>(c.model) << " config "
                                      << c.configFile << " seed " << seed);
      std::mt19937 rng(seed);
      const WheelSet library = c.configFile ? RandomLibrary(rng) : BuiltInWheelSet();
      Twins t(RandomMachine(rng, c.model, library, c.configFile));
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
TEST(FastPath, ModelDMovedNotchesAtEveryRing) {
  for (Word ring = 0; ring < 26; ++ring) {
    SCOPED_TRACE(testing::Message() << "ring " << ring);
    MachineSetup s = DefaultsOf(Model::D);
    std::string rings = std::string("AA") + IndexLetter(ring) + IndexLetter(ring);
    std::string basic = std::string("AA") + IndexLetter((ring + 24) % 26) + IndexLetter(ring);
    s.rings = rings.c_str();
    s.basic = basic.c_str();
    Twins t(MakeMachine(s));
    std::mt19937 rng(ring);
    t.Type(RandomInput(rng, 1000, Way::kText), Way::kText);
    EXPECT_GT(t.doubleSteps, 0);
  }
}

// The machine may change between calls: new settings on the same FastPath,
// positions set from outside, a step back.
TEST(FastPath, FollowsChangesBetweenCalls) {
  std::mt19937 rng(7);
  Twins t(RandomMachine(rng, Model::M3, BuiltInWheelSet(), false));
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
         m.isModelM3 = false, m.isModelM4 = true, m.wheelCount = 4;
         m.wheelOrder[4] = 12, m.position[4] = 3;
         SelectReflector(m, BuiltInWheelSet(), 3);
         AssignNotches(m, BuiltInWheelSet());
         BuildWheelTables(m, BuiltInWheelSet());
       }},
      {"greek position", [](MachineState& m) { m.position[4] = 17; }},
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
TEST(FastPath, PositionsOutsideTheAlphabet) {
  const Word kPositions[][3] = {{30, 0, 0}, {0, 26, 0}, {0, 0, 40}, {26, 26, 26}, {999, 12, 3}};
  for (const auto& p : kPositions) {
    for (Word middle : {2, 6}) {  // one notch ("E", none: 26) or two ("Z", "M")
      SCOPED_TRACE(testing::Message()
                   << p[0] << " " << p[1] << " " << p[2] << " middle " << middle);
      MachineSetup s = DefaultsOf(Model::M3);
      s.wheels[1] = middle;
      MachineState m = MakeMachine(s);
      for (int i = 0; i < 3; ++i) m.position[i + 1] = p[i];
      for (Way way : {Way::kLetters, Way::kText}) {
        Twins t(m);
        std::mt19937 rng(p[0] + p[1] + p[2]);
        t.Type(RandomInput(rng, 100, way), way);
        t.Type(RandomInput(rng, 700, way), way);
      }
    }
  }
}

}  // namespace
}  // namespace tromlex
