// The same calls for the real terminal and for the headless screen, so the
// two can be compared cell by cell.
#pragma once

#include "runtime/console.h"

namespace tromlex {

inline constexpr char kSceneMarker[] = "Ende der Probe";

// Two framed windows over text in the main window, a third over both that
// is hidden again, and an umlaut or two.
void DrawScene(Console& console);

}  // namespace tromlex
