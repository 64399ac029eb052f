// Stop signals: the interactive machine in a real terminal (tmux) keeps every
// letter typed into its target and gives the terminal back; a batch run keeps
// what it has enciphered. Both end with 128 + the signal number.
#include <string>

#include "tests/support/program_run.h"
#include "tests/support/tmux_pane.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace tromlex::testing {
namespace {

struct Signal {
  const char* name;
  int number;
};
constexpr Signal kSignals[] = {
    {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}};

TEST(StopSignals, InteractiveKeepsEveryLetterAndRestoresTheTerminal) {
  for (const Signal& signal : kSignals) {
    SCOPED_TRACE(signal.name);
    ScratchDir dir;
    // The pane stays after the program ends, so its terminal modes can be read.
    TmuxPane pane("set -g remain-on-exit on\n");
    ASSERT_TRUE(pane.Start(std::string(ProgramBinary()) + " -V0 -ZOUT.EMA", dir.path()));
    ASSERT_TRUE(Shows(pane, {"T R O M L E X"}, 15));
    pane.Keys(" ");
    ASSERT_TRUE(Shows(pane, {"Quit"}, 15));
    pane.Keys("WETTERBERICHT");
    // The input tape shows the last letters typed, a blank after each.
    ASSERT_TRUE(Shows(pane, {"B E R I C H T"}, 15));
    ASSERT_EQ(pane.WaitForFormat("#{alternate_on}#{keypad_flag}", "11"), "11");
    const int pid = pane.ProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, signal.number), 0);

    const std::string status = pane.WaitForExitStatus(15);
    ASSERT_FALSE(status.empty()) << "the program did not end";
    EXPECT_EQ(status, std::to_string(128 + signal.number));
    // The terminal is back: off the alternate screen, the keypad mode off.
    EXPECT_EQ(pane.WaitForFormat("#{alternate_on}#{keypad_flag}", "00"), "00");
    const std::string target = dir.Read("OUT.EMA");
    EXPECT_EQ(target.size(), 13u) << target;
    for (char ch : target) EXPECT_TRUE(ch >= 'A' && ch <= 'Z') << target;
  }
}

// Each letter reaches the target as it is typed: a SIGKILL, which no
// program can act on, loses none of them; a terminal that hangs up ends the
// machine with 128 + SIGHUP, every letter kept (the shell ignores the hangup
// and only writes down the status).
TEST(StopSignals, LettersAreInTheTargetAsTheyAreTyped) {
  for (const char* end : {"kill", "hangup"}) {
    SCOPED_TRACE(end);
    ScratchDir dir;
    TmuxPane pane;
    ASSERT_TRUE(
        pane.Start("trap '' HUP; " + std::string(ProgramBinary()) + " -V0 -ZOUT.EMA; echo $? >rc",
                   dir.path()));
    ASSERT_TRUE(Shows(pane, {"T R O M L E X"}, 15));
    pane.Keys(" ");
    ASSERT_TRUE(Shows(pane, {"Quit"}, 15));
    pane.Keys("WETTERBERICHT");
    ASSERT_TRUE(Shows(pane, {"B E R I C H T"}, 15));
    const int pid = pane.ProgramPid();
    ASSERT_GT(pid, 0);
    if (std::string(end) == "kill") {
      ASSERT_EQ(::kill(pid, SIGKILL), 0);
    } else {
      pane.Close();
    }
    ASSERT_TRUE(WaitUntil([&] { return !dir.Read("rc").empty(); }, 15));
    EXPECT_EQ(dir.Read("rc"), std::string(end) == "kill" ? "137\n" : "129\n");
    const std::string target = dir.Read("OUT.EMA");
    EXPECT_EQ(target.size(), 13u) << target;
    for (char ch : target) EXPECT_TRUE(ch >= 'A' && ch <= 'Z') << target;
  }
}

// The key wait of debug mode on the screen reads the terminal without Enter
// and echo; a stop signal there gives the terminal back as it was.
TEST(StopSignals, DebugKeyWaitGivesTheTerminalBack) {
  for (const Signal& signal : kSignals) {
    SCOPED_TRACE(signal.name);
    ScratchDir dir;
    dir.Write("s.txt", "Angriff\n");
    TmuxPane pane;
    // The pane's shell writes down the status and the terminal modes after.
    ASSERT_TRUE(pane.Start(std::string(ProgramBinary()) + " -D s.txt; echo $? >rc; stty -a >modes",
                           dir.path()));
    const std::string screen = pane.WaitFor({"Taste..."}, 15);
    ASSERT_NE(screen.find("Taste..."), std::string::npos) << screen;
    const int pid = pane.ProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, signal.number), 0);
    ASSERT_TRUE(WaitUntil([&] { return !dir.Read("modes").empty(); }, 15));
    EXPECT_EQ(dir.Read("rc"), std::to_string(128 + signal.number) + "\n");
    const std::string modes = " " + dir.Read("modes");
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  }
}

// A source of 4 GiB, mostly a hole, with a block of text every 64 MiB: far
// too long to be done before the signal arrives.
TEST(StopSignals, BatchKeepsWhatIsEncipheredSoFar) {
  ScratchDir dir;
  const std::string all = dir.WriteSparseSource("BIG.TXT", 4LL << 30);
  ASSERT_FALSE(all.empty());
  dir.Write("ALL.TXT", all);
  RunSpec whole;
  whole.args = {"-ZALL.EMA", "ALL.TXT"};
  whole.cwd = dir.path();
  ASSERT_EQ(RunProgram(whole).status, 0);
  const std::string expected = dir.Read("ALL.EMA");
  ASSERT_FALSE(expected.empty());

  for (const Signal& signal : kSignals) {
    SCOPED_TRACE(signal.name);
    RunSpec request;
    request.args = {"-ZBIG.EMA", "BIG.TXT"};
    request.cwd = dir.path();
    request.whileRunning = [&](pid_t pid, const std::function<std::string()>& out) {
      // The target exists once the file is being worked on; the run has
      // gigabytes to go then.
      if (WaitUntil([&] { return dir.Exists("BIG.EMA"); }, 20)) ::usleep(300 * 1000);
      ::kill(pid, signal.number);
      (void)out;
      return std::string();
    };
    const ProgramResult r = RunProgram(request);
    EXPECT_EQ(r.status, 128 + signal.number) << r.err;
    const std::string target = dir.Read("BIG.EMA");
    EXPECT_FALSE(target.empty());
    EXPECT_LT(target.size(), expected.size()) << "the run was not cut short";
    EXPECT_EQ(target, expected.substr(0, target.size()));
  }
}

}  // namespace
}  // namespace tromlex::testing
