#include "runtime/headless.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo_scene.h"
#include <gtest/gtest.h>
#include <unistd.h>

namespace tromlex {
namespace {

std::string RunShell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

// One tmux server of our own on a private socket, gone when the test ends.
class TmuxSession {
 public:
  TmuxSession() {
    socket_ = "tromlex-test-" + std::to_string(getpid());
    config_ = testing::TempDir() + socket_ + ".conf";
    status_ = testing::TempDir() + socket_ + ".status";
    // No status line, so the pane has all 25 rows.
    std::ofstream(config_) << "set -g status off\nset -g default-size 80x25\n";
  }
  ~TmuxSession() {
    RunShell(Tmux() + " kill-server 2>/dev/null");
    std::remove(config_.c_str());
    std::remove(status_.c_str());
  }
  std::string Tmux() const { return "tmux -L " + socket_ + " -f " + config_; }
  // The program runs under a shell that records its exit status in a file:
  // tmux itself may be slow to notice a pane's program has ended.
  bool Start(const std::string& command) {
    std::remove(status_.c_str());
    const std::string wrapped = command + "; echo $? > " + status_;
    return std::system(
               (Tmux() + " new-session -d -s probe -x 80 -y 25 '" + wrapped + "'").c_str()) == 0;
  }
  void Command(const std::string& arguments) const { RunShell(Tmux() + " " + arguments); }
  // Captures until the pane holds what is wanted, for at most ten seconds.
  std::string WaitFor(const std::string& wanted) const {
    std::string text;
    for (int attempt = 0; attempt < 100; ++attempt) {
      text = Capture(false);
      if (text.find(wanted) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return text;
  }
  // The exit status of the program in the pane once it has ended, or "".
  std::string WaitForExitStatus() const {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string status = RunShell("cat " + status_ + " 2>/dev/null");
      status.erase(status.find_last_not_of("\n") + 1);
      if (!status.empty()) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
  }
  // The program itself, the child of the pane's shell.
  std::string ProgramPid() const {
    std::string shell = RunShell(Tmux() + " display-message -p -t probe '#{pane_pid}'");
    shell.erase(shell.find_last_not_of("\n") + 1);
    std::string pid = RunShell("pgrep -P " + shell);
    pid.erase(pid.find_last_not_of("\n") + 1);
    return pid;
  }
  std::string Capture(bool escapes) const {
    return RunShell(Tmux() + " capture-pane -p -t probe" + (escapes ? " -e" : "") + " 2>/dev/null");
  }

 private:
  std::string socket_, config_, status_;
};

TEST(TerminalBackend, ShowsWhatTheHeadlessScreenHolds) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux;
  ASSERT_TRUE(tmux.Start("env TERM=tmux-256color LC_ALL=C.UTF-8 " TROMLEX_TERMINAL_DEMO));

  const std::string text = tmux.WaitFor(kSceneMarker);
  ASSERT_NE(text.find(kSceneMarker), std::string::npos) << "the scene never appeared:\n" << text;

  HeadlessBackend headless;
  Console console{headless};
  DrawScene(console);
  const std::vector<std::string> expected = Lines(ScreenTextUtf8(console.GetScreen()));
  const std::vector<std::string> shown = Lines(text);
  ASSERT_GE(shown.size(), 25u);
  for (int row = 0; row < kScreenRows; ++row) {
    EXPECT_EQ(shown[row], expected[row]) << "row " << row;
  }

  // A few colours: the two windows, a colour changed inside one, the frame
  // and the last row.
  const std::string colours = tmux.Capture(true);
  for (const char* wanted : {"\x1b[93m\x1b[44mGr\xc3\xbc\xc3\x9f"
                             "e",
                             "\x1b[97m\x1b[41m\xc3\x84", "\x1b[92mgr\xc3\xbcn",
                             "\x1b[90m\xe2\x94\x8c", "\x1b[96mEnde der Probe"}) {
    EXPECT_NE(colours.find(wanted), std::string::npos) << testing::PrintToString(wanted);
  }

  // Too small a terminal asks for more room; given the room, the screen is
  // back as it was and the program still takes keys.
  tmux.Command("resize-window -t probe -x 60 -y 20");
  const std::string small = tmux.WaitFor("mindestens 80");
  EXPECT_NE(small.find("mindestens 80 \xc3\x97 25"), std::string::npos) << small;
  EXPECT_EQ(small.find(kSceneMarker), std::string::npos);
  tmux.Command("resize-window -t probe -x 80 -y 25");
  EXPECT_EQ(Lines(tmux.WaitFor(kSceneMarker)), shown);

  // SIGTERM while the program waits for a key: it ends at once, cleanly,
  // with 128 + the signal.
  const std::string pid = tmux.ProgramPid();
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(kill(std::stoi(pid), SIGTERM), 0);
  EXPECT_EQ(tmux.WaitForExitStatus(), "143");
}

}  // namespace
}  // namespace tromlex
