// The machine picture in the main window: wheel columns, lamp board and the
// two paper tapes. Every operation draws into the current window.
#pragma once

#include "engine/mechanism.h"
#include "options/options.h"
#include "runtime/console.h"

#include <cstdint>

namespace tromlex {

inline constexpr int kTapeCells = 39;
inline constexpr int kTapeLength = 2 * kTapeCells;  // symbol and blank per cell

struct LampPosition {
  std::uint16_t column = 0, row = 0;
};

struct Picture {
  LampPosition lampPositions[26];  // by letter index
  char inputTape[kTapeLength + 1] = {};
  char outputTape[kTapeLength + 1] = {};
};

void DrawWheelFrames(Console& console, const MachineState& machine, const RunOptions& run);
void DrawWheelLetters(Console& console, const MachineState& machine, const RunOptions& run);
void DrawLampBoard(Console& console, Picture& picture);
void DrawTapeFrame(Console& console);
void ClearTapes(Console& console, Picture& picture);
void RewindTapes(Console& console, Picture& picture);
// Lights the output lamp for the lamp delay while the wheels and tapes show
// the key press. Keys typed meanwhile wait in the backend for the next read.
void ShowKeystroke(Console& console, Picture& picture, const MachineState& machine,
                   const RunOptions& run, char input, char output);

}  // namespace tromlex
