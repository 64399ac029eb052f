// The real program under faults around it and bad input: each case gives its
// clear message and its exit status, and nothing already written is lost.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tromlex::testing {
namespace {

// Output that a terminal would show as it is: no control byte but the line
// feed, and nothing that is not UTF-8 (C1 controls included).
std::string TerminalSafetyProblem(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 && c != '\n')
      return "control byte " + std::to_string(c) + " at " + std::to_string(i);
    if (c == 0x7F) return "DEL at " + std::to_string(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const int length = c >= 0xC2 && c <= 0xDF   ? 2
                       : c >= 0xE0 && c <= 0xEF ? 3
                       : c >= 0xF0 && c <= 0xF4 ? 4
                                                : 0;
    if (length == 0 || i + length > bytes.size()) return "broken UTF-8 at " + std::to_string(i);
    for (int k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
        return "broken UTF-8 at " + std::to_string(i);
    }
    if (c == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0)
      return "C1 control at " + std::to_string(i);
    i += length;
  }
  return "";
}

// Every run here ends in a moment; one still going after the time waits
// for something that will not come (a FIFO's writer, say), and says where.
ProgramResult RunTromlex(const std::vector<std::string>& args, const std::string& cwd,
                         int timeoutSeconds = 10, const std::string& program = "") {
  RunSpec request;
  request.program = program;
  request.args = args;
  request.cwd = cwd;
  request.timeoutSeconds = timeoutSeconds;
  return RunProgram(request);
}

const std::string kText = "Hallo Welt\nzweite Zeile mit mehr Text\n";
const std::string kNoSpace = "No space left on device";

TEST(FaultsOfTheProgram, FileErrorsEndWithTheirMessageAndStatus) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string inMessage;  // the operation and the file, as the user reads them
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"full disk, common target",
       {"-Z/dev/full", "A.TXT"},
       "Fehler beim Schreiben \"/dev/full\"",
       kNoSpace},
      {"full disk, target beside the source",
       {"-Z", "B.TXT"},
       "Fehler beim Schreiben \"B.EMA\"",
       kNoSpace},
      {"target directory missing",
       {"-Znodir/OUT.EMA", "A.TXT"},
       "Fehler beim Anlegen \"nodir/OUT.EMA\"",
       "No such file or directory"},
      {"pattern in a missing directory",
       {"nodir/*.TXT"},
       "Fehler beim Suchen \"nodir/\"",
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("A.TXT", kText);
    dir.Write("B.TXT", kText);
    ASSERT_EQ(::symlink("/dev/full", (dir / "B.EMA").c_str()), 0);
    const ProgramResult r = RunTromlex(c.args, dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, c.inMessage)) << r.err;
    EXPECT_TRUE(Contains(r.err, c.cause)) << r.err;
    EXPECT_FALSE(dir.Exists("nodir"));
  }
}

// The directory search has taken the files when the run starts; a file that
// is then removed, or replaced by a FIFO, is reported when its turn comes,
// and the run never waits on the FIFO. The program waits for a key after the
// first file's trace line (debug mode on the screen), which is when the
// second one is changed.
TEST(FaultsOfTheProgram, SourceChangedBetweenSearchAndOpen) {
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "replaced by a FIFO" : "removed");
    ScratchDir dir;
    dir.Write("A.TXT", "Q");
    dir.Write("B.TXT", kText);
    dir.Backdate("B.TXT");
    RunSpec request;
    request.args = {"-D", "*.TXT"};
    request.cwd = dir.path();
    request.timeoutSeconds = 5;  // the FIFO never gets a writer
    bool sawWait = false;
    request.whileRunning = [&](pid_t, const std::function<std::string()>& out) {
      sawWait = WaitUntil([&] { return Contains(out(), "Bearbeite A.TXT"); }, 20);
      ::unlink((dir / "B.TXT").c_str());
      if (fifo) ::mkfifo((dir / "B.TXT").c_str(), 0600);
      return std::string("x");
    };
    const ProgramResult r = RunProgram(request);
    ASSERT_TRUE(sawWait) << r.out;
    EXPECT_FALSE(r.timedOut) << HowItEnded(r);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Contains(r.err,
                         "Fehler beim \xC3\x96"
                         "ffnen \"B.TXT\""))
        << r.err;
  }
}

// A path that does not fit its 82-character text is refused before any file
// is created, never cut.
TEST(FaultsOfTheProgram, NamesAreTakenWholeUpToWhatTheSystemTakes) {
  ScratchDir dir;
  // Three directories of 60 characters: the names below run past 200.
  std::string deep;
  for (int level = 0; level < 3; ++level) {
    deep += std::string(60, static_cast<char>('a' + level)) + "/";
    ASSERT_EQ(::mkdir((dir / deep).c_str(), 0700), 0);
  }
  const std::string source = deep + std::string(40, 'S') + ".TXT";
  const std::string common = deep + std::string(50, 'Z') + ".EMA";
  dir.Write(source, kText);
  const std::string cipher = [&] {
    const ProgramResult r = RunTromlex({"-Z" + common, source}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return dir.Read(common);
  }();
  EXPECT_FALSE(cipher.empty());
  {
    const ProgramResult r = RunTromlex({"-Z", source}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.Read(deep + std::string(40, 'S') + ".EMA"), cipher);
  }

  // What the system cannot take is refused whole, and nothing is created.
  const std::string part(256, 'P');                // one more than a name part may hold
  dir.Write(deep + std::string(252, 'N'), kText);  // with ".EMA" 256
  std::string tooDeep;
  while (tooDeep.size() < 4096) tooDeep += "./";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"a source name's part", {"-ZOUT.EMA", deep + part}, "als 255 Bytes"},
      {"a Z name's part", {"-Z" + deep + part, source}, "als 255 Bytes"},
      {"a derived target name's part", {"-Z", deep + std::string(252, 'N')}, "als 255 Bytes"},
      {"a source name longer than a path", {"-ZOUT.EMA", tooDeep + source}, "als 4095 Bytes"},
      {"a Z name longer than a path", {"-Z" + tooDeep + "OUT.EMA", source}, "als 4095 Bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Files before = dir.Snapshot();
    const ProgramResult r = RunTromlex(c.args, dir.path());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    EXPECT_EQ(dir.Snapshot(), before);
  }
}

TEST(FaultsOfTheProgram, FifosAndDirectoriesAreNeverSources) {
  ScratchDir dir;
  dir.Write("A.TXT", kText);
  dir.Write("E.TXT", "e");
  dir.Backdate("E.TXT");
  ASSERT_EQ(::mkfifo((dir / "F.TXT").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir / "D.TXT").c_str(), 0700), 0);
  {
    const ProgramResult r = RunTromlex({"-ZOUT.EMA", "*.TXT"}, dir.path());
    EXPECT_FALSE(r.timedOut) << HowItEnded(r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "Bearbeite A.TXT")) << r.out;
    EXPECT_FALSE(Contains(r.out, "F.TXT")) << r.out;
    EXPECT_FALSE(Contains(r.out, "D.TXT")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Bearbeite E.TXT")) << r.out;
    // Both files, a line end between them.
    EXPECT_EQ(dir.Read("OUT.EMA").size(),
              std::string("HALLOWELT\r\nZWEITEZEILEMITMEHRTEXT\r\n\r\nE").size());
  }
  for (const char* name : {"F.TXT", "D.TXT"}) {
    SCOPED_TRACE(name);
    const ProgramResult r = RunTromlex({name}, dir.path());
    EXPECT_FALSE(r.timedOut) << HowItEnded(r);
    EXPECT_TRUE(Contains(r.out, "Fehler: Quelldatei nicht gefunden.")) << r.out;
    EXPECT_EQ(r.status, 1);
  }
}

// Control characters and broken UTF-8 in file names reach neither stream raw.
TEST(FaultsOfTheProgram, FileNamesNeverSteerTheTerminal) {
  ScratchDir dir;
  const std::vector<std::string> names = {"A\x1B[2J\x07.TXT", "B\xFF\xFE.TXT",
                                          "C\xC2\x9B"
                                          "31m.TXT",
                                          "D\r\x08\x7F.TXT"};
  for (const std::string& name : names) {
    dir.Write(name, kText);
    dir.Backdate(name);
  }
  const ProgramResult listed = RunTromlex({"-Z", "*.TXT"}, dir.path());
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(TerminalSafetyProblem(listed.out), "") << listed.out;
  // Every file was processed: four lines with " --> ".
  std::size_t arrows = 0;
  for (std::size_t p = 0; (p = listed.out.find(" --> ", p)) != std::string::npos; ++p) ++arrows;
  EXPECT_EQ(arrows, names.size()) << listed.out;

  const ProgramResult failed = RunTromlex({"-Zno\x7F\xFF\xC2\x9B"
                                           "dir/OUT.EMA",
                                           "*.TXT"},
                                          dir.path());
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(Contains(failed.err, "Fehler beim Anlegen")) << failed.err;
  EXPECT_EQ(TerminalSafetyProblem(failed.err), "") << failed.err;
}

// A configuration file of binary garbage beside a copy of the program: the
// run goes through, says it read the file, and every lamp is a letter.
// A terminal of 65535 x 65535 cells is more than the terminal library can be
// given: the machine is refused with the size as the reason (status 2), not
// with a terminal type said to be unknown.
TEST(FaultsOfTheProgram, HugeTerminalIsRefusedByItsSize) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  const winsize huge{65535, 65535, 0, 0};
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &huge), 0);
  int errors[2];
  ASSERT_EQ(::pipe(errors), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setsid();
    const int terminal = ::open(slave.c_str(), O_RDWR);
    if (terminal < 0) ::_exit(98);
    ::dup2(terminal, STDIN_FILENO);
    ::dup2(terminal, STDOUT_FILENO);
    ::dup2(errors[1], STDERR_FILENO);
    ::setenv("TERM", "xterm", 1);
    ::execl(ProgramBinary(), ProgramBinary(), "-V0", static_cast<char*>(nullptr));
    ::_exit(99);
  }
  ::close(errors[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(n));
  ::close(errors[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_TRUE(Contains(said, "65535 \xC3\x97 65535")) << said;
  EXPECT_FALSE(Contains(said, "unbekannt")) << said;
}

TEST(FaultsOfTheProgram, ConfigurationOfBinaryGarbage) {
  ScratchDir dir;
  const std::string copy = dir / "tromlex";
  ASSERT_EQ(std::system(("cp '" + std::string(ProgramBinary()) + "' '" + copy + "'").c_str()), 0);
  std::mt19937 random(7);
  std::string garbage(8192, '\0');
  for (char& ch : garbage) ch = static_cast<char>(random() % 256);
  for (const bool withQuotes : {false, true}) {
    SCOPED_TRACE(withQuotes ? "garbage after quotes" : "raw garbage");
    std::string config = garbage;
    // Ctrl-Z would end the file early; keep it out so every line is read.
    for (char& ch : config) {
      if (ch == 26) ch = 'z';
    }
    if (withQuotes) {
      for (std::size_t i = 0; i + 1 < config.size(); i += 40) config[i] = '\n', config[i + 1] = '"';
    }
    dir.Write("tromlex.CFG", config);
    dir.Write("A.TXT", kText);
    const ProgramResult r = RunTromlex({"-ZOUT.EMA", "A.TXT"}, dir.path(), 60, copy);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "Config-Datei gelesen.")) << r.out;
    EXPECT_EQ(dir.Read("OUT.EMA").size(),
              std::string("HALLOWELT\r\nZWEITEZEILEMITMEHRTEXT\r\n").size());
    for (char ch : dir.Read("OUT.EMA"))
      EXPECT_TRUE((ch >= 'A' && ch <= 'Z') || ch == '\r' || ch == '\n');
  }
}

// A source of 1 GiB (sparse: mostly NUL bytes, with a block of text every
// 64 MiB) goes through in constant memory.
TEST(FaultsOfTheProgramLarge, OneGibSourceKeepsMemoryFlat) {
  ScratchDir dir;
  const std::string blocks = dir.WriteSparseSource("BIG.TXT", 1LL << 30);
  ASSERT_FALSE(blocks.empty());
  const std::string block = blocks.substr(0, blocks.size() / 16);  // one of the 16 blocks
  dir.Write("SMALL.TXT", block);
  const ProgramResult small = RunTromlex({"-ZSMALL.EMA", "SMALL.TXT"}, dir.path());
  const ProgramResult big = RunTromlex({"-ZBIG.EMA", "BIG.TXT"}, dir.path(), 400);
  ASSERT_EQ(small.status, 0) << small.err;
  ASSERT_EQ(big.status, 0) << big.err;
  EXPECT_FALSE(big.timedOut) << HowItEnded(big);
  // Every block arrived: 16 blocks of letters and line ends.
  EXPECT_EQ(dir.Read("BIG.EMA").size(), 16 * dir.Read("SMALL.EMA").size());
  EXPECT_LT(big.peakRssKb - small.peakRssKb, 8 * 1024)
      << "small " << small.peakRssKb << " KiB, big " << big.peakRssKb << " KiB";
}

}  // namespace
}  // namespace tromlex::testing
