#include "engine/config.h"

#include "runtime/services.h"

#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "tests/engine/test_machine.h"
#include <gtest/gtest.h>

namespace tromlex {
namespace {

class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
  int Next() override {
    if (pos_ >= bytes_.size() || bytes_[pos_] == 26) return -1;
    return static_cast<unsigned char>(bytes_[pos_++]);
  }

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

WheelSet Read(const std::string& text) {
  WheelSet w{};
  StringSource src(text);
  ReadWheelConfig(src, w);
  return w;
}

std::string Entry(const char (&e)[26]) { return std::string(e, 26); }
const std::string kEmpty(26, '\0');

TEST(ConfigFileName, ReplacesOrAppendsExtension) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/usr/local/bin/tromlex", "/usr/local/bin/tromlex.CFG"},
      {"/opt/a.b/tromlex", "/opt/a.b/tromlex.CFG"},
      {"/opt/a.b/NAME.EXE", "/opt/a.b/NAME.CFG"},
      {"prog.tar.gz", "prog.CFG"},
      {"x.", "x.CFG"},
      {"", ".CFG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    char path[kPathSize] = {};
    std::strcpy(path, c.in);
    ASSERT_TRUE(ConfigFileName(path));
    EXPECT_STREQ(path, c.out);
  }
}

TEST(ConfigFileName, RefusesNamesThatDoNotFit) {
  char path[kPathSize] = {};
  std::string longName(78, 'p');  // 78 + ".CFG" = 82 characters: one too many
  std::strcpy(path, longName.c_str());
  EXPECT_FALSE(ConfigFileName(path));
  EXPECT_EQ(std::string(path), longName);
  longName.pop_back();
  std::strcpy(path, longName.c_str());
  EXPECT_TRUE(ConfigFileName(path));
  EXPECT_EQ(std::strlen(path), 81u);
}

TEST(ReadTableLine, Forms) {
  const struct {
    const char* name;
    std::string line;
    std::string entry;  // what lands in a zeroed entry
  } cases[] = {
      {"quoted", "Wheel I \"EKMFLGDQVZNTOWYHXUSPAIBRCJ\"", "EKMFLGDQVZNTOWYHXUSPAIBRCJ"},
      {"lower case raised", "x \"ekmflgdqvzntowyhxuspaibrcj\"", "EKMFLGDQVZNTOWYHXUSPAIBRCJ"},
      {"after a tab", "Wheel I\tEKMFLGDQVZNTOWYHXUSPAIBRCJ", "EKMFLGDQVZNTOWYHXUSPAIBRCJ"},
      {"25 letters keep the closing quote", "\"ABCDEFGHIJKLMNOPQRSTUVWXY\"",
       "ABCDEFGHIJKLMNOPQRSTUVWXY\""},
      {"short text", "\"AB1@ c", "AB1@ C" + std::string(20, '\0')},
      {"ends at a control character", "\"AB\tCD", "AB" + std::string(24, '\0')},
      {"no quote: empty", "    ", kEmpty},
      {"quote at the end: empty", "abc\"", kEmpty},
      {"overlong: 26 taken", "\"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char entry[26] = {};
    ReadTableLine(c.line.data(), c.line.size(), entry);
    EXPECT_EQ(Entry(entry), c.entry);
  }
}

std::string Quoted(const std::string& s) { return "x \"" + s + "\"\n"; }

TEST(ReadWheelConfig, DataLinesFillTablesInOrder) {
  const WheelSet& lib = BuiltInWheelSet();
  std::string file = "# a full library\r\n\r\n";
  for (int w = 1; w <= 13; ++w) file += Quoted(Entry(lib.wheelWiring[w]));
  file += Quoted(Entry(lib.notchLetters));
  for (int r = 0; r < 5; ++r) file += Quoted(Entry(lib.reflectorWiring[r]));
  file += Quoted("ZZZZZZZZZZZZZZZZZZZZZZZZZZ") + Quoted("YYYY");  // lines 20, 21 ignored
  WheelSet w = Read(file);
  EXPECT_EQ(std::memcmp(&w, &lib, sizeof w), 0);
}

TEST(ReadWheelConfig, LineRules) {
  // Only comments and empty lines: every table empty.
  WheelSet w = Read("# one\n\n#two\r\n\n");
  EXPECT_EQ(Entry(w.wheelWiring[1]), kEmpty);
  EXPECT_EQ(Entry(w.notchLetters), kEmpty);

  // A line of blanks and a line " #..." are data lines and shift the rest.
  w = Read("   \n #\"ABC\n\"XYZ\n");
  EXPECT_EQ(Entry(w.wheelWiring[1]), kEmpty);
  EXPECT_EQ(Entry(w.wheelWiring[2]), "ABC" + std::string(23, '\0'));
  EXPECT_EQ(Entry(w.wheelWiring[3]), "XYZ" + std::string(23, '\0'));

  // A Ctrl-Z ends the file; the line it stands in still counts.
  w = Read("\"AAA\x1a\n\"BBB\n");
  EXPECT_EQ(Entry(w.wheelWiring[1]), "AAA" + std::string(23, '\0'));
  EXPECT_EQ(Entry(w.wheelWiring[2]), kEmpty);

  // A line longer than 82 characters is read as several lines.
  std::string longLine = "\"" + std::string(81, 'Q') + "\"RST";
  w = Read(longLine + "\n\"UVW\n");
  EXPECT_EQ(Entry(w.wheelWiring[1]), std::string(26, 'Q'));
  EXPECT_EQ(Entry(w.wheelWiring[2]), "RST" + std::string(23, '\0'));
  EXPECT_EQ(Entry(w.wheelWiring[3]), "UVW" + std::string(23, '\0'));

  // NUL bytes are control characters like any other.
  w = Read(std::string("\0\"AB\0C\n", 7));
  EXPECT_EQ(Entry(w.wheelWiring[1]), "\"AB" + std::string(23, '\0'));
}

// Whatever the file holds, the machine stays inside its tables and gives
// letters; a wiring that is not a permutation passes unwired contacts straight.
TEST(ReadWheelConfig, GarbageStillGivesLetters) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const int size = static_cast<int>(rng() % 3000);
    for (int k = 0; k < size; ++k) {
      unsigned r = rng() % 10;
      bytes += r < 3 ? '\n' : r < 4 ? '"' : static_cast<char>(rng() % 256);
    }
    WheelSet lib = Read(bytes);
    for (Model model : {Model::D, Model::M3, Model::M4}) {
      MachineState m = test::MakeMachine(test::DefaultsOf(model), lib);
      TraceLine t{};
      for (int k = 0; k < 100; ++k) {
        Word out = PressKey(m, t, static_cast<Word>(k % 26));
        ASSERT_LT(out, 26) << "round " << round;
        ASSERT_LE(t.length, 40);
      }
    }
  }
}

TEST(NonPermutation, UnwiredContactsPassStraightThrough) {
  WheelSet lib = BuiltInWheelSet();
  std::memset(lib.wheelWiring[3], 0, 26);  // empty wheel III in slot 1
  std::memcpy(lib.reflectorWiring[1], "YRUHQSLDPXNGOKMIEBFZCWVJA?", 26);  // Z unwired
  MachineState m = test::MakeMachine(test::MachineSetup{}, lib);
  for (Word j = 0; j < 26; ++j) {
    EXPECT_EQ(m.forwardOffset[1][j], 0);
    EXPECT_EQ(m.backwardOffset[1][j] % 26, 0);
  }
  EXPECT_EQ(m.reflector[25], 25);
  // Duplicate letters: the last contact wired to a letter is the way back.
  std::memcpy(lib.wheelWiring[3], "AACDEFGHIJKLMNOPQRSTUVWXYZ", 26);
  MachineState d = test::MakeMachine(test::MachineSetup{}, lib);
  EXPECT_EQ((0 + d.backwardOffset[1][0]) % 26, 1u);  // left contact A leads back to B
  EXPECT_EQ(d.backwardOffset[1][1] % 26, 0u);        // nothing reaches left B: straight
}

class LoadWheelSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "tromlex_cfg_" + std::to_string(::getpid());
    std::string cmd = "mkdir -p " + dir_;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    program_ = dir_ + "/prog";
    std::remove((program_ + ".CFG").c_str());
  }
  std::string dir_, program_;
};

TEST_F(LoadWheelSetTest, BuiltInWithoutFile) {
  WheelSet w{};
  bool read = true;
  LoadWheelSet(program_.c_str(), w, read);
  EXPECT_FALSE(read);
  EXPECT_EQ(std::memcmp(&w, &BuiltInWheelSet(), sizeof w), 0);
}

TEST_F(LoadWheelSetTest, FileReplacesTheWholeLibrary) {
  std::ofstream(program_ + ".CFG") << "# only one wheel\nI \"bdfhjlcprtxvznyeiwgakmusqo\"\n";
  WheelSet w = BuiltInWheelSet();
  bool read = false;
  LoadWheelSet(program_.c_str(), w, read);
  EXPECT_TRUE(read);
  EXPECT_EQ(Entry(w.wheelWiring[1]), "BDFHJLCPRTXVZNYEIWGAKMUSQO");
  EXPECT_EQ(Entry(w.wheelWiring[2]), kEmpty);
  EXPECT_EQ(Entry(w.reflectorWiring[1]), kEmpty);
}

// A file without data lines still replaces the library, and still counts as
// read, so the notice is shown.
TEST_F(LoadWheelSetTest, FileWithoutDataLinesEmptiesEveryTable) {
  const char* contents[] = {"", "# nur Kommentare\n\n#\"EKMFLGDQVZNTOWYHXUSPAIBRCJ\"\r\n"};
  for (const char* text : contents) {
    SCOPED_TRACE(text);
    std::ofstream(program_ + ".CFG", std::ios::binary | std::ios::trunc) << text;
    WheelSet w = BuiltInWheelSet();
    bool read = false;
    LoadWheelSet(program_.c_str(), w, read);
    EXPECT_TRUE(read);
    const WheelSet empty{};
    EXPECT_EQ(std::memcmp(&w, &empty, sizeof w), 0);
  }
}

TEST_F(LoadWheelSetTest, OverlongPathIsRefusedNotCut) {
  WheelSet w{};
  bool read = false;
  const std::string path = "/" + std::string(78, 'p');  // 79 + ".CFG" does not fit
  try {
    LoadWheelSet(path.c_str(), w, read);
    FAIL() << "an overlong configuration path was accepted";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 2);
  }
}

}  // namespace
}  // namespace tromlex
