// The terminal type, looked up before the terminal library takes over: kept
// apart because the library's capability names are macros ("columns",
// "lines") that would clash with ordinary names elsewhere.
#define NCURSES_WIDECHAR 1
#include "runtime/terminal.h"

#include <cstdlib>

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace tromlex {

TerminalRefusal CheckTerminalType() {
  const char* type = std::getenv("TERM");
  if (type == nullptr) return TerminalRefusal::kTermUnset;
  if (type[0] == '\0') return TerminalRefusal::kTermUnknown;
  int found = 0;
  // With a place for the result the library writes nothing itself.
  if (setupterm(type, STDOUT_FILENO, &found) != OK || cur_term == nullptr) {
    return TerminalRefusal::kTermUnknown;
  }
  const char* move = tigetstr("cup");
  const bool canMove = move != nullptr && move != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  return canMove ? TerminalRefusal::kNone : TerminalRefusal::kCannotMove;
}

}  // namespace tromlex
