#include "console/window_set.h"
#include "runtime/messages.h"

#include <cstring>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "tests/support/german_texts.h"
#include <gtest/gtest.h>

namespace tromlex::test {
namespace {

// The first key after the script is a blank: it only leaves the title screen.
struct GoldenCase {
  const char* name;
  const char* options;
  bool configRead;
  const char* keys;
  // Where the English machine needs other keys: "J" is no answer to its
  // Quit prompt, as "Y" is none to the German one.
  const char* englishKeys = nullptr;
};

const GoldenCase kGoldenCases[] = {
    {"title", "", false, ""},
    {"title_config", "", true, ""},
    {"title_debug", "D", false, ""},
    {"typed", "", false, " HELLO"},
    {"status_m3", "SAZ", false, " 1"},
    {"status_d", "MD", false, " 1"},
    {"wiring_m3", "", false, " 2"},
    {"wiring_m4", "M4", false, " 2"},
    {"wiring_d", "MD", false, " 2"},
    {"debug_twelve_lines", "", false, " 3ABCDEFGHIJKL"},
    {"back_empty_tapes", "", false, " -"},
    {"reset", "GAEQ", false, " HELLO*"},
    {"setup_prompt", "", false, " HELLO/M4 GBAAA"},
    {"setup_model_change", "", false, " HELLO1/M4 GBAAA\r"},
    {"quit_prompt", "", false, " HELLO#"},
    {"quit_declined", "", false, " HELLO#xYn", " HELLO#xJn"},
    {"tape_forty_letters", "", false, " ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN"},
    // The further machines: a reflector that is set by hand shows in the
    // leftmost window; on the G-312 every wheel stands at a turnover letter,
    // so the first key carries all three and the reflector on.
    {"reflector_window_k", "MK GQAAA", false, " HELLO1"},
    {"reflector_moved_g312", "MG GAAAA", false, " X1"},
    {"wiring_g312", "MG", false, " 2"},
    {"ukwd_m4_status", "M4 UD SAB", false, " 1"},
    {"uhr_status", "MI S27ABCDEFGHIJKLMNOPQRST", false, " 12"},
    {"setup_prompt_enigma_i", "MI", false, " /"},
    {"setup_prompt_enigma_k", "MK", false, " /"},
};

TEST(InteractiveScreen, MatchesGolden) {
  for (const GoldenCase& c : kGoldenCases) {
    SCOPED_TRACE(c.name);
    MachineRun run(c.options, c.configRead);
    run.Interact(c.keys);
    ASSERT_TRUE(run.backend.HasSnapshot());
    ExpectGolden(run.backend.Snapshot(), c.name);
    EXPECT_EQ(run.status, 0);
  }
}

// The same screens in English, the Quit prompt answered with its own "n".
TEST(InteractiveScreen, MatchesGoldenInEnglish) {
  SetLanguage(FindLanguage("en"));
  for (const GoldenCase& c : kGoldenCases) {
    SCOPED_TRACE(c.name);
    MachineRun run(c.options, c.configRead);
    run.Interact(c.englishKeys != nullptr ? c.englishKeys : c.keys);
    ASSERT_TRUE(run.backend.HasSnapshot());
    ExpectGolden(run.backend.Snapshot(), std::string("en/") + c.name);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(testing::GermanTextsIn(run.Text()), std::vector<std::string>{});
  }
  SetLanguage(kSourceLanguage);
}

TEST(InteractiveScreen, QuitPromptTakesTheAnswersOfItsLanguage) {
  struct Case {
    const char* language;
    const char* keys;
    bool quits;
  };
  const Case cases[] = {
      {"de", " #j", true},  {"de", " #y", false}, {"en", " #y", true},
      {"en", " #j", false}, {"en", " #N", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + c.keys);
    SetLanguage(FindLanguage(c.language));
    MachineRun run;
    run.Interact(c.keys);
    // A machine that did not quit waits for the next key with the prompt
    // still up or cleared; one that quit never asks again.
    EXPECT_EQ(run.backend.HasSnapshot(), !c.quits);
    EXPECT_EQ(run.status, 0);
  }
  SetLanguage(kSourceLanguage);
}

std::string ScreenOf(const char* options, const std::string& keys) {
  MachineRun run(options);
  run.Interact(keys);
  EXPECT_TRUE(run.backend.HasSnapshot());
  return DescribeScreen(run.backend.Snapshot());
}

TEST(InteractiveScreen, KeysWithoutMeaningChangeNothing) {
  const std::string idle = ScreenOf("", " ");
  struct Case {
    const char* what;
    std::string keys;
  };
  const Case cases[] = {
      {"digits 0 and 4-9", " 0456789"},
      {"blank, Enter, tab", std::string(" \r\n\t ")},
      {"umlauts and box characters", " \x81\x84\x94\xE1\xC4"},
      {"keys without a character", std::string(" \0\0", 3)},
      {"empty Setup line", " /\r"},
      {"H typed at the Setup prompt", " /H\r"},
      {"the 81st character of a Setup line is not kept", " /" + std::string(79, ' ') + "M4\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MachineRun run;
    run.Interact(c.keys);
    ASSERT_TRUE(run.backend.HasSnapshot());
    EXPECT_EQ(DescribeScreen(run.backend.Snapshot()), idle);
    EXPECT_TRUE(run.backend.Delays().empty());
    EXPECT_EQ(run.status, 0);
  }
}

TEST(InteractiveScreen, LowerCaseLettersActLikeCapitals) {
  EXPECT_EQ(ScreenOf("", " hello"), ScreenOf("", " HELLO"));
  EXPECT_NE(ScreenOf("", " hello"), ScreenOf("", " "));
}

// The help option among the command-line options writes the usage text onto
// the screen; the title screen and the machine are drawn on a clean one.
TEST(InteractiveScreen, HelpOptionLeavesNothingUnderThePicture) {
  struct Case {
    const char* options;
    const char* same;
    bool configRead;
    const char* keys;
  };
  const Case cases[] = {
      {"M4H", "M4", false, ""}, {"M4H", "M4", false, " "},         {"H M4", "M4", false, " 1"},
      {"M4H", "M4", true, ""},  {"MD H GBB", "MD GBB", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " / keys \"" + c.keys + "\"");
    MachineRun withHelp(c.options, c.configRead);
    withHelp.Interact(c.keys);
    MachineRun without(c.same, c.configRead);
    without.Interact(c.keys);
    ASSERT_TRUE(withHelp.backend.HasSnapshot());
    ASSERT_TRUE(without.backend.HasSnapshot());
    EXPECT_EQ(DescribeScreen(withHelp.backend.Snapshot()),
              DescribeScreen(without.backend.Snapshot()));
  }
}

TEST(InteractiveScreen, ConfigNoticeGivesWayToCommandBar) {
  MachineRun run("", true);
  run.Interact(" ");
  ASSERT_TRUE(run.backend.HasSnapshot());
  EXPECT_EQ(ScreenRowCp437(run.backend.Snapshot(), 24),
            std::string(Text(Msg::kCommandBar)) +
                std::string(80 - std::strlen(Text(Msg::kCommandBar)), ' '));
}

// What a Setup line leaves on the screen is what the same settings show when
// they are given at start: no stale frame, letter, colour or view.
TEST(InteractiveScreen, SetupShowsWhatTheSameOptionsShowAtStart) {
  struct Case {
    const char* what;
    const char* options;
    const char* keys;
    const char* sameOptions;
    const char* sameKeys;
  };
  const Case cases[] = {
      {"four wheels to three blanks the leftmost frame", "M4", " /M3\r", "", " "},
      {"three wheels to four", "", " /M4\r2", "M4", " 2"},
      {"a new wheel order in the wiring view", "", " 2/W321\r", "W321", " 2"},
      {"M3 with the status window shown brings the plugboard", "MD", " 1/M3\r", "", " 1"},
      {"model D with the status window shown hides the plugboard", "", " 1/MD\r", "MD", " 1"},
      {"model D ring settings move the red notch marks", "MD", " /RBBB\r", "MD RBBB", " "},
      {"backspace takes a typed character back", "", " /M3\b4\r", "M4", " "},
      {"delete takes a typed character back, also from the echo", "", " /M34\x7F", "", " /M3"},
      // The further machines.
      {"a machine with a reflector place from three wheels", "", " 1/MK GQAAA\r", "MK GQAAA", " 1"},
      {"a G machine with its turnover marks in the wiring view", "MI", " 2/MG\r", "MG", " 2"},
      {"a machine without plugboard hides the plugboard window", "MI", " 1/MT\r", "MT", " 1"},
      {"UKW-D in the M4 empties the greek wheel's frame", "M4", " 1/UD\r", "M4 UD", " 1"},
      {"the thin reflector brings the greek wheel back", "M4 UD", " 1/UB\r", "M4", " 1"},
      {"the Uhr in the plugboard list", "", " 1/S12AQ\r", "S12AQ", " 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ScreenOf(c.options, c.keys), ScreenOf(c.sameOptions, c.sameKeys));
  }
}

// The basic setting the wheels stand at, left to right.
std::string WheelLetters(const Session& session) {
  std::string letters;
  for (int slot = session.machine.wheelCount; slot >= 1; --slot) {
    letters += static_cast<char>('A' + session.machine.position[slot] % 26);
  }
  return letters;
}

// What the Setup line shows while it is typed is, at every length, what
// Enter applies: the whole line, the prompt giving way at the left once the
// characters need its columns.
TEST(InteractiveScreen, SetupLineShowsWhatIsApplied) {
  const std::string blanks76(76, ' ');
  struct Case {
    const char* what;
    std::string typed;  // after "/"
    std::string shown;  // row 25 while the line waits for the next key
    const char* applied;
  };
  const Case cases[] = {
      {"77 characters", std::string(75, ' ') + "GX", "> " + std::string(75, ' ') + "GX ", "XAA"},
      {"78 characters fill the line", blanks76 + "GX", "> " + blanks76 + "GX", "XAA"},
      {"79 characters: the prompt gives way", blanks76 + "GXY", " " + blanks76 + "GXY", "XYA"},
      {"80 characters", blanks76 + "GXYZ", blanks76 + "GXYZ", "XYZ"},
      {"an 81st character is not taken", blanks76 + "GXYZW", blanks76 + "GXYZ", "XYZ"},
      {"80, then one Backspace", blanks76 + "GXYZ\b", " " + blanks76 + "GXY", "XYA"},
      {"80, then two Backspaces", blanks76 + "GXYZ\b\b", "> " + blanks76 + "GX", "XAA"},
      {"80, three Backspaces and Q", blanks76 + "GXYZ\b\b\bQ", "> " + blanks76 + "GQ", "QAA"},
      {"80, three Deletes and QR", blanks76 + "GXYZ\x7f\x7f\x7fQR", " " + blanks76 + "GQR", "QRA"},
      {"80, two Backspaces and two more", blanks76 + "GXYZ\b\bBC", blanks76 + "GXBC", "XBC"},
      {"79, Backspace, then 80 again", blanks76 + "GXY\bZW", blanks76 + "GXZW", "XZW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.shown.size(), 80u);
    MachineRun typing;
    typing.Interact(" /" + c.typed);
    ASSERT_TRUE(typing.backend.HasSnapshot());
    EXPECT_EQ(ScreenRowCp437(typing.backend.Snapshot(), 24), c.shown);

    MachineRun entered;
    entered.Interact(" /" + c.typed + "\r");
    EXPECT_EQ(WheelLetters(*entered.session), c.applied);
  }
}

// Back takes a key back on every machine, the moving reflector's window
// included: the picture is the one before the key.
TEST(InteractiveScreen, BackBringsThePictureBack) {
  for (const char* options : {"MG GAAAA", "MU GAAAA", "MK GQAAA", "MT GAWZZ", "MC", "MI S05"}) {
    SCOPED_TRACE(options);
    EXPECT_EQ(ScreenOf(options, " X-"), ScreenOf(options, " "));
    EXPECT_EQ(ScreenOf(options, " XYZ--"), ScreenOf(options, " X"));
  }
}

TEST(InteractiveScreen, EachKeyPressLightsItsLampForTheDelay) {
  struct Case {
    const char* options;
    const char* keys;
    std::vector<unsigned> delays;
  };
  const Case cases[] = {
      {"", " AB", {500, 500}},
      {"V0", " AB", {0, 0}},
      {"", " A/V70\rB-C", {500, 70, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    MachineRun run(c.options);
    run.Interact(c.keys);
    EXPECT_EQ(run.backend.Delays(), c.delays);
  }
}

// Keys pasted at -V0 cost one refresh of the screen each: a lamp lit for no
// time is not drawn. With a delay the lit lamp is drawn first, then the
// screen at the next key.
TEST(InteractiveScreen, KeyCostsOneRefreshWithoutDelay) {
  struct Case {
    const char* options;
    int refreshesPerKey;
  };
  for (const Case& c : {Case{"V0", 1}, Case{"V1", 2}}) {
    SCOPED_TRACE(c.options);
    MachineRun one(c.options), many(c.options);
    one.Interact(" A");
    many.Interact(" " + std::string(101, 'A'));
    EXPECT_EQ(many.backend.PresentCount() - one.backend.PresentCount(), 100 * c.refreshesPerKey);
  }
}

TEST(InteractiveScreen, LampIsLitWhileTheWheelsShowTheNewPosition) {
  MachineRun run;
  run.Interact(" A");  // A at AAA lights B and moves the fast wheel to B
  ASSERT_TRUE(run.backend.HasSnapshot());
  const Screen& lit = run.backend.DuringDelay();
  const Screen& after = run.backend.Snapshot();
  // Lamp B: row 18, column 39; the fast wheel's window: row 8, column 40.
  EXPECT_EQ(lit.cells[17][38].ch, 'B');
  EXPECT_EQ(lit.cells[17][38].attr, 14 + 16 * 2);
  EXPECT_EQ(after.cells[17][38].attr, 7 + 16 * 1);
  EXPECT_EQ(lit.cells[7][39].ch, 'B');
  EXPECT_EQ(lit.cells[20][77].ch, 'A');  // input tape, last cell
  EXPECT_EQ(lit.cells[22][77].ch, 'B');  // output tape, last cell
}

// The debug window's area on the screen: columns 52-80, rows 8-19.
std::string DebugArea(const char* options, const std::string& keys) {
  MachineRun run(options);
  run.Interact(keys);
  EXPECT_TRUE(run.backend.HasSnapshot());
  std::string area;
  for (int row = 7; row <= 18; ++row) {
    area += ScreenRowCp437(run.backend.Snapshot(), row).substr(51) + "\n";
  }
  return area;
}

TEST(InteractiveScreen, DebugWindowCollectsTraceLinesWhileDebugIsOn) {
  const std::string shownAB = DebugArea("", " 3AB");
  const std::string hidden = DebugArea("", " ");
  ASSERT_NE(shownAB, hidden);
  // "D" at the Setup prompt collects lines without showing the window; the
  // first "3" turns debug mode off, the second shows what was collected.
  EXPECT_EQ(DebugArea("", " /D\rAB"), hidden);
  EXPECT_EQ(DebugArea("", " /D\rAB3"), hidden);
  EXPECT_EQ(DebugArea("", " /D\rAB33"), shownAB);
  // While debug mode is off no lines are added.
  EXPECT_EQ(DebugArea("", " 3AB3CD3"), shownAB);
}

TEST(InteractiveScreen, BackAfterAFullTapeBringsInADash) {
  const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN";
  MachineRun run;
  run.Interact(" " + forty + "-");
  ASSERT_TRUE(run.backend.HasSnapshot());
  const std::string tape = ScreenRowCp437(run.backend.Snapshot(), 20);
  std::string expected = "\xB3- ";
  for (std::size_t i = 1; i < 39; ++i) expected += std::string(1, forty[i]) + " ";
  EXPECT_EQ(tape.substr(0, 79), expected);
}

TEST(InteractiveScreen, QuitClosesTheWindowSetAndClearsTheScreen) {
  MachineRun run;
  run.Interact(" HELLO1#j");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.backend.KeysLeft(), 0u);
  const Screen& screen = run.console->GetScreen();
  EXPECT_EQ(ScreenTextUtf8(screen), std::string(25, '\n'));
  EXPECT_EQ(screen.cells[0][0].attr, 0x07);
  EXPECT_EQ(run.console->CurrentWindow(), Console::kFullScreenWindow);
}

}  // namespace
}  // namespace tromlex::test
