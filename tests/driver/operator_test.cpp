// The operator's tools in themselves: the preparation rules, the grouping
// count, the long options' values and the keys a key sheet gives out.
#include "driver/operator.h"

#include "engine/machine_table.h"
#include "engine/settings.h"
#include "options/groups.h"
#include "options/long_options.h"
#include "runtime/services.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/driver/batch_setup.h"
#include <gtest/gtest.h>

namespace tromlex {
namespace {

std::string Prepare(const std::string& text, PrepareRules rules, std::size_t piece) {
  Preparer preparer(rules);
  std::string letters;
  std::vector<char> out(Preparer::Room(piece));
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t at = 0; at < text.size(); at += piece) {
    const std::size_t take = std::min(piece, text.size() - at);
    letters.append(out.data(), preparer.Feed(bytes + at, take, out.data()));
  }
  letters.append(out.data(), preparer.Finish(out.data()));
  return letters;
}

TEST(Preparer, WritesThePlaintextAsTheOperatorsDid) {
  struct Case {
    const char* what;
    std::string text;
    std::string german, english;
  };
  const Case cases[] = {
      {"the example", "Angriff um 5 Uhr!", "ANGRIFFXUMXFUENFXUHR", "ANGRIFFXUMXFIVEXUHR"},
      {"UTF-8 umlauts and sharp s",
       "\xC3\xA4\xC3\xB6\xC3\xBC \xC3\x84\xC3\x96\xC3\x9C \xC3\x9F"
       "\xE1\xBA\x9E",
       "AEOEUEXAEOEUEXSSSS", "AEOEUEXAEOEUEXSSSS"},
      {"code page 437 umlauts", "\x84\x94\x81 \x8E\x99\x9A \xE1", "AEOEUEXAEOEUEXSS",
       "AEOEUEXAEOEUEXSS"},
      {"Latin-1 umlauts", "K\xE4se \xF6\xFC\xC4\xD6\xDC\xDF", "KAESEXOEUEAEOEUESS",
       "KAESEXOEUEAEOEUESS"},
      {"every digit", "0123456789", "NULLEINSZWODREIVIERFUENFSECHSSIEBENACHTNEUN",
       "ZEROONETWOTHREEFOURFIVESIXSEVENEIGHTNINE"},
      {"a number of several digits, a letter after it", "1945 15h", "EINSNEUNVIERFUENFXEINSFUENFH",
       "ONENINEFOURFIVEXONEFIVEH"},
      {"runs of blanks and punctuation, line ends", "Nord -- Ost,\n\tWest", "NORDXOSTXWEST",
       "NORDXOSTXWEST"},
      {"no X at the start or the end", " \"...Halt!\"\n\n", "HALT", "HALT"},
      {"other letters and signs are dropped", "caf\xC3\xA9 na\xC3\xAFve \xE2\x80\x9EJa\xE2\x80\x9C",
       "CAFXNAVEXJA", "CAFXNAVEXJA"},
      {"a broken UTF-8 character at the end", "ab\xC3", "AB", "AB"},
      {"nothing but gaps", " ,.;\n", "", ""},
      {"nothing", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fed whole and byte by byte, so a character or a gap cut by the end of
    // a piece is met everywhere.
    for (std::size_t piece : {std::max<std::size_t>(c.text.size(), 1), std::size_t{1}}) {
      EXPECT_EQ(Prepare(c.text, PrepareRules::kGerman, piece), c.german);
      EXPECT_EQ(Prepare(c.text, PrepareRules::kEnglish, piece), c.english);
    }
  }
}

// The longest spelling after a gap fills the room Feed asks for.
TEST(Preparer, StaysInsideItsRoom) {
  const std::string sevens(64, '7');
  std::string text;
  for (char c : sevens) text += std::string(" ") + c;
  Preparer preparer(PrepareRules::kGerman);
  std::vector<char> out(Preparer::Room(text.size()) + 1, '#');
  const std::size_t n =
      preparer.Feed(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data());
  EXPECT_LE(n, Preparer::Room(text.size()));
  EXPECT_EQ(out[Preparer::Room(text.size())], '#');
  EXPECT_EQ(std::string(out.data(), 14), "SIEBENXSIEBENX");
}

std::string Grouped(int size, int perLine, int letters) {
  LetterGroups groups;
  groups.size = static_cast<std::uint8_t>(size);
  groups.perLine = static_cast<std::uint8_t>(perLine);
  std::string text;
  for (int k = 0; k < 2; ++k) {  // two texts: the second starts afresh
    for (int i = 0; i < letters; ++i) {
      const GroupBreak gap = groups.BeforeLetter();
      if (gap == GroupBreak::kBlank) text += ' ';
      if (gap == GroupBreak::kLineEnd) text += '\n';
      text += static_cast<char>('a' + i % 26);
    }
    text += groups.EndText() ? "|\n" : "|";
  }
  return text;
}

TEST(LetterGroups, PutsBlanksAndLineEndsBetweenTheLetters) {
  struct Case {
    int size, perLine, letters;
    std::string text;
  };
  const Case cases[] = {
      {5, 10, 12, "abcde fghij kl|\nabcde fghij kl|\n"},
      {2, 2, 9, "ab cd\nef gh\ni|\nab cd\nef gh\ni|\n"},
      {4, 1, 8, "abcd\nefgh|\nabcd\nefgh|\n"},
      {1, 3, 4, "a b c\nd|\na b c\nd|\n"},
      {5, 10, 0, "||"},
      {0, 10, 3, "abc|\nabc|\n"},  // no groups: the letters as they come
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " x " << c.perLine << ", " << c.letters);
    EXPECT_EQ(Grouped(c.size, c.perLine, c.letters), c.text);
  }
}

int Status(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
  return 0;
}

TEST(OperatorOptions, ValuesAndRefusals) {
  struct Case {
    const char* word;
    bool known;
    int status;
    int groupSize = 0, groupsPerLine = 10;
    PrepareRules prepare = PrepareRules::kNone;
    int newKeyDays = kNoNewKey;
  };
  const PrepareRules none = PrepareRules::kNone, de = PrepareRules::kGerman,
                     en = PrepareRules::kEnglish;
  const Case cases[] = {
      {"--groups=4", true, 0, 4, 10, none, kNoNewKey},
      {"--groups=10", true, 0, 10, 10, none, kNoNewKey},
      {"--groups", true, 0, 5, 10, none, kNoNewKey},
      {"--line=3", true, 0, 0, 3, none, kNoNewKey},
      {"--prepare", true, 0, 0, 10, de, kNoNewKey},
      {"--prepare=de", true, 0, 0, 10, de, kNoNewKey},
      {"--prepare=en", true, 0, 0, 10, en, kNoNewKey},
      {"--new-key", true, 0, 0, 10, none, 0},
      {"--new-key=31", true, 0, 0, 10, none, 31},
      {"--new-key=1", true, 0, 0, 10, none, 1},
      {"--groups=0", true, 2},
      {"--groups=11", true, 2},
      {"--groups=x", true, 2},
      {"--groups=", true, 2},
      {"--groups=-5", true, 2},
      {"--groups=00005", true, 2},
      {"--line=0", true, 2},
      {"--line", true, 2},
      {"--line=100", true, 2},
      {"--new-key=0", true, 2},
      {"--new-key=400", true, 2},
      {"--new-key=32", true, 2},
      {"--prepare=xx", true, 2},
      {"--prepare=", true, 2},
      {"--groupsize=4", false, 0},
      {"--prepared", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    OperatorTools tools;
    const char* value = nullptr;
    const LongOptionRow* row = FindLongOption(c.word, &value);
    EXPECT_EQ(row != nullptr, c.known);
    if (row == nullptr) continue;
    EXPECT_EQ(Status([&] { TakeOperatorOption(row->option, c.word, value, tools); }), c.status);
    if (c.status != 0) continue;
    EXPECT_EQ(tools.groupSize, c.groupSize);
    EXPECT_EQ(tools.groupsPerLine, c.groupsPerLine);
    EXPECT_EQ(tools.prepare, c.prepare);
    EXPECT_EQ(tools.newKeyDays, c.newKeyDays);
  }
}

TEST(OperatorOptions, WhatTheWholeLineTells) {
  OperatorTools lineAlone;
  lineAlone.lineGiven = true;
  OperatorTools grouped;
  grouped.groupSize = 5;
  OperatorTools prepared;
  prepared.prepare = PrepareRules::kGerman;
  OperatorTools sheet = prepared;
  sheet.newKeyDays = 3;
  struct Case {
    const char* what;
    OperatorTools tools;
    bool interactive;
    int status;
  };
  const Case cases[] = {
      {"--line without --groups", lineAlone, false, 2},
      {"groups in batch mode", grouped, false, 0},
      {"groups at the interactive machine", grouped, true, 0},
      {"prepared at the interactive machine", prepared, true, 2},
      {"a key sheet acts alone", sheet, true, 0},
      {"nothing asked", OperatorTools{}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Status([&] { CheckOperatorTools(c.tools, c.interactive); }), c.status);
  }
}

TEST(OperatorOptions, TheModelOfAnOptionString) {
  const std::pair<const char*, char> cases[] = {
      {"", '3'},     {"GABC", '3'}, {"M4 GABC", '4'}, {"m4", '4'},       {"MI M4", '4'},
      {"M4MD", 'D'}, {"GM4", '3'},  {"-M4", '3'},     {"WB123 MC", 'C'},
  };
  for (const auto& [options, model] : cases) {
    SCOPED_TRACE(options);
    EXPECT_EQ(ModelCharacterOf(options), model);
  }
}

// A fixed sequence in place of the secure source, so the draws repeat.
std::uint32_t sequence = 1;
bool Sequence(void* buffer, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (std::size_t i = 0; i < size; ++i) {
    sequence = sequence * 1103515245u + 12345u;
    bytes[i] = static_cast<unsigned char>(sequence >> 16);
  }
  return true;
}
bool Failing(void*, std::size_t) {
  errno = ENOSYS;
  return false;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A key line as the option string the program joins from its words.
std::string OptionString(const std::string& line) {
  std::string options;
  std::istringstream words(line);
  for (std::string word; words >> word;) options += (options.empty() ? "" : " ") + word.substr(1);
  return options;
}

std::string ArgumentOf(const std::string& line, char option) {
  std::istringstream words(line);
  for (std::string word; words >> word;)
    if (word.size() > 1 && word[1] == option) return word.substr(2);
  return "";
}

std::string Rings(const MachineState& m) {
  std::string letters;
  for (int slot = m.wheelCount; slot >= 1; --slot) letters += IndexLetter(m.ringSetting[slot]);
  return letters;
}

// Every machine's keys: the settings drawn are a machine, and the line
// printed for them, set up through the option language, is that machine.
TEST(NewKeys, EveryMachineTakesItsKeyLine) {
  for (const MachineRecord& record : MachineTable()) {
    SCOPED_TRACE(record.name);
    for (int round = 0; round < 20; ++round) {
      const MachineSettings key = DrawKey(record, Sequence);
      const std::string line = KeyOptionLine(key);
      SCOPED_TRACE(line);
      MachineState built{};
      ASSERT_EQ(BuildMachine(key, BuiltInWheelSet(), built), SettingsFault::kNone);
      BatchSetup typed(OptionString(line));
      const MachineState& machine = typed.session.machine;
      EXPECT_EQ(machine.machineIndex, built.machineIndex);
      EXPECT_EQ(Positions(machine), Positions(built));
      EXPECT_EQ(Rings(machine), Rings(built));
      EXPECT_EQ(std::memcmp(machine.wheelOrder, built.wheelOrder, sizeof built.wheelOrder), 0);
      EXPECT_EQ(std::memcmp(machine.plugboard, built.plugboard, sizeof built.plugboard), 0);
      EXPECT_EQ(std::memcmp(machine.reflector, built.reflector, sizeof built.reflector), 0);
      EXPECT_EQ(BasicSetting(machine), ArgumentOf(line, 'G'));
      EXPECT_EQ(Rings(machine), ArgumentOf(line, 'R'));
      // Three different wheels, ten plug pairs where there is a plugboard.
      EXPECT_EQ(std::set<Word>(key.wheels + 1, key.wheels + 4).size(), 3u);
      int plugged = 0;
      for (int x = 0; x < 26; ++x)
        plugged += machine.plugboard[x] != IndexLetter(static_cast<Word>(x));
      EXPECT_EQ(plugged, record.plugboard ? 20 : 0);
      EXPECT_EQ(HasUkwD(machine), record.ukwDOnly);
    }
  }
}

TEST(NewKeys, SheetsAndOneKey) {
  struct Case {
    char model;
    int days;
    std::size_t lines;
  };
  for (const Case& c : {Case{'4', 0, 1}, Case{'I', 31, 31}, Case{'K', 1, 1}, Case{'C', 7, 7}}) {
    SCOPED_TRACE(::testing::Message() << c.model << " " << c.days);
    BatchSetup out("");
    WriteNewKeys(out.console, ModelOptionMachine(c.model), c.days, Sequence);
    const std::vector<std::string> lines = Lines(out.Screen());
    ASSERT_EQ(lines.size(), c.lines);
    std::set<std::string> keys;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      std::string key = lines[k];
      if (c.days > 0) {
        // The day first, the last day at the top.
        char day[16];
        std::snprintf(day, sizeof day, "-%02d ", c.days - static_cast<int>(k));
        EXPECT_EQ(key.substr(0, 4), day);
        key = key.substr(4);
      }
      EXPECT_EQ(key.substr(0, 4), std::string("-M") + c.model + " ");
      keys.insert(key);
    }
    EXPECT_EQ(keys.size(), lines.size());
  }
}

TEST(NewKeys, AFailingRandomSourceWritesNothing) {
  BatchSetup out("");
  EXPECT_EQ(Status([&] { WriteNewKeys(out.console, ModelOptionMachine('3'), 31, Failing); }), 1);
  EXPECT_EQ(out.Screen(), "");
}

}  // namespace
}  // namespace tromlex
