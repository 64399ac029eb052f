#include "runtime/console.h"

#include "runtime/cp437.h"
#include "runtime/headless.h"
#include "runtime/services.h"

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tromlex {
namespace {

constexpr char kSingleFrame[] = "\xDA\xC4\xBF\xB3\xB3\xC0\xC4\xD9";

WindowSpec Box(int left, int top, int right, int bottom, bool framed, bool wrap = true) {
  WindowSpec layout;
  layout.left = static_cast<std::uint16_t>(left);
  layout.top = static_cast<std::uint16_t>(top);
  layout.right = static_cast<std::uint16_t>(right);
  layout.bottom = static_cast<std::uint16_t>(bottom);
  layout.framed = framed;
  layout.wrap = wrap;
  layout.foreground = 14;
  layout.background = 1;
  if (framed) std::copy(kSingleFrame, kSingleFrame + 9, layout.frameChars);
  return layout;
}

class ConsoleTest : public testing::Test {
 protected:
  // Columns [from, from+width) of a screen row, as UTF-8.
  std::string Cut(int row, int from, int width) {
    std::string text;
    char utf8[4];
    for (int c = from; c < from + width; ++c) {
      text.append(utf8, EncodeUtf8(Cp437ToUnicode(console.GetScreen().cells[row][c].ch), utf8));
    }
    return text;
  }
  HeadlessBackend backend;
  Console console{backend};
};

TEST_F(ConsoleTest, StartsWithTheFullScreenWhiteOnBlackWrapping) {
  EXPECT_EQ(console.CurrentWindow(), Console::kFullScreenWindow);
  console.WriteRepeated('x', 81);
  const Screen& s = console.GetScreen();
  EXPECT_EQ(s.cells[0][79].ch, 'x');
  EXPECT_EQ(s.cells[1][0].ch, 'x');
  EXPECT_EQ(s.cells[1][0].attr, 15);
  EXPECT_EQ(console.Column(), 2);
  EXPECT_EQ(console.Row(), 2);
  EXPECT_TRUE(s.cursorVisible);
  EXPECT_EQ(s.cursorColumn, 1);
  EXPECT_EQ(s.cursorRow, 1);
}

TEST_F(ConsoleTest, OutputRulesInASmallWindow) {
  struct Case {
    const char* what;
    bool wrap;
    std::function<void(Console&)> write;
    std::vector<std::string> rows;  // the 5 x 3 inner area
  };
  const Case cases[] = {
      {"wrap goes on in the next row",
       true,
       [](Console& c) { c.WriteString("ABCDEFG"); },
       {"ABCDE", "FG   ", "     "}},
      {"without wrap the rest of the line is dropped",
       false,
       [](Console& c) {
         c.WriteString("ABCDEFG");
         c.WriteLine();
         c.WriteString("HI");
       },
       {"ABCDE", "HI   ", "     "}},
      {"a line feed on the last row scrolls",
       true,
       [](Console& c) {
         for (const char* t : {"1", "2", "3", "4"}) {
           c.WriteString(t);
           if (*t != '4') c.WriteLine();
         }
       },
       {"2    ", "3    ", "4    "}},
      {"wrapping past the last cell scrolls",
       true,
       [](Console& c) { c.WriteString("ABCDEFGHIJKLMNOP"); },
       {"FGHIJ", "KLMNO", "P    "}},
      {"positions outside the area stay inside it",
       false,
       [](Console& c) {
         c.MoveTo(9, 9);
         c.WriteChar('X');
         c.MoveTo(0, 0);
         c.WriteChar('Y');
       },
       {"Y    ", "     ", "    X"}},
      {"carriage return and backspace move the position",
       true,
       [](Console& c) {
         c.WriteString("abc\rZ");
         c.WriteString("\b\bW");
       },
       {"Wbc  ", "     ", "     "}},
      {"numbers right-aligned, repeats, counted strings",
       false,
       [](Console& c) {
         c.WriteNumber(42, 4);
         c.WriteLine();
         c.WriteNumber(-123456, 2);
         c.WriteLine();
         c.WriteRepeated('-', 2);
         c.WriteString("abc", 2);
         c.WriteString("x\0y", 3);
       },
       {"  42 ", "-1234", "--abx"}},
      {"clearing blanks the area and goes home",
       true,
       [](Console& c) {
         c.WriteString("ABCDEFGH");
         c.ClearWindow();
         c.WriteChar('Q');
       },
       {"Q    ", "     ", "     "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessBackend b;
    Console con{b};
    con.WriteString(
        "................................................................................");
    con.OpenWindow(Box(10, 5, 14, 7, false, c.wrap));
    c.write(con);
    const Screen& s = con.GetScreen();
    for (int r = 0; r < 3; ++r) {
      EXPECT_EQ(ScreenRowUtf8(s, 5 + r).substr(10, 5), c.rows[r]) << "row " << r;
    }
    // Nothing ever lands outside the inner area.
    for (int r = 0; r < kScreenRows; ++r) {
      for (int col = 0; col < kScreenColumns; ++col) {
        if (r >= 5 && r <= 7 && col >= 10 && col <= 14) continue;
        ASSERT_EQ(s.cells[r][col].ch, r == 0 ? '.' : ' ') << r << "," << col;
      }
    }
  }
}

TEST_F(ConsoleTest, FramesAndColours) {
  console.OpenWindow(Box(2, 1, 7, 4, true));
  console.WriteString("abcd");
  console.SetTextColour(12);
  console.SetBackColour(3);
  console.WriteChar('e');
  const std::string expected[] = {"┌────┐", "│abcd│", "│e   │", "└────┘"};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(Cut(1 + r, 2, 6), expected[r]);
  const Screen& s = console.GetScreen();
  EXPECT_EQ(s.cells[1][2].attr, 15);           // frame colours
  EXPECT_EQ(s.cells[2][3].attr, 14 + 16 * 1);  // window colours
  EXPECT_EQ(s.cells[3][3].attr, 12 + 16 * 3);  // changed colours
  EXPECT_EQ(s.cells[3][4].attr, 14 + 16 * 1);  // blank cells keep the opening colours
}

TEST_F(ConsoleTest, EdgesPastTheScreenAreCut) {
  struct Case {
    const char* what;
    WindowSpec layout;
    int row;
    int column;
    std::vector<std::string> rows;  // from (row, column) to the screen's edge
  };
  const Case cases[] = {
      {"right and bottom cut", Box(75, 22, 90, 30, true), 22, 75, {"┌───┐", "│AB │", "└───┘"}},
      {"unframed, bottom cut", Box(77, 23, 79, 40, false), 23, 77, {"ABC", "DE "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessBackend b;
    Console con{b};
    con.OpenWindow(c.layout);
    con.WriteString(c.layout.framed ? "AB" : "ABCDE");
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const std::string row = ScreenRowUtf8(con.GetScreen(), c.row + static_cast<int>(i));
      EXPECT_EQ(row.substr(row.size() - c.rows[i].size()), c.rows[i]);
    }
  }
  // A box wholly past an edge has no cells: writing there changes nothing.
  const Screen before = console.GetScreen();
  for (const WindowSpec& layout : {Box(85, 30, 90, 40, true), Box(85, 2, 90, 6, false),
                                   Box(80, 2, 90, 6, true), Box(10, 25, 20, 30, false)}) {
    SCOPED_TRACE(testing::Message() << layout.left << "," << layout.top);
    console.OpenWindow(layout);
    console.WriteString("lost");
    EXPECT_EQ(ScreenTextUtf8(console.GetScreen()), ScreenTextUtf8(before));
  }
}

TEST_F(ConsoleTest, HideAndRaiseRestoreWhatLayBeneath) {
  console.MoveTo(1, 7);
  console.WriteString("main text under both windows");
  const std::string bare = ScreenTextUtf8(console.GetScreen());
  const WindowHandle a = console.OpenWindow(Box(0, 3, 11, 8, true));
  console.WriteString("AAAAAAAAAAAAAAAAAAAA");
  const std::string withA = ScreenTextUtf8(console.GetScreen());
  const WindowHandle b = console.OpenWindow(Box(5, 5, 20, 10, true));
  console.WriteString("BBBB");
  EXPECT_EQ(Cut(6, 5, 7), "│BBBB  ");

  console.HideWindow(b);
  EXPECT_EQ(console.CurrentWindow(), b);  // hiding leaves the current window alone
  EXPECT_TRUE(console.IsHidden(b));
  EXPECT_EQ(ScreenTextUtf8(console.GetScreen()), withA);

  // Output into a hidden window shows when it is raised again.
  console.WriteString("CC");
  EXPECT_EQ(ScreenTextUtf8(console.GetScreen()), withA);
  console.RaiseWindow(b);
  EXPECT_EQ(Cut(6, 5, 8), "│BBBBCC ");

  // Output into a covered window shows when the cover goes.
  console.SelectWindow(a);
  EXPECT_EQ(Cut(6, 5, 8), "│BBBBCC ");
  console.MoveTo(7, 3);
  console.WriteString("zz");
  EXPECT_EQ(Cut(6, 5, 8), "│BBBBCC ");
  console.RaiseWindow(a);
  EXPECT_EQ(Cut(6, 5, 8), "  zz  │ ");

  console.CloseWindow(a);
  console.CloseWindow(b);
  EXPECT_EQ(console.CurrentWindow(), Console::kFullScreenWindow);
  EXPECT_EQ(ScreenTextUtf8(console.GetScreen()), bare);
}

TEST_F(ConsoleTest, OpeningHiddenKeepsTheScreenAndTakesOutput) {
  const std::string before = ScreenTextUtf8(console.GetScreen());
  WindowSpec layout = Box(10, 10, 20, 12, true);
  layout.hidden = true;
  const WindowHandle h = console.OpenWindow(layout);
  EXPECT_EQ(console.CurrentWindow(), h);
  console.WriteString("hidden");
  EXPECT_EQ(ScreenTextUtf8(console.GetScreen()), before);
  console.RaiseWindow(h);
  EXPECT_EQ(Cut(11, 10, 8), "│hidden ");
}

TEST_F(ConsoleTest, WindowsRunOutWithoutHarm) {
  int opened = 1;
  while (console.OpenWindow(Box(0, 0, 3, 3, false)) != kNoWindow) ++opened;
  EXPECT_EQ(opened, Console::kMaxWindows);
  console.SelectWindow(kNoWindow);
  console.RaiseWindow(99);
  console.HideWindow(-5);
  console.CloseWindow(Console::kFullScreenWindow);  // the ground stays
  EXPECT_FALSE(console.IsHidden(Console::kFullScreenWindow));
}

TEST_F(ConsoleTest, ReadLineCases) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::size_t size;
    std::string line;
  };
  std::vector<int> many(100, 'k');
  many.push_back('\r');
  const Case cases[] = {
      {"typing and Enter", {'a', 'b', 'c', '\r'}, 82, "abc"},
      {"backspace and delete remove the last",
       {'a', 'b', '\b', 'c', 'd', 0x7F, 'e', '\r'},
       82,
       "ace"},
      {"backspace on nothing", {'\b', 'x', '\r'}, 82, "x"},
      {"control and special keys are ignored", {1, 0, 27, 'q', 9, '\r'}, 82, "q"},
      {"at most 80 characters", many, 82, std::string(80, 'k')},
      {"a small buffer is never overrun", {'1', '2', '3', '4', '5', '\r'}, 4, "123"},
      {"end of input ends the line", {'h', 'i', kKeyEndOfInput}, 82, "hi"},
      {"a stop ends the line", {'h', kKeyStop, 'i'}, 82, "h"},
      {"umlauts are printable", {0x84, 0x94, '\n'}, 82, "\x84\x94"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessBackend b;
    Console con{b};
    for (int k : c.keys) b.AddKey(k);
    con.HideCursor();
    char buffer[100];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    con.ReadLine(buffer, c.size);
    EXPECT_EQ(std::string(buffer), c.line);
    EXPECT_EQ(buffer[c.size], '#');
    EXPECT_TRUE(b.LastPresented().cursorVisible);  // shown while typing
    EXPECT_FALSE(con.GetScreen().cursorVisible);   // restored afterwards
    // Echoed, and a line end after it.
    EXPECT_EQ(ScreenRowCp437(con.GetScreen(), 0).substr(0, c.line.size() > 80 ? 80 : c.line.size()),
              c.line.substr(0, 80));
    EXPECT_EQ(con.Column(), 1);
    EXPECT_EQ(con.Row(), c.line.size() >= 80 ? 3 : 2);
  }
}

TEST_F(ConsoleTest, DelayShowsTheScreenFirstAndIsRecorded) {
  console.WriteString("lamp");
  console.Delay(250);
  EXPECT_EQ(backend.Delays(), std::vector<unsigned>{250});
  EXPECT_EQ(ScreenRowUtf8(backend.LastPresented(), 0).substr(0, 4), "lamp");
}

TEST(StreamRouting, FullScreenWindowGoesToTheStream) {
  HeadlessBackend b(true);
  Console con{b};
  con.WriteString("Hallo \x84");
  con.WriteLine();
  WriteTextLine(con, "");
  con.WriteChar('x');
  con.WriteChar('\r');
  con.WriteChar('\n');
  con.OpenWindow(Box(0, 0, 10, 3, false));
  con.WriteString("not streamed");
  con.SelectWindow(Console::kFullScreenWindow);
  con.WriteNumber(7, 3);
  EXPECT_EQ(b.StreamOutput(), "Hallo \x84\n\nx\n  7");
}

// WriteRun does what WriteChar does for each character: the same cells,
// position and stream, in windows with and without wrap, framed, one row or
// column high or wide, cut at the screen's edge, and with texts long enough
// to scroll many times over, with and without characters that only move the
// position.
TEST(WriteRun, WritesWhatWriteCharWrites) {
  const struct {
    const char* what;
    bool fullScreen;
    WindowSpec layout;
  } kWindows[] = {
      {"full screen", true, WindowSpec{}},
      {"framed", false, Box(3, 2, 40, 12, true)},
      {"no wrap", false, Box(5, 5, 30, 9, false, false)},
      {"one row", false, Box(0, 20, 79, 20, false)},
      {"one column", false, Box(10, 0, 10, 24, false)},
      {"cut at the edge", false, Box(70, 20, 95, 30, true)},
      {"past the edge", false, Box(85, 3, 95, 8, false)},
  };
  std::mt19937 rng(3);
  for (const auto& w : kWindows) {
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE(testing::Message() << w.what << " round " << round);
      std::string text;
      const std::size_t size = round % 5 == 0 ? rng() % 20 : rng() % 6000;
      const bool controls = round / 4 % 2 == 1;
      for (std::size_t i = 0; i < size; ++i) {
        const unsigned r = rng() % 200;
        text += controls && r < 4   ? "\r\n\b\a"[r]
                : controls && r < 6 ? static_cast<char>(rng() % 256)
                                    : static_cast<char>('A' + r % 26);
      }
      HeadlessBackend byCharBackend(true), byRunBackend(true);
      Console byChar{byCharBackend}, byRun{byRunBackend};
      for (Console* c : {&byChar, &byRun}) {
        if (!w.fullScreen) c->OpenWindow(w.layout);
        switch (round % 4) {
          case 0:  // a fresh window
            break;
          case 1:  // not at the first column
            c->WriteString("start");
            break;
          case 2:  // at the first column of the second row
            c->WriteString("start");
            c->WriteLine();
            break;
          default:  // at the top left, every row written before
            c->WriteRepeated('o', kScreenRows * kScreenColumns - 1);
            c->MoveTo(1, 1);
            break;
        }
      }
      // In pieces of every size, as the batch loop hands them over, each
      // compared on its own.
      for (std::size_t at = 0; at < text.size() && !HasFailure();) {
        const std::size_t piece = std::min<std::size_t>(text.size() - at, 1 + rng() % 3000);
        for (std::size_t i = at; i < at + piece; ++i) byChar.WriteChar(text[i]);
        byRun.WriteRun(text.data() + at, piece);
        at += piece;
        EXPECT_EQ(byRunBackend.StreamOutput(), byCharBackend.StreamOutput());
        EXPECT_EQ(byRun.Column(), byChar.Column());
        EXPECT_EQ(byRun.Row(), byChar.Row());
        const Screen& a = byRun.GetScreen();
        const Screen& b = byChar.GetScreen();
        EXPECT_EQ(ScreenTextUtf8(a), ScreenTextUtf8(b));
        bool sameCells = true;
        for (int r = 0; r < kScreenRows; ++r)
          for (int c = 0; c < kScreenColumns; ++c)
            sameCells = sameCells && a.cells[r][c].attr == b.cells[r][c].attr &&
                        a.cells[r][c].ch == b.cells[r][c].ch;
        EXPECT_TRUE(sameCells);
        EXPECT_EQ(a.cursorColumn, b.cursorColumn);
        EXPECT_EQ(a.cursorRow, b.cursorRow);
      }
      if (HasFailure()) return;
    }
  }
}

TEST(Services, WaitForKeyAndHalt) {
  struct Case {
    const char* what;
    int key;
    int stopSignal;
    int exitStatus;  // -1: returns
  };
  const Case cases[] = {
      {"a letter returns", 'x', 0, -1},
      {"a key without a character returns", 0, 0, -1},
      {"# halts", '#', 0, 0},
      {"end of input halts", kKeyEndOfInput, 0, 0},
      {"a stop ends with 128 + signal", kKeyStop, 15, 143},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessBackend b;
    Console con{b};
    b.AddKey(c.key);
    SetPendingStopSignal(c.stopSignal);
    int status = -1;
    try {
      WaitForKey(con);
    } catch (const ProgramExit& e) {
      status = e.status;
    }
    SetPendingStopSignal(0);
    EXPECT_EQ(status, c.exitStatus);
    EXPECT_EQ(b.KeysLeft(), 0u);
    EXPECT_EQ(ScreenTextUtf8(con.GetScreen()), std::string(25, '\n'));  // nothing echoed
  }
  try {
    Halt();
    FAIL() << "Halt returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 0);
  }
}

TEST(Services, RandomBelowIsUniformAndInRange) {
  SeedRandom(12345u);
  EXPECT_EQ(RandomBelow(0), 0u);
  EXPECT_EQ(RandomBelow(1), 0u);
  int counts[26] = {};
  constexpr int kDraws = 26000;
  for (int i = 0; i < kDraws; ++i) {
    const unsigned r = RandomBelow(26);
    ASSERT_LT(r, 26u);
    ++counts[r];
  }
  // Loose bounds: about 1000 each; a biased or stuck source falls far outside.
  for (int n : counts) {
    EXPECT_GT(n, 850);
    EXPECT_LT(n, 1150);
  }
  // A huge bound, where a modulo would favour the low half strongly.
  const unsigned big = 3000000000u;
  int low = 0;
  for (int i = 0; i < 10000; ++i) low += RandomBelow(big) < big / 2 ? 1 : 0;
  EXPECT_GT(low, 4700);
  EXPECT_LT(low, 5300);
}

}  // namespace
}  // namespace tromlex
