// Draws the comparison scene on the real terminal and waits until a key,
// the end of input or a stop signal ends it.
#include "runtime/messages.h"
#include "runtime/services.h"
#include "runtime/terminal.h"

#include <cstdio>

#include "demo_scene.h"

int main() {
  using namespace tromlex;
  if (!TerminalAvailable()) {
    std::fprintf(stderr, "%s\n", Text(Msg::kTerminalNone));
    return 2;
  }
  TerminalBackend terminal;
  if (!terminal.Start()) return 2;
  Console console{terminal};
  DrawScene(console);
  console.Refresh();
  int key = 0;
  do {
    key = console.ReadKey();
  } while (key != 'q' && key != kKeyEndOfInput && key != kKeyStop);
  terminal.Restore();
  return key == kKeyStop ? 128 + PendingStopSignal() : 0;
}
