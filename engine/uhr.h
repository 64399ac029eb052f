// The Uhr: a switch box whose ten cable pairs take the place of the plug
// cables and whose disc, in one of 40 positions, leads each plug's pins to
// another plug's.
#pragma once

#include "engine/mechanism.h"

#include <cstddef>

namespace tromlex {

inline constexpr Word kUhrPositions = 40;

// Ten cable pairs in the key sheet's order, plug k's pair as letters 2k-2
// and 2k-1 (plug ka into the first, kb into the second), at position 0-39.
// Pairs must hold 20 different letters (CompleteUhrPairs makes them so).
void FitUhr(MachineState& machine, const char (&pairs)[20], Word position);
void RemoveUhr(MachineState& machine);
// Completes given pairs as the option language does: pairs that reuse a
// letter or pair one with itself are passed over; the rest are filled up
// with the free letters in alphabetical order. Returns the number of given
// pairs taken.
std::size_t CompleteUhrPairs(const char* letters, std::size_t pairCount, char (&pairs)[20]);

}  // namespace tromlex
