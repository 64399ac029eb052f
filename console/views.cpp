#include "console/views.h"

#include "engine/machine_table.h"

namespace tromlex {

namespace {

constexpr std::uint8_t kWiringColour = 3, kTurnoverColour = 12;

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

  const int n = SettingPlaces(machine);
  // The further machines mark the letters at which a wheel carries, in the
  // colour of a window at its notch: there may be many more than the
  // settings report's one character can tell.
  const bool markTurnovers = RecordOf(machine).turnoverMarks;
  for (int slot = 1; slot <= n; ++slot) {
    // A reflector's setting place, or an empty one, has no wiring of its own.
    if (!SlotHoldsWheel(machine, slot)) continue;
    console.WriteNumber(slot, 1);
    console.WriteChar(' ');
    const char* wiring = SlotWiring(machine, wheels, slot);
    if (!markTurnovers || wiring == nullptr) {
      WriteWiring(console, wiring);
    } else {
      for (Word p = 0; p < 26; ++p) {
        const bool turnover = AtTurnover(machine, slot, p);
        if (turnover) console.SetTextColour(kTurnoverColour);
        console.WriteChar(wiring[p]);
        if (turnover) console.SetTextColour(kWiringColour);
      }
    }
    console.WriteLine();
  }

  console.WriteString("U ");
  WriteWiring(console, ReflectorWiring(machine, wheels));
}

void ShowTraceLine(Console& console, const TraceLine& trace) {
  // Place 40 is the terminator's; never hand out more than the 40 before it.
  console.WriteString(trace.text, sizeof trace.text - 1);
}

}  // namespace tromlex
