// The interactive backend: ncursesw as the output and key device of an
// 80 x 25 screen. It owns the terminal from Start to Restore.
#pragma once

#include "runtime/console.h"
#include "runtime/keys.h"

#include <cstdint>

namespace tromlex {

// Interactive mode needs a terminal on standard input and standard output.
bool TerminalAvailable();
// Without one the driver reports Msg::kTerminalNone (then exit status 2).

// Why the terminal cannot be driven.
enum class TerminalRefusal {
  kNone,
  kNoTerminal,   // standard input or output is no terminal
  kTermUnset,    // TERM is not set
  kTermUnknown,  // the terminal library knows no such type (TERM empty included)
  kCannotMove,   // the type cannot place the cursor (TERM=dumb)
  kTooLarge,     // more cells than the terminal library can be given
};

// The largest terminal the machine runs in: the library keeps several
// copies of every cell, so a terminal of 65535 x 65535 cells would need
// gigabytes.
inline constexpr int kMaxTerminalColumns = 1024, kMaxTerminalRows = 1024;

// TERM looked up in the terminal database: set, known and able to place the
// cursor (kNone), or why not.
TerminalRefusal CheckTerminalType();

// Writes "<program>: <message>" on stderr; the messages about the terminal
// type name TERM and its value.
void ReportTerminalRefusal(TerminalRefusal why);

// How NO_COLOR shows a cell: no colour at all, only these marks.
enum class NoColourMark { kNone, kReverse, kBold };
NoColourMark NoColourMarkFor(std::uint8_t attr);

// The request for more room, for a terminal of columns x rows: the longest
// of its wordings that fits, broken between words ("80 x 25" stays whole).
// Only where not even the shortest fits are its lines and words cut.
inline constexpr int kSizeRequestMaxLines = 8;
struct SizeRequest {
  int lineCount = 0;
  char lines[kSizeRequestMaxLines][4 * kScreenColumns + 1] = {};  // UTF-8 or ASCII
};
SizeRequest LayOutSizeRequest(int columns, int rows, bool utf8);

class TerminalBackend : public Backend {
 public:
  TerminalBackend() = default;
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // Installs the stop handlers, takes over the terminal and registers the
  // exit hook. False when the terminal cannot be driven (no terminal, TERM
  // unset, unknown or unable to place the cursor); nothing is changed then
  // and Refusal() says why.
  bool Start();
  TerminalRefusal Refusal() const { return refusal_; }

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
  bool noColour_ = false;
  bool tooSmall_ = false;
  bool shownValid_ = false;
  int colours_ = 0;
  TerminalRefusal refusal_ = TerminalRefusal::kNone;
  unsigned continued_ = 0;  // ContinuedCount() when last seen
  Screen wanted_;
  Screen shown_;
  short pairs_[256] = {};
  short nextPair_ = 1;
  KeyDecoder decoder_;
};

}  // namespace tromlex
