// The long options of the built program: what each one does to both output
// streams, the exit status and the files, alone and with a batch run.
#include "engine/config.h"

#include <map>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include <gtest/gtest.h>

namespace tromlex::testing {
namespace {

ProgramResult RunIn(const ScratchDir& dir, const std::vector<std::string>& args,
                    const std::string& input = "") {
  RunSpec request;
  request.args = args;
  request.cwd = dir.path();
  request.input = input;
  request.timeoutSeconds = 10;
  return RunProgram(request);
}

// "Hallo Welt" on the default M3 is "IDBDAAKGH".
const std::string kText = "Hallo Welt\n";
const std::string kCipher = "IDBDAAKGH";

TEST(LongOptions, StreamsStatusAndFiles) {
  ScratchDir scratch;
  const std::string version = RunIn(scratch, {"--version"}).out;
  ASSERT_FALSE(version.empty());
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out;            // what standard output holds
    std::string inErrors = "";  // part of standard error ("": it is empty)
    Files after = {};           // files that must then hold these bytes
    std::vector<std::string> absent = {};
    bool outWhole = true;  // out is all of standard output, not a part
  };
  const std::string notFound = "Fehler: Quelldatei nicht gefunden";
  const Case cases[] = {
      // --quiet: standard output holds the cipher alone; every message goes
      // to standard error.
      {"--quiet: the cipher alone on the screen", {"--quiet", "a.txt"}, 0, kCipher + "\n"},
      {"--quiet: a name that matches nothing",
       {"--quiet", "nosuch.txt"},
       1,
       "",
       notFound + ": \"nosuch.txt\""},
      {"--quiet: one name of several matches nothing",
       {"--quiet", "-ZOUT.EMA", "nix.txt", "a.txt"},
       1,
       "",
       notFound + ": \"nix.txt\"",
       {{"OUT.EMA", kCipher + "\r\n"}}},
      {"--quiet: a fresh target passed over",
       {"--quiet", "-Z", "A.TXT", "A.EMA"},
       0,
       "",
       "\xC3\x9c"
       "bersprungen: \"A.EMA\"",
       {{"A.EMA", kCipher + "\r\n"}}},
      {"--quiet: a source whose target is written",
       {"--quiet", "-Z", "a.txt", "a.txt"},
       1,
       "",
       "\"a.txt\" wird \xC3\xBC"
       "bersprungen",
       {{"a.EMA", kCipher + "\r\n"}}},
      {"--quiet after --: a source name", {"--", "--quiet"}, 1, notFound, "", {}, {}, false},
      // --version: the banner line and nothing else, whatever else is asked.
      {"--version with a target and a source",
       {"-ZOUT.EMA", "--version", "a.txt"},
       0,
       version,
       "",
       {},
       {"OUT.EMA", "a.EMA"}},
      {"--version after --: a source name", {"--", "--version"}, 1, notFound, "", {}, {}, false},
      // Unknown long options are refused before anything is created.
      {"an unknown long option after a target",
       {"-ZOUT.EMA", "--verbose", "a.txt"},
       2,
       "",
       "Unbekannte Option \"--verbose\"",
       {},
       {"OUT.EMA"}},
      {"a long option with a value", {"--quiet=1", "a.txt"}, 2, "", "\"--quiet=1\""},
      // -- ends the options: what follows is a source, whatever it begins with.
      {"a source name beginning with -",
       {"-Z", "--", "-x.txt"},
       0,
       "Bearbeite -x.txt --> -x.EMA\n",
       "",
       {{"-x.EMA", kCipher + "\r\n"}},
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("a.txt", kText);
    dir.Write("A.TXT", kText);
    dir.Write("A.EMA", "ALT\n");
    dir.Write("-x.txt", kText);
    const ProgramResult r = RunIn(dir, c.args);
    EXPECT_EQ(r.status, c.status) << HowItEnded(r) << "\n" << r.err;
    if (c.outWhole) {
      EXPECT_EQ(r.out, c.out);
    } else {
      EXPECT_TRUE(Contains(r.out, c.out)) << r.out;
    }
    if (c.inErrors.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_TRUE(Contains(r.err, c.inErrors)) << r.err;
    }
    for (const auto& [name, bytes] : c.after) EXPECT_EQ(dir.Read(name), bytes) << name;
    for (const std::string& name : c.absent) EXPECT_FALSE(dir.Exists(name)) << name;
  }
}

// --help is the usage text of -h, byte for byte, and after it the long
// options and the further machines. Neither it nor --version starts the
// machine when standard input is a terminal.
TEST(LongOptions, HelpIsTheUsageTextAndMore) {
  ScratchDir dir;
  const ProgramResult shortHelp = RunIn(dir, {"-h"});
  ASSERT_EQ(shortHelp.status, 0);
  for (const bool keyboard : {false, true}) {
    SCOPED_TRACE(keyboard ? "standard input a terminal" : "standard input a file");
    RunSpec request;
    request.args = {"--help"};
    request.cwd = dir.path();
    request.stdinTerminal = keyboard;
    const ProgramResult longHelp = RunProgram(request);
    EXPECT_EQ(longHelp.status, 0) << HowItEnded(longHelp) << "\n" << longHelp.err;
    EXPECT_EQ(longHelp.err, "");
    ASSERT_GT(longHelp.out.size(), shortHelp.out.size());
    EXPECT_EQ(longHelp.out.substr(0, shortHelp.out.size()), shortHelp.out);
    for (const char* word : {"--quiet", "--version", "--print-config", "MI Enigma I"})
      EXPECT_TRUE(Contains(longHelp.out.substr(shortHelp.out.size()), word)) << word;
    request.args = {"--version"};
    const ProgramResult version = RunProgram(request);
    EXPECT_EQ(version.status, 0) << HowItEnded(version) << "\n" << version.err;
    EXPECT_TRUE(Contains(version.out, "Tromlex ")) << version.out;
  }
}

// --print-config writes the built-in library's text, which read back as the
// configuration file is the built-in machine: every wheel, both greek wheels,
// every reflector and the notches (a text long enough to step the left
// wheels).
TEST(LongOptions, PrintedConfigurationIsTheBuiltInMachine) {
  ScratchDir dir;
  const ProgramResult printed = RunIn(dir, {"--print-config"});
  ASSERT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.err, "");
  EXPECT_EQ(printed.out, BuiltInConfigText());
  dir.Write("lib.cfg", printed.out);
  std::string text;
  for (int k = 0; k < 1200; ++k) text += static_cast<char>('A' + (k * 7) % 26);
  dir.Write("x.txt", text + "\n");
  const char* const settings[] = {"-MD",
                                  "-W123 -UB",
                                  "-W456 -UC",
                                  "-W781 -UB",
                                  "-M4 -WB123 -UB",
                                  "-M4 -WC456 -UC",
                                  "-MD -W321 -GZZZZ"};
  for (const char* setting : settings) {
    SCOPED_TRACE(setting);
    std::string outputs[2];
    for (int read = 0; read < 2; ++read) {
      RunSpec request;
      request.program = "/bin/bash";
      request.args = {"-c", std::string("TROMLEX_CONFIG=") + (read ? "lib.cfg" : "") + " exec " +
                                ProgramBinary() + " " + setting + " -ZOUT.EMA x.txt"};
      request.cwd = dir.path();
      const ProgramResult r = RunProgram(request);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(Contains(r.out, "Config-Datei gelesen."), read == 1) << r.out;
      outputs[read] = dir.Read("OUT.EMA");
    }
    EXPECT_EQ(outputs[1], outputs[0]);
  }
}

}  // namespace
}  // namespace tromlex::testing
