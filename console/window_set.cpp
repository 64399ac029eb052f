#include "console/window_set.h"

#include "console/views.h"
#include "options/options.h"

#include <cstring>

namespace tromlex {

namespace {

WindowSpec Overlay(int left, int top, int right, int bottom, std::uint8_t foreground,
                   std::uint8_t background, bool wrap, bool framed) {
  WindowSpec layout;
  layout.left = static_cast<std::uint16_t>(left);
  layout.top = static_cast<std::uint16_t>(top);
  layout.right = static_cast<std::uint16_t>(right);
  layout.bottom = static_cast<std::uint16_t>(bottom);
  layout.foreground = foreground;
  layout.background = background;
  layout.cursorVisible = false;
  layout.wrap = wrap;
  layout.hidden = true;
  layout.framed = framed;
  if (framed) std::memcpy(layout.frameChars, kFrameChars, sizeof layout.frameChars);
  layout.frameForeground = 8;
  layout.frameBackground = 0;
  return layout;
}

}  // namespace

WindowSpec InputLineWindowSpec() { return Overlay(0, 24, 79, 24, 7, 1, false, false); }
WindowSpec HelpWindowSpec() { return Overlay(18, 12, 79, 23, 3, 0, false, true); }
WindowSpec StatusWindowSpec() { return Overlay(0, 0, 20, 9, 6, 0, false, true); }
WindowSpec PlugboardWindowSpec() { return Overlay(2, 10, 17, 18, 6, 0, true, true); }
WindowSpec DebugWindowSpec() { return Overlay(51, 7, 79, 18, 4, 0, false, true); }
WindowSpec WiringWindowSpec() { return Overlay(50, 0, 79, 6, 3, 0, false, true); }

void DrawTitle(Console& console) {
  console.MoveTo(23, 1);
  console.WriteString(kTitleLine1);
  console.MoveTo(26, 2);
  console.WriteString(kTitleLine2);
}

void DrawCommandBar(Console& console) {
  console.MoveTo(1, 25);
  console.WriteText(Text(Msg::kCommandBar));
}

void ShowConfigNotice(Console& console, bool configRead) {
  if (!configRead) return;
  console.SetTextColour(7);
  console.SetBackColour(0);
  console.MoveTo(kConfigNoticeColumn, 25);
  console.WriteText(Text(Msg::kConfigRead));
}

WindowSet OpenWindowSet(Console& console, const Session& session) {
  WindowSet windows;
  windows.mainWindow = console.CurrentWindow();
  windows.inputLineWindow = console.OpenWindow(InputLineWindowSpec());
  windows.helpWindow = console.OpenWindow(HelpWindowSpec());

  windows.statusWindow = console.OpenWindow(StatusWindowSpec());
  WriteSettingsReport(console, session.machine, session.run);

  windows.plugboardWindow = console.OpenWindow(PlugboardWindowSpec());
  WritePlugboardPairs(console, session.machine);

  windows.debugWindow = console.OpenWindow(DebugWindowSpec());
  // Every trace line starts with a line end, so it lands in the bottom row
  // and the window scrolls the older ones up.
  console.MoveTo(1, 10);
  if (session.run.debug) console.RaiseWindow(windows.debugWindow);

  windows.wiringWindow = console.OpenWindow(WiringWindowSpec());
  DrawWiringView(console, session.machine, session.wheels);

  console.SelectWindow(windows.mainWindow);
  console.HideCursor();
  return windows;
}

void CloseWindowSet(Console& console, WindowSet& windows) {
  const WindowHandle overlays[] = {windows.statusWindow, windows.plugboardWindow,
                                   windows.wiringWindow, windows.debugWindow,
                                   windows.helpWindow,   windows.inputLineWindow};
  for (WindowHandle h : overlays) console.CloseWindow(h);
  windows.statusWindow = windows.plugboardWindow = windows.wiringWindow = kNoWindow;
  windows.debugWindow = windows.helpWindow = windows.inputLineWindow = kNoWindow;
  console.SelectWindow(windows.mainWindow);
  console.ClearWindow();
  console.ShowCursor();
}

}  // namespace tromlex
