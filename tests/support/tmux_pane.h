// A program in a real terminal: one pane of a tmux server of its own, on a
// private socket, killed when the pane object goes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include <gtest/gtest.h>

namespace tromlex::testing {

class TmuxPane {
 public:
  // extraConfig: further lines for the server's configuration, e.g.
  // "set -g remain-on-exit on\n" to keep the pane after its program ends.
  explicit TmuxPane(const std::string& extraConfig = "");
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Runs command (a shell command line) in an 80 x 25 pane, in dir unless it
  // is empty. The shell has LANGUAGE=de, so the program speaks German unless
  // the command says otherwise ("LANGUAGE=en tromlex").
  bool Start(const std::string& command, const std::string& dir = "");
  // Types the text as it stands, no key names.
  void Keys(const std::string& text) const;
  // Sends bytes given in hex, blank-separated: "e4" (a Latin-1 a-umlaut),
  // "c3 a4" (the same in UTF-8), "1b" (Escape).
  void Bytes(const std::string& hex) const;
  void Enter() const;
  void Resize(int columns, int rows) const;
  // Closes the pane's terminal, as closing a terminal window does: the
  // programs in it see it hang up.
  void Close() const;
  // The pane's rows; with escapes, the colour codes as the terminal got them.
  std::string Capture(bool escapes = false) const;
  // Captures until the pane holds every one of wanted or the seconds pass;
  // returns the last capture either way. A program draws a screen in pieces,
  // so wait for all that is then checked, not for one part of it.
  std::string WaitFor(const std::vector<std::string>& wanted, int seconds = 10) const;
  // Captures until done holds for the capture or the seconds pass; returns
  // the last capture either way.
  std::string WaitForScreen(const std::function<bool(const std::string&)>& done, int seconds = 10,
                            bool escapes = false) const;
  // A tmux format expanded for the pane, e.g. "#{alternate_on}".
  std::string Format(const std::string& format) const;
  // Expands the format until it gives wanted or the seconds pass; returns the
  // last expansion either way.
  std::string WaitForFormat(const std::string& format, const std::string& wanted,
                            int seconds = 10) const;
  // The program itself, the child of the pane's shell; 0 when there is none.
  int ProgramPid() const;
  // The program's exit status once it has ended, or "" when it has not
  // ended within the seconds.
  std::string WaitForExitStatus(int seconds = 10) const;

 private:
  std::string Tmux() const;
  ScratchDir scratch_;
  std::string dir_;  // the socket's name is this directory's
};

// Waits until the pane shows every one of wanted, then judges that capture
// once: a failure names each text it lacks and shows the screen.
::testing::AssertionResult Shows(const TmuxPane& pane, const std::vector<std::string>& wanted,
                                 int seconds = 10);

}  // namespace tromlex::testing
