// Enciphering text without the trace: what batch mode needs when nothing
// shows the trace line. The result and the machine afterwards (positions and
// step history) are exactly those of one PressKey per letter.
//
// A FastPath only caches tables derived from a MachineState. Every call
// compares the settings it was built from with the machine's and rebuilds
// what is stale, so the machine may be changed freely between calls (new
// options, a message key, a step back). It allocates nothing and is about
// 40 KiB; keep one per machine, zero-initialised.
#pragma once

#include "engine/machine.h"

#include <cstddef>
#include <cstdint>

namespace tromlex {

// What the text loop reads from an entry row besides the letters' contacts.
inline constexpr std::uint8_t kOtherByte = 26;
inline constexpr std::uint8_t kLineFeed = 27;
// The text loop takes bytes a group at a time, and a group may run on past
// the last of 52 rows by kGroup - 1 rows.
inline constexpr int kGroup = 4;
inline constexpr int kFastRows = 60;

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
  // One per position of the fast wheel after stepping, twice over and a
  // little more, so a run of up to 26 presses from any letter walks
  // consecutive rows with no remainder.
  struct alignas(64) Row {
    // By source byte: the contact a letter (either case) reaches through
    // plugboard or entry wheel and the fast wheel; kLineFeed for a line feed,
    // kOtherByte for everything else.
    std::uint8_t entry[256];
    // By contact coming back (0-25, and the two markers): the output
    // character, followed by a line feed that only a line end keeps.
    char exit[32][2];
  } rows[kFastRows];
  std::uint8_t middleForward[26][26];  // by middle position: stator in -> stator out
  std::uint8_t middleBackward[26][26];

  // The middle wheel, the left wheel, the greek wheel, the reflector and
  // back, by left and middle position: a carry only picks another row. The
  // rows of a left position are built when it is first met, for the greek
  // wheel where it stands; entries 26 and 27 keep the markers.
  Word coreGreek;
  bool coreBuilt[26];
  alignas(64) std::uint8_t core[26][26][32];
};

// Enciphers a text as batch mode does: every letter of either case gives its
// cipher letter "A"-"Z" (one PressKey each); a line feed gives carriage
// return and line feed if lineEnds is set; every other byte gives nothing.
// out must hold 2 * count characters with lineEnds, count without. Returns
// the number of characters written. No TraceLine is touched.
std::size_t EncipherText(FastPath& fast, MachineState& machine, const unsigned char* text,
                         std::size_t count, char* out, bool lineEnds);

// Enciphers count letter indices (0-25; larger values are folded as PressKey
// folds them) into the characters "A"-"Z", one PressKey each.
void EncipherLetters(FastPath& fast, MachineState& machine, const std::uint8_t* letters,
                     std::size_t count, char* out);

// One letter index in, output letter index out.
Word FastPressKey(FastPath& fast, MachineState& machine, Word x);

}  // namespace tromlex
