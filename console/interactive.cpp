#include "console/interactive.h"

#include "console/command_loop.h"
#include "console/title_screen.h"

namespace tromlex {

int RunInteractive(Session& session, Console& console) {
  Interactive machine{session, console, MakeOptionContext(session, console), {}, {}};
  // The machine is drawn on a clean screen: an "H" among the command-line
  // options has written the usage text onto it.
  console.SetTextColour(7);
  console.SetBackColour(0);
  console.ClearWindow();
  ShowConfigNotice(console, session.configRead);
  machine.windows = OpenWindowSet(console, session);
  // From here on the model option shows and hides the plugboard window.
  machine.options.plugboardWindow = machine.windows.plugboardWindow;
  int status = 0;
  if (!ShowTitleScreen(machine, &status)) return status;
  return RunCommandLoop(machine);
}

}  // namespace tromlex
