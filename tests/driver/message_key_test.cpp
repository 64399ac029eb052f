#include "driver/message_key.h"

#include "driver/batch.h"
#include "engine/mechanism.h"
#include "options/options.h"
#include "runtime/headless.h"
#include "runtime/services.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tests/driver/batch_setup.h"
#include <gtest/gtest.h>

namespace tromlex {
namespace {

// Deciphers on a copy of the sender's machine, as the receiver would.
std::string Decipher(const Session& sender, const std::string& start, const std::string& text) {
  MachineState m = sender.machine;
  return DecipherFrom(m, start, text);
}

TEST(MessageKey, WrittenKeyDeciphersToTheKeyTwiceAndSetsTheWheels) {
  struct Case {
    const char* options;
    std::size_t indicatorLength;  // mode 2: letters in clear first
    const char* key;              // nullptr: random
  };
  const Case cases[] = {
      {"A1XYZ GQWE", 0, "XYZ"},
      {"M4 A1QRST GBCDE", 0, "QRST"},
      {"MD A1QRST RBCDE", 0, "QRST"},
      {"A2XYZ", 3, "XYZ"},
      {"M4 WC521 UC A2KEYS", 4, "KEYS"},
      {"MD A2QRST", 4, "QRST"},
      {"A1X", 0, "XAA"},
      {"A1", 0, nullptr},
      {"M4 A2", 4, nullptr},
      {"MD A1", 0, nullptr},
      // A given key wins over the same-letter keys of the numbered targets,
      // in either order of the two options.
      {"A1= A1XYZ", 0, "XYZ"},
      {"M4 A2QRST A2=", 4, "QRST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    BatchSetup setup(c.options);
    setup.session.run.toTarget = false;  // onto the screen, even with numbered targets
    const MachineState before = setup.session.machine;
    const std::size_t n = static_cast<std::size_t>(before.wheelCount);
    ApplyMessageKey(setup.session, setup.console);
    const std::string out = setup.Screen();
    ASSERT_EQ(out.size(), c.indicatorLength + 2 * n);

    const std::string start = c.indicatorLength > 0 ? out.substr(0, n) : BasicSetting(before);
    const std::string doubled = Decipher(setup.session, start, out.substr(c.indicatorLength));
    EXPECT_EQ(doubled.substr(0, n), doubled.substr(n));
    if (c.key != nullptr) {
      EXPECT_EQ(doubled.substr(0, n), c.key);
    }
    EXPECT_EQ(Positions(setup.session.machine), doubled.substr(0, n));
  }
}

TEST(MessageKey, SameLetterKeysFollowTheNumberedTargets) {
  BatchSetup setup("A= Z");
  setup.session.run.toTarget = false;  // onto the screen, to read the letters
  struct Case {
    std::uint16_t targetCount;
    const char* key;
  };
  // 26 numbered targets count down from 26: the first gets AAA, the last ZZZ.
  // A count a later option changed still names a letter.
  const Case cases[] = {{26, "AAA"}, {25, "BBB"}, {1, "ZZZ"}, {0, "AAA"}, {27, "ZZZ"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.targetCount);
    setup.session.run.targetCount = c.targetCount;
    ApplyMessageKey(setup.session, setup.console);
    EXPECT_EQ(Positions(setup.session.machine), c.key);
  }
}

TEST(MessageKey, RandomKeysChangeFromFileToFile) {
  BatchSetup setup("A1");
  SeedRandom(7);
  std::string keys;
  for (int file = 0; file < 8; ++file) {
    ApplyMessageKey(setup.session, setup.console);
    keys += Positions(setup.session.machine);
  }
  const std::string first = keys.substr(0, 3);
  EXPECT_NE(keys, first + first + first + first + first + first + first + first);
}

TEST(MessageKey, DebugTraceLinesWaitForAKeyEach) {
  struct Case {
    const char* options;
    const char* indicatorPrefix;  // before the letter: a blank, except under M4
  };
  const Case cases[] = {{"A2 D", " "}, {"M4 A2 D", ""}, {"MD A2 D", " "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    BatchSetup setup(c.options);
    const int n = setup.session.machine.wheelCount;
    setup.backend.AddKeys(std::string(static_cast<std::size_t>(3 * n), 'x'));
    ApplyMessageKey(setup.session, setup.console);
    EXPECT_EQ(setup.backend.KeysLeft(), 0u);

    std::string out = setup.Screen();
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < out.size();) {
      std::size_t end = out.find('\n', at);
      ASSERT_NE(end, std::string::npos) << "a trace line without its line end";
      lines.push_back(out.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(3 * n));
    std::string indicator;
    for (int i = 0; i < n; ++i) {
      const std::string& l = lines[static_cast<std::size_t>(i)];
      ASSERT_EQ(l.size(), std::string(c.indicatorPrefix).size() + 1) << l;
      EXPECT_EQ(l.substr(0, l.size() - 1), c.indicatorPrefix);
      indicator += l.back();
    }
    // Each key line is a full trace ending in its output letter.
    std::string cipher;
    for (int i = n; i < 3 * n; ++i) {
      const std::string& l = lines[static_cast<std::size_t>(i)];
      ASSERT_GT(l.size(), 20u) << l;
      cipher += l.back();
    }
    const std::string doubled = Decipher(setup.session, indicator, cipher);
    EXPECT_EQ(doubled.substr(0, static_cast<std::size_t>(n)), Positions(setup.session.machine));
  }
}

TEST(MessageKey, HashAtADebugWaitEndsTheRun) {
  BatchSetup setup("A1 D");
  setup.backend.AddKeys("x#");
  try {
    ApplyMessageKey(setup.session, setup.console);
    FAIL() << "the run went on after #";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 0);
  }
  const std::string out = setup.Screen();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
}

}  // namespace
}  // namespace tromlex
