// A long run of random key presses through the interactive machine, headless:
// letters, the command keys, keys without a character and Setup lines. After
// every key the machine, the picture and the target file must still agree
// with what the user did.
#include "console/interactive.h"
#include "console/picture.h"
#include "engine/mechanism.h"
#include "options/options.h"
#include "options/session.h"
#include "runtime/console.h"
#include "runtime/file.h"
#include "runtime/headless.h"

#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "tests/support/scratch_dir.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tromlex {
namespace {

// Key presses of the run; TROMLEX_SOAK_KEYS sets another number.
constexpr long kDefaultKeys = 100000;
// The whole target file is compared with the record this often (and at every
// change of target); its length after every key.
constexpr long kFullCompareEvery = 64;

std::string ReadWholeFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the target holds so far: the file up to the buffer, then the buffer.
std::string TargetUpToPosition(const TextFile& target) {
  std::string bytes(static_cast<std::size_t>(target.filePos), '\0');
  const int fd = ::open(target.name, O_RDONLY);
  if (fd < 0) return "<unreadable>";
  const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
  ::close(fd);
  if (n != static_cast<ssize_t>(bytes.size())) return "<short>";
  bytes.append(reinterpret_cast<const char*>(target.buffer), target.bufferFill);
  return bytes;
}

class SoakBackend : public HeadlessBackend {
 public:
  SoakBackend(Session& session, const std::string& dir, long keys, unsigned seed)
      : session_(session), dir_(dir), keysLeft_(keys), random_(seed) {}

  int ReadKey() override {
    if (!started_) {  // the title screen's key
      started_ = true;
      return ' ';
    }
    CheckInvariants();
    if (::testing::Test::HasFatalFailure() || failures_ > 20) return kKeyEndOfInput;
    if (!pending_.empty()) {
      const int key = pending_.front();
      pending_.pop_front();
      return key;
    }
    if (keysLeft_-- <= 0) return kKeyEndOfInput;
    ++handedOut_;
    return NextKey();
  }

  // After the loop has ended: the last target holds exactly the record.
  void CheckFinalTarget() {
    if (!targetName_.empty()) {
      EXPECT_EQ(ReadWholeFile(targetName_), record_) << "final target " << targetName_;
    }
  }

  void StartTarget(const std::string& name) { targetName_ = name; }
  long SetupLines() const { return setupLines_; }
  long KeysHandedOut() const { return handedOut_; }

 private:
  unsigned Below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }

  int NextKey() {
    const unsigned pick = Below(100);
    if (pick < 60) return Letter();
    if (pick < 68) return Back();
    if (pick < 72) return Reset();
    if (pick < 75) return Setup();
    if (pick < 78) return "123"[Below(3)];
    if (pick < 80) {  // asked to quit, and thought better of it
      pending_.push_back(Below(2) ? 'n' : 'N');
      return '#';
    }
    static const int kJunk[] = {0,   0,   '\r', '\n', 8,    0x7F, 0x1B,
                                '0', '9', ' ',  '.',  0x84, 0xE1, 0xFF};
    return kJunk[Below(sizeof kJunk / sizeof kJunk[0])];
  }

  int Letter() {
    const Word x = static_cast<Word>(Below(26));
    // The expected lamp comes from a copy of the machine, taken now.
    expected_ = session_.machine;
    TraceLine trace{};
    const char out = IndexLetter(PressKey(expected_, trace, x));
    if (session_.run.toTarget) record_.push_back(out);
    lastInput_ = IndexLetter(x);
    lastOutput_ = out;
    checkStep_ = true;
    return Below(4) == 0 ? lastInput_ + ('a' - 'A') : lastInput_;
  }

  int Back() {
    if (session_.run.toTarget) {
      while (!record_.empty() && !(record_.back() >= 'A' && record_.back() <= 'Z'))
        record_.pop_back();
      if (!record_.empty()) record_.pop_back();
    }
    return '-';
  }

  int Reset() {
    if (session_.run.toTarget) record_ += "\r\n";
    return '*';
  }

  // A Setup line of options; sometimes it ends with a new target, or with a
  // bare Z that sends the letters to the screen only.
  int Setup() {
    static const char* const kOptions[] = {
        "M3",   "M4",   "MD",   "UB",    "UC",  "W123", "W521",    "WB531", "WC876", "RAAA",
        "RZQX", "GABC", "GQWE", "GZZZZ", "SAB", "SCD",  "SAZ SBY", "V0",    "V7",    "D",
        "H",    "A",    "A2XY", "Q",     "%&",  "S",    "W",       "R",     "G"};
    std::string line;
    const unsigned n = Below(4);
    for (unsigned k = 0; k < n; ++k) {
      if (!line.empty()) line += ' ';
      line += kOptions[Below(sizeof kOptions / sizeof kOptions[0])];
    }
    const unsigned target = Below(6);
    if (target == 0) {
      line += " Z" + NewTargetName();
    } else if (target == 1) {
      line += " Z";
      nextTarget_.clear();
      switchTarget_ = true;
    }
    for (char ch : line) pending_.push_back(static_cast<unsigned char>(ch));
    pending_.push_back('\r');
    ++setupLines_;
    return '/';
  }

  std::string NewTargetName() {
    nextTarget_ = dir_ + "/T" + std::to_string(++targets_) + ".EMA";
    switchTarget_ = true;
    return nextTarget_;
  }

  bool InSetupLine() const { return !pending_.empty(); }

  void CheckInvariants() {
    const MachineState& m = session_.machine;
    int broken = 0;
    for (int i = 1; i <= m.wheelCount; ++i) broken += m.position[i] >= 26;
    for (int k = 0; k < 26; ++k) {
      const Word p = LetterIndex(m.plugboard[k]);
      broken += p >= 26 || LetterIndex(m.plugboard[p]) != k;
    }
    EXPECT_EQ(broken, 0) << "positions or plugboard after key " << ++checks_;
    failures_ += broken != 0;

    if (checkStep_) {
      checkStep_ = false;
      for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(m.position[i], expected_.position[i]) << "slot " << i << " after a letter";
      }
      CheckTapes();
    }
    if (InSetupLine()) return;
    if (switchTarget_) {
      // The Setup line has been applied: the old target is closed for good.
      switchTarget_ = false;
      CheckFinalTarget();
      targetName_ = nextTarget_;
      record_.clear();
      ASSERT_EQ(session_.run.toTarget, !targetName_.empty());
    }
    CheckWheelWindows();
    if (!session_.run.toTarget) return;
    const TextFile& target = session_.run.targetFile;
    ASSERT_TRUE(IsOpen(target));
    ASSERT_EQ(GetPosition(const_cast<TextFile&>(target)), static_cast<std::int64_t>(record_.size()))
        << "target length after key " << checks_;
    if (checks_ % kFullCompareEvery == 0) {
      EXPECT_EQ(TargetUpToPosition(target), record_);
    }
  }

  // Both tapes are 39 cells of a symbol and a blank; after a letter the last
  // cells hold the key and its lamp.
  void CheckTapes() {
    const Screen& screen = LastPresented();
    for (int row : {21, 23}) {
      int bad = 0;
      for (int cell = 0; cell < kTapeCells; ++cell) {
        const unsigned char symbol = screen.cells[row - 1][1 + 2 * cell].ch;
        const unsigned char gap = screen.cells[row - 1][2 + 2 * cell].ch;
        bad += !(symbol == '-' || (symbol >= 'A' && symbol <= 'Z')) || gap != ' ';
      }
      EXPECT_EQ(bad, 0) << "tape row " << row << ": " << ScreenRowUtf8(screen, row - 1);
      failures_ += bad != 0;
    }
    EXPECT_EQ(screen.cells[20][1 + 2 * (kTapeCells - 1)].ch,
              static_cast<unsigned char>(lastInput_));
    EXPECT_EQ(screen.cells[22][1 + 2 * (kTapeCells - 1)].ch,
              static_cast<unsigned char>(lastOutput_));
  }

  // Every wheel window shows the letter of its wheel's position.
  void CheckWheelWindows() {
    const Screen& screen = LastPresented();
    const MachineState& m = session_.machine;
    const int n = m.wheelCount;
    for (int i = 1; i <= n; ++i) {
      const int slot = n + 1 - i;
      const int column = session_.run.firstWheelColumn + 1 + 4 * (i - 1);
      const unsigned char shown = screen.cells[8 - 1][column - 1].ch;
      if (shown != static_cast<unsigned char>(IndexLetter(m.position[slot] % 26))) {
        ADD_FAILURE() << "wheel window " << i << " shows " << shown << " after key " << checks_
                      << "\n"
                      << ScreenTextUtf8(screen);
        ++failures_;
      }
    }
  }

  Session& session_;
  std::string dir_;
  long keysLeft_;
  std::mt19937 random_;
  bool started_ = false;
  std::deque<int> pending_;
  MachineState expected_{};
  bool checkStep_ = false;
  char lastInput_ = 0, lastOutput_ = 0;
  std::string record_;
  std::string targetName_, nextTarget_;
  bool switchTarget_ = false;
  int targets_ = 0;
  long checks_ = 0, failures_ = 0, setupLines_ = 0, handedOut_ = 0;
};

TEST(InteractiveSoak, RandomKeysKeepMachinePictureAndTargetConsistent) {
  long keys = kDefaultKeys;
  if (const char* env = std::getenv("TROMLEX_SOAK_KEYS")) keys = std::atol(env);
  const unsigned seed = 20240611;
  SCOPED_TRACE("seed " + std::to_string(seed));

  const testing::ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  const char* dir = scratch.path().c_str();
  static Session session;
  session = Session{};
  session.wheels = BuiltInWheelSet();
  SoakBackend backend(session, dir, keys, seed);
  Console console(backend);
  OptionContext context = MakeOptionContext(session, console);
  const std::string first = std::string(dir) + "/T0.EMA";
  StartSession(session, context, ("Z" + first).c_str());
  ASSERT_TRUE(IsOpen(session.run.targetFile));

  backend.StartTarget(first);
  const int status = RunInteractive(session, console);
  EXPECT_EQ(status, 0);
  backend.CheckFinalTarget();
  // The run really went through the keys (the loop did not end early).
  EXPECT_EQ(backend.KeysHandedOut(), keys);
  EXPECT_GT(backend.SetupLines(), keys / 50);
}

}  // namespace
}  // namespace tromlex
