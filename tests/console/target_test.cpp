#include "runtime/console.h"
#include "runtime/services.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "console_fixture.h"
#include <gtest/gtest.h>

namespace tromlex::test {
namespace {

std::string FileContents(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Wheels I-II-III, reflector B, basic setting AAA: "AAAAA" gives "BDZGO".
struct TargetCase {
  const char* what;
  const char* keys;
  const char* expected;
};

const TargetCase kTargetCases[] = {
    {"letters and Quit", " AAAAA#j", "BDZGO"},
    {"declined quit goes on", " AA#nA#j", "BDZ"},
    {"Back drops the last letter", " AAA-#j", "BD"},
    {"Back, then the next letter replaces it", " AAA-A#j", "BDZ"},
    {"Back past the first letter", " A--#j", ""},
    {"Back with nothing written", " -#j", ""},
    {"Reset writes a line end", " AA*AA#j", "BD\r\nBD"},
    {"Reset with nothing typed since the last one", " A**#j", "B\r\n\r\n"},
    {"Back after Reset passes over the line end", " AA*-#j", "B"},
    {"Back over two line ends", " AAA**--#j", "B"},
    {"end of input acts as a confirmed quit", " AAA", "BDZ"},
    {"end of input at the quit prompt", " AAA-#", "BD"},
    {"Setup with a new target closes the old one", " AA/ZSECOND.TXT\rA#j", "BD"},
    {"Setup turning the target off", " A/Z\rAA#j", "B"},
    {"end of input before Enter applies no Setup line", " AA/ZUNTYPED.TXT", "BD"},
};

TEST(TargetFile, KeepsWhatTheTapesShow) {
  // A line the user never confirmed must not empty a file of that name.
  std::ofstream("UNTYPED.TXT", std::ios::binary) << "kept";
  int number = 0;
  for (const TargetCase& c : kTargetCases) {
    SCOPED_TRACE(c.what);
    const std::string name = "TARGET" + std::to_string(++number) + ".TXT";
    MachineRun run(("Z" + name).c_str());
    run.Interact(c.keys);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(IsOpen(run.session->run.targetFile));
    EXPECT_EQ(FileContents(name), c.expected);
  }
  EXPECT_EQ(FileContents("SECOND.TXT"), "Z");
  EXPECT_EQ(FileContents("UNTYPED.TXT"), "kept");
}

// Letters in groups of two, two groups to a line (--groups=2 --line=2):
// Back takes the gap before a group's first letter with it, Reset starts a
// new line and a new group, a new target starts afresh. "AAAAAA" gives
// "BDZGOW"; after a Reset, Back turns the wheels back from the basic
// setting, so the next letter is another.
TEST(TargetFile, LettersInGroups) {
  const TargetCase cases[] = {
      {"groups and a line end", " AAAAA#j", "BD ZG\r\nO"},
      {"Back takes the blank with a group's first letter", " AAA-#j", "BD"},
      {"the next letter puts it back", " AAA-A#j", "BD Z"},
      {"Back inside a group", " AA-A#j", "BD"},
      {"Back takes the line end with a line's first letter", " AAAAA-A#j", "BD ZG\r\nO"},
      {"Reset begins a line and a group", " AAA*AA#j", "BD Z\r\nBD"},
      {"Back over a Reset goes on in the groups before it", " AAA*-A#j", "BD U"},
      {"Back over two Resets", " AAAA**-A#j", "BD ZU"},
      {"Setup with a new target begins afresh", " AAA/ZSECONDG.TXT\rAAA#j", "BD Z"},
  };
  int number = 0;
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "GROUPS" + std::to_string(++number) + ".TXT";
    MachineRun run(("Z" + name).c_str());
    run.session->run.groups.size = 2;
    run.session->run.groups.perLine = 2;
    run.Interact(c.keys);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(FileContents(name), c.expected);
  }
  EXPECT_EQ(FileContents("SECONDG.TXT"), "GO W");
}

TEST(TargetFile, StopSignalKeepsEveryLetter) {
  const char* const stages[] = {"letters", "quit prompt", "setup line", "title screen"};
  const char* const keys[] = {" AAA-", " AAA-#", " AAA-/SAB", ""};
  const char* const expected[] = {"BD", "BD", "BD", ""};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(stages[i]);
    const std::string name = "STOP" + std::to_string(i) + ".TXT";
    MachineRun run(("Z" + name).c_str());
    run.backend.AddKeys(keys[i]);
    run.backend.AddKey(kKeyStop);
    run.backend.AddKey('Q');  // never read: the run ends at the stop
    SetPendingStopSignal(15);
    run.Interact("");
    SetPendingStopSignal(0);
    EXPECT_EQ(run.status, 128 + 15);
    EXPECT_EQ(run.backend.KeysLeft(), 1u);
    EXPECT_FALSE(IsOpen(run.session->run.targetFile));
    EXPECT_EQ(FileContents(name), expected[i]);
    // The plugboard pair typed before the stop is not applied.
    EXPECT_EQ(run.session->machine.plugboard[0], 'A');
  }
}

// A setting line typed again (to change the plugs, say) that names the open
// target writes on into it: creating it anew would empty it.
TEST(TargetFile, SettingLineNamingTheOpenTargetKeepsIt) {
  MachineRun run("ZAGAIN.TXT");
  run.Interact(" AA/ZAGAIN.TXT\rAA#j");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(FileContents("AGAIN.TXT"), "BDZG");
}

// Back reads the target through the handle the letters go through, so it
// neither needs the file's name nor the right to open it again.
TEST(TargetFile, BackWorksAfterTheTargetWasRenamedAway) {
  MachineRun run("ZRENAMED.TXT");
  ASSERT_EQ(std::rename("RENAMED.TXT", "MOVED.TXT"), 0);
  run.Interact(" AA*-#j");
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(IsOpen(run.session->run.targetFile));
  EXPECT_EQ(FileContents("MOVED.TXT"), "B");
  std::remove("MOVED.TXT");
}

// A device or a FIFO as the target is a stream: Back, Reset and Quit never
// try to move or cut it, and the run ends in order.
TEST(TargetFile, AStreamTargetIsNeverCut) {
  for (const char* keys : {" AAA#j", " AA-A*A-#j", " A/Z\rA#j"}) {
    SCOPED_TRACE(keys);
    MachineRun run("Z/dev/null");
    ASSERT_TRUE(IsStream(run.session->run.targetFile));
    run.Interact(keys);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(IsOpen(run.session->run.targetFile));
  }
}

// The last row of the status window's inner area (screen row 9, columns 2-20),
// where the settings report puts the target's name.
std::string StatusTargetRow(const Screen& screen) {
  return ScreenRowCp437(screen, 8).substr(1, 19);
}

// A name typed at Setup is code page 437 and creates the UTF-8 file; the
// status window shows every name as the user typed it.
TEST(TargetFile, NamesWithUmlautsAreMadeAndShownAsTyped) {
  struct Case {
    const char* what;
    const char* options;
    std::string keys;
    std::string file;
    const char* shown;  // the status window's name row, code page 437
  };
  const Case cases[] = {
      // The Setup line holds what its screen line shows: "Z" and 79 more.
      {"typed at Setup past the line's width", "", " /Z" + std::string(100, 'a') + "\rAAAAA1",
       std::string(79, 'a'), " <aaaaaaaaaaaaaaaaa"},
      {"typed at Setup", "", " /Zm\x81.txt\rAAAAA1", "m\xc3\xbc.txt", " <m\x81.txt>          "},
      {"given on the command line", "Zcm\xc3\xbc.txt", " AAAAA1", "cm\xc3\xbc.txt",
       " <cm\x81.txt>         "},
      {"a broken byte on the command line", "Zb\xe4.txt", " AAAAA1", "b\xe4.txt",
       " <b\xe4.txt>          "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(c.file.c_str());
    MachineRun run(c.options);
    run.Interact(c.keys.c_str());
    ASSERT_TRUE(run.backend.HasSnapshot());
    EXPECT_EQ(StatusTargetRow(run.backend.Snapshot()), c.shown);
    EXPECT_EQ(FileContents(c.file.c_str()), "BDZGO");
    std::remove(c.file.c_str());
  }
  // Not the code page 437 byte of the name typed.
  EXPECT_FALSE(std::ifstream("m\x81.txt").good());
}

TEST(TargetFile, HashOnTheTitleScreenEndsTheRunWithTheTargetClosed) {
  MachineRun run("ZTITLE.TXT");
  run.Interact("#A");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.backend.KeysLeft(), 1u);
  EXPECT_FALSE(IsOpen(run.session->run.targetFile));
  EXPECT_EQ(FileContents("TITLE.TXT"), "");
}

}  // namespace
}  // namespace tromlex::test
