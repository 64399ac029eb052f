// The built program in a real terminal: tmux at 80 x 25.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/program_run.h"
#include "tests/support/tmux_pane.h"
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The colour codes in force at a cell of a "capture-pane -e" row: SGR
// foreground (30-37, 90-97) and background (40-47) as the terminal got them.
struct CellColour {
  int foreground = 39, background = 49;
};

CellColour ColourAt(const std::string& capture, int row, int column) {
  std::istringstream lines(capture);
  std::string line;
  for (int r = 0; r <= row && std::getline(lines, line); ++r) {
  }
  CellColour colour;
  int cell = 0;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      std::size_t end = line.find('m', i);
      if (end == std::string::npos) break;
      std::istringstream params(line.substr(i + 2, end - i - 2));
      for (std::string p; std::getline(params, p, ';');) {
        const int code = p.empty() ? 0 : std::atoi(p.c_str());
        if (code == 0) colour = CellColour{};
        if ((code >= 30 && code <= 39) || (code >= 90 && code <= 97)) colour.foreground = code;
        if ((code >= 40 && code <= 49) || (code >= 100 && code <= 107)) colour.background = code;
      }
      i = end + 1;
      continue;
    }
    if (cell == column) return colour;
    const unsigned char lead = static_cast<unsigned char>(line[i]);
    i += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    ++cell;
  }
  return CellColour{-1, -1};
}

TEST(InteractiveTerminal, TypesBacksShowsStatusSetsUpM4AndQuits) {
  using tromlex::testing::Shows;
  ASSERT_EQ(std::system("command -v tmux >/dev/null 2>&1"), 0) << "tmux is needed for this test";
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string dir = cwd;
  std::remove((dir + "/E2E.TXT").c_str());
  tromlex::testing::TmuxPane pane;
  ASSERT_TRUE(pane.Start("TERM=tmux-256color LC_ALL=C.UTF-8 '" +
                             std::string(tromlex::testing::ProgramBinary()) + "' -V100 -ZE2E.TXT",
                         dir));

  // The title screen must be there at all before anything is typed.
  ASSERT_TRUE(Shows(pane, {"T R O M L E X", "Rotor-Chiffriermaschine"}));
  pane.Keys(" ");
  ASSERT_TRUE(Shows(pane, {"#:Quit", "1:Status  2:Intern"}));

  // All at once: keys typed during a lamp delay are read after it.
  pane.Keys("helloX-");
  EXPECT_TRUE(Shows(pane, {"- H E L L O \xe2\x94\x82", "- I L B D A \xe2\x94\x82"}));

  pane.Keys("1");
  EXPECT_TRUE(Shows(pane, {"Modell       : 3", "Walzenlage   : 123"}));

  // Colours: an unlit lamp in light grey on blue, a wheel frame's top row in
  // light blue. Lamp Q: row 14, column 24; the left wheel frame's top: row 4,
  // column 31.
  CellColour lamp, frame;
  const std::string colours = pane.WaitForScreen(
      [&](const std::string& capture) {
        lamp = ColourAt(capture, 13, 23);
        frame = ColourAt(capture, 3, 30);
        return lamp.foreground == 37 && lamp.background == 44 && frame.foreground == 94 &&
               (frame.background == 49 || frame.background == 40);
      },
      10, true);
  EXPECT_EQ(lamp.foreground, 37) << colours;
  EXPECT_EQ(lamp.background, 44) << colours;
  EXPECT_EQ(frame.foreground, 94) << colours;
  EXPECT_TRUE(frame.background == 49 || frame.background == 40) << colours;

  // Set up as M4: four wheel frames, and the tapes keep their letters.
  pane.Keys("/M4");
  pane.Enter();
  EXPECT_TRUE(
      Shows(pane, {"Modell       : 4", "Walzenlage   : B123",
                   "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 \xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 "
                   "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 \xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90",
                   "- I L B D A \xe2\x94\x82"}));

  pane.Keys("#");
  ASSERT_TRUE(Shows(pane, {"Quit (j/n)?"}));
  pane.Keys("j");
  ASSERT_EQ(pane.WaitForExitStatus(), "0") << "the program did not end";
  EXPECT_EQ(Contents(dir + "/E2E.TXT"), "ILBDA");
}

// The long options reach the interactive machine: its target holds the
// letters in groups; the tapes are unchanged.
TEST(InteractiveTerminal, TargetInGroups) {
  using tromlex::testing::Shows;
  ASSERT_EQ(std::system("command -v tmux >/dev/null 2>&1"), 0) << "tmux is needed for this test";
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string dir = cwd;
  std::remove((dir + "/GROUPED.TXT").c_str());
  tromlex::testing::TmuxPane pane;
  ASSERT_TRUE(pane.Start("TERM=tmux-256color LC_ALL=C.UTF-8 '" +
                             std::string(tromlex::testing::ProgramBinary()) +
                             "' --groups=2 --line=2 -V0 -ZGROUPED.TXT",
                         dir));
  ASSERT_TRUE(Shows(pane, {"T R O M L E X", "Rotor-Chiffriermaschine"}));
  pane.Keys(" ");
  ASSERT_TRUE(Shows(pane, {"#:Quit", "1:Status  2:Intern"}));
  pane.Keys("aaaaa");
  EXPECT_TRUE(Shows(pane, {"- A A A A A \xe2\x94\x82", "- B D Z G O \xe2\x94\x82"}));
  pane.Keys("#");
  ASSERT_TRUE(Shows(pane, {"Quit (j/n)?"}));
  pane.Keys("j");
  ASSERT_EQ(pane.WaitForExitStatus(), "0") << "the program did not end";
  EXPECT_EQ(Contents(dir + "/GROUPED.TXT"), "BD ZG\r\nO");
}

}  // namespace
