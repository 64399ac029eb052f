// Enciphering text without the trace: what batch mode needs when nothing
// shows the trace line. The result and the machine afterwards (positions and
// step history) are exactly those of one PressKey per letter.
//
// A FastPath only caches tables derived from a MachineState. Every call
// compares the settings it was built from with the machine's and rebuilds
// what is stale, so the machine may be changed freely between calls (new
// options, a message key, a step back). It allocates nothing and is about
// 700 KiB, most of it the cycle table, which is only touched once a long
// text uses it; keep one per machine, zero-initialised, in static storage
// or on the heap.
#pragma once

#include "engine/mechanism.h"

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
// Positions of the fast, middle and left wheel, all on letters.
inline constexpr int kWheelStates = 26 * 26 * 26;
inline constexpr std::uint16_t kNoCycleRow = 0xFFFF;
inline constexpr int kCycleRowBytes = 32;
// Text the run loop takes under one setting before the cycle table is built
// (building it costs about as much as the run loop spends on this much).
inline constexpr std::size_t kCycleAfter = 256 * 1024;
// Bytes of a cycle row besides the cipher letters: the carriage return a
// line feed gives, the fast wheel's letter before the press (with the middle
// wheel's move in the top bit) and the three positions after it.
inline constexpr int kCycleReturn = kLineFeed;
inline constexpr int kCycleBefore = 28;
inline constexpr int kCycleAfterPress = 29;
inline constexpr std::uint8_t kCycleMoved = 0x80;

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
  // The vector loop's tables, 26 entries of 32: the contact behind
  // plugboard or entry wheel by letter index; the fast wheel's wiring by
  // contact (the passage at position p is wiring[(x + p) mod 26] - p), both
  // ways; the output character by contact coming back.
  std::uint8_t laneEntry[32], laneForward[32], laneBackward[32], laneExit[32];
  std::uint8_t middleForward[26][26];  // by middle position: stator in -> stator out
  std::uint8_t middleBackward[26][26];

  // The middle wheel, the left wheel, the greek wheel, the reflector and
  // back, by left and middle position: a carry only picks another row. The
  // rows of a left position are built when it is first met, for the greek
  // wheel where it stands; entries 26 and 27 keep the markers.
  Word coreGreek;
  bool coreBuilt[26];
  alignas(64) std::uint8_t core[26][26][32];

  // No vector loop, as on a processor without one (tests and benchmarks).
  bool scalarOnly;

  // The cycle table: one row per key press, in the order the presses come.
  // A segment of rows is the presses from some positions on until they reach
  // positions that already have a row; after the last row of segment s comes
  // row segmentNext[s]. The first segment starts at the positions the table
  // was started at, and a further one wherever a text starts at positions
  // outside the table, so every state (fast + 26 * middle + 676 * left) has
  // one row at most. A row gives the cipher letter by the letter index of the
  // source letter, so a byte costs one read of its entry and one of the row,
  // and the walk only adds to a pointer. Valid for the settings above and the
  // greek wheel at cycleGreek.
  bool cycleAtOnce;         // rows at once, not after kCycleAfter of run loop (tests)
  bool cycleBuilt;          // for the present settings
  Word cycleGreek;          // the greek wheel's position it was built for
  std::size_t runLoopText;  // bytes the run loop took since rows were last added
  std::uint16_t cycleRows;  // rows in use
  std::uint16_t segments;
  std::uint16_t rowOfState[kWheelStates];
  std::uint16_t segmentEnd[kWheelStates];  // one past its last row, rising
  std::uint16_t segmentNext[kWheelStates];
  alignas(64) std::uint8_t cycle[kWheelStates][kCycleRowBytes];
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

// Whether the vector loop runs on this processor (x86-64 with AVX2); where
// it does not, the text goes through the run loop and the cycle table.
bool VectorLoopAvailable();

// One letter index in, output letter index out.
Word FastPressKey(FastPath& fast, MachineState& machine, Word x);

}  // namespace tromlex
