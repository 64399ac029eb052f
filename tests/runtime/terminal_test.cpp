#include "runtime/terminal.h"

#include "runtime/headless.h"
#include "runtime/messages.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "demo_scene.h"
#include "tests/support/tmux_pane.h"
#include <gtest/gtest.h>

namespace tromlex {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> RequestLines(int columns, int rows, bool utf8 = true) {
  const SizeRequest request = LayOutSizeRequest(columns, rows, utf8);
  return std::vector<std::string>(request.lines, request.lines + request.lineCount);
}

std::size_t Characters(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

TEST(SizeRequest, BreaksBetweenWordsAndKeepsTheSizeWhole) {
  struct Case {
    int columns, rows;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {79, 24, {"Bitte das Terminal auf mindestens 80 × 25 Zeichen vergrößern."}},
      {40, 24, {"Bitte das Terminal auf mindestens", "80 × 25 Zeichen vergrößern."}},
      {36, 2, {"Bitte das Terminal auf mindestens", "80 × 25 Zeichen vergrößern."}},
      {20, 3, {"Terminal zu klein:", "mindestens 80 × 25", "Zeichen."}},
      {20, 2, {"Mindestens 80 × 25", "Zeichen."}},
      {10, 3, {"Mindestens", "80 × 25", "Zeichen."}},
      {10, 1, {"80 × 25"}},
      {4, 2, {"80 ×"}},  // smaller than the smallest wording: cut, never overrun
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    EXPECT_EQ(RequestLines(c.columns, c.rows), c.lines);
  }
  EXPECT_EQ(RequestLines(20, 3, false),
            (std::vector<std::string>{"Terminal zu klein:", "mindestens 80 x 25", "Zeichen."}));
}

void ExpectReadableAtEverySize(const std::vector<std::string>& wordings);

// In every language, its own wordings ("~" the blank that never breaks).
TEST(SizeRequest, ReadableAtEverySizeFromTwentyByThree) {
  for (int language = 0; language < static_cast<int>(kLanguageCount); ++language) {
    SCOPED_TRACE(kLanguageCodes[language]);
    SetLanguage(language);
    std::vector<std::string> wordings;
    for (Msg id : {Msg::kTerminalSize1, Msg::kTerminalSize2, Msg::kTerminalSize3}) {
      std::string wording = Text(id);
      std::replace(wording.begin(), wording.end(), '~', ' ');
      wordings.push_back(wording);
    }
    ExpectReadableAtEverySize(wordings);
  }
  SetLanguage(kSourceLanguage);
}

void ExpectReadableAtEverySize(const std::vector<std::string>& wordings) {
  for (int columns = 20; columns <= 120; ++columns) {
    for (int rows = 3; rows <= 30; ++rows) {
      SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
      const std::vector<std::string> lines = RequestLines(columns, rows);
      ASSERT_FALSE(lines.empty());
      EXPECT_LE(lines.size(), static_cast<std::size_t>(rows));
      std::string joined;
      for (const std::string& line : lines) {
        EXPECT_LE(Characters(line), static_cast<std::size_t>(columns)) << line;
        EXPECT_TRUE(line.find("80 × 25") != std::string::npos ||
                    line.find("80") == std::string::npos)
            << line;
        joined += (joined.empty() ? "" : " ") + line;
      }
      // Nothing cut and nothing lost: the lines are one wording, whole.
      EXPECT_NE(std::find(wordings.begin(), wordings.end(), joined), wordings.end()) << joined;
    }
  }
}

TEST(NoColour, OnlyTheLitLampAndTheNotchLetterAreMarked) {
  for (int attr = 0; attr < 256; ++attr) {
    SCOPED_TRACE(attr);
    const NoColourMark mark = NoColourMarkFor(static_cast<std::uint8_t>(attr));
    if (attr == 14 + 16 * 2) {
      EXPECT_EQ(mark, NoColourMark::kReverse);
    } else if (attr == 12) {
      EXPECT_EQ(mark, NoColourMark::kBold);
    } else {
      EXPECT_EQ(mark, NoColourMark::kNone);
    }
  }
}

TEST(TerminalBackend, ShowsWhatTheHeadlessScreenHolds) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  testing::TmuxPane tmux;
  ASSERT_TRUE(tmux.Start("env TERM=tmux-256color LC_ALL=C.UTF-8 " TROMLEX_TERMINAL_DEMO));

  HeadlessBackend headless;
  Console console{headless};
  DrawScene(console);
  const std::vector<std::string> expected = Lines(ScreenTextUtf8(console.GetScreen()));
  ASSERT_GE(expected.size(), static_cast<std::size_t>(kScreenRows));
  // Every row as the headless screen holds it, not only the scene's last
  // words: the terminal may get the scene in pieces.
  const auto wholeScene = [&](const std::string& capture) {
    const std::vector<std::string> rows = Lines(capture);
    return rows.size() >= static_cast<std::size_t>(kScreenRows) &&
           std::equal(expected.begin(), expected.begin() + kScreenRows, rows.begin());
  };
  const std::string text = tmux.WaitForScreen(wholeScene);
  const std::vector<std::string> shown = Lines(text);
  ASSERT_GE(shown.size(), 25u) << "the scene never appeared:\n" << text;
  for (int row = 0; row < kScreenRows; ++row) {
    EXPECT_EQ(shown[row], expected[row]) << "row " << row;
  }

  // A few colours: the two windows, a colour changed inside one, the frame
  // and the last row.
  const std::vector<std::string> wantedColours = {
      "\x1b[93m\x1b[44mGr\xc3\xbc\xc3\x9f"
      "e",
      "\x1b[97m\x1b[41m\xc3\x84", "\x1b[92mgr\xc3\xbcn", "\x1b[90m\xe2\x94\x8c",
      "\x1b[96mEnde der Probe"};
  const auto allColours = [&](const std::string& capture) {
    return std::all_of(wantedColours.begin(), wantedColours.end(),
                       [&](const std::string& w) { return capture.find(w) != std::string::npos; });
  };
  const std::string colours = tmux.WaitForScreen(allColours, 10, true);
  for (const std::string& wanted : wantedColours) {
    EXPECT_NE(colours.find(wanted), std::string::npos) << ::testing::PrintToString(wanted);
  }

  // Too small a terminal asks for more room; given the room, the screen is
  // back as it was and the program still takes keys.
  tmux.Resize(60, 20);
  const std::string request = "mindestens 80 \xc3\x97 25";
  const std::string small = tmux.WaitForScreen([&](const std::string& capture) {
    return capture.find(request) != std::string::npos &&
           capture.find(kSceneMarker) == std::string::npos;
  });
  EXPECT_NE(small.find(request), std::string::npos) << small;
  EXPECT_EQ(small.find(kSceneMarker), std::string::npos) << small;
  tmux.Resize(80, 25);
  EXPECT_EQ(Lines(tmux.WaitForScreen(
                [&](const std::string& capture) { return Lines(capture) == shown; })),
            shown);

  // SIGTERM while the program waits for a key: it ends at once, cleanly,
  // with 128 + the signal.
  const int pid = tmux.ProgramPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(tmux.WaitForExitStatus(), "143");
}

}  // namespace
}  // namespace tromlex
