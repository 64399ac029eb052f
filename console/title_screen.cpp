#include "console/title_screen.h"

#include "runtime/services.h"

namespace tromlex {

bool ShowTitleScreen(Interactive& m, int* status) {
  Console& c = m.console;
  Session& s = m.session;
  c.SetTextColour(7);
  c.SetBackColour(0);
  DrawTitle(c);
  DrawWheelFrames(c, s.machine, s.run);
  ClearTapes(c, m.picture);
  DrawLampBoard(c, m.picture);
  DrawTapeFrame(c);

  // The key wait of the shared services, with the target closed before the
  // program ends here.
  const int key = c.ReadKey();
  if (key == kKeyStop) {
    CloseTarget(s.run);
    c.SetTextColour(7);
    CloseWindowSet(c, m.windows);
    *status = 128 + PendingStopSignal();
    return false;
  }
  if (key == kKeyEndOfInput || key == '#') {
    CloseTarget(s.run);
    Halt();
  }

  DrawCommandBar(c);
  DrawWheelLetters(c, s.machine, s.run);
  ClearTapes(c, m.picture);
  return true;
}

}  // namespace tromlex
