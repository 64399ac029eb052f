// The machine family as data: one table, one record a machine. A record
// holds the machine's wheels (wiring and turnover letters), its reflectors,
// its entry wheel, whether it has a plugboard, which mechanisms it uses and
// how the option language, the help and the report name its parts. The
// engine has one code path per mechanism (lever stepping with the double
// step, cog stepping; a fixed, an inert, a settable or a moving reflector;
// plugboard or Uhr) and reads the record; the fast path, the trace, Back,
// the report, the pictures, the help and the tests walk the same table.
//
// Models D, M3 and M4 take their wheels, reflectors and notches from the
// WheelSet (the configuration file or the built-in library); every further
// machine has its wirings in its record. The published vectors of every
// machine stand beside its record, so that adding a machine is one record
// and its vectors in machine_table.cpp.
#pragma once

#include "engine/mechanism.h"

#include <cstdint>
#include <span>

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
  char modelChar = 0;          // the character after "M"
  const char* name = "";       // as the README and the usage text name the machine
  Word places = 3;             // setting places: 3, or 4 with a greek wheel or a reflector place
  bool libraryWheels = false;  // wheels, reflectors and notches come from the WheelSet
  Word wheelNumberBase = 0;    // library wheels: the W option's digit d is wheel d + base
  bool greekWheel = false;     // slot 4 holds a greek wheel (M4)
  WheelRecord wheels[9] = {};  // by wheel number 1-8; entry 0 unused
  // The U option's letters, the reflector of letter k being number
  // firstReflector + k; "" for a machine with one reflector, whose letter
  // is defaultReflector.
  const char* reflectorLetters = "";
  Word firstReflector = 0;  // library reflectors: the number of the first letter's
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
  // The help shows the fixed usage text (D, M3, M4) rather than the one
  // made from the record.
  bool fixedUsage = false;
  // The settings report and the wiring view mark every turnover letter
  // rather than the two notches of the library wheels.
  bool turnoverMarks = false;
};

// A published text pair of a machine: the option string that sets it up
// from the machine the program starts with, the text, and what the machine
// makes of it. Letters count; everything else is dropped.
struct MachineVector {
  const char* name;
  const char* settings;
  const char* text;
  const char* expected;
};

// Every machine, in the order the help lists them.
std::span<const MachineRecord> MachineTable();
// The machine of a model character, or nullptr when none has it.
const MachineRecord* FindMachine(char modelChar);
// The machine the model option chooses: M3 for a character that names none.
const MachineRecord& ModelOptionMachine(char modelChar);
// The published vectors of every machine (each has one at least).
std::span<const MachineVector> MachineVectors();

// The record of the machine as it is now set up.
const MachineRecord& RecordOf(const MachineState& machine);
// Makes machine the machine of record: its index and wheel count. Nothing
// else changes; the model's default options do the rest.
void ChooseMachine(MachineState& machine, const MachineRecord& record);

// Where the signal goes, and what the places show.
bool ReflectorTakesPart(const MachineState& machine);  // a settable or moving place
bool ReflectorMoves(const MachineState& machine);
// The setting places in use, slots 1 to this: 3, or 4 with a greek wheel or
// a reflector's place.
int SettingPlaces(const MachineState& machine);
bool SlotHoldsWheel(const MachineState& machine, int slot);  // a wheel in the signal path
int WheelsInPath(const MachineState& machine);               // 3 or 4
bool HasPlugboard(const MachineState& machine);
bool UhrInUse(const MachineState& machine);
bool HasUkwD(const MachineState& machine);  // UKW-D is the reflector now
// The trace line begins with a blank when the signal passes three wheels.
bool TraceHasLeadingBlank(const MachineState& machine);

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
// for D, M3 and M4), as the W option and MachineSettings write it.
bool NamesWheel(const MachineRecord& record, int digit);
bool NamesWheel(const MachineState& machine, int digit);
// Whether digit d names one of the machine's own wheels: on M3 and M4 wheels
// I-VIII, on model D its three; for the machines with wheels of their own
// the same as NamesWheel.
bool OwnWheel(const MachineRecord& record, int digit);
// Whether the library gives the machine at least one of its own wheels with
// a wiring (a machine with wheels of its own always has them).
bool HasWiredOwnWheel(const MachineRecord& record, const WheelSet& wheels);

}  // namespace tromlex
