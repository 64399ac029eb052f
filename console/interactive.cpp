#include "console/interactive.h"

#include "console/command_loop.h"
#include "console/title_screen.h"

namespace tromlex {

int RunInteractive(Session& session, Console& console) {
  Interactive machine{session, console, MakeOptionContext(session, console), {}, {}};
  ShowConfigNotice(console, session.configRead);
  machine.windows = OpenWindowSet(console, session);
  // From here on the model option shows and hides the plugboard window.
  machine.options.plugboardWindow = machine.windows.plugboardWindow;
  int status = 0;
  if (!ShowTitleScreen(machine, &status)) return status;
  return RunCommandLoop(machine);
}

}  // namespace tromlex
