// Enciphering runs of letters without the trace: what batch mode needs when
// nothing shows the trace line. The result and the machine afterwards
// (positions and step history) are exactly those of one PressKey per letter.
//
// A FastPath only caches tables derived from a MachineState. Every call
// compares the settings it was built from with the machine's and rebuilds
// what is stale, so the machine may be changed freely between calls (new
// options, a message key, a step back). It allocates nothing and is about
// 17 KiB; keep one per machine, zero-initialised.
#pragma once

#include "engine/machine.h"

#include <cstddef>
#include <cstdint>

namespace tromlex {

struct FastPath {
  // The settings the tables stand for.
  bool built;
  bool isModelD, isModelM4;
  Word wheelCount;
  Word notch[3][3];
  char plugboard[26];
  Word reflector[26];
  Word forwardOffset[5][26];
  Word backwardOffset[5][26];

  // Derived from the settings alone.
  bool carries[26];           // the fast wheel at p takes the middle wheel along
  bool middleAtNotch[26];     // the middle wheel at p steps itself and the left wheel
  std::uint8_t plainRun[26];  // presses from fast letter p before the next carry (1-26)
  // Indexed by the fast wheel's position after stepping, twice over, so a run
  // of up to 26 presses from any letter reads consecutive rows with no
  // remainder: entry maps a letter through plugboard or entry wheel and the
  // fast wheel, exit maps the contact coming back through the fast wheel and
  // the way out to the output character. An entry row covers every byte
  // value, already folded, so no press needs a remainder for its letter.
  std::uint8_t entry[52 * 256];
  char exit[52 * 26];
  std::uint8_t middleForward[26][26];  // by middle position: stator in -> stator out
  std::uint8_t middleBackward[26][26];

  // Derived from the settings and the slow positions, rebuilt when they move.
  bool outerValid;
  Word outerLeft, outerGreek;  // positions of slots 3 and 4 that outer stands for
  std::uint8_t outer[26];      // left wheel, greek wheel, reflector and back
  bool coreValid;
  Word coreMiddle;
  std::uint8_t core[26];  // middle wheel and outer and back
};

// Enciphers count letter indices (0-25; larger values are folded as PressKey
// folds them) into the characters "A"-"Z", one PressKey each, without
// touching any TraceLine.
void EncipherLetters(FastPath& fast, MachineState& machine, const std::uint8_t* letters,
                     std::size_t count, char* out);

// One letter index in, output letter index out.
Word FastPressKey(FastPath& fast, MachineState& machine, Word x);

}  // namespace tromlex
