// The built program in a real terminal (tmux): keys the terminal sends in
// any form, terminals it cannot drive, NO_COLOR, names with umlauts, flow
// control, small sizes, the title screen after the help option and the
// machine in English. Every wait polls until the whole expected state is on
// the pane before anything is asserted on it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/german_texts.h"
#include "tests/support/program_run.h"
#include "tests/support/tmux_pane.h"
#include <gtest/gtest.h>

namespace tromlex::testing {
namespace {

constexpr int kWaitSeconds = 10;

// The tapes' frame character, UTF-8.
const std::string kBar = "\xe2\x94\x82";

bool Holds(const std::string& text, const std::string& wanted) {
  return text.find(wanted) != std::string::npos;
}

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The program with an environment of its own, run from dir.
std::string Command(const std::string& environment, const std::string& arguments) {
  return "env " + environment + " " + Quote(ProgramBinary()) + " " + arguments;
}

const std::string kUtf8 = "TERM=tmux-256color LC_ALL=C.UTF-8";

// Polls until every wanted text stands on the pane at once.
std::string AwaitAll(const TmuxPane& pane, const std::vector<std::string>& wanted,
                     bool escapes = false) {
  std::string screen;
  WaitUntil(
      [&] {
        screen = pane.Capture(escapes);
        for (const std::string& w : wanted)
          if (!Holds(screen, w)) return false;
        return true;
      },
      kWaitSeconds);
  return screen;
}

// The exit status of a program that ends by itself at once. One that took
// the terminal instead sleeps at its key wait: that is seen within a second
// and told, with the screen, in place of a status.
std::string AwaitOwnEnd(const TmuxPane& pane) {
  std::string status, place;
  auto since = std::chrono::steady_clock::now();
  WaitUntil(
      [&] {
        status = pane.WaitForExitStatus(0);
        if (!status.empty()) return true;
        const int pid = pane.ProgramPid();
        const std::string now = pid > 0 ? WaitChannel(pid) : "";
        if (now != place) {
          place = now;
          since = std::chrono::steady_clock::now();
        }
        return !place.empty() && std::chrono::steady_clock::now() - since > std::chrono::seconds(1);
      },
      kWaitSeconds);
  if (!status.empty()) return status;
  return "no end: the program waits in " + (place.empty() ? std::string("nothing") : place) +
         "; the pane shows:\n" + pane.Capture();
}

std::string AwaitWorkingPicture(const TmuxPane& pane) {
  return AwaitAll(pane, {"1:Status  2:Intern", "#:Quit", "- - - - " + kBar});
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The style a cell of a "capture-pane -e" row was drawn in.
struct CellStyle {
  bool bold = false, reverse = false, coloured = false;
  std::string text;  // the cell's character, UTF-8
};

std::vector<CellStyle> StyledRow(const std::string& capture, int row) {
  std::istringstream lines(capture);
  std::string line;
  for (int r = 0; r <= row && std::getline(lines, line); ++r) {
  }
  std::vector<CellStyle> cells;
  CellStyle style;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      const std::size_t end = line.find('m', i);
      if (end == std::string::npos) break;
      std::istringstream params(line.substr(i + 2, end - i - 2));
      for (std::string p; std::getline(params, p, ';');) {
        const int code = p.empty() ? 0 : std::atoi(p.c_str());
        if (code == 0) style = CellStyle{};
        if (code == 1) style.bold = true;
        if (code == 22) style.bold = false;
        if (code == 7) style.reverse = true;
        if (code == 27) style.reverse = false;
        if ((code >= 30 && code <= 38) || (code >= 40 && code <= 48) ||
            (code >= 90 && code <= 97) || (code >= 100 && code <= 107)) {
          style.coloured = true;
        }
        if (code == 39 || code == 49) style.coloured = false;
      }
      i = end + 1;
      continue;
    }
    const unsigned char lead = static_cast<unsigned char>(line[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    CellStyle cell = style;
    cell.text = line.substr(i, n);
    cells.push_back(cell);
    i += n;
  }
  return cells;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("command -v tmux >/dev/null 2>&1"), 0) << "tmux is needed for this test";
    ASSERT_FALSE(dir.path().empty());
  }
  ScratchDir dir;
};

// One byte that is no UTF-8 (or, in another locale, any key of it) is one
// key without a character: every key after it is read, with no pause.
TEST_F(TerminalTest, EveryKeyAfterABrokenOrForeignByteIsRead) {
  struct Case {
    const char* what;
    std::string environment;
    std::string bytes;  // between "A" and "BCDEFGHIJ", in hex
  };
  std::vector<Case> cases = {
      {"Latin-1 byte in a UTF-8 locale", kUtf8, "e4"},
      {"a valid UTF-8 umlaut under LC_ALL=C", "TERM=tmux-256color LC_ALL=C", "c3 a4"},
      {"a Latin-1 byte under LC_ALL=C", "TERM=tmux-256color LC_ALL=C", "e4"},
      {"a stray continuation byte", kUtf8, "80"},
  };
  // A Latin-1 locale of our own, built from the system's locale sources
  // (the test command installs them).
  const std::string locales = dir / "locales";
  if (std::system(("mkdir -p " + Quote(locales) + " && localedef -i de_DE -f ISO-8859-1 " +
                   Quote(locales + "/de_DE.ISO-8859-1") + " >/dev/null 2>&1")
                      .c_str()) == 0) {
    cases.push_back({"Latin-1 a-umlaut in a Latin-1 locale",
                     "TERM=tmux-256color LOCPATH=" + Quote(locales) + " LC_ALL=de_DE.ISO-8859-1",
                     "e4"});
  } else {
    ADD_FAILURE() << "localedef could not build de_DE.ISO-8859-1 (package locales)";
  }
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = "OUT" + std::to_string(++number);
    TmuxPane pane;
    ASSERT_TRUE(pane.Start(Command(c.environment, "-V0 -Z" + target), dir.path()));
    ASSERT_TRUE(Holds(AwaitAll(pane, {"T R O M L E X"}), "T R O M L E X"));
    pane.Keys(" ");
    AwaitAll(pane, {"1:Status  2:Intern"});
    // All in a row, as fast as tmux sends them.
    pane.Keys("A");
    pane.Bytes(c.bytes);
    pane.Keys("BCDEFGHIJ");
    const std::string screen = AwaitAll(pane, {"- A B C D E F G H I J ", "- B J E L R Q Z V J W "});
    EXPECT_TRUE(Holds(screen, "- A B C D E F G H I J ")) << screen;
    EXPECT_TRUE(Holds(screen, "- B J E L R Q Z V J W ")) << screen;
    pane.Keys("#");
    AwaitAll(pane, {"Quit (j/n)?"});
    pane.Keys("j");
    EXPECT_EQ(pane.WaitForExitStatus(), "0");
    EXPECT_EQ(dir.Read(target), "BJELRQZVJW");
  }
}

// Escape gives no character, and every key but "#" ends the title's wait.
TEST_F(TerminalTest, EscapeEndsTheTitleScreen) {
  TmuxPane pane;
  ASSERT_TRUE(pane.Start(Command(kUtf8, "-V0 -ZESC.TXT"), dir.path()));
  AwaitAll(pane, {"T R O M L E X"});
  pane.Bytes("1b");
  const std::string working = AwaitWorkingPicture(pane);
  ASSERT_TRUE(Holds(working, "#:Quit")) << working;
  // The next key is the machine's, not the title's.
  pane.Keys("A");
  const std::string typed = AwaitAll(pane, {"- A " + kBar, "- B " + kBar});
  EXPECT_TRUE(Holds(typed, "- B " + kBar)) << typed;
  pane.Keys("#");
  AwaitAll(pane, {"Quit (j/n)?"});
  pane.Keys("j");
  EXPECT_EQ(pane.WaitForExitStatus(), "0");
  EXPECT_EQ(dir.Read("ESC.TXT"), "B");
}

// A terminal type the program cannot drive is refused before anything is
// created, with a message that names TERM and its value.
TEST_F(TerminalTest, TerminalTypesItCannotDriveAreRefused) {
  struct Case {
    const char* what;
    std::string environment;
    std::vector<std::string> message;
  };
  const Case cases[] = {
      {"TERM unset", "-u TERM LC_ALL=C.UTF-8", {"TERM ist nicht gesetzt"}},
      {"unknown type", "TERM=nosuchterm LC_ALL=C.UTF-8", {"TERM=\"nosuchterm\"", "unbekannt"}},
      {"empty type", "TERM= LC_ALL=C.UTF-8", {"TERM=\"\"", "unbekannt"}},
      {"dumb", "TERM=dumb LC_ALL=C.UTF-8", {"TERM=\"dumb\"", "Cursor nicht setzen"}},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string errors = "err" + std::to_string(++number) + ".txt";
    TmuxPane pane;
    ASSERT_TRUE(pane.Start(Command(c.environment, "-ZMADE.TXT 2>" + errors), dir.path()));
    EXPECT_EQ(AwaitOwnEnd(pane), "2");
    const std::string message = dir.Read(errors);
    for (const std::string& part : c.message) EXPECT_TRUE(Holds(message, part)) << message;
    EXPECT_TRUE(Holds(message, "tromlex: ")) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_FALSE(dir.Exists("MADE.TXT"));
  }
}

// NO_COLOR: no colour at all; the lit lamp in reverse video, the notch letter
// in bold, everything else in the terminal's own colours.
TEST_F(TerminalTest, NoColourMarksOnlyTheLampAndTheNotch) {
  TmuxPane pane;
  // Wheel III stands at its notch V; the lamp stays lit for 1.5 seconds.
  ASSERT_TRUE(pane.Start(Command("NO_COLOR=1 " + kUtf8, "-GAAV -V1500"), dir.path()));
  AwaitAll(pane, {"T R O M L E X"});
  pane.Keys(" ");
  AwaitWorkingPicture(pane);
  std::string capture = AwaitAll(pane, {"#:Quit"}, true);
  for (int row = 0; row < 25; ++row) {
    for (const CellStyle& cell : StyledRow(capture, row)) {
      EXPECT_FALSE(cell.coloured) << "row " << row << ": " << cell.text;
      EXPECT_FALSE(cell.reverse) << "row " << row << ": " << cell.text;
    }
  }
  // The window letters in row 8, columns 32, 36 and 40: only the notch is bold.
  const std::vector<CellStyle> window = StyledRow(capture, 7);
  ASSERT_GE(window.size(), 40u);
  EXPECT_EQ(window[39].text, "V");
  EXPECT_TRUE(window[39].bold);
  EXPECT_EQ(window[31].text, "A");
  EXPECT_FALSE(window[31].bold);
  EXPECT_FALSE(window[35].bold);

  // While a lamp is lit, it is the one reverse cell of the lamp board, and
  // its letter is the one the output tape got.
  pane.Keys("A");
  std::string lit;
  std::string lamp;
  WaitUntil(
      [&] {
        lit = pane.Capture(true);
        lamp.clear();
        int reversed = 0;
        for (int row : {13, 15, 17}) {
          for (const CellStyle& cell : StyledRow(lit, row)) {
            if (cell.reverse) {
              ++reversed;
              lamp = cell.text;
            }
          }
        }
        return reversed == 1;
      },
      kWaitSeconds);
  ASSERT_EQ(lamp.size(), 1u) << lit;
  EXPECT_TRUE(Holds(pane.Capture(), " " + lamp + " " + kBar)) << pane.Capture();
  for (int row = 0; row < 25; ++row) {
    for (const CellStyle& cell : StyledRow(lit, row)) EXPECT_FALSE(cell.coloured) << row;
  }
  pane.Keys("#j");
  EXPECT_EQ(pane.WaitForExitStatus(), "0");

  // NO_COLOR set but empty is no request: the colours are there.
  TmuxPane coloured;
  ASSERT_TRUE(coloured.Start(Command("NO_COLOR= " + kUtf8, "-V0"), dir.path()));
  AwaitAll(coloured, {"T R O M L E X"});
  coloured.Keys(" ");
  AwaitWorkingPicture(coloured);
  const std::vector<CellStyle> lamps = StyledRow(coloured.Capture(true), 13);
  ASSERT_GE(lamps.size(), 24u);
  EXPECT_TRUE(lamps[23].coloured);
  coloured.Keys("#j");
  EXPECT_EQ(coloured.WaitForExitStatus(), "0");
}

// Names with umlauts: shown as typed, and a name typed at Setup creates the
// UTF-8 file.
TEST_F(TerminalTest, NamesWithUmlautsAreShownAndMadeAsTyped) {
  TmuxPane pane;
  ASSERT_TRUE(pane.Start(Command(kUtf8, "-V0 -Zcm\xc3\xbc.txt"), dir.path()));
  AwaitAll(pane, {"T R O M L E X"});
  pane.Keys(" ");
  AwaitWorkingPicture(pane);
  pane.Keys("A1");
  std::string screen = AwaitAll(pane, {"Modell       : 3", " <cm\xc3\xbc.txt>", "- B " + kBar});
  EXPECT_TRUE(Holds(screen, " <cm\xc3\xbc.txt>")) << screen;

  pane.Keys("/Zm\xc3\xbc.txt");
  AwaitAll(pane, {"> Zm\xc3\xbc.txt"});
  pane.Enter();
  screen = AwaitAll(pane, {" <m\xc3\xbc.txt>", "#:Quit"});
  EXPECT_TRUE(Holds(screen, " <m\xc3\xbc.txt>")) << screen;
  pane.Keys("AA");
  AwaitAll(pane, {"- B D Z " + kBar});
  pane.Keys("#");
  AwaitAll(pane, {"Quit (j/n)?"});
  pane.Keys("j");
  EXPECT_EQ(pane.WaitForExitStatus(), "0");
  EXPECT_EQ(dir.Read("cm\xc3\xbc.txt"), "B");
  EXPECT_EQ(dir.Read("m\xc3\xbc.txt"), "DZ");
  EXPECT_FALSE(dir.Exists("m\x81.txt"));
}

// Ctrl-S is a key without effect: the machine goes on drawing and a stop
// signal acts at once. The terminal's own flow control is back afterwards.
TEST_F(TerminalTest, CtrlSDoesNotFreezeTheMachine) {
  TmuxPane pane;
  const std::string before = dir / "before.txt", after = dir / "after.txt";
  ASSERT_TRUE(pane.Start("stty -a > " + Quote(before) + "; (" + Command(kUtf8, "-V0") +
                             "; s=$?; stty -a > " + Quote(after) + "; exit $s)",
                         dir.path()));
  AwaitAll(pane, {"T R O M L E X"});
  pane.Keys(" ");
  AwaitWorkingPicture(pane);
  pane.Bytes("13");
  pane.Keys("ABC");
  const std::string screen = AwaitAll(pane, {"- A B C " + kBar, "- B J E " + kBar});
  EXPECT_TRUE(Holds(screen, "- A B C " + kBar)) << screen;
  // The pane's program is the subshell; the machine is its child.
  const int shell = pane.ProgramPid();
  ASSERT_GT(shell, 0);
  std::string pid;
  if (FILE* pipe = popen(("pgrep -P " + std::to_string(shell)).c_str(), "r")) {
    char buffer[64] = {};
    if (std::fgets(buffer, sizeof buffer, pipe) != nullptr) pid = buffer;
    pclose(pipe);
  }
  ASSERT_GT(std::atoi(pid.c_str()), 0);
  ASSERT_EQ(std::system(("kill -TERM " + std::to_string(std::atoi(pid.c_str()))).c_str()), 0);
  EXPECT_EQ(pane.WaitForExitStatus(), "143");
  EXPECT_TRUE(Holds(ReadAll(before), " ixon")) << ReadAll(before);
  EXPECT_TRUE(Holds(ReadAll(after), " ixon")) << ReadAll(after);
}

// A terminal too small for the machine asks for room in whole words, from
// 20 x 3 up, and the machine comes back when it fits.
TEST_F(TerminalTest, SizeRequestBreaksBetweenWords) {
  TmuxPane pane;
  ASSERT_TRUE(pane.Start(Command(kUtf8, "-V0"), dir.path()));
  AwaitAll(pane, {"T R O M L E X"});
  pane.Keys(" ");
  const std::string working = AwaitWorkingPicture(pane);
  struct Case {
    int columns, rows;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {40,
       25,
       {"Bitte das Terminal auf mindestens",
        "80 \xc3\x97 25 Zeichen vergr\xc3\xb6\xc3\x9f"
        "ern."}},
      {20, 3, {"Terminal zu klein:", "mindestens 80 \xc3\x97 25", "Zeichen."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    pane.Resize(c.columns, c.rows);
    std::string screen;
    WaitUntil(
        [&] {
          screen = pane.Capture();
          std::istringstream rows(screen);
          for (const std::string& wanted : c.lines) {
            std::string row;
            if (!std::getline(rows, row)) return false;
            row.erase(row.find_last_not_of(' ') + 1);
            if (row != wanted) return false;
          }
          return true;
        },
        kWaitSeconds);
    std::istringstream rows(screen);
    for (const std::string& wanted : c.lines) {
      std::string row;
      std::getline(rows, row);
      row.erase(row.find_last_not_of(' ') + 1);
      EXPECT_EQ(row, wanted) << screen;
    }
  }
  pane.Resize(80, 25);
  EXPECT_TRUE(Holds(AwaitWorkingPicture(pane), "1:Status  2:Intern"));
  pane.Keys("#j");
  EXPECT_EQ(pane.WaitForExitStatus(), "0");
}

// The help option writes the usage text first; the title screen is drawn
// on a clean screen all the same.
TEST_F(TerminalTest, TitleScreenAfterTheHelpOptionIsClean) {
  const auto title = [&](const std::string& options) {
    TmuxPane pane;
    EXPECT_TRUE(pane.Start(Command(kUtf8, options), dir.path()));
    // The whole title screen: art, the four wheel frames, lamps, both banners.
    const std::string frames =
        "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 \xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 "
        "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 \xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90";
    std::string screen = AwaitAll(pane, {"T R O M L E X", frames, "P  Y  X  C  V  B  N  M  L"});
    WaitUntil(
        [&] {
          screen = pane.Capture();
          std::size_t banners = 0;
          for (std::size_t p = 0;
               (p = screen.find("Rotor-Chiffriermaschine", p)) != std::string::npos; ++p)
            ++banners;
          return banners == 2;
        },
        kWaitSeconds);
    pane.Keys("#");
    EXPECT_EQ(pane.WaitForExitStatus(), "0");
    return screen;
  };
  const std::string plain = title("-M4");
  EXPECT_EQ(title("-M4H"), plain);
  EXPECT_EQ(title("-M4 -V500H"), plain);
}

// LANGUAGE=en, the locale C.UTF-8: every screen in English on 80 x 25, and
// the Quit prompt takes "y", not "j".
TEST_F(TerminalTest, TheMachineSpeaksEnglish) {
  TmuxPane pane;
  ASSERT_TRUE(pane.Start(Command(kUtf8 + " LANGUAGE=en", "-ZOUT.TXT"), dir.path()));
  std::vector<std::string> screens;
  screens.push_back(AwaitAll(pane, {"T R O M L E X", "Rotor cipher machine model D, M3 and M4"}));
  pane.Keys(" ");
  screens.push_back(AwaitAll(
      pane, {"1:Status  2:Wiring  3:Debug  -:Back  *:Reset  /:Setup  #:Quit", "- - - - " + kBar}));
  pane.Keys("1");
  screens.push_back(AwaitAll(pane, {"Basic setting: AAA", "Target file  :", "<OUT.TXT>"}));
  pane.Keys("/");
  screens.push_back(AwaitAll(pane, {"Options:", " G(+|[a]bcd)  basic setting", "target file"}));
  pane.Enter();
  pane.Keys("A#");
  screens.push_back(AwaitAll(pane, {"- B " + kBar, "#:Quit       Quit (y/n)?"}));
  for (const std::string& screen : screens) {
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 25) << screen;
    EXPECT_EQ(GermanTextsIn(screen), std::vector<std::string>{}) << screen;
  }
  pane.Keys("j");  // no answer in English
  pane.Keys("y");
  EXPECT_EQ(pane.WaitForExitStatus(), "0");
  EXPECT_EQ(dir.Read("OUT.TXT"), "B");
}

}  // namespace
}  // namespace tromlex::testing
