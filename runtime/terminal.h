// The interactive backend: ncursesw as the output and key device of an
// 80 x 25 screen. It owns the terminal from Start to Restore.
#pragma once

#include "runtime/console.h"
#include "runtime/keys.h"

namespace tromlex {

// Interactive mode needs a terminal on standard input and standard output.
bool TerminalAvailable();
// What the driver prints on stderr (then exit status 2) when it is not there.
inline constexpr const char* kNoTerminalMessage =
    "Der interaktive Betrieb braucht ein Terminal als Standardein- und -ausgabe.";

class TerminalBackend : public Backend {
 public:
  TerminalBackend() = default;
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // Installs the stop handlers, takes over the terminal and registers the
  // exit hook. False when the terminal cannot be driven (no terminal, or an
  // unknown terminal type); nothing is changed then.
  bool Start();

  void Present(const Screen& screen) override;
  int ReadKey() override;
  void Delay(unsigned ms) override;
  void Restore() override;

 private:
  void CheckSize();
  void DrawCell(int row, int column, const Cell& cell);
  short PairFor(int foreground, int background);

  bool started_ = false;
  bool utf8_ = true;
  bool tooSmall_ = false;
  bool shownValid_ = false;
  int colours_ = 0;
  Screen wanted_;
  Screen shown_;
  short pairs_[256] = {};
  short nextPair_ = 1;
  KeyDecoder decoder_;
};

}  // namespace tromlex
