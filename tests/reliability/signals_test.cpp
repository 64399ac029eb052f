// Stop signals: the interactive machine in a real terminal (tmux) keeps every
// letter typed into its target and gives the terminal back; a batch run keeps
// what it has enciphered. Both end with 128 + the signal number.
#include <cstdio>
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

// The built program whose arguments hold text, or 0.
int PidOf(const std::string& text) {
  const std::string pattern = "^" + std::string(ProgramBinary()) + " .*" + text;
  std::FILE* out = ::popen(("pgrep -n -f -- '" + pattern + "'").c_str(), "r");
  if (out == nullptr) return 0;
  int pid = 0;
  if (std::fscanf(out, "%d", &pid) != 1) pid = 0;
  ::pclose(out);
  return pid;
}

// Stopped in a shell with job control (Ctrl-Z, or a SIGSTOP it cannot see)
// and continued with fg, in the machine and at the debug key wait: while it
// is stopped the terminal is the shell's (keys need Enter and are echoed),
// and after fg the program takes its own mode again, so every key acts at
// once and the machine's whole screen is drawn.
TEST(StopSignals, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
  struct Case {
    const char* what;
    bool debug, ctrlZ;
  };
  const Case cases[] = {{"Ctrl-Z in the machine", false, true},
                        {"SIGSTOP in the machine", false, false},
                        {"Ctrl-Z at the debug key wait", true, true},
                        {"SIGSTOP at the debug key wait", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("s.txt", "Angriff\n");
    TmuxPane pane;
    ASSERT_TRUE(pane.Start("exec bash --norc --noprofile -i", dir.path()));
    const std::string unique = c.debug ? dir / "s.txt" : dir / "OUT.EMA";
    pane.Keys(std::string(ProgramBinary()) + (c.debug ? " -D " : " -V0 -Z") + unique);
    pane.Enter();
    if (c.debug) {
      ASSERT_TRUE(Shows(pane, {"Taste..."}, 15));
      pane.Keys("x");
      ASSERT_TRUE(Shows(pane, {" N [AAC]"}, 15));
    } else {
      ASSERT_TRUE(Shows(pane, {"T R O M L E X"}, 15));
      pane.Keys(" ");
      ASSERT_TRUE(Shows(pane, {"Quit"}, 15));
      pane.Keys("AB");
      ASSERT_TRUE(Shows(pane, {"- A B "}, 15));
    }
    if (c.ctrlZ) {
      pane.Bytes("1a");
    } else {
      const int pid = PidOf(unique);
      ASSERT_GT(pid, 0);
      ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    }
    ASSERT_TRUE(Shows(pane, {"[1]+"}, 15));  // the shell tells the job stopped
    if (c.ctrlZ) {
      pane.Keys("stty -a >modes");
      pane.Enter();
      ASSERT_TRUE(WaitUntil([&] { return !dir.Read("modes").empty(); }, 15));
      const std::string modes = " " + dir.Read("modes");
      EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
      EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
    }
    pane.Keys("fg");
    pane.Enter();
    if (c.debug) {
      ASSERT_TRUE(Shows(pane, {c.ctrlZ ? "fg" : "Taste..."}, 15));
      pane.Keys("y");
      EXPECT_TRUE(Shows(pane, {" G [AAD]"}, 15));
    } else {
      ASSERT_TRUE(Shows(pane, {"1:Status", "- A B "}, 15));
      pane.Keys("CD");
      EXPECT_TRUE(Shows(pane, {"A B C D", "1:Status", "T R O M L E X"}, 15));
    }
    // Ended while its shell and terminal are there, so that nothing is left
    // running when the pane closes.
    const int pid = PidOf(unique);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_TRUE(WaitUntil([&] { return PidOf(unique) == 0; }, 15)) << "the program did not end";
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
    // The target of the case before would otherwise be taken for this run's,
    // and the signal could come before the program has started.
    ::unlink((dir.path() + "/BIG.EMA").c_str());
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
    // Killed by the signal, it would have lost the letters in its buffer.
    EXPECT_FALSE(r.killed) << "the signal ended the program, not the program itself";
    const std::string target = dir.Read("BIG.EMA");
    EXPECT_FALSE(target.empty());
    EXPECT_LT(target.size(), expected.size()) << "the run was not cut short";
    EXPECT_EQ(target, expected.substr(0, target.size()));
  }
}

}  // namespace
}  // namespace tromlex::testing
