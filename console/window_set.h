// The window set of the interactive machine: the full-screen picture and the
// six overlays that lie over parts of it, with the title and command bar.
#pragma once

#include "options/session.h"
#include "runtime/console.h"
#include "runtime/messages.h"

namespace tromlex {

struct WindowSet {
  WindowHandle mainWindow = kNoWindow;
  WindowHandle inputLineWindow = kNoWindow;
  WindowHandle helpWindow = kNoWindow;
  WindowHandle statusWindow = kNoWindow;
  WindowHandle plugboardWindow = kNoWindow;
  WindowHandle debugWindow = kNoWindow;
  WindowHandle wiringWindow = kNoWindow;
};

// Code page 437 box characters used by the picture and the frames.
inline constexpr char kFrameChars[9] = "\xDA\xC4\xBF\xB3\xB3\xC0\xC4\xD9";

// The title art: 26 characters from (23, 1), 24 from (26, 2).
inline constexpr char kTitleLine1[] = ".--==[ T R O M L E X ]==-.";
inline constexpr char kTitleLine2[] = "`--==================--'";
static_assert(sizeof kTitleLine1 - 1 == 26 && sizeof kTitleLine2 - 1 == 24);

// The command bar fills the last row from column 1; the Quit prompt stands
// at column 69 of the same row, and column 80 is never written (the main
// window would scroll). The notice that a configuration file was read
// stands at column 26 until the bar is drawn over it.
inline constexpr int kQuitPromptColumn = 69;
inline constexpr int kConfigNoticeColumn = 26;
static_assert(MaxColumns(Msg::kCommandBar) < kQuitPromptColumn - 1);
static_assert(SameColumnsEverywhere(Msg::kQuitYes, 1) && SameColumnsEverywhere(Msg::kQuitNo, 1));
static_assert(kQuitPromptColumn - 1 + MaxColumns(Msg::kQuitPrompt) <= kScreenColumns - 1);
static_assert(kConfigNoticeColumn - 1 + MaxColumns(Msg::kConfigRead) <=
                  MinColumns(Msg::kCommandBar),
              "the command bar must cover the notice");

// The six overlay windows, all hidden and without a cursor.
WindowSpec InputLineWindowSpec();
WindowSpec HelpWindowSpec();
WindowSpec StatusWindowSpec();
WindowSpec PlugboardWindowSpec();
WindowSpec DebugWindowSpec();
WindowSpec WiringWindowSpec();

void DrawTitle(Console& console);
void DrawCommandBar(Console& console);
void ShowConfigNotice(Console& console, bool configRead);

// Opens the overlays hidden and fills them; leaves the main window selected
// with the cursor hidden.
WindowSet OpenWindowSet(Console& console, const Session& session);
// Closes the overlays and clears the main window in light grey on black.
void CloseWindowSet(Console& console, WindowSet& windows);

}  // namespace tromlex
