// A machine's settings as one value, and the one function that builds a
// ready machine from it: the machine chosen, its wheels, reflector, notches,
// rings, basic setting, plugs or Uhr, and the wheel tables, in that order.
// Nothing here reads an option string, the console or a file; the option
// language, the program, the tests and the benchmarks all meet here.
//
// Arrays indexed by slot follow MachineState: slot 1 is the fast wheel,
// index 0 is unused. Slot 4 of a machine with four places holds the greek
// wheel (M4) or the reflector's place (D and the machines whose reflector is
// set by hand or moves): its ring and position there are the reflector's
// setting.
#pragma once

#include "engine/mechanism.h"

#include <cstdint>

namespace tromlex {

struct MachineSettings {
  // The model character as the M option takes it: D, 3, 4, I, K, ...
  char machine = '3';
  // Wheel numbers per slot 1-3 as the W option writes them (model D's
  // wheels are its own 1-3).
  Word wheels[4] = {0, 3, 2, 1};
  char greekWheel = 'B';  // M4 only: B (Beta) or C (Gamma)
  // The reflector letter as the U option writes it; D fits the UKW-D on a
  // machine that takes one (the KD has no other).
  char reflector = 'B';
  Word rings[5] = {};      // "Ringstellung" per slot, 0-25
  Word positions[5] = {};  // "Grundstellung" per slot, 0-25; the windows start there
  // Plug cables as letter pairs, e.g. "AQBG" (at most 13 pairs, NUL-ended).
  char plugs[27] = {};
  // UKW-D pairs in either notation (see WireUkwD); empty for the default
  // wiring. Read only when reflector is D.
  char ukwDPairs[27] = {};
  // The Uhr in place of the cables: its position 0-39 and up to ten pairs
  // (plug ka, plug kb), completed with the free letters as the option
  // language completes them.
  bool uhr = false;
  Word uhrPosition = 0;
  char uhrPairs[21] = {};
};

// Why a settings value gives no machine; kNone when it does.
enum class SettingsFault : std::uint8_t {
  kNone,
  kUnknownMachine,
  kNoSuchWheel,
  kNoSuchGreekWheel,
  kNoSuchReflector,
  kNotALetter,  // a ring or position beyond 0-25
  kBadPlugs,
  kNoPlugboard,
  kBadUkwDPairs,
  kNoUhr,
  kBadUhr,
  kUhrAndPlugs,
};

// A clear text for the fault, for the messages of the programs that build
// machines from settings.
const char* SettingsFaultText(SettingsFault fault);

// The settings the model option gives the machine of model character m
// (its default wheel order and reflector, rings and positions at A, no
// plugs); M3's for a character that names no machine.
MachineSettings DefaultSettings(char machine);

// Whether settings name a machine BuildMachine can build.
SettingsFault CheckSettings(const MachineSettings& settings);

// The parts of a machine's settings, as a set.
using SettingParts = unsigned;
inline constexpr SettingParts kWheelPart = 1;      // wheels (and greek wheel), their notches
inline constexpr SettingParts kReflectorPart = 2;  // reflector or UKW-D
inline constexpr SettingParts kRingPart = 4;       // ring settings
inline constexpr SettingParts kPositionPart = 8;   // basic setting, and the windows at it
inline constexpr SettingParts kPlugPart = 16;      // plug cables and the Uhr
inline constexpr SettingParts kAllParts = 31;

// Sets the given parts of settings on machine, which is already the machine
// settings.machine names, in this order: wheels and their notches,
// reflector, rings, basic setting and windows, plugs and Uhr (a reflector
// that is set takes its ring from the wheel tables, which the caller builds
// after a ring setting). Nothing is checked
// and nothing else changes, and the wheel tables are left to the caller:
// the option language, which completes every argument itself and carries
// what a machine does not use (plugs on a machine without a plugboard),
// applies what an option string names through it.
void ApplySettings(const MachineSettings& settings, SettingParts parts, const WheelSet& wheels,
                   MachineState& machine);

// Builds machine from settings over the wheel library (read for D, M3 and
// M4). On a fault machine is left as it was.
SettingsFault BuildMachine(const MachineSettings& settings, const WheelSet& wheels,
                           MachineState& machine);

}  // namespace tromlex
