#include "console/views.h"

namespace tromlex {

namespace {

// A wiring is 26 letters without a terminator; WriteString stops at a NUL a
// damaged configuration might have left.
void WriteWiring(Console& console, const char* wiring) {
  if (wiring == nullptr) {
    console.WriteRepeated('?', 26);
  } else {
    console.WriteString(wiring, 26);
  }
}

}  // namespace

void DrawWiringView(Console& console, const MachineState& machine, const WheelSet& wheels) {
  console.WriteString("  ");
  for (char ch = 'A'; ch <= 'Z'; ++ch) console.WriteChar(ch);
  console.WriteLine();

  const int n = machine.wheelCount > 4 ? 4 : machine.wheelCount;
  // Model D's fourth place sets the reflector and has no wiring of its own.
  const int shown = machine.isModelD ? n - 1 : n;
  for (int slot = 1; slot <= shown; ++slot) {
    const Word wheel = machine.wheelOrder[slot];
    console.WriteNumber(slot, 1);
    console.WriteChar(' ');
    WriteWiring(console,
                wheel >= 1 && wheel <= kLibraryWheels ? wheels.wheelWiring[wheel] : nullptr);
    console.WriteLine();
  }

  console.WriteString("U ");
  const Word reflector = machine.reflectorChoice;
  WriteWiring(console,
              reflector < kLibraryReflectors ? wheels.reflectorWiring[reflector] : nullptr);
}

void ShowTraceLine(Console& console, const TraceLine& trace) {
  // Place 40 is the terminator's; never hand out more than the 40 before it.
  console.WriteString(trace.text, sizeof trace.text - 1);
}

}  // namespace tromlex
