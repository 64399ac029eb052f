#include "engine/config.h"

#include "runtime/messages.h"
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
    EXPECT_EQ(ConfigFileName(c.in), c.out);
  }
}

TEST(ConfigFileName, LongPathsAreKeptWhole) {
  const std::string program = "/" + std::string(300, 'p') + "/tromlex";
  EXPECT_EQ(ConfigFileName(program), program + ".CFG");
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
    // The library machines read it; the others must not mind it.
    for (const MachineRecord& record : MachineTable()) {
      MachineState m{};
      ASSERT_EQ(BuildMachine(DefaultSettings(record.modelChar), lib, m), SettingsFault::kNone);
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
// A file without a single wiring would give a machine that enciphers
// nothing: it is refused (status 1), whatever else it holds.
TEST_F(LoadWheelSetTest, FileWithoutAWiringIsRefused) {
  const char* contents[] = {"", "# nur Kommentare\n\n#\"EKMFLGDQVZNTOWYHXUSPAIBRCJ\"\r\n"};
  for (const char* text : contents) {
    SCOPED_TRACE(text);
    std::ofstream(program_ + ".CFG", std::ios::binary | std::ios::trunc) << text;
    WheelSet w = BuiltInWheelSet();
    bool read = false;
    int status = -1;
    try {
      LoadWheelSet(program_.c_str(), w, read);
    } catch (const ProgramExit& exit) {
      status = exit.status;
    }
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(read);
  }
}

// A program installed under a long path still finds the file beside it.
TEST_F(LoadWheelSetTest, LongProgramPathFindsItsFile) {
  const std::string program = dir_ + "/" + std::string(150, 'p');
  std::ofstream(program + ".CFG") << "I \"bdfhjlcprtxvznyeiwgakmusqo\"\n";
  WheelSet w{};
  bool read = false;
  LoadWheelSet(program.c_str(), w, read);
  EXPECT_TRUE(read);
  EXPECT_EQ(Entry(w.wheelWiring[1]), "BDFHJLCPRTXVZNYEIWGAKMUSQO");
  std::remove((program + ".CFG").c_str());
}

// Where the file is looked for, in order; a named file that is missing is a
// file error, never a quiet fall-back.
TEST_F(LoadWheelSetTest, SearchOrder) {
  const std::string named = dir_ + "/named.cfg", home = dir_ + "/home";
  const std::string xdg = dir_ + "/xdg";
  ASSERT_EQ(std::system(("mkdir -p " + xdg + "/tromlex " + home + "/.config/tromlex").c_str()), 0);
  std::ofstream(named) << "I \"NNNNNNNNNNNNNNNNNNNNNNNNNN\"\n";
  std::ofstream(program_ + ".CFG") << "I \"PPPPPPPPPPPPPPPPPPPPPPPPPP\"\n";
  std::ofstream(xdg + "/tromlex/tromlex.cfg") << "I \"XXXXXXXXXXXXXXXXXXXXXXXXXX\"\n";
  std::ofstream(home + "/.config/tromlex/tromlex.cfg") << "I \"HHHHHHHHHHHHHHHHHHHHHHHHHH\"\n";
  struct Case {
    const char* what;
    const char* config;   // TROMLEX_CONFIG; nullptr: unset
    bool beside;          // the file beside the program is there
    const char* xdgHome;  // XDG_CONFIG_HOME; nullptr: unset
    char wheel;           // the first letter of wheel 1; 0: the built-in library
  };
  const std::string missing = dir_ + "/missing.cfg";
  const Case cases[] = {
      {"named", named.c_str(), true, xdg.c_str(), 'N'},
      {"named but empty: built in", "", true, xdg.c_str(), 0},
      {"beside the program", nullptr, true, xdg.c_str(), 'P'},
      {"XDG_CONFIG_HOME", nullptr, false, xdg.c_str(), 'X'},
      {"HOME/.config", nullptr, false, nullptr, 'H'},
      {"XDG_CONFIG_HOME empty: HOME/.config", nullptr, false, "", 'H'},
  };
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome != nullptr ? oldHome : "";
  setenv("HOME", home.c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.config != nullptr)
      setenv("TROMLEX_CONFIG", c.config, 1);
    else
      unsetenv("TROMLEX_CONFIG");
    if (c.xdgHome != nullptr)
      setenv("XDG_CONFIG_HOME", c.xdgHome, 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    const std::string beside = program_ + ".CFG";
    if (!c.beside) std::rename(beside.c_str(), (beside + ".away").c_str());
    WheelSet w{};
    bool read = false;
    LoadWheelSet(program_.c_str(), w, read);
    if (!c.beside) std::rename((beside + ".away").c_str(), beside.c_str());
    EXPECT_EQ(read, c.wheel != 0);
    EXPECT_EQ(w.wheelWiring[1][0], c.wheel != 0 ? c.wheel : 'E');
  }
  setenv("TROMLEX_CONFIG", missing.c_str(), 1);
  WheelSet w{};
  bool read = false;
  try {
    LoadWheelSet(program_.c_str(), w, read);
    ADD_FAILURE() << "a missing named file was passed over";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 1);
  }
  unsetenv("TROMLEX_CONFIG");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", savedHome.c_str(), 1);
}

// The example file the program writes is the built-in library exactly.
// In every language: the comments and names are the language's, the tables
// the same.
TEST(BuiltInConfigText, ReadsBackAsTheBuiltInLibrary) {
  for (int language = 0; language < static_cast<int>(kLanguageCount); ++language) {
    SCOPED_TRACE(kLanguageCodes[language]);
    SetLanguage(language);
    const std::string text = BuiltInConfigText();
    struct StringSource : ByteSource {
      const std::string& t;
      std::size_t i = 0;
      explicit StringSource(const std::string& text) : t(text) {}
      int Next() override { return i < t.size() ? static_cast<unsigned char>(t[i++]) : -1; }
    } source(text);
    WheelSet w{};
    ReadWheelConfig(source, w);
    EXPECT_EQ(std::memcmp(&w, &BuiltInWheelSet(), sizeof w), 0) << text;
  }
  SetLanguage(kSourceLanguage);
}

}  // namespace
}  // namespace tromlex
