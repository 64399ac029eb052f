// The built program, run in scratch directories: screen output and the files
// it leaves behind, against golden fixtures, and the ciphertext it writes
// deciphered on a machine of our own.
#include "engine/config.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/driver/batch_setup.h"
#include "tests/support/german_texts.h"
#include "tests/support/golden.h"
#include "tests/support/program_run.h"
#include <gtest/gtest.h>

namespace tromlex {
namespace {

namespace fs = std::filesystem;

using testing::Files;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct RunResult {
  int status = -1;
  std::string how;  // how it ended, for a failure message
  std::string screen, errors;
  Files changed;  // files the run created or changed
};

// A scratch directory with the given files (a name ending in "/" makes an
// empty directory) in its work directory, where the program runs. The files
// bear a stamp long past, so that the run's stamp rule takes them, except
// those named in stamps, which bear a stamp that many hours from now.
using Stamps = std::map<std::string, int>;  // relative path -> hours from now

class Scratch {
 public:
  explicit Scratch(const Files& files, const Stamps& stamps = {}) {
    root_.MakeDirectory("work");
    for (const auto& [name, bytes] : files) {
      if (!name.empty() && name.back() == '/') {
        root_.MakeDirectory("work/" + name.substr(0, name.size() - 1));
      } else {
        root_.Write("work/" + name, bytes);
        root_.Stamp("work/" + name, -400LL * 24 * 3600);
      }
    }
    for (const auto& [name, hours] : stamps) root_.Stamp("work/" + name, hours * 3600LL);
  }
  fs::path Work() const { return root_ / "work"; }
  fs::path Root() const { return root_.path(); }
  // Writes a file outside the work directory, making its directories.
  void WriteOutside(const std::string& name, const std::string& bytes) const {
    root_.Write(name, bytes);
  }
  // A copy of the program at name outside the work directory.
  std::string CopyProgram(const std::string& name) const {
    root_.MakeDirectory(name.substr(0, name.rfind('/')));
    fs::copy_file(testing::ProgramBinary(), root_ / name);
    return root_ / name;
  }

  // Runs the program in the work directory, standard input from keys.
  RunResult Start(const std::vector<std::string>& arguments, const std::string& keys = "",
                  const std::string& program = testing::ProgramBinary(), bool keyboard = false,
                  const std::vector<std::string>& environment = {}) const {
    const Files before = testing::ReadTree(Work());
    testing::RunSpec request;
    request.environment = environment;
    request.stdinTerminal = keyboard;
    request.program = program;
    request.args = arguments;
    request.cwd = Work().string();
    request.input = keys;
    const testing::ProgramResult result = testing::RunProgram(request);
    RunResult run;
    run.status = result.status;
    run.how = testing::HowItEnded(result);
    run.screen = result.out;
    run.errors = result.err;
    for (const auto& [name, bytes] : testing::ReadTree(Work())) {
      auto it = before.find(name);
      if (it == before.end() || it->second != bytes) run.changed[name] = bytes;
    }
    return run;
  }

 private:
  testing::ScratchDir root_;
};

// Golden case: screen.txt, errors.txt (only when not empty) and under files/
// every file the run created or changed, and no other file. A run in English
// has its own screen and errors under en/ and writes the German run's files.
void CompareWithGolden(const std::string& name, const RunResult& run, bool english = false) {
  const std::string dir = "tests/driver/golden/" + name + "/";
  const std::string texts = english ? "tests/driver/golden/en/" + name + "/" : dir;
  if (testing::UpdatingGolden()) fs::remove_all(testing::GoldenPath(texts));
  testing::ExpectGolden(run.screen, texts + "screen.txt");
  if (!run.errors.empty() || fs::exists(testing::GoldenPath(texts + "errors.txt")))
    testing::ExpectGolden(run.errors, texts + "errors.txt");
  if (english && testing::UpdatingGolden()) return;
  for (const auto& [file, bytes] : run.changed) testing::ExpectGolden(bytes, dir + "files/" + file);
  if (testing::UpdatingGolden()) return;
  std::vector<std::string> made, expected;
  for (const auto& entry : run.changed) made.push_back(entry.first);
  for (const auto& entry : testing::ReadTree(testing::GoldenPath(dir + "files")))
    expected.push_back(entry.first);
  EXPECT_EQ(made, expected) << "the files the run wrote";
}

struct GoldenCase {
  const char* name;
  Files files;
  std::vector<std::string> arguments;
  std::string keys;
  int status;
  std::function<void(const RunResult&)> check;  // what the eye must not have to find
  Stamps stamps = {};
  bool keyboard = false;  // standard input is a terminal, as a user's would be
};

const std::string kText = "Hallo, Welt!\nDas ist ein Test.\n";

TEST(Batch, RunsMatchTheirGoldenFiles) {
  // A name part of 252 characters: with ".EMA" more than the system takes.
  const std::string longName(252, 'n');
  const GoldenCase cases[] = {
      {"screen", {{"A.TXT", kText}}, {"A.TXT"}, "", 0, nullptr},
      {"screen_debug",
       {{"A.TXT", "Ab\nc"}},
       {"-D", "A.TXT"},
       "xyz",
       0,
       [](const RunResult& r) { EXPECT_EQ(r.screen.substr(r.screen.size() - 2), "\n\n"); }},
      {"screen_debug_hash", {{"A.TXT", "Abc"}}, {"-D", "A.TXT"}, "x#", 0, nullptr},
      {"per_source",
       {{"A.TXT", "Hallo\r\nWelt\r\n"},
        {"b.ema", "QWERT\n"},
        {"noext", "ohne Endung"},
        {"E.TXT", ""},
        {"L.TXT", "\n\n"},
        {"Z.TXT", std::string("Vor\x1a") + "Nach\n"}},
       {"-Z", "A.TXT", "b.ema", "noext", "E.TXT", "L.TXT", "Z.TXT"},
       "",
       0,
       [](const RunResult& r) {
         EXPECT_EQ(r.changed.at("E.EMA"), "");
         EXPECT_EQ(r.changed.at("L.EMA"), "\r\n\r\n");
         EXPECT_EQ(r.changed.at("Z.EMA").size(), 3u);
       }},
      {"pattern_skips_hidden_and_directories",
       {{"A.TXT", "Eins\n"},
        {"B.txt", "Zwei\n"},
        {".H.TXT", "versteckt\n"},
        {"D.TXT/", ""},
        {"sub/C.TXT", "tiefer\n"},
        {"later.TXT", "noch nicht\n"}},
       {"-Z", "*.*"},
       "",
       0,
       nullptr,
       {{"later.TXT", 1}}},
      // The first match is taken whatever its stamp, a further one only when
      // it is earlier than the start: by date word first, then time word (a
      // file of yesterday with a later time of day is earlier).
      {"first_match_taken_whatever_its_stamp",
       {{"A.TXT", "Erste\n"}, {"B.TXT", "Gestern\n"}, {"C.TXT", "Spaeter\n"}},
       {"-Z", "*.TXT"},
       "",
       0,
       nullptr,
       {{"A.TXT", 1}, {"B.TXT", -23}, {"C.TXT", 1}}},
      {"typed_name_takes_the_file_spelt_so",
       {{"brief.txt", "klein\n"}, {"brief.TXT", "gross\n"}, {"Other.Txt", "anders\n"}},
       {"-Z", "brief.txt", "other.txt"},
       "",
       0,
       nullptr},
      {"fresh_target_not_read_back",
       {{"A.TXT", kText}, {"A.EMA", "ALTER INHALT\n"}},
       {"-Z", "A.TXT", "A.EMA"},
       "",
       0,
       [](const RunResult& r) { EXPECT_EQ(r.changed.count("A.TXT"), 0u); }},
      {"numbered",
       {{"X.TXT", "Geheim\n"}},
       {"-Z3", "X.TXT"},
       "",
       0,
       [](const RunResult& r) {
         // The key stream runs on from one numbered file to the next.
         EXPECT_NE(r.changed.at("X.001"), r.changed.at("X.002"));
         EXPECT_NE(r.changed.at("X.002"), r.changed.at("X.003"));
       }},
      {"numbered_from_extension_wildcard",
       {{"brief.txt", "Geheim\n"}, {"brief.zzz", "Anders\n"}},
       {"-Z2", "brief.*"},
       "",
       0,
       nullptr},
      {"common_target",
       {{"A.TXT", "Eins\n"}, {"B.TXT", "Zwei"}, {"C.TXT", "Drei"}},
       {"-ZOUT.EMA", "A.TXT", "B.TXT", "C.TXT"},
       "",
       0,
       nullptr},
      {"debug_target", {{"A.TXT", "Ab\n\nc\n"}}, {"-D", "-ZOUT.TXT", "A.TXT"}, "", 0, nullptr},
      {"given_key_same_for_every_file",
       {{"A.TXT", kText}, {"B.TXT", kText}},
       {"-A1XYZ", "-Z", "A.TXT", "B.TXT"},
       "",
       0,
       [](const RunResult& r) { EXPECT_EQ(r.changed.at("A.EMA"), r.changed.at("B.EMA")); }},
      {"help", {}, {"-h"}, "", 0, nullptr},
      {"help_with_source_creates_named_target",
       {{"A.TXT", kText}},
       {"-h", "-ZOUT", "A.TXT"},
       "",
       0,
       nullptr},
      {"no_match", {}, {"nix.txt"}, "", 1, nullptr},
      {"no_match_leaves_common_target_empty", {}, {"-ZOUT.EMA", "nix*.txt"}, "", 1, nullptr},
      {"no_match_among_several",
       {{"A.TXT", kText}},
       {"-ZOUT.EMA", "nix.txt", "A.TXT"},
       "",
       1,
       nullptr},
      {"version", {}, {"--version"}, "", 0, nullptr},
      {"refuse_numbered_count", {{"X.TXT", kText}}, {"-Z1000", "X.TXT"}, "", 2, nullptr},
      {"refuse_numbered_wildcard", {{"X.TXT", kText}}, {"-Z3", "X*.TXT"}, "", 2, nullptr},
      {"refuse_numbered_over_source", {{"X.001", kText}}, {"-Z3", "X.001"}, "", 2, nullptr},
      {"refuse_long_target",
       {{"a.txt", kText}, {longName, kText}},
       {"-Z", "a.txt", longName},
       "",
       2,
       nullptr},
      {"refuse_long_source", {}, {std::string(256, 's')}, "", 2, nullptr},
      // With a keyboard but no screen; without a keyboard it is a filter.
      {"interactive_needs_terminal", {}, {"-M4"}, "", 2, nullptr, {}, true},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch(c.files, c.stamps);
    const RunResult run = scratch.Start(c.arguments, c.keys, testing::ProgramBinary(), c.keyboard);
    EXPECT_EQ(run.status, c.status) << run.how << "\n" << run.errors;
    CompareWithGolden(c.name, run);
    if (c.check && !HasFailure()) c.check(run);
  }
  // The same runs where the locale names English, installed or not: the
  // same status and files, the texts in English and none in German.
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(std::string("en ") + c.name);
    Scratch scratch(c.files, c.stamps);
    const RunResult run = scratch.Start(c.arguments, c.keys, testing::ProgramBinary(), c.keyboard,
                                        {"LANGUAGE", "LC_ALL", "LC_MESSAGES=en_GB.UTF-8"});
    EXPECT_EQ(run.status, c.status) << run.errors;
    CompareWithGolden(c.name, run, true);
    EXPECT_EQ(testing::GermanTextsIn(run.screen + run.errors), std::vector<std::string>{});
  }
}

// The messages no golden run shows, each in both languages: the same status,
// a message, and in English no German text.
TEST(Batch, MessagesInEitherLanguage) {
  struct Case {
    std::vector<std::string> arguments;
    std::string keys;
    int status;
  };
  const Case cases[] = {
      {{"--quiet", "nosuch.txt"}, "", 1},
      {{"--verbose"}, "", 2},
      {{"--language=xx"}, "", 2},
      {{"-", "-"}, "", 2},
      {{"-Z", "-"}, "", 2},
      {{"-Z3", "-"}, "", 2},
      {{"--groups=0", "A.TXT"}, "", 2},
      {{"--line=100", "A.TXT"}, "", 2},
      {{"--line=5", "A.TXT"}, "", 2},
      {{"--prepare=fr", "A.TXT"}, "", 2},
      {{"--new-key=0"}, "", 2},
      {{"--quiet", "-Z", "A.TXT", "A.DOC"}, "", 1},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    std::string german;
    for (bool english : {false, true}) {
      Scratch scratch(Files{{"A.TXT", kText},
                            {"B.TXT", kText},
                            {"A.DOC", kText},
                            {"C.EMA", kText},
                            {"C.TXT", kText}});
      const RunResult run = scratch.Start(
          c.arguments, c.keys, testing::ProgramBinary(), false,
          english ? std::vector<std::string>{"LANGUAGE=en"} : std::vector<std::string>{});
      EXPECT_EQ(run.status, c.status);
      EXPECT_NE(run.errors, "");
      if (!english) {
        german = run.errors;
        continue;
      }
      EXPECT_NE(run.errors, german);
      EXPECT_EQ(testing::GermanTextsIn(run.screen + run.errors), std::vector<std::string>{})
          << run.errors;
    }
  }
}

TEST(Batch, ConfigurationFileBesideTheProgramIsAnnounced) {
  Scratch scratch(Files{{"A.TXT", "abc\n"}});
  const std::string program = scratch.CopyProgram("bin/tromlex");
  const RunResult without = scratch.Start({"A.TXT"}, "", program);
  EXPECT_EQ(without.screen.find("Config-Datei gelesen."), std::string::npos);

  // The built-in wirings of wheels I-III, written out as a file.
  scratch.WriteOutside("bin/tromlex.CFG",
                       "# Walzen\n"
                       "I \"EKMFLGDQVZNTOWYHXUSPAIBRCJ\"\n"
                       "II \"AJDKSIRUXBLHWTMCQGZNPYFVOE\"\n"
                       "III \"BDFHJLCPRTXVZNYEIWGAKMUSQO\"\n");
  const RunResult with = scratch.Start({"A.TXT"}, "", program);
  EXPECT_EQ(with.status, 0);
  const std::string banner = "\xe2\x94\x98\n";  // the box's last corner
  const std::size_t boxEnd = with.screen.find(banner);
  ASSERT_NE(boxEnd, std::string::npos) << with.screen;
  EXPECT_EQ(with.screen.substr(boxEnd + banner.size(), 22), "Config-Datei gelesen.\n");
}

// Started by its name through PATH from another directory, the program reads
// the configuration file beside itself, not a file of that name in the
// directory it runs in.
TEST(Batch, ConfigurationBesideTheProgramFoundThroughPath) {
  // The built-in library with wheel I wired as another wheel: beside the
  // program as wheel II, in the working directory as wheel III.
  const auto libraryWithWheelI = [](const std::string& wiring) {
    std::string text = BuiltInConfigText();
    const std::string wheelI = "EKMFLGDQVZNTOWYHXUSPAIBRCJ";
    return text.replace(text.find(wheelI), wheelI.size(), wiring);
  };
  Scratch scratch(Files{{"A.TXT", "abcdefghijklmnopqrstuvwxyz\n"},
                        {"tromlex.CFG", libraryWithWheelI("BDFHJLCPRTXVZNYEIWGAKMUSQO")}});
  const fs::path bin = fs::path(scratch.CopyProgram("bin/tromlex")).parent_path();
  scratch.WriteOutside("bin/tromlex.CFG", libraryWithWheelI("AJDKSIRUXBLHWTMCQGZNPYFVOE"));
  const auto run = [&](const std::string& environment) {
    const RunResult r = scratch.Start(
        {"-c", "unset TROMLEX_CONFIG; export XDG_CONFIG_HOME=../xdg PATH=" + bin.string() +
                   ":$PATH; " + environment + " exec tromlex -ZOUT.EMA A.TXT"},
        "", "/bin/bash");
    EXPECT_EQ(r.status, 0) << r.how << "\n" << r.errors;
    EXPECT_NE(r.screen.find("Config-Datei gelesen."), std::string::npos) << r.screen;
    return ReadBytes(scratch.Work() / "OUT.EMA");
  };
  const std::string throughPath = run("");
  EXPECT_EQ(throughPath, run("TROMLEX_CONFIG=" + (bin / "tromlex.CFG").string()));
  EXPECT_NE(throughPath, run("TROMLEX_CONFIG=tromlex.CFG"));
}

// An installed program may lie under a long path: it runs, and finds the
// configuration file beside it, whatever the length.
TEST(Batch, ProgramUnderALongPathFindsItsConfiguration) {
  Scratch scratch(Files{{"A.TXT", "abc\n"}});
  const std::string place = std::string(120, 'd') + "/tromlex";
  const std::string program = scratch.CopyProgram(place);
  const RunResult version = scratch.Start({"--version"}, "", program);
  EXPECT_EQ(version.status, 0) << version.errors;
  scratch.WriteOutside(place + ".CFG", "I \"EKMFLGDQVZNTOWYHXUSPAIBRCJ\"\n");
  const RunResult run = scratch.Start({"A.TXT"}, "", program);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.screen.find("Config-Datei gelesen."), std::string::npos) << run.screen;
}

TEST(Batch, EquivalentSourcesGiveEqualTargets) {
  struct Case {
    const char* what;
    std::string first, second;
  };
  const Case cases[] = {
      {"case and punctuation", "Hallo, Welt! 1945\n", "HALLOWELT\n"},
      {"umlauts and sharp s",
       "Gr\xc3\xbc\xc3\x9f"
       "e, M\x81nchen\n",
       "GREMNCHEN\n"},
      {"carriage returns", "Ein\r\nZwei\r\n", "Ein\nZwei\n"},
      {"Ctrl-Z ends the text", std::string("Text\x1a") + "Rest\n", "Text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch({{"a.txt", c.first}, {"b.txt", c.second}});
    const RunResult a = scratch.Start({"-Z", "a.txt"});
    const RunResult b = scratch.Start({"-Z", "b.txt"});
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    ASSERT_EQ(a.changed.count("a.EMA"), 1u);
    EXPECT_EQ(a.changed.at("a.EMA"), b.changed.at("b.EMA"));
  }
}

// The target as lines of letters, line ends taken off.
std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l;
  return all;
}

// The upper-cased letters of each source line, as a target holds them.
std::vector<std::string> ExpectedLines(const std::string& source) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : source) {
    if (c == '\x1a') break;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c >= 'a' && c <= 'z') {
      line += static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

TEST(Batch, MessageKeyFormsDecipher) {
  struct Case {
    const char* options;  // for both sender and receiver
    const char* keyOption;
    const char* key;  // nullptr: chosen by the program
    bool indicator;   // mode 2
  };
  const Case cases[] = {
      {"-GQWE", "-A1XYZ", "XYZ", false},         {"-GQWE", "-A2XYZ", "XYZ", true},
      {"-M4 -WC521 -UC", "-A1", nullptr, false}, {"-M4 -RABCD", "-A2KEYS", "KEYS", true},
      {"-MD -GZZZZ", "-A1QRST", "QRST", false},  {"-MD", "-A2", nullptr, true},
      {"-WB135 -SABCD", "-A2", nullptr, true},
  };
  const std::string source = "Die Nachricht\r\nzweite Zeile\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " " + c.keyOption);
    Scratch scratch({{"m.txt", source}});
    std::vector<std::string> arguments;
    std::istringstream words(c.options);
    for (std::string w; words >> w;) arguments.push_back(w);
    std::string receiverOptions;
    for (const std::string& w : arguments) receiverOptions += w.substr(1) + " ";
    arguments.push_back(c.keyOption);
    arguments.push_back("-Z");
    arguments.push_back("m.txt");
    const RunResult run = scratch.Start(arguments);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<std::string> lines = LinesOf(run.changed.at("m.EMA"));
    ASSERT_EQ(lines.size(), 2u);

    BatchSetup receiver(receiverOptions);
    MachineState& m = receiver.session.machine;
    const std::size_t n = static_cast<std::size_t>(m.wheelCount);
    std::string head = lines[0];
    std::string start = BasicSetting(m);
    if (c.indicator) {
      start = head.substr(0, n);
      head = head.substr(n);
    }
    const std::string doubled = DecipherFrom(m, start, head.substr(0, 2 * n));
    EXPECT_EQ(doubled.substr(0, n), doubled.substr(n));
    if (c.key != nullptr) {
      EXPECT_EQ(doubled.substr(0, n), c.key);
    }
    // The text follows from the key, the line structure kept.
    const std::string text = head.substr(2 * n) + lines[1];
    const std::vector<std::string> expected = ExpectedLines(source);
    EXPECT_EQ(DecipherFrom(m, doubled.substr(0, n), text), Joined(expected));
    EXPECT_EQ(head.size() - 2 * n, expected[0].size());
  }
}

TEST(Batch, SameLetterKeysNumberTwentySixTargets) {
  Scratch scratch(Files{{"X.TXT", "Immer derselbe Text\n"}});
  const RunResult run = scratch.Start({"-M4", "-A=", "X.TXT"});
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_EQ(run.changed.size(), 26u);
  for (int k = 1; k <= 26; ++k) {
    char name[8];
    std::snprintf(name, sizeof name, "X.%03d", k);
    SCOPED_TRACE(name);
    ASSERT_EQ(run.changed.count(name), 1u);
    BatchSetup receiver("M4");
    MachineState& m = receiver.session.machine;
    const std::string line = LinesOf(run.changed.at(name)).at(0);
    const std::string key(4, static_cast<char>('A' + k - 1));
    EXPECT_EQ(DecipherFrom(m, BasicSetting(m), line.substr(0, 8)), key + key);
    EXPECT_EQ(DecipherFrom(m, key, line.substr(8)), "IMMERDERSELBETEXT");
  }
}

// Random settings of every model and random texts: enciphering and then
// deciphering the target with the same settings gives back the source's
// letters, line for line. The seed is fixed so that a failure repeats.
TEST(Batch, DecipheringTheTargetGivesBackTheSource) {
  std::mt19937 random(20240611);
  auto pick = [&](int bound) { return static_cast<int>(random() % static_cast<unsigned>(bound)); };
  auto letters = [&](int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>('A' + pick(26));
    return s;
  };
  const char* models[] = {"M3", "M4", "MD"};
  const std::string noise = " ,.!?0123456789\t\xc3\xa4\x84-";
  for (int round = 0; round < 18; ++round) {
    const std::string model = models[round % 3];
    const int n = model == "M3" ? 3 : 4;
    std::string digits = model == "MD" ? "123" : "12345678";
    std::shuffle(digits.begin(), digits.end(), random);
    std::vector<std::string> options = {"-" + model};
    std::string wheels = "-W";
    if (model == "M4") wheels += pick(2) == 0 ? "B" : "C";
    options.push_back(wheels + digits.substr(0, 3));
    options.push_back("-R" + letters(n));
    options.push_back("-G" + letters(n));
    if (model != "MD") {
      options.push_back(std::string("-U") + (pick(2) == 0 ? "B" : "C"));
      std::string pairs = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
      std::shuffle(pairs.begin(), pairs.end(), random);
      options.push_back("-S" + pairs.substr(0, static_cast<std::size_t>(2 * pick(11))));
    }
    std::string shown;
    for (const std::string& o : options) shown += o + " ";
    SCOPED_TRACE(shown);

    Files sources;
    std::vector<std::string> names;
    const int fileCount = 1 + pick(3);
    for (int f = 0; f < fileCount; ++f) {
      std::string text;
      const int lines = pick(6);
      for (int l = 0; l < lines; ++l) {
        const int length = pick(70);
        for (int i = 0; i < length; ++i) {
          const int kind = pick(10);
          if (kind < 6)
            text += static_cast<char>('A' + pick(26));
          else if (kind < 8)
            text += static_cast<char>('a' + pick(26));
          else
            text += noise[static_cast<std::size_t>(pick(static_cast<int>(noise.size())))];
        }
        text += pick(3) == 0 ? "\r\n" : "\n";
      }
      if (pick(2) == 0) text += letters(pick(10));  // a last line without its end
      const std::string name = "s" + std::to_string(f) + ".txt";
      sources[name] = text;
      names.push_back(name);
    }
    Scratch scratch(sources);
    std::vector<std::string> encipher = options;
    encipher.push_back("-Z");
    encipher.insert(encipher.end(), names.begin(), names.end());
    const RunResult sent = scratch.Start(encipher);
    ASSERT_EQ(sent.status, 0) << sent.errors;

    std::vector<std::string> decipher = options;
    decipher.push_back("-Z");
    for (const std::string& name : names) decipher.push_back(name.substr(0, 2) + ".EMA");
    const RunResult received = scratch.Start(decipher);
    ASSERT_EQ(received.status, 0) << received.errors;
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const std::string clear = name.substr(0, 2) + ".TXT";
      ASSERT_EQ(received.changed.count(clear), 1u);
      EXPECT_EQ(LinesOf(received.changed.at(clear)), ExpectedLines(sources[name]));
    }
  }
}

}  // namespace
}  // namespace tromlex
