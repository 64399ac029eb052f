// Enciphering text without the trace: what batch mode needs when nothing
// shows the trace line. The result and the machine afterwards (positions and
// step history) are exactly those of one PressKey per letter.
//
// A FastPath only caches tables derived from a MachineState. Every call
// compares the settings it was built from with the machine's and rebuilds
// what is stale, so the machine may be changed freely between calls (new
// options, a message key, a step back). It allocates nothing and is about
// 1.3 MiB, most of it the core rows and the cycle table, of which a text
// touches only what it uses; keep one per machine, zero-initialised, in
// static storage or on the heap.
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

// What the tables are built from, as the signal path pieces give it: kept
// without padding, so that two can be compared byte for byte.
struct FastSettings {
  std::uint32_t turnovers[5];
  Word cog, lastCog, reflectorTakesPart, wheels;
  Word pathIn[26];   // key letter -> entry wheel contact (plugboard or Uhr, entry wheel)
  Word pathOut[26];  // entry wheel contact -> lamp letter
  Word reflector[26];
  Word forwardOffset[5][26];
  Word backwardOffset[5][26];
};

// How a line feed of the text is written.
enum class LineEnds : std::uint8_t {
  kNone,  // dropped
  kCrLf,  // carriage return and line feed (targets)
  kLf,    // line feed alone (the filter)
};

struct FastPath {
  // The settings the tables stand for.
  bool built;
  FastSettings settings;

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
  std::uint8_t laneEntry[32], laneExit[32];
  std::uint8_t laneForward[64], laneBackward[64];  // entry y is entry y mod 26
  std::uint8_t middleForward[26][26];              // by middle position: stator in -> stator out
  std::uint8_t middleBackward[26][26];

  // The middle wheel, the left wheel, what stands in slot 4 (a greek wheel
  // or a reflector with a setting), the reflector and back, by the position
  // in slot 4, the left and the middle position: a carry only picks another
  // row. The rows of a slot 4 and left position are built when they are
  // first met; entries 26 and 27 keep the markers. Lever stepping never
  // moves slot 4, so a text uses one plane; cog stepping moves it.
  bool coreBuilt[26][26];
  alignas(64) std::uint8_t core[26][26][26][32];

  // The cog vector loop's tables: the middle and the left wheel by contact,
  // both ways, as the fast wheel's above; the reflector in slot 4 one way
  // (it is its own way back); and the turnover letters of slots 1-3 (0xFF
  // where the wheel carries) by window letter.
  std::uint8_t laneMiddleForward[64], laneMiddleBackward[64];
  std::uint8_t laneLeftForward[64], laneLeftBackward[64];
  std::uint8_t laneReflector[64];
  std::uint8_t laneTurnover[4][32];

  // The vector loop's lever stepping, 32 presses at a time, by the fast
  // and the middle wheel's positions before them (26 * fast + middle), which
  // decide alone how both move: the middle wheel's position after each
  // press, how often the left wheel moved up to it, which presses moved the
  // middle wheel, and the block after the 32 presses. Built as they are
  // first met.
  struct alignas(32) Block {
    std::uint8_t middle[32];
    std::uint8_t leftSteps[32];
    std::uint32_t moved;
    std::uint16_t next;
  };
  bool blockBuilt[26 * 26];
  Block blocks[26 * 26];

  // No vector loop, as on a processor without one (tests and benchmarks).
  bool scalarOnly;
  // The AVX2 vector loop even where the processor has AVX-512's byte
  // permutes (tests and benchmarks).
  bool narrowVectorOnly;

  // The cycle table: one row per key press, in the order the presses come.
  // A segment of rows is the presses from some positions on until they reach
  // positions that already have a row; after the last row of segment s comes
  // row segmentNext[s]. The first segment starts at the positions the table
  // was started at, and a further one wherever a text starts at positions
  // outside the table, so every state (fast + 26 * middle + 676 * left) has
  // one row at most. A row gives the cipher letter by the letter index of the
  // source letter, so a byte costs one read of its entry and one of the row,
  // and the walk only adds to a pointer. Valid for the settings above and
  // slot 4 at cycleFixed (lever stepping only).
  bool cycleAtOnce;         // rows at once, not after kCycleAfter of run loop (tests)
  bool cycleBuilt;          // for the present settings
  Word cycleFixed;          // the position of slot 4 it was built for
  std::size_t runLoopText;  // bytes the run loop took since rows were last added
  std::uint16_t cycleRows;  // rows in use
  std::uint16_t segments;
  std::uint16_t rowOfState[kWheelStates];
  std::uint16_t segmentEnd[kWheelStates];  // one past its last row, rising
  std::uint16_t segmentNext[kWheelStates];
  alignas(64) std::uint8_t cycle[kWheelStates][kCycleRowBytes];
};

// Enciphers a text as batch mode does: every letter of either case gives its
// cipher letter "A"-"Z" (one PressKey each); a line feed gives what lineEnds
// says; every other byte gives nothing. out must hold 2 * count characters
// with LineEnds::kCrLf, count otherwise. Returns the number of characters
// written. No TraceLine is touched.
std::size_t EncipherText(FastPath& fast, MachineState& machine, const unsigned char* text,
                         std::size_t count, char* out, LineEnds lineEnds);

// Enciphers count letter indices (0-25; larger values are folded as PressKey
// folds them) into the characters "A"-"Z", one PressKey each.
void EncipherLetters(FastPath& fast, MachineState& machine, const std::uint8_t* letters,
                     std::size_t count, char* out);

// Whether the vector loop runs on this processor (x86-64 with AVX2), and
// whether its AVX-512 form does (VBMI and VBMI2); where neither does, a lever machine's text goes
// through the run loop and the cycle table, a cog machine's through the press loop.
bool VectorLoopAvailable();
bool WideVectorLoopAvailable();

// One letter index in, output letter index out.
Word FastPressKey(FastPath& fast, MachineState& machine, Word x);

}  // namespace tromlex
