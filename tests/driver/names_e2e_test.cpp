// File names in the batch output of the built program: valid UTF-8 as its
// characters, every other byte and every control character as its code
// page 437 glyph, never a raw control byte and never a name dropped.
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include <gtest/gtest.h>

namespace tromlex::testing {
namespace {

// The first control byte other than the line feed that ends each line.
std::string RawControl(const std::string& out) {
  for (unsigned char c : out) {
    if ((c < 0x20 && c != '\n') || c == 0x7F) return "byte " + std::to_string(c);
  }
  return "";
}

ProgramResult RunIn(const ScratchDir& dir, const std::vector<std::string>& args) {
  RunSpec request;
  request.args = args;
  request.cwd = dir.path();
  request.timeoutSeconds = 30;
  return RunProgram(request);
}

TEST(BatchNames, PerFileLinesShowNamesAsTheyAre) {
  ScratchDir dir;
  struct Case {
    std::string file;
    std::string line;  // the per-file line of a run with -Z
  };
  const Case cases[] = {
      {"Brief an M\xc3\xbcller.txt",
       "Bearbeite Brief an M\xc3\xbcller.txt --> Brief an M\xc3\xbcller.EMA\n"},
      {"nl\nname.txt", "Bearbeite nl\xe2\x97\x99name.txt --> nl\xe2\x97\x99name.EMA\n"},
      {"cr\rx.txt", "Bearbeite cr\xe2\x99\xaax.txt --> cr\xe2\x99\xaax.EMA\n"},
      {"esc\x1b[2J.txt", "Bearbeite esc\xe2\x86\x90[2J.txt --> esc\xe2\x86\x90[2J.EMA\n"},
      {"latin\xe4.txt", "Bearbeite latin\xce\xa3.txt --> latin\xce\xa3.EMA\n"},
      {"\xe2\x82\xacuro.txt", "Bearbeite \xe2\x82\xacuro.txt --> \xe2\x82\xacuro.EMA\n"},
  };
  for (const Case& c : cases) {
    dir.Write(c.file, "Hallo\n");
    dir.Backdate(c.file);
  }
  const ProgramResult r = RunIn(dir, {"-Z", "*.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RawControl(r.out), "") << r.out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_TRUE(Contains(r.out, c.line)) << r.out;
    const std::string target = c.file.substr(0, c.file.size() - 4) + ".EMA";
    EXPECT_TRUE(dir.Exists(target));
  }
}

TEST(BatchNames, HeaderAndScreenOutputShowNamesAsTheyAre) {
  ScratchDir dir;
  const std::string file = "nl\nM\xc3\xbcller.txt";
  dir.Write(file, "Hallo\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"onto the screen",
       {file},
       {"Quelldatei   : <nl\xe2\x97\x99M\xc3\xbcller.txt>\n",
        "Bearbeite nl\xe2\x97\x99M\xc3\xbcller.txt\n"}},
      {"a common target",
       {"-Z\xc3\x9c"
        "ber.EMA",
        file},
       {"Zieldatei    : <\xc3\x9c"
        "ber.EMA>\n",
        "Bearbeite nl\xe2\x97\x99M\xc3\xbcller.txt\n"}},
      {"a common target with a broken byte",
       {"-Zb\xe4r.EMA", file},
       {"Zieldatei    : <b\xce\xa3r.EMA>\n"}},
      {"a name that matches nothing, among several",
       {"-Z", file, "no\x07th\xc3\xa4re.txt"},
       {"Fehler: Quelldatei nicht gefunden: <no\xe2\x80\xa2th\xc3\xa4re.txt>\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult r = RunIn(dir, c.args);
    EXPECT_EQ(RawControl(r.out), "") << r.out;
    for (const std::string& line : c.lines) EXPECT_TRUE(Contains(r.out, line)) << r.out;
  }
  EXPECT_TRUE(
      dir.Exists("\xc3\x9c"
                 "ber.EMA"));
  EXPECT_TRUE(dir.Exists("b\xe4r.EMA"));
}

}  // namespace
}  // namespace tromlex::testing
