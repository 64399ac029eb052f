#include <cstring>
#include <string>

#include "options_fixture.h"

namespace tromlex::test {
namespace {

struct Case {
  const char* before;  // applied first, its redraw set ignored
  const char* text;
  const char* settings;  // Describe(): model, wheels, reflector, rings, basic, plugs
  const char* redraw;    // F frames, T tables, L letters
};

using OptionLanguageTest = OptionsTest;

const Case kCases[] = {
    // The start-up string and the model defaults.
    {"", "", "3 1.2.3 1 AAA AAA -", "---"},
    {"", "M3 S*", "3 1.2.3 1 AAA AAA -", "FTL"},
    {"", "M4", "4 12.1.2.3 3 AAAA AAAA -", "FTL"},
    {"SAB", "MD", "D -.9.10.11 0 AAAA AAAA AB", "FTL"},
    {"", "md", "D -.9.10.11 0 AAAA AAAA -", "FTL"},
    {"", "MX", "3 1.2.3 1 AAA AAA -", "FTL"},
    {"", "M+", "3 1.2.3 1 AAA AAA -", "FTL"},
    {"", "M4MD", "D -.9.10.11 0 AAAA AAAA -", "FTL"},
    {"W543 GBCD", "M3", "3 1.2.3 1 AAA AAA -", "FTL"},
    // An "M" that is no model option.
    {"", "M", "3 1.2.3 1 AAA AAA -", "---"},
    {"", "M G", "3 1.2.3 1 AAA AAA -", "--L"},
    {"", "GBM4", "3 1.2.3 1 AAA BMA -", "--L"},
    // Blanks before a model option: every blank marks a word start.
    {"", " M4", "4 12.1.2.3 3 AAAA AAAA -", "FTL"},
    {"", "GB  M4", "4 12.1.2.3 3 AAAA BAAA -", "FTL"},
    {"", "M4 MD", "D -.9.10.11 0 AAAA AAAA -", "FTL"},
    {"", "-M4", "3 1.2.3 1 AAA AAA -", "---"},
    // Model options act before everything else in the string.
    {"", "GABCD M4", "4 12.1.2.3 3 AAAA ABCD -", "FTL"},
    {"", "GABCD", "3 1.2.3 1 AAA ABC -", "--L"},
    {"", "DGABC", "3 1.2.3 1 AAA ABC -", "--L"},
    // Wheel order.
    {"", "GAB", "3 1.2.3 1 AAA ABA -", "--L"},
    {"", "W5", "3 5.2.3 1 AAA AAA -", "-TL"},
    {"", "W", "3 1.2.3 1 AAA AAA -", "-TL"},
    {"", "W999", "3 9.9.9 1 AAA AAA -", "-TL"},
    {"", "W901", "3 9.2.1 1 AAA AAA -", "-TL"},
    {"", "W0", "3 1.2.3 1 AAA AAA -", "-TL"},
    {"", "W111", "3 1.1.1 1 AAA AAA -", "-TL"},
    {"", "W1234", "3 1.2.3 1 AAA AAA -", "-TL"},
    {"", "WC521", "3 1.2.3 1 AAA AAA -", "-TL"},
    {"M4", "W123", "4 12.1.2.3 3 AAAA AAAA -", "-TL"},
    {"M4", "WA312", "4 12.3.1.2 3 AAAA AAAA -", "-TL"},
    {"M4", "WC521", "4 13.5.2.1 3 AAAA AAAA -", "-TL"},
    {"M4", "W", "4 12.1.2.3 3 AAAA AAAA -", "-TL"},
    {"M4", "W 876", "4 12.8.7.6 3 AAAA AAAA -", "-TL"},
    {"M4", "WC0", "4 13.1.2.3 3 AAAA AAAA -", "-TL"},
    {"MD", "W321GBCDE", "D -.11.10.9 0 AAAA BCDE -", "-TL"},
    {"MD", "W16", "D -.9.10.11 0 AAAA AAAA -", "-TL"},
    {"MD", "W9", "D -.9.10.11 0 AAAA AAAA -", "-TL"},
    {"MD", "W450", "D -.12.13.8 0 AAAA AAAA -", "-TL"},
    // Reflector.
    {"", "UA", "3 1.2.3 1 AAA AAA -", "---"},
    {"", "UC", "3 1.2.3 2 AAA AAA -", "---"},
    {"UC", "U", "3 1.2.3 1 AAA AAA -", "---"},
    {"M4", "UC", "4 12.1.2.3 4 AAAA AAAA -", "---"},
    {"MD", "UC", "D -.9.10.11 0 AAAA AAAA -", "---"},
    // Ring settings and basic setting.
    {"", "RBCD", "3 1.2.3 1 BCD AAA -", "-T-"},
    {"RBCD", "R", "3 1.2.3 1 AAA AAA -", "-T-"},
    {"", "RQ GXY", "3 1.2.3 1 QAA XYA -", "-TL"},
    {"M4", "RBCDEF", "4 12.1.2.3 3 BCDE AAAA -", "-T-"},
    // Plugboard.
    {"", "SABCD SAB", "3 1.2.3 1 AAA AAA CD", "---"},
    {"", "SAB SAC", "3 1.2.3 1 AAA AAA AB", "---"},
    {"", "SAA", "3 1.2.3 1 AAA AAA -", "---"},
    {"", "SAB S*", "3 1.2.3 1 AAA AAA AB", "---"},
    {"SABCD", "S*", "3 1.2.3 1 AAA AAA -", "---"},
    {"", "SZA", "3 1.2.3 1 AAA AAA AZ", "---"},
    {"", "SAB.CD", "3 1.2.3 1 AAA AAA AB", "---"},
    // A letter right after the pairs is completed as the next option, and the
    // applying pass then takes the completed letters as further pairs.
    {"", "SABG", "3 1.2.3 1 AAA AAA AB", "---"},
    {"GBBB", "S*G", "3 1.2.3 1 AAA BBB AG", "---"},
    {"", "SABCDR", "3 1.2.3 1 AAA AAA ABCD", "---"},
    // A removed target name leaves nothing between the pairs before and after it.
    {"", "SABZ.TXTCD", "3 1.2.3 1 AAA AAA ABCD", "---"},
    // Typed at the Setup prompt with option marks.
    {"", "-W321 -UC", "3 3.2.1 2 AAA AAA -", "-TL"},
};

TEST_F(OptionLanguageTest, OptionStringsGiveTheirSettingsAndRedrawSet) {
  for (bool interactive : {true, false}) {
    SCOPED_TRACE(interactive ? "interactive" : "batch");
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string("before \"") + c.before + "\", text \"" + c.text + "\"");
      Start(interactive);
      Apply(c.before);
      const RedrawSet r = Apply(c.text);
      EXPECT_EQ(Describe(machine()), c.settings);
      EXPECT_EQ(Describe(r), c.redraw);
    }
  }
}

TEST_F(OptionLanguageTest, ModelSetsWheelCountColumnAndClearsStepHistory) {
  struct Row {
    const char* text;
    Word wheelCount;
    std::uint16_t column;
  } rows[] = {{"M4", 4, 29}, {"MD", 4, 29}, {"M3", 3, 31}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Apply("M4");
    machine().stepHistory[5] = true;
    Apply(row.text);
    EXPECT_EQ(machine().wheelCount, row.wheelCount);
    EXPECT_EQ(run().firstWheelColumn, row.column);
    EXPECT_FALSE(machine().stepHistory[5]);
  }
  machine().stepHistory[7] = true;
  Apply("GB W1 RC");
  EXPECT_TRUE(machine().stepHistory[7]) << "only a model option clears the step history";
}

TEST_F(OptionLanguageTest, NotchesFollowTheWheelOrder) {
  Apply("W678");
  EXPECT_EQ(machine().notch[3][1], LetterIndex('Z'));
  EXPECT_EQ(machine().notch[3][2], LetterIndex('M'));
  Apply("W123 RZZZ");
  EXPECT_EQ(machine().notch[3][1], LetterIndex('Q'));
  EXPECT_EQ(machine().notch[3][2], kNoLetter);
  Apply("M4");
  EXPECT_EQ(machine().notch[4][1], kNoLetter);
}

TEST_F(OptionLanguageTest, BasicSettingMovesThePositions) {
  machine().position[1] = 7;
  Apply("GXYZ");
  EXPECT_EQ(Letters(machine().position, 3), "XYZ");
  EXPECT_EQ(Letters(machine().basicSetting, 3), "XYZ");
}

TEST_F(OptionLanguageTest, RandomBasicSettingDrawsEveryLetterOfTheSlotsInUse) {
  Apply("M4");
  const RedrawSet r = Apply("G+");
  EXPECT_EQ(Describe(r), "--L");
  for (int slot = 1; slot <= 4; ++slot) {
    EXPECT_LT(machine().basicSetting[slot], 26);
    EXPECT_EQ(machine().position[slot], machine().basicSetting[slot]);
  }
}

TEST_F(OptionLanguageTest, CallersTextIsNotChanged) {
  char text[kTextSize] = "m4 ub sab";
  Apply(text);
  EXPECT_STREQ(text, "m4 ub sab");
}

TEST_F(OptionLanguageTest, TextEndsAtAControlCharacterNotAtALength) {
  Apply("UC");
  Apply(std::string("GB\tGC"));
  EXPECT_EQ(Letters(machine().basicSetting, 3), "BAA");
  // An option string has no length limit: the C at place 82 is read.
  Apply("UB");
  std::string text(80, ' ');
  text += "UC";
  Apply(text);
  EXPECT_EQ(machine().reflectorChoice, 2) << "the U at place 81 takes the C after it";
}

// Whatever an option string holds, every setting stays inside the tables and
// nothing is written past a buffer (the sanitizer build watches the latter).
TEST_F(OptionLanguageTest, LongestExpansionsStayInBoundsAndKeepSettingsSound) {
  const char* units[] = {"W", "W ", "R ", "G+",  "A",    "AX", "U",
                         "S", "Z",  "V9", "M4W", "MDW9", "SAB"};
  for (bool interactive : {true, false}) {
    for (const char* model : {"M3", "M4", "MD"}) {
      for (const char* unit : units) {
        SCOPED_TRACE(std::string(model) + " repeated \"" + unit + "\"" +
                     (interactive ? " interactive" : " batch"));
        Start(interactive);
        Apply(model);
        std::string text;
        while (text.size() + std::strlen(unit) <= 81) text += unit;
        Apply(text);
        const MachineState& m = machine();
        const MachineRecord& record = RecordOf(m);
        EXPECT_TRUE(record.libraryWheels);
        for (int slot = 1; slot <= m.wheelCount; ++slot) {
          if (!(slot == 4 && record.reflectorPlace == ReflectorPlace::kInert)) {
            EXPECT_GE(m.wheelOrder[slot], 1);
            EXPECT_LE(m.wheelOrder[slot], kLibraryWheels);
          }
          EXPECT_LT(m.ringSetting[slot], 26);
          EXPECT_LT(m.basicSetting[slot], 26);
        }
        EXPECT_LE(m.reflectorChoice, 4);
        for (int x = 0; x < 26; ++x)
          EXPECT_EQ(m.plugboard[LetterIndex(m.plugboard[x])], IndexLetter(x));
        if (IsOpen(run().targetFile)) CloseFile(run().targetFile);
      }
    }
  }
}

TEST_F(OptionLanguageTest, ModelOptionShowsOrHidesThePlugboardWindow) {
  Apply("M3");  // no window set yet: nothing to show or hide
  WindowSpec layout;
  layout.left = 60, layout.top = 10, layout.right = 75, layout.bottom = 18, layout.hidden = true;
  plugboardWindow_ = console_->OpenWindow(layout);
  console_->SelectWindow(Console::kFullScreenWindow);

  Apply("M4");
  EXPECT_TRUE(console_->IsHidden(plugboardWindow_)) << "status windows not shown";

  run().statusShown = true;
  Apply("M4");
  EXPECT_FALSE(console_->IsHidden(plugboardWindow_));
  EXPECT_EQ(console_->CurrentWindow(), plugboardWindow_);

  console_->SelectWindow(Console::kFullScreenWindow);
  Apply("MD");
  EXPECT_TRUE(console_->IsHidden(plugboardWindow_));
  EXPECT_EQ(console_->CurrentWindow(), Console::kFullScreenWindow);
}

}  // namespace
}  // namespace tromlex::test
