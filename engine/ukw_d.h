// UKW-D, the reflector whose twelve pairs the operator plugs. Pairs are
// given as letters, two by two, in the German notation of the key sheets
// (24 letters, J and Y absent; the fixed pair unlabelled) or in the Bletchley
// notation (the fixed pair B-O, so J and Y take part). A set holding J or Y
// is read as Bletchley notation.
#pragma once

#include "engine/mechanism.h"

#include <cstddef>

namespace tromlex {

// reflectorChoice of a fitted UKW-D.
inline constexpr Word kUkwD = 5;

// Pairs that reuse a letter, pair a letter with itself or touch the fixed
// pair are passed over; the letters left free are paired in alphabetical
// order (Bletchley contacts). wiring receives the reflector by Bletchley
// contacts. Returns the number of pairs taken.
std::size_t WireUkwD(const char* letters, std::size_t pairCount, char (&wiring)[26]);
// The default: the wiring of the KD, AQ BG CK DI EL FX HZ MW NV OT PU RS.
void DefaultUkwD(char (&wiring)[26]);
// The twelve plugged pairs in German notation, each by its earlier letter,
// e.g. "AQBGCK...": 24 letters.
void UkwDGermanPairs(const char (&wiring)[26], char (&pairs)[24]);
// Makes the UKW-D of wiring the reflector (reflectorChoice kUkwD).
void FitUkwD(MachineState& machine, const char (&wiring)[26]);

}  // namespace tromlex
