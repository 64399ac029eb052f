// Stop signals: the interactive machine in a real terminal (tmux) keeps every
// letter typed into its target and gives the terminal back; a batch run keeps
// what it has enciphered. Both end with 128 + the signal number.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/reliability/program_run.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace tromlex::testing {
namespace {

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
    pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

struct Signal {
  const char* name;
  int number;
};
constexpr Signal kSignals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

// A tmux server of this test alone, whose pane stays after the program ends
// so its terminal modes can be read.
class Pane {
 public:
  Pane(const std::string& dir, int number) : dir_(dir) {
    socket_ = "tromlex-signals-" + std::to_string(getpid()) + "-" + std::to_string(number);
    std::ofstream(dir_ + "/tmux.conf") << "set -g status off\nset -g remain-on-exit on\n";
  }
  ~Pane() { Shell(Tmux() + " kill-server 2>/dev/null"); }
  bool Start(const std::string& command) {
    // A shell around the program writes down its exit status: tmux may be
    // slow to learn it from a pane whose program has ended.
    return std::system((Tmux() + " new-session -d -s sig -x 80 -y 25 \"cd '" + dir_ + "' && " +
                        command + "; echo \\$? > status\"")
                           .c_str()) == 0;
  }
  // The program itself: the child of the pane's shell.
  int ProgramPid() const { return std::atoi(Shell("pgrep -P " + Format("#{pane_pid}")).c_str()); }
  std::string ExitStatus() const {
    std::ifstream in(dir_ + "/status");
    std::string status;
    std::getline(in, status);
    return status;
  }
  std::string Format(const std::string& format) const {
    return Shell(Tmux() + " display-message -p -t sig '" + format + "'");
  }
  std::string Capture() const { return Shell(Tmux() + " capture-pane -p -t sig"); }
  void Keys(const std::string& keys) const {
    Shell(Tmux() + " send-keys -t sig -l '" + keys + "'");
  }
  bool WaitForScreen(const std::string& wanted, std::string* last) const {
    const bool found =
        WaitUntil([&] { return (*last = Capture()).find(wanted) != std::string::npos; }, 15);
    return found;
  }

 private:
  std::string Tmux() const { return "tmux -L " + socket_ + " -f '" + dir_ + "/tmux.conf'"; }
  std::string dir_, socket_;
};

TEST(StopSignals, InteractiveKeepsEveryLetterAndRestoresTheTerminal) {
  for (const Signal& signal : kSignals) {
    SCOPED_TRACE(signal.name);
    ScratchDir dir;
    Pane pane(dir.path(), signal.number);
    ASSERT_TRUE(pane.Start(std::string(ProgramBinary()) + " -V0 -ZOUT.EMA"));
    std::string screen;
    ASSERT_TRUE(pane.WaitForScreen("T R O M L E X", &screen)) << screen;
    pane.Keys(" ");
    ASSERT_TRUE(pane.WaitForScreen("Quit", &screen)) << screen;
    pane.Keys("WETTERBERICHT");
    // The input tape shows the last letters typed, a blank after each.
    ASSERT_TRUE(pane.WaitForScreen("B E R I C H T", &screen)) << screen;
    ASSERT_EQ(pane.Format("#{alternate_on}#{keypad_flag}"), "11");
    const int pid = pane.ProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, signal.number), 0);

    ASSERT_TRUE(WaitUntil([&] { return !pane.ExitStatus().empty(); }, 15));
    EXPECT_EQ(pane.ExitStatus(), std::to_string(128 + signal.number));
    // The terminal is back: off the alternate screen, the keypad mode off.
    EXPECT_EQ(pane.Format("#{alternate_on}#{keypad_flag}"), "00");
    const std::string target = dir.Read("OUT.EMA");
    EXPECT_EQ(target.size(), 13u) << target;
    for (char ch : target) EXPECT_TRUE(ch >= 'A' && ch <= 'Z') << target;
  }
}

// A source of 4 GiB, mostly a hole, with a block of text every 64 MiB: far
// too long to be done before the signal arrives.
TEST(StopSignals, BatchKeepsWhatIsEncipheredSoFar) {
  ScratchDir dir;
  std::string block;
  while (block.size() < 4096) block += "Der Text kommt in Bloecken.\n";
  const long long kSize = 4LL << 30, kStep = 64LL << 20;
  const int fd = ::open((dir / "BIG.TXT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  std::string all;
  for (long long at = 0; at < kSize; at += kStep) {
    ASSERT_EQ(::pwrite(fd, block.data(), block.size(), at), static_cast<ssize_t>(block.size()));
    all += block;
  }
  ASSERT_EQ(::ftruncate(fd, kSize), 0);
  ::close(fd);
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
