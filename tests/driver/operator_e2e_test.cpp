// The operator's tools in the built program: letter groups, the prepared
// plaintext, keys and key sheets, and the drawn basic setting on standard
// error; checked against the program's own output without the tools.
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include <gtest/gtest.h>

namespace tromlex::testing {
namespace {

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string LettersOf(const std::string& text) {
  std::string letters;
  for (char ch : text)
    if (ch >= 'A' && ch <= 'Z') letters += ch;
  return letters;
}

const std::string kOrder =
    "Angriff um 5 Uhr! Ziel: Br\xC3\xBC"
    "cke 12, Stra\xC3\x9F"
    "e nach K\xC3\xB6ln.\n"
    "Munition f\xC3\xBCr 3 Tage.\n";
const std::string kPrepared =
    "ANGRIFFXUMXFUENFXUHRXZIELXBRUECKEXEINSZWOXSTRASSEXNACHXKOELNXMUNITIONXFUERXDREIXTAGE";

// The layout of letters in groups of size, perLine to a line, each line
// ended.
std::string InGroups(const std::string& letters, std::size_t size, std::size_t perLine) {
  if (size == 0) return letters.empty() ? "" : letters + "\n";
  std::string text;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    if (i > 0 && i % (size * perLine) == 0) {
      text += '\n';
    } else if (i > 0 && i % size == 0) {
      text += ' ';
    }
    text += letters[i];
  }
  return letters.empty() ? "" : text + "\n";
}

// The letters are always those the machine gives for the (prepared)
// plaintext without the tools; the tools decide the layout.
TEST(OperatorTools, GroupsAndPreparationInTheFilter) {
  struct Case {
    const char* what;
    std::vector<std::string> tools;
    std::string input;
    std::string plain;  // what the machine enciphers
    std::size_t size, perLine;
  };
  const std::string text(121, 'a');
  const Case cases[] = {
      {"five-letter groups, ten to a line", {"--groups=5"}, text, std::string(121, 'A'), 5, 10},
      {"--groups alone is five", {"--groups"}, text, std::string(121, 'A'), 5, 10},
      {"naval groups of four, three to a line",
       {"--groups=4", "--line=3"},
       text,
       std::string(121, 'A'),
       4,
       3},
      {"the input's line ends give way to the groups",
       {"--groups=10", "--line=1"},
       "abc\ndef\r\nghijkl\n\nm",
       "ABCDEFGHIJKLM",
       10,
       1},
      {"the example prepared", {"--prepare"}, "Angriff um 5 Uhr!\n", "ANGRIFFXUMXFUENFXUHR", 0, 0},
      {"prepared: one line for the whole text", {"--prepare"}, kOrder, kPrepared, 0, 0},
      {"prepared and grouped", {"--prepare", "--groups=5"}, kOrder, kPrepared, 5, 10},
      {"digits in English", {"--prepare=en"}, "5 Uhr\n", "FIVEXUHR", 0, 0},
      {"nothing to encipher writes nothing", {"--prepare", "--groups=5"}, "...\n", "", 5, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.tools;
    args.push_back("-GABC");
    const ProgramResult shaped = RunTromlex(args, c.input);
    ASSERT_EQ(shaped.status, 0) << shaped.err;
    EXPECT_EQ(shaped.err, "");
    const std::string cipher = LettersOf(RunTromlex({"-GABC"}, c.plain).out);
    EXPECT_EQ(cipher.size(), c.plain.size());
    EXPECT_EQ(shaped.out, InGroups(cipher, c.size, c.perLine));
  }
}

// The same settings give the prepared plaintext back, grouped or not:
// blanks and line ends of grouped ciphertext are dropped on the way in.
TEST(OperatorTools, RoundTrips) {
  for (const std::vector<std::string>& settings :
       {std::vector<std::string>{"-M4", "-GBLUE", "-RAXQZ", "-SABCD"},
        std::vector<std::string>{"-MI", "-UA", "-W213", "-GABL", "-SAMFINVPSTUWZ"},
        std::vector<std::string>{"-MG", "-W231", "-GNGRQ"}}) {
    SCOPED_TRACE(settings[0]);
    std::vector<std::string> sending = settings;
    for (const char* tool : {"--prepare", "--groups=5"}) sending.push_back(tool);
    const ProgramResult cipher = RunTromlex(sending, kOrder);
    ASSERT_EQ(cipher.status, 0) << cipher.err;
    std::vector<std::string> receiving = settings;
    const ProgramResult back = RunTromlex(receiving, cipher.out);
    EXPECT_EQ(LettersOf(back.out), kPrepared);
    receiving.push_back("--groups=5");
    const ProgramResult grouped = RunTromlex(receiving, cipher.out);
    EXPECT_EQ(LettersOf(grouped.out), kPrepared);
    EXPECT_TRUE(std::regex_search(grouped.out, std::regex("^[A-Z]{5} [A-Z]{5} "))) << grouped.out;
  }
}

// In targets the line ends are CR LF; each file ends its last line, and a
// common target keeps its empty line between files. On the screen the text
// of each file stands in its groups under its "Bearbeite" line.
TEST(OperatorTools, GroupsInTargetsAndOnTheScreen) {
  ScratchDir dir;
  dir.Write("a.txt", std::string(12, 'a'));
  dir.Write("b.txt", "b\xC3\xA4 b\n");
  const ProgramResult common = RunTromlex(
      {"--prepare", "--groups=5", "--line=2", "-ZOUT.EMA", "a.txt", "b.txt"}, "", dir.path());
  ASSERT_EQ(common.status, 0) << common.err;
  EXPECT_TRUE(std::regex_match(dir.Read("OUT.EMA"),
                               std::regex("[A-Z]{5} [A-Z]{5}\r\n[A-Z]{2}\r\n\r\n[A-Z]{5}\r\n")))
      << dir.Read("OUT.EMA");
  const ProgramResult beside = RunTromlex({"--groups=3", "-Z", "a.txt"}, "", dir.path());
  ASSERT_EQ(beside.status, 0) << beside.err;
  EXPECT_EQ(dir.Read("a.EMA").size(), 12u + 3u + 2u);
  const ProgramResult screen = RunTromlex({"--groups=5", "--line=2", "a.txt"}, "", dir.path());
  ASSERT_EQ(screen.status, 0) << screen.err;
  EXPECT_TRUE(std::regex_search(screen.out,
                                std::regex("Bearbeite a\\.txt\n[A-Z]{5} [A-Z]{5}\n[A-Z]{2}\n$")))
      << screen.out;
}

// Debug mode writes one trace line per letter of the prepared text, and
// never groups them.
TEST(OperatorTools, DebugTracesThePreparedLetters) {
  const ProgramResult r = RunTromlex({"-D", "--prepare", "--groups=2"}, "\xC3\xA4 1\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // A E X E I N S: seven letters, seven trace lines, no line of groups.
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 7u) << r.out;
  EXPECT_EQ(lines[0].substr(0, 3), " A ");
  EXPECT_EQ(lines[2].substr(0, 3), " X ");
}

// Bad values are refused with a message before anything is written: a
// target the line names keeps what it holds.
TEST(OperatorTools, BadValuesAreRefused) {
  ScratchDir dir;
  dir.Write("OUT.EMA", "kept\n");
  dir.Write("a.txt", "abc\n");
  struct Case {
    std::vector<std::string> args;
    std::string inError;
    bool terminal = false;
  };
  const Case cases[] = {
      {{"--groups=0"}, "--groups=0"},
      {{"--groups=11"}, "--groups=11"},
      {{"--groups=x"}, "--groups=x"},
      {{"--groups=5", "--line=0"}, "--line=0"},
      {{"--line=5"}, "--groups"},
      {{"--new-key=0"}, "--new-key=0"},
      {{"--new-key=400"}, "--new-key=400"},
      {{"--prepare=xx"}, "--prepare=xx"},
      {{"--prepare"}, "interaktiven Maschine", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    SCOPED_TRACE(args[0]);
    if (!c.terminal) {
      args.push_back("-ZOUT.EMA");
      args.push_back("a.txt");
    }
    RunSpec request;
    request.args = args;
    request.cwd = dir.path();
    request.stdinTerminal = c.terminal;
    const ProgramResult r = RunProgram(request);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, c.inError)) << r.err;
    EXPECT_EQ(dir.Read("OUT.EMA"), "kept\n");
  }
}

// The settings report of a run with the printed words shows every value
// the key line gave.
void ExpectKeyTaken(const std::string& line, const std::string& cwd) {
  SCOPED_TRACE(line);
  std::vector<std::string> args = Words(line);
  args.push_back("a.txt");
  const ProgramResult r = RunTromlex(args, "", cwd);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::pair<char, const char*> labels[] = {{'G', "Grundstellung: "},
                                                 {'R', "Ringstellung : "},
                                                 {'W', "Walzenlage   : "},
                                                 {'U', "Umkehrwalze  : "}};
  for (const std::string& word : Words(line)) {
    const std::string value = word.substr(2);
    for (const auto& [option, label] : labels) {
      if (word[1] == option) {
        EXPECT_TRUE(Contains(r.out, label + value + "\n")) << r.out;
      }
    }
    for (std::size_t k = 0; word[1] == 'S' && k < value.size(); k += 2) {
      EXPECT_TRUE(Contains(r.out, "(" + value.substr(k, 2) + ")")) << r.out;
    }
  }
  EXPECT_TRUE(std::regex_search(r.out, std::regex("Bearbeite a\\.txt\n[A-Z]{3}\n$"))) << r.out;
}

TEST(OperatorTools, NewKeysGivenBackEncipher) {
  ScratchDir dir;
  dir.Write("a.txt", "abc\n");
  const ProgramResult first = RunTromlex({"--new-key", "-M4"});
  const ProgramResult second = RunTromlex({"--new-key", "-M4"});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(Lines(first.out).size(), 1u);
  EXPECT_NE(first.out, second.out);
  EXPECT_TRUE(std::regex_match(
      first.out, std::regex("-M4 -U[BC] -W[BC][1-8]{3} -R[A-Z]{4} -S([A-Z]{2}){10} -G[A-Z]{4}\n")))
      << first.out;
  ExpectKeyTaken(Lines(first.out)[0], dir.path());
  ExpectKeyTaken(Lines(second.out)[0], dir.path());

  // Only the model option acts: no target is created, no source read.
  const ProgramResult sheet =
      RunTromlex({"--new-key=31", "-MI", "-ZOUT.EMA", "a.txt"}, "", dir.path());
  ASSERT_EQ(sheet.status, 0) << sheet.err;
  EXPECT_FALSE(dir.Exists("OUT.EMA"));
  const std::vector<std::string> lines = Lines(sheet.out);
  ASSERT_EQ(lines.size(), 31u);
  std::set<std::string> keys;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    char day[24];
    std::snprintf(day, sizeof day, "-%02d -MI ", static_cast<int>(31 - k));
    EXPECT_EQ(lines[k].substr(0, 8), day);
    keys.insert(lines[k].substr(4));
    ExpectKeyTaken(lines[k], dir.path());
  }
  EXPECT_EQ(keys.size(), 31u);
}

// G+ where nothing on standard output shows the settings: the drawn basic
// setting goes to standard error, and with it the text comes back.
TEST(OperatorTools, DrawnBasicSettingOnStandardError) {
  ScratchDir dir;
  dir.Write("a.txt", "Geheime Kommandosache\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool reported;
  };
  const Case cases[] = {
      {"the filter", {"-M4", "-G+", "-"}, true},
      {"--quiet into a target", {"--quiet", "-G+", "-ZOUT.EMA", "a.txt"}, true},
      {"the header shows it", {"-G+", "-ZOUT.EMA", "a.txt"}, false},
      {"a later G sets it", {"-G+", "-GABC", "-"}, false},
  };
  const std::regex report("G\\+ zog die Grundstellung ([A-Z]+) \\(zum Dechiffrieren: -G\\1\\)\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult r = RunTromlex(c.args, "Geheime Kommandosache\n", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch drawn;
    EXPECT_EQ(std::regex_search(r.err, drawn, report), c.reported) << r.err;
    if (!c.reported) continue;
    const std::string cipher = c.args[0] == "--quiet" ? dir.Read("OUT.EMA") : r.out;
    std::vector<std::string> back = {"-G" + drawn[1].str()};
    if (c.args[0] == "-M4") back.insert(back.begin(), "-M4");
    EXPECT_EQ(RunTromlex(back, cipher).out, "GEHEIMEKOMMANDOSACHE\n");
  }
}

}  // namespace
}  // namespace tromlex::testing
