#include "engine/machine_table.h"
#include "runtime/cp437.h"
#include "runtime/messages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "options_fixture.h"
#include "tests/support/german_texts.h"
#include "tests/support/golden.h"

namespace tromlex::test {
namespace {

using UsageTest = OptionsTest;

std::string Utf8(const std::string& cp437) {
  std::string out;
  char buffer[4];
  for (char ch : cp437) {
    if (ch == '\n') {
      out += '\n';
    } else {
      out.append(buffer, EncodeUtf8(Cp437ToUnicode(static_cast<unsigned char>(ch)), buffer));
    }
  }
  return out;
}

// Golden files hold the text as UTF-8, so that they can be read by eye; the
// bytes themselves are checked apart.
void ExpectGolden(const std::string& text, const std::string& name) {
  testing::ExpectGolden(text, "tests/options/golden/" + name);
}

TEST_F(UsageTest, BatchFormMatchesGolden) {
  ShowUsage(*console_, false);
  ExpectGolden(Utf8(Output()), "usage_batch.txt");
  EXPECT_EQ(std::count(Output().begin(), Output().end(), '\n'), 24) << "24 lines, all ended";
  EXPECT_EQ(Output().back(), '\n');
}

TEST_F(UsageTest, InteractiveFormMatchesGolden) {
  ShowUsage(*console_, true);
  ExpectGolden(Utf8(Output()), "usage_interactive.txt");
  EXPECT_EQ(std::count(Output().begin(), Output().end(), '\n'), 22)
      << "23 lines, the last one open";
  EXPECT_TRUE(Output().ends_with("d::=<Dateiname>"));
}

TEST_F(UsageTest, TextIsCodePage437) {
  ShowUsage(*console_, false);
  const std::string batch = Output();
  EXPECT_NE(batch.find("Auto-Schl\x81\xE1ler"), std::string::npos);
  EXPECT_NE(batch.find("  v  \xDA\xC4\xBF    \xDA\xC4\xBF    \xDA\xC4\xBF  "), std::string::npos);
  EXPECT_NE(batch.find("     \xC0\xC4\xD9    \xC0\xC4\xD9    \xC0\xC4\xD9  "), std::string::npos);
  Start(true);
  ShowUsage(*console_, true);
  EXPECT_NE(Output().find("Verz\x94gerung"), std::string::npos);
  for (char ch : Output()) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= ' ');
}

TEST_F(UsageTest, PictureColumnsAndLengths) {
  ShowUsage(*console_, false);
  std::vector<std::string> lines;
  std::string line;
  for (char ch : Output()) {
    if (ch == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += ch;
    }
  }
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1].size(), 52u);
  for (int k = 2; k <= 9; ++k) EXPECT_EQ(lines[k].size(), 51u) << "picture line " << k;
  for (int k : {3, 4, 6, 8}) {
    SCOPED_TRACE(k);
    const std::string& l = lines[k];
    const char letter = l[16];
    EXPECT_TRUE(letter >= 'A' && letter <= 'Z');
    for (int column : {17, 27, 34, 41, 49}) EXPECT_EQ(l[column - 1], letter);
    EXPECT_EQ(l[47], '<');
  }
  EXPECT_EQ(lines[3][22], '|');
  EXPECT_EQ(lines[4][22], '|');
  EXPECT_EQ(lines[5][22], 'v');
  EXPECT_EQ(lines[4].substr(1, 7), "Tromlex");
}

// In the help window (ten rows inside, no wrap) the option list stays in view
// and the cursor waits at the end of the last line.
TEST_F(UsageTest, InteractiveFormFillsTheHelpWindow) {
  WindowSpec layout;
  layout.left = 0, layout.top = 0, layout.right = 79, layout.bottom = 11, layout.framed = true,
  layout.wrap = false;
  std::memcpy(layout.frameChars, "\xDA\xC4\xBF\xB3\xB3\xC0\xC4\xD9", 8);
  console_->OpenWindow(layout);
  ShowUsage(*console_, true);
  const Screen& screen = console_->GetScreen();
  const char* expected[] = {"Optionen:", "",    " G(", " Mm", " R[",
                            " S[",       " Uu", " Vt", " W[", " Z[d]"};
  for (int row = 0; row < 10; ++row) {
    SCOPED_TRACE(row);
    const std::string shown = ScreenRowCp437(screen, row + 1).substr(1);
    EXPECT_EQ(shown.rfind(expected[row], 0), 0u) << shown;
  }
  EXPECT_EQ(console_->Row(), 10);
  EXPECT_EQ(console_->Column(),
            1 + static_cast<int>(std::strlen(" Z[d]         Zieldatei       d::=<Dateiname>")));
}

// A further machine lists its own options; Enigma I shows every form the
// further machines add (UKW-D, the Uhr, five wheels).
TEST_F(UsageTest, FurtherMachineBatchFormMatchesGolden) {
  Start(false);
  Apply("MI");
  ShowUsage(*console_, false, machine());
  ExpectGolden(Utf8(Output()), "usage_batch_enigma_i.txt");
}

// Each form in English has the German one's lines, and no German in them.
TEST_F(UsageTest, EnglishFormsMatchGolden) {
  struct Form {
    const char* name;
    bool interactive;
    const char* model;
  };
  const Form forms[] = {
      {"usage_batch.txt", false, ""},
      {"usage_interactive.txt", true, ""},
      {"usage_batch_enigma_i.txt", false, "MI"},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    std::string german;
    for (const char* language : {"de", "en"}) {
      SetLanguage(FindLanguage(language));
      Start(form.interactive);
      Apply(form.model);
      ShowUsage(*console_, form.interactive, machine());
      if (std::strcmp(language, "de") == 0) {
        german = Output();
        continue;
      }
      ExpectGolden(Utf8(Output()), (std::string("en/") + form.name).c_str());
      EXPECT_EQ(std::count(Output().begin(), Output().end(), '\n'),
                std::count(german.begin(), german.end(), '\n'));
      EXPECT_EQ(testing::GermanTextsIn(Utf8(Output())), std::vector<std::string>{});
    }
    SetLanguage(kSourceLanguage);
  }
}

TEST_F(UsageTest, FurtherMachinesFitTheHelpWindow) {
  for (const MachineRecord& record : MachineTable()) {
    if (record.fixedUsage) continue;
    SCOPED_TRACE(record.name);
    Start(true);
    Apply(std::string("M") + record.modelChar);
    const std::string before = Output();
    ShowUsage(*console_, true, machine());
    const std::string text = Output().substr(before.size());
    std::vector<std::string> lines;
    std::string line;
    for (char ch : text) {
      if (ch == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += ch;
      }
    }
    lines.push_back(line);
    EXPECT_TRUE(text.ends_with("d::=<Dateiname>")) << "the last line stays open";
    // The help window shows the last ten lines, 60 columns wide: the
    // heading with the machine's name is among them, and no line is cut.
    ASSERT_GE(lines.size(), 10u);
    bool heading = false;
    for (std::size_t k = lines.size() - 10; k < lines.size(); ++k) {
      EXPECT_LE(lines[k].size(), 60u) << lines[k];
      if (lines[k].starts_with("Optionen f\x81r ")) heading = true;
    }
    EXPECT_TRUE(heading);
    EXPECT_NE(text.find(RecordOf(machine()).name), std::string::npos);
  }
}

// The original models keep their fixed text whatever the machine record
// behind them.
TEST_F(UsageTest, OriginalModelsKeepTheirFixedText) {
  for (const char* model : {"M3", "M4", "MD"}) {
    SCOPED_TRACE(model);
    Start(false);
    ShowUsage(*console_, false);
    const std::string fixedText = Output();
    Start(false);
    Apply(model);
    ShowUsage(*console_, false, machine());
    EXPECT_EQ(Output(), fixedText);
  }
}

}  // namespace
}  // namespace tromlex::test
