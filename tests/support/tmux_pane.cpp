#include "tests/support/tmux_pane.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/program_run.h"

namespace tromlex::testing {

namespace {

std::string ShellOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

std::string WithoutLineEnds(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

constexpr const char* kTarget = "pane";  // the session's name

// The texts of wanted that text does not hold.
std::vector<std::string> Lacking(const std::string& text, const std::vector<std::string>& wanted) {
  std::vector<std::string> lacking;
  for (const std::string& w : wanted)
    if (text.find(w) == std::string::npos) lacking.push_back(w);
  return lacking;
}

}  // namespace

TmuxPane::TmuxPane(const std::string& extraConfig) {
  dir_ = scratch_.path();
  // No status line, so the pane has all 25 rows.
  std::ofstream(dir_ + "/tmux.conf") << "set -g status off\nset -g default-size 80x25\n"
                                     << extraConfig;
}

TmuxPane::~TmuxPane() { ShellOutput(Tmux() + " kill-server 2>/dev/null"); }

std::string TmuxPane::Tmux() const {
  const std::string socket = dir_.substr(dir_.find_last_of('/') + 1);
  return "tmux -L " + socket + " -f " + Quote(dir_ + "/tmux.conf");
}

bool TmuxPane::Start(const std::string& command, const std::string& dir) {
  if (dir_.empty()) return false;
  std::remove((dir_ + "/status").c_str());
  // A shell around the program writes down its exit status: tmux may be slow
  // to learn it from a pane whose program has ended.
  const std::string prefix =
      std::string("export LANGUAGE=de; ") + (dir.empty() ? "" : "cd " + Quote(dir) + " && ");
  const std::string wrapped = prefix + command + "; echo $? > " + Quote(dir_ + "/status");
  return std::system((Tmux() + " new-session -d -s " + kTarget + " -x 80 -y 25 " + Quote(wrapped))
                         .c_str()) == 0;
}

void TmuxPane::Keys(const std::string& text) const {
  ShellOutput(Tmux() + " send-keys -t " + kTarget + " -l " + Quote(text));
}

void TmuxPane::Bytes(const std::string& hex) const {
  // Hex digits and blanks only, each pair a word of its own for tmux.
  std::string words;
  for (char c : hex) {
    if (std::isxdigit(static_cast<unsigned char>(c)) || c == ' ') words += c;
  }
  ShellOutput(Tmux() + " send-keys -t " + kTarget + " -H " + words);
}

void TmuxPane::Enter() const { ShellOutput(Tmux() + " send-keys -t " + kTarget + " Enter"); }

void TmuxPane::Resize(int columns, int rows) const {
  ShellOutput(Tmux() + " resize-window -t " + kTarget + " -x " + std::to_string(columns) + " -y " +
              std::to_string(rows));
}

void TmuxPane::Close() const { ShellOutput(Tmux() + " kill-pane -t " + kTarget + " 2>/dev/null"); }

std::string TmuxPane::Capture(bool escapes) const {
  return ShellOutput(Tmux() + " capture-pane -p -t " + kTarget + (escapes ? " -e" : "") +
                     " 2>/dev/null");
}

std::string TmuxPane::WaitFor(const std::vector<std::string>& wanted, int seconds) const {
  return WaitForScreen([&](const std::string& text) { return Lacking(text, wanted).empty(); },
                       seconds);
}

std::string TmuxPane::WaitForScreen(const std::function<bool(const std::string&)>& done,
                                    int seconds, bool escapes) const {
  std::string text;
  WaitUntil([&] { return done(text = Capture(escapes)); }, seconds);
  return text;
}

std::string TmuxPane::Format(const std::string& format) const {
  return WithoutLineEnds(
      ShellOutput(Tmux() + " display-message -p -t " + kTarget + " " + Quote(format)));
}

std::string TmuxPane::WaitForFormat(const std::string& format, const std::string& wanted,
                                    int seconds) const {
  std::string text;
  WaitUntil([&] { return (text = Format(format)) == wanted; }, seconds);
  return text;
}

int TmuxPane::ProgramPid() const {
  const std::string shell = Format("#{pane_pid}");
  if (shell.empty()) return 0;
  return std::atoi(ShellOutput("pgrep -P " + shell).c_str());
}

std::string TmuxPane::WaitForExitStatus(int seconds) const {
  // The status is there once its whole line is: the shell may have opened
  // the file and not yet written to it.
  std::string line;
  WaitUntil(
      [&] {
        std::ifstream in(dir_ + "/status");
        line.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !line.empty() && line.back() == '\n';
      },
      seconds);
  return line.empty() || line.back() != '\n' ? "" : WithoutLineEnds(line);
}

::testing::AssertionResult Shows(const TmuxPane& pane, const std::vector<std::string>& wanted,
                                 int seconds) {
  const std::string text = pane.WaitFor(wanted, seconds);
  const std::vector<std::string> lacking = Lacking(text, wanted);
  if (lacking.empty()) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "after " << seconds << " s the pane still lacks";
  for (const std::string& w : lacking) failure << " " << ::testing::PrintToString(w);
  return failure << "; it shows:\n" << text;
}

}  // namespace tromlex::testing
