// The table of option letters and the machine table against the texts that
// list them: the fixed usage text of models D, M3 and M4, the further
// machines' usage text, the --help list, the README and the manual page.
#include "engine/machine_table.h"
#include "options/long_options.h"
#include "options/option_letters.h"
#include "runtime/cp437.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "options_fixture.h"

namespace tromlex::test {
namespace {

using OptionTableTest = OptionsTest;

std::vector<const MachineRecord*> EveryMachine() {
  std::vector<const MachineRecord*> machines;
  for (const MachineRecord& record : MachineTable()) machines.push_back(&record);
  return machines;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string SourceFile(const char* name) {
  const char* root = std::getenv("TROMLEX_SOURCE_DIR");
  return root != nullptr ? ReadWhole(std::filesystem::path(root) / name) : std::string();
}

// In each mode the fixed text lists exactly the letters the table lists
// there, each by the line its row carries.
TEST_F(OptionTableTest, FixedUsageTextAgreesWithTheTable) {
  for (bool interactive : {true, false}) {
    SCOPED_TRACE(interactive ? "interactive" : "batch");
    std::string fixedLetters, tableLetters;
    std::set<Msg> fixedLines;
    for (Msg line : FixedOptionLines(interactive)) {
      fixedLetters += Text(line)[1];
      fixedLines.insert(line);
    }
    for (const OptionLetter& row : OptionLetters()) {
      if ((row.listed & ModeOf(interactive)) == 0) continue;
      tableLetters += row.letter;
      EXPECT_EQ(fixedLines.count(UsageLine(row, interactive)), 1u)
          << Text(UsageLine(row, interactive));
    }
    EXPECT_EQ(fixedLetters, tableLetters);
  }
}

// The model line of a further machine's usage text names every machine of
// the table once, in rows that fit the help window.
TEST_F(OptionTableTest, ModelLineNamesEveryMachine) {
  std::multiset<char> expected;
  for (const MachineRecord* record : EveryMachine()) expected.insert(record->modelChar);
  Start(false);
  Apply("MK");
  ShowUsage(*console_, false, machine());
  std::multiset<char> named;
  bool inModelLine = false;
  for (const std::string& line : Lines(Output())) {
    if (line.starts_with(" Mm ")) {
      inModelLine = true;
    } else if (!line.starts_with("    ")) {
      inModelLine = false;
    }
    if (!inModelLine) continue;
    EXPECT_LE(line.size(), 60u) << line;
    for (char ch : line.substr(34))
      if (ch != '/') named.insert(ch);
  }
  EXPECT_EQ(named, expected);
}

// --help lists every further machine by its character and name, and after
// UKW-D and the Uhr exactly the machines that take them.
TEST_F(OptionTableTest, HelpListNamesEveryMachine) {
  ShowPosixAdditions(*console_);
  const std::string text = Output();
  for (const std::string& line : Lines(text)) EXPECT_LE(line.size(), 72u) << line;
  // The names in parentheses after a part, over as many lines as they take.
  auto listed = [&](const std::string& part) {
    std::string inside;
    const std::size_t open = text.find(part + " (");
    if (open == std::string::npos) return std::set<std::string>{};
    for (std::size_t k = open + part.size() + 2; k < text.size() && text[k] != ')'; ++k) {
      if (text[k] == '\n') continue;
      if (text[k] == ' ' && (inside.empty() || inside.back() == ' ')) continue;
      inside += text[k];
    }
    std::set<std::string> names;
    for (std::size_t at = 0; at <= inside.size();) {
      const std::size_t end = std::min(inside.find(", ", at), inside.size());
      names.insert(inside.substr(at, end - at));
      at = end + 2;
    }
    return names;
  };
  std::set<std::string> takeUkwD, takeUhr;
  for (const MachineRecord* record : EveryMachine()) {
    SCOPED_TRACE(record->name);
    if (!record->fixedUsage) {
      const std::string entry = std::string(" M") + record->modelChar + ' ' + record->name;
      EXPECT_TRUE(text.find(entry + "  ") != std::string::npos ||
                  text.find(entry + "\n") != std::string::npos);
    }
    if (record->ukwD || record->ukwDOnly) takeUkwD.insert(record->name);
    if (record->uhr) takeUhr.insert(record->name);
  }
  EXPECT_EQ(listed("UKW-D"), takeUkwD);
  EXPECT_EQ(listed("zehn Paare"), takeUhr);
}

// The README's tables and the manual page's option list have an entry for
// every machine, every option letter and every long option.
TEST_F(OptionTableTest, ReadmeAndManualPageListEveryMachineAndLetter) {
  const std::string readme = SourceFile("README.md");
  const std::string manual = SourceFile("driver/tromlex.1");
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(manual.empty());
  for (const MachineRecord* record : EveryMachine()) {
    SCOPED_TRACE(record->name);
    if (!record->fixedUsage) {
      EXPECT_NE(readme.find(std::string("\n| `M") + record->modelChar + "` | "), std::string::npos);
    }
    EXPECT_NE(manual.find(std::string("\n.B ") + record->modelChar + "\n("), std::string::npos);
  }
  for (const OptionLetter& row : OptionLetters()) {
    SCOPED_TRACE(row.letter);
    EXPECT_NE(readme.find(std::string("\n| ") + row.letter + " | `"), std::string::npos);
    bool documented = false;
    for (const char* form : {".B ", ".BI ", ".BR "})
      documented |= manual.find(std::string(".TP\n") + form + row.letter) != std::string::npos;
    EXPECT_TRUE(documented);
  }
  for (const LongOptionRow& row : LongOptions()) {
    SCOPED_TRACE(row.word);
    EXPECT_NE(readme.find(std::string("`") + row.word), std::string::npos);
    std::string escaped;
    for (const char* p = row.word; *p != '\0'; ++p)
      escaped += *p == '-' ? "\\-" : std::string(1, *p);
    EXPECT_NE(manual.find(".TP\n.B " + escaped), std::string::npos);
  }
}

// --help lists the long options by their rows, and the scanner knows each
// row's word, with a value where the row takes one, and no other.
TEST_F(OptionTableTest, LongOptionsByTheirRows) {
  ShowPosixAdditions(*console_);
  for (const LongOptionRow& row : LongOptions()) {
    SCOPED_TRACE(row.word);
    if (row.listed) {
      // The line up to its placeholder, if any; the output is code page 437.
      std::string help;
      for (const char* p = Text(row.help); *p != '\0' && *p != '%'; ++p) {
        const auto lead = static_cast<unsigned char>(*p);
        if (lead < 0x80) {
          help += *p;
        } else if (lead >= 0xC2 && lead <= 0xDF && p[1] != '\0') {
          const char32_t ch = static_cast<char32_t>((lead & 0x1F) << 6 | (p[1] & 0x3F));
          help += static_cast<char>(UnicodeToCp437(ch));
          ++p;
        }
      }
      EXPECT_NE(Output().find(help), std::string::npos) << Text(row.help);
    }
    const char* value = "unset";
    EXPECT_EQ(FindLongOption(row.word, &value), &row);
    EXPECT_EQ(value, nullptr);
    const std::string withValue = std::string(row.word) + "=5";
    EXPECT_EQ(FindLongOption(withValue.c_str(), &value), row.takesValue ? &row : nullptr);
    if (row.takesValue) {
      EXPECT_STREQ(value, "5");
    }
    EXPECT_EQ(FindLongOption((std::string(row.word) + "x").c_str(), &value), nullptr);
  }
}

}  // namespace
}  // namespace tromlex::test
