// The simulated rotor machine: wheel library, machine state, stepping and the
// signal path with its trace, one step back and reset.
//
// Letters are indices 0-25 for "A"-"Z"; 26 means no letter (or no notch).
// Wheel slots are numbered 1-4 from the right: slot 1 is the fast wheel.
// Under model D slot 4 is the settable place of the reflector, which never
// takes part in enciphering; under M4 it holds the greek wheel. The further
// machines (engine/machine_table.h) use slot 4 for a reflector that is set, or set
// and moved, and takes part.
#pragma once

#include <cstdint>

namespace tromlex {

using Word = std::uint16_t;

inline constexpr Word kNoLetter = 26;
inline constexpr int kLibraryWheels = 13;
inline constexpr int kLibraryReflectors = 5;

// Order of the keys and lamps, and the wiring order of model D's entry wheel.
inline constexpr char KeyboardOrder[] = "QWERTZUIOASDFGHJKPYXCVBNML";

// The wheel library. Entries are kept without terminators, as in the file.
struct WheelSet {
  char wheelWiring[kLibraryWheels + 1][26];  // 1-13; entry 0 unused
  char reflectorWiring[kLibraryReflectors][26];
  char notchLetters[26];  // wheel w: places 2w-2 and 2w-1; a non-letter is no notch
};

struct MachineState {
  Word position[5];            // slots 1-4 (index 0 unused)
  Word basicSetting[5];        // "Grundstellung"
  Word wheelOrder[5];          // "Walzenlage": library wheel number 1-13
  Word ringSetting[5];         // "Ringstellung", 0 = "A"
  Word notch[5][3];            // "Kerben": notch[i][1], notch[i][2]; 26 = none
  Word reflectorChoice;        // 0-4
  Word wheelCount;             // 3 or 4
  char plugboard[26];          // "Steckerbrett": letter each socket is cabled to
  Word reflector[26];          // "Umkehrwalze" as letter indices
  Word forwardOffset[5][26];   // slot 0: model D entry table; 1-4: wheels
  Word backwardOffset[5][26];  // slots 1-4; values 1-26, 26 meaning offset 0
  bool stepHistory[26];        // did the middle wheel move on the last step from fast letter p

  // The machine's record in the machine table (engine/machine_table.h), and
  // the parts only some machines have.
  Word machineIndex;
  std::uint32_t turnovers[5];  // per slot: bit p set when window letter p carries
  bool uhrActive;              // the Uhr takes the place of the plug cables
  Word uhrPosition;            // 0-39
  char uhrPairs[20];           // plug k: letters 2k-2 (plug ka) and 2k-1 (plug kb)
  Word uhrIn[26], uhrOut[26];  // keyboard -> entry wheel, and back (engine/uhr.h)
  char ukwDWiring[26];         // the UKW-D by Bletchley contacts (engine/ukw_d.h)
};

struct TraceLine {
  Word length;    // 0-40
  char text[41];  // NUL beyond length; place 40 is never written
};

Word LetterIndex(char ch);
char IndexLetter(Word index);

// The wheel library of models D, M3 and M4 with the published wirings
// (written with the machine table, engine/machine_table.cpp).
const WheelSet& BuiltInWheelSet();

void BuildEntryTable(MachineState& machine);
void SelectReflector(MachineState& machine, const WheelSet& wheels, Word reflectorNumber);
void AssignNotches(MachineState& machine, const WheelSet& wheels);
void BuildWheelTables(MachineState& machine, const WheelSet& wheels);
void ClearStepHistory(MachineState& machine);

void ResetTrace(TraceLine& trace);
void AppendTrace(TraceLine& trace, char ch);

// Steps the wheels, enciphers letter index x (0-25), rebuilds the trace and
// returns the output letter index, always 0-25.
Word PressKey(MachineState& machine, TraceLine& trace, Word x);

// Steps and enciphers as PressKey does, without building a trace.
Word PressKeyQuietly(MachineState& machine, Word x);

// Turns the wheels back by exactly one key press (lever stepping reads the
// step history; cog stepping needs none).
void StepBack(MachineState& machine);
// Sets every slot in use back to its basic setting.
void ResetPositions(MachineState& machine);

}  // namespace tromlex
