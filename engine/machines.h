// The machine family as data. Each machine is a record: its wheels (wiring
// and turnover letters), its reflectors, its entry wheel, whether it has a
// plugboard, and which mechanisms it uses. The engine has one code path per
// mechanism (lever stepping with the double step, cog stepping; a fixed, an
// inert, a settable or a moving reflector; plugboard or Uhr) and reads the
// record; the fast path, the trace, Back, the report and the pictures read
// the same record through the helpers below.
//
// Models D, M3 and M4 take their wheels, reflectors and notches from the
// WheelSet (the configuration file or the built-in library); every further
// machine has its wirings built in.
#pragma once

#include "engine/machine.h"

#include <cstddef>
#include <cstdint>

namespace tromlex {

enum class Stepping : std::uint8_t {
  kLever,  // pawls and notches: the middle wheel steps twice in a row at its notch
  kCog,    // cog wheels: a wheel carries its left neighbour only when it steps itself
};

// What stands in slot 4 of a machine with four places and no greek wheel.
enum class ReflectorPlace : std::uint8_t {
  kFixed,     // no setting place: the reflector never turns
  kInert,     // model D: set, shown and reset like a wheel, takes no part
  kSettable,  // set by hand, takes part in enciphering, never steps
  kMoving,    // takes part and is carried on by the left wheel
};

// An entry wheel: key (or plug) letter -> contact, and back.
struct EntryWheel {
  Word in[26];
  Word out[26];
};

struct WheelRecord {
  const char* wiring = nullptr;     // nullptr: the machine has no wheel of this number
  const char* turnovers = nullptr;  // window letters at which the wheel carries its neighbour
};

struct MachineRecord {
  char modelChar = 0;          // the character after "M"; M3's stands for every other one
  const char* name = "";       // as the README and the usage text name the machine
  Word places = 3;             // setting places: 3, or 4 with a greek wheel or a reflector place
  bool libraryWheels = false;  // wheels, reflectors and notches come from the WheelSet
  bool greekWheel = false;     // slot 4 holds a greek wheel (M4)
  WheelRecord wheels[9] = {};  // by wheel number 1-8; entry 0 unused
  const char* reflectorLetters = "";  // the U option's letters by reflector number; "" for one
  const char* reflectorWirings[3] = {};
  char defaultReflector = 'A';  // letter of the default string's U option
  const EntryWheel* entry = nullptr;
  bool plugboard = false;
  bool uhr = false;       // the Uhr may take the place of the plug cables
  bool ukwD = false;      // UKW-D may take the place of the reflector
  bool ukwDOnly = false;  // UKW-D is the machine's reflector
  Stepping stepping = Stepping::kLever;
  ReflectorPlace reflectorPlace = ReflectorPlace::kFixed;
  bool notchMovesWithRing = false;   // model D: the notch sits on the wheel body
  const char* defaultOrder = "123";  // the default wheel digits, left to right
  const char* defaultOptions = "";   // what the model option applies
};

// machineType 0 is one of the three specified models, told by the model
// flags; 1 .. kFurtherMachines are the machines of this table.
inline constexpr Word kFurtherMachines = 12;
// reflectorChoice of a fitted UKW-D.
inline constexpr Word kUkwD = 5;
inline constexpr Word kUhrPositions = 40;

// The record of the machine as it is now set up.
const MachineRecord& RecordOf(const MachineState& machine);
// The further machine of a model character (its type, 1 .. kFurtherMachines),
// or 0 when the character is D, 4 or one of M3's.
Word FurtherMachineOf(char modelChar);
const MachineRecord& FurtherMachine(Word type);
// Model D, M3 or M4.
const MachineRecord& SpecifiedMachine(Model model);

// Makes machine the given further machine (type >= 1) or one of the three
// specified ones (type 0, model as given): type, model flags, wheel count.
// Nothing else changes; the model's default options do the rest.
void ChooseMachine(MachineState& machine, Word type, Model model = Model::M3);

// Where the signal goes, and what the places show.
bool ReflectorTakesPart(const MachineState& machine);  // a settable or moving place
bool ReflectorMoves(const MachineState& machine);
bool SlotHoldsWheel(const MachineState& machine, int slot);  // a wheel in the signal path
int WheelsInPath(const MachineState& machine);               // 3 or 4
bool HasPlugboard(const MachineState& machine);
bool UhrInUse(const MachineState& machine);
bool HasUkwD(const MachineState& machine);  // UKW-D is the reflector now
// The trace line begins with a blank when the signal passes three wheels.
bool TraceHasLeadingBlank(const MachineState& machine);
// Whether the batch fast path's tables stand for this machine; when not, the
// fast path presses key after key through the engine's own path.
bool UsesSpecifiedMechanisms(const MachineState& machine);

// Whether the wheel in slot carries at window letter p (0-25); never for p
// outside the alphabet.
inline bool AtTurnover(const MachineState& machine, int slot, Word p) {
  return p < 26 && ((machine.turnovers[slot] >> p) & 1u) != 0;
}
int TurnoverCount(const MachineState& machine, int slot);

// The wiring of the wheel in slot, or of the reflector, as the machine has
// it stored (26 letters, no terminator); nullptr for a wheel the library
// lacks.
const char* SlotWiring(const MachineState& machine, const WheelSet& wheels, int slot);
const char* ReflectorWiring(const MachineState& machine, const WheelSet& wheels);
// Whether digit d (1-9) names a wheel of the machine's kind (library wheels
// for D, M3 and M4).
bool NamesWheel(const MachineState& machine, int digit);

// UKW-D. Pairs are given as letters, two by two, in the German notation of
// the key sheets (24 letters, J and Y absent; the fixed pair unlabelled) or
// in the Bletchley notation (the fixed pair B-O, so J and Y take part). A set
// holding J or Y is read as Bletchley notation. Pairs that reuse a letter,
// pair a letter with itself or touch the fixed pair are passed over; the
// letters left free are paired in alphabetical order (Bletchley contacts).
// wiring receives the reflector by Bletchley contacts. Returns the number
// of pairs taken.
std::size_t WireUkwD(const char* letters, std::size_t pairCount, char (&wiring)[26]);
// The default: the wiring of the KD, AQ BG CK DI EL FX HZ MW NV OT PU RS.
void DefaultUkwD(char (&wiring)[26]);
// The twelve plugged pairs in German notation, each by its earlier letter,
// e.g. "AQBGCK...": 24 letters.
void UkwDGermanPairs(const char (&wiring)[26], char (&pairs)[24]);
// Makes the UKW-D of wiring the reflector (reflectorChoice kUkwD).
void FitUkwD(MachineState& machine, const char (&wiring)[26]);

// Uhr: ten cable pairs in the key sheet's order, plug k's pair as letters
// 2k-2 and 2k-1 (plug ka into the first, kb into the second), at position
// 0-39.
// Pairs must hold 20 different letters (CompleteUhrPairs makes them so).
void FitUhr(MachineState& machine, const char (&pairs)[20], Word position);
void RemoveUhr(MachineState& machine);
// Completes given pairs as the option language does: pairs that reuse a
// letter or pair one with itself are passed over; the rest are filled up
// with the free letters in alphabetical order.
void CompleteUhrPairs(const char* letters, std::size_t pairCount, char (&pairs)[20]);

}  // namespace tromlex
