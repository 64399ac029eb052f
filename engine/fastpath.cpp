#include "engine/fastpath.h"

#include "engine/machine_table.h"
#include "engine/signal_path.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TROMLEX_VECTOR_LOOP 1
#include <immintrin.h>
#else
#define TROMLEX_VECTOR_LOOP 0
#endif

namespace tromlex {

namespace {

static_assert(kGroup >= 1 && kFastRows >= 52 + kGroup - 1);

// Letter index of every byte, lower case raised; 26 for every other byte.
constexpr auto kLetterOfByte = [] {
  struct {
    std::uint8_t of[256];
  } table{};
  for (int b = 0; b < 256; ++b) {
    const int upper = b >= 'a' && b <= 'z' ? b - ('a' - 'A') : b;
    table.of[b] = static_cast<std::uint8_t>(upper >= 'A' && upper <= 'Z' ? upper - 'A' : 26);
  }
  return table;
}();

constexpr int kModes = 3;  // by LineEnds
constexpr int ModeOf(LineEnds lineEnds) { return static_cast<int>(lineEnds); }

// Per byte and way of writing line ends: how far it moves the output (1 for
// a letter, 2 for a line feed kept as carriage return and line feed, 1 for
// one kept alone, 0 otherwise), which of the two characters of an exit it
// writes first (the second for a line feed kept alone), and how far it
// moves the row of the fast wheel (one row for a letter, none otherwise), in
// bytes.
struct ByteSteps {
  std::uint8_t output[256];
  std::uint8_t pick[256];
  std::uint16_t row[256];
};
constexpr auto kSteps = [] {
  struct {
    ByteSteps with[kModes];
  } table{};
  for (int mode = 0; mode < kModes; ++mode) {
    for (int b = 0; b < 256; ++b) {
      const bool letter = kLetterOfByte.of[b] < 26;
      const bool feed = b == '\n' && mode != ModeOf(LineEnds::kNone);
      table.with[mode].output[b] = letter ? 1
                                   : feed ? (mode == ModeOf(LineEnds::kCrLf) ? 2 : 1)
                                          : 0;
      table.with[mode].pick[b] = feed && mode == ModeOf(LineEnds::kLf) ? 1 : 0;
      table.with[mode].row[b] = letter ? sizeof(FastPath::Row) : 0;
    }
  }
  return table;
}();

// The walk over the cycle table, per byte: the entry of a row it reads (the
// letter index, kOtherByte or kLineFeed; a line feed kept alone reads
// kOtherByte, which holds a line feed), how far it moves the output (as
// kSteps) and how far it moves the row (one row for a letter), in bytes.
struct WalkSteps {
  std::uint8_t entry[256];
  std::uint8_t output[256];
  std::uint8_t row[256];
};
constexpr auto kWalk = [] {
  struct {
    WalkSteps with[kModes];
  } table{};
  for (int mode = 0; mode < kModes; ++mode) {
    for (int b = 0; b < 256; ++b) {
      const std::uint8_t letter = kLetterOfByte.of[b];
      const bool feed = b == '\n' && mode == ModeOf(LineEnds::kCrLf);
      table.with[mode].entry[b] = letter < 26 ? letter : feed ? kLineFeed : kOtherByte;
      table.with[mode].output[b] = kSteps.with[mode].output[b];
      table.with[mode].row[b] = letter < 26 ? kCycleRowBytes : 0;
    }
  }
  return table;
}();

// The settings as the signal path pieces of the engine give them.
void TakeSettings(const MachineState& m, FastSettings& s) {
  s = FastSettings{};
  const PathShape shape = ShapeOf(m);
  std::memcpy(s.turnovers, m.turnovers, sizeof s.turnovers);
  s.cog = shape.cog;
  s.lastCog = static_cast<Word>(shape.lastCog);
  s.reflectorTakesPart = shape.reflectorTakesPart;
  s.wheels = static_cast<Word>(shape.wheels);
  for (Word x = 0; x < 26; ++x) {
    s.pathIn[x] = Mod26(shape.entry->in[PlugIn(m, shape, x)]);
    s.pathOut[x] = PlugOut(m, shape, Mod26(shape.entry->out[x]));
  }
  std::memcpy(s.reflector, m.reflector, sizeof s.reflector);
  std::memcpy(s.forwardOffset, m.forwardOffset, sizeof s.forwardOffset);
  std::memcpy(s.backwardOffset, m.backwardOffset, sizeof s.backwardOffset);
}

inline bool Carries(const FastSettings& s, int slot, Word p) {
  return p < 26 && ((s.turnovers[slot] >> p) & 1u) != 0;
}

// The position of slot 4 the core rows are built for: the greek wheel or a
// reflector with a setting; 0 where slot 4 takes no part.
Word FixedOf(const FastSettings& s, const MachineState& m) {
  return s.wheels == 4 || s.reflectorTakesPart ? Mod26(m.position[4]) : Word{0};
}

// Lever stepping that the run loop, the cycle table and the vector loop
// take: three wheels or four, where only the fast, the middle and the left
// wheel move. Cog stepping takes its own loops.
bool IsLever(const FastSettings& s) { return s.cog == 0; }

void BuildFromSettings(FastPath& f, const FastSettings& settings) {
  f.built = true;
  f.settings = settings;
  const FastSettings& s = f.settings;

  for (Word p = 0; p < 26; ++p) {
    f.carries[p] = Carries(s, 1, p);
    f.middleAtNotch[p] = Carries(s, 2, p);
  }
  for (Word p = 0; p < 26; ++p) {
    std::uint8_t run = 0;
    while (run < 26 && !f.carries[(p + run) % 26]) ++run;
    f.plainRun[p] = run;
  }
  for (Word q = 0; q < kFastRows; ++q) {
    const Word p = q % 26;
    FastPath::Row& row = f.rows[q];
    for (Word b = 0; b < 256; ++b) {
      const Word letter = kLetterOfByte.of[b];
      if (letter >= 26) {
        row.entry[b] = b == '\n' ? kLineFeed : kOtherByte;
        continue;
      }
      row.entry[b] = static_cast<std::uint8_t>(Passage(s.forwardOffset[1], p, s.pathIn[letter]));
    }
    for (Word x = 0; x < 32; ++x) {
      // Other bytes never keep what they write; a line feed kept alone
      // writes the second character of its exit.
      char ch = '\n';
      if (x < 26) {
        ch = IndexLetter(s.pathOut[Passage(s.backwardOffset[1], p, x)]);
      } else if (x == kLineFeed) {
        ch = '\r';
      }
      row.exit[x][0] = ch;
      row.exit[x][1] = '\n';
    }
  }
  for (Word x = 0; x < 64; ++x) {
    const Word c = x % 26;
    f.laneForward[x] = static_cast<std::uint8_t>(Mod26(c + s.forwardOffset[1][c]));
    f.laneBackward[x] = static_cast<std::uint8_t>(Mod26(c + s.backwardOffset[1][c]));
    f.laneMiddleForward[x] = static_cast<std::uint8_t>(Mod26(c + s.forwardOffset[2][c]));
    f.laneMiddleBackward[x] = static_cast<std::uint8_t>(Mod26(c + s.backwardOffset[2][c]));
    f.laneLeftForward[x] = static_cast<std::uint8_t>(Mod26(c + s.forwardOffset[3][c]));
    f.laneLeftBackward[x] = static_cast<std::uint8_t>(Mod26(c + s.backwardOffset[3][c]));
    // As a wheel at position 0 where it takes part; the passage at 0 of a
    // fixed reflector is its wiring.
    f.laneReflector[x] = static_cast<std::uint8_t>(
        s.reflectorTakesPart ? Mod26(c + s.forwardOffset[4][c]) : Mod26(s.reflector[c]));
  }
  for (Word x = 0; x < 32; ++x) {
    const Word c = x < 26 ? x : Word{0};
    f.laneEntry[x] = static_cast<std::uint8_t>(s.pathIn[c]);
    f.laneExit[x] = static_cast<std::uint8_t>(IndexLetter(s.pathOut[c]));
    for (int slot = 1; slot <= 3; ++slot)
      f.laneTurnover[slot][x] = x < 26 && Carries(s, slot, x) ? 0xFF : 0;
  }
  for (Word p = 0; p < 26; ++p) {
    for (Word v = 0; v < 26; ++v) {
      f.middleForward[p][v] = static_cast<std::uint8_t>(Passage(s.forwardOffset[2], p, v));
      f.middleBackward[p][v] = static_cast<std::uint8_t>(Passage(s.backwardOffset[2], p, v));
    }
  }
  std::memset(f.coreBuilt, false, sizeof f.coreBuilt);
  std::memset(f.blockBuilt, false, sizeof f.blockBuilt);
  f.cycleBuilt = false;
  f.runLoopText = 0;
}

// The row of the slow part of the signal path for slot 4 at fixed (0-25),
// the left wheel at left and the middle wheel at middle (0-25).
const std::uint8_t* CoreRow(FastPath& f, Word fixed, Word left, Word middle) {
  const FastSettings& s = f.settings;
  left = Mod26(left);
  if (!f.coreBuilt[fixed][left]) {
    const Word pos[5] = {0, 0, 0, left, fixed};
    std::uint8_t outer[26];
    for (Word x = 0; x < 26; ++x) {
      Word v = x;
      for (int i = 3; i <= s.wheels; ++i) v = Passage(s.forwardOffset[i], pos[i], v);
      v = s.reflectorTakesPart ? Passage(s.forwardOffset[4], fixed, v) : Mod26(s.reflector[v]);
      for (int i = s.wheels; i >= 3; --i) v = Passage(s.backwardOffset[i], pos[i], v);
      outer[x] = static_cast<std::uint8_t>(v);
    }
    for (Word p = 0; p < 26; ++p) {
      std::uint8_t* core = f.core[fixed][left][p];
      for (Word x = 0; x < 26; ++x) core[x] = f.middleBackward[p][outer[f.middleForward[p][x]]];
      for (Word x = 26; x < 32; ++x) core[x] = x == kLineFeed ? kLineFeed : kOtherByte;
    }
    f.coreBuilt[fixed][left] = true;
  }
  return f.core[fixed][left][middle];
}

// One byte of a run: it is looked up and stored whatever it is; only the
// steps decide what is kept, so there is no branch on the text.
template <int kMode>
inline void EncipherByte(const ByteSteps& steps, const std::uint8_t* core, const unsigned char*& r,
                         const unsigned char*& at, char*& to) {
  const unsigned b = *at++;
  const char* pair = reinterpret_cast<const FastPath::Row*>(r)->exit[core[r[b]]];
  if constexpr (kMode == ModeOf(LineEnds::kCrLf)) {
    std::memcpy(to, pair, 2);
  } else if constexpr (kMode == ModeOf(LineEnds::kLf)) {
    *to = pair[steps.pick[b]];
  } else {
    *to = pair[0];
  }
  to += steps.output[b];
  r += steps.row[b];
}

// The presses of one run, during which only the fast wheel moves: from row
// up to, not including, end, or to the end of the text. The rows are walked by
// byte offsets, as the steps give them. Bytes go kGroup at a time with one
// test after each group; a group that went past the end of the run is done
// again byte by byte, since its letters past the end need the next run's
// slow wheels. The rows past the end are there, so it reads nothing outside.
template <int kMode>
inline void EncipherRun(const FastPath::Row*& row, const FastPath::Row* end,
                        const std::uint8_t* core, const unsigned char*& text,
                        const unsigned char* textEnd, char*& out) {
  const ByteSteps& steps = kSteps.with[kMode];
  const unsigned char* r = reinterpret_cast<const unsigned char*>(row);
  const unsigned char* stop = reinterpret_cast<const unsigned char*>(end);
  const unsigned char* at = text;
  char* to = out;
  while (textEnd - at >= kGroup) {
    const unsigned char* groupRow = r;
    const unsigned char* groupAt = at;
    char* groupTo = to;
#pragma GCC unroll 16
    for (int j = 0; j < kGroup; ++j) EncipherByte<kMode>(steps, core, r, at, to);
    if (r < stop) continue;
    if (r == stop) goto done;  // bytes after the last letter do not use the wheels
    r = groupRow;
    at = groupAt;
    to = groupTo;
    break;
  }
  while (at < textEnd) {
    EncipherByte<kMode>(steps, core, r, at, to);
    if (r == stop) break;
  }
done:
  row = reinterpret_cast<const FastPath::Row*>(r);
  text = at;
  out = to;
}

// A line feed as lineEnds writes it.
inline void WriteLineEnd(LineEnds lineEnds, char* out, std::size_t& k) {
  if (lineEnds == LineEnds::kCrLf) out[k++] = '\r';
  if (lineEnds != LineEnds::kNone) out[k++] = '\n';
}

// Positions outside 0-25 come only from outside the option language;
// PressKey defines what happens then, and its first press brings the fast
// wheel back. Takes bytes up to and including the next letter.
void PressOneSlowly(MachineState& machine, const unsigned char* text, std::size_t& i,
                    std::size_t count, char* out, std::size_t& k, LineEnds lineEnds) {
  while (i < count) {
    const unsigned char b = text[i++];
    const Word letter = kLetterOfByte.of[b];
    if (letter < 26) {
      out[k++] = IndexLetter(PressKeyQuietly(machine, letter));
      return;
    }
    if (b == '\n') WriteLineEnd(lineEnds, out, k);
  }
}

// ---- the cycle table ----

int StateOf(Word fast, Word middle, Word left) { return fast + 26 * middle + 676 * left; }

void StartCycle(FastPath& f, Word fixed) {
  std::memset(f.rowOfState, 0xFF, sizeof f.rowOfState);
  f.cycleRows = 0;
  f.segments = 0;
  f.cycleFixed = fixed;
  f.cycleBuilt = true;
}

// A segment of rows from the wheels' positions as they stand, which have no
// row yet, until a press brings them to positions that have one.
void AddSegment(FastPath& f, const MachineState& m) {
  const Word fixed = f.cycleFixed;
  Word fastAt = m.position[1], middle = m.position[2], left = m.position[3];
  int n = f.cycleRows;
  for (int state = StateOf(fastAt, middle, left); f.rowOfState[state] == kNoCycleRow;
       state = StateOf(fastAt, middle, left)) {
    f.rowOfState[state] = static_cast<std::uint16_t>(n);
    // The step of PressKey.
    const bool doubleStep = f.middleAtNotch[middle];
    const bool moves = f.carries[fastAt] || doubleStep;
    std::uint8_t* row = f.cycle[n];
    row[kCycleBefore] = static_cast<std::uint8_t>(fastAt | (moves ? kCycleMoved : 0));
    if (doubleStep) left = Mod26(left + 1u);
    if (moves) middle = Mod26(middle + 1u);
    fastAt = Mod26(fastAt + 1u);
    const std::uint8_t* core = CoreRow(f, fixed, left, middle);
    const FastPath::Row& wheel = f.rows[fastAt];
    for (Word x = 0; x < 26; ++x)
      row[x] = static_cast<std::uint8_t>(wheel.exit[core[wheel.entry['A' + x]]][0]);
    row[kOtherByte] = '\n';  // read for other bytes and never kept; a line feed alone
    row[kCycleReturn] = '\r';
    row[kCycleAfterPress] = static_cast<std::uint8_t>(fastAt);
    row[kCycleAfterPress + 1] = static_cast<std::uint8_t>(middle);
    row[kCycleAfterPress + 2] = static_cast<std::uint8_t>(left);
    ++n;
  }
  f.segmentEnd[f.segments] = static_cast<std::uint16_t>(n);
  f.segmentNext[f.segments] = f.rowOfState[StateOf(fastAt, middle, left)];
  ++f.segments;
  f.cycleRows = static_cast<std::uint16_t>(n);
  f.runLoopText = 0;
}

// The segment that holds a row.
std::size_t SegmentOf(const FastPath& f, std::size_t row) {
  const std::uint16_t* end = f.segmentEnd + f.segments;
  return static_cast<std::size_t>(
      std::upper_bound(f.segmentEnd, end, static_cast<std::uint16_t>(row)) - f.segmentEnd);
}

// count bytes from row on, and no further than the end of its segment: every
// byte reads its entry of the row (whatever it is; only the steps decide
// what is kept, so there is no branch on the text), and a letter moves on to
// the next row.
template <int kMode>
inline void WalkCycle(const std::uint8_t*& row, const unsigned char* text, std::size_t count,
                      char*& out) {
  const WalkSteps& steps = kWalk.with[kMode];
  const std::uint8_t* r = row;
  char* to = out;
#pragma GCC unroll 8
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned b = text[i];
    const char ch = static_cast<char>(r[steps.entry[b]]);
    to[0] = ch;
    if constexpr (kMode == ModeOf(LineEnds::kCrLf)) to[1] = '\n';
    to += steps.output[b];
    r += steps.row[b];
  }
  row = r;
  out = to;
}

// The whole text through the table, from the row of the wheels' positions.
std::size_t EncipherByCycle(FastPath& f, MachineState& m, std::size_t at, const unsigned char* text,
                            std::size_t count, char* out, LineEnds lineEnds) {
  std::size_t segment = SegmentOf(f, at);
  std::size_t lastRow = at;
  bool pressedAny = false;
  char* to = out;
  for (std::size_t i = 0; i < count;) {
    if (at == f.segmentEnd[segment]) {
      at = f.segmentNext[segment];
      segment = SegmentOf(f, at);
    }
    const std::size_t room = f.segmentEnd[segment] - at;
    const std::size_t piece = count - i < room ? count - i : room;
    const std::uint8_t* row = f.cycle[at];
    switch (lineEnds) {
      case LineEnds::kNone:
        WalkCycle<ModeOf(LineEnds::kNone)>(row, text + i, piece, to);
        break;
      case LineEnds::kCrLf:
        WalkCycle<ModeOf(LineEnds::kCrLf)>(row, text + i, piece, to);
        break;
      case LineEnds::kLf:
        WalkCycle<ModeOf(LineEnds::kLf)>(row, text + i, piece, to);
        break;
    }
    const std::size_t pressed = static_cast<std::size_t>(row - f.cycle[at]) / kCycleRowBytes;
    // The last press on each letter of the fast wheel decides the step
    // history; the last 26 presses of a piece were on 26 different letters.
    for (std::size_t r = at + pressed - (pressed < 26 ? pressed : 26); r < at + pressed; ++r) {
      const std::uint8_t before = f.cycle[r][kCycleBefore];
      m.stepHistory[before & ~kCycleMoved] = (before & kCycleMoved) != 0;
    }
    if (pressed > 0) {
      lastRow = at + pressed - 1;
      pressedAny = true;
    }
    at += pressed;
    i += piece;
  }
  if (pressedAny) {
    const std::uint8_t* last = f.cycle[lastRow];
    m.position[1] = last[kCycleAfterPress];
    m.position[2] = last[kCycleAfterPress + 1];
    m.position[3] = last[kCycleAfterPress + 2];
  }
  return static_cast<std::size_t>(to - out);
}

// The row of the wheels' positions in the table, added first if the run loop
// has taken enough text since rows were last added to make that pay;
// kNoCycleRow leaves the text to the run loop.
std::uint16_t CycleRowFor(FastPath& f, const MachineState& m, std::size_t count) {
  const Word* pos = m.position;
  if (pos[1] >= 26 || pos[2] >= 26 || pos[3] >= 26) return kNoCycleRow;
  const Word fixed = FixedOf(f.settings, m);
  const int state = StateOf(pos[1], pos[2], pos[3]);
  const bool valid = f.cycleBuilt && f.cycleFixed == fixed;
  if (valid && f.rowOfState[state] != kNoCycleRow) return f.rowOfState[state];
  if (!f.cycleAtOnce && f.runLoopText < kCycleAfter) {
    f.runLoopText += count;
    return kNoCycleRow;
  }
  if (!valid) StartCycle(f, fixed);
  AddSegment(f, m);
  return f.rowOfState[state];
}

// The wheels through a text run by run. A run is one press, which may move
// the slow wheels, and after it the presses that move only the fast wheel.
// The step history is written once at the end: the last press on each
// letter of the fast wheel decides, and it moved the middle wheel only if it
// was the first press of its run and that run began with a move.
struct Runs {
  Runs(FastPath& f, MachineState& m)
      : fast(&f),
        machine(&m),
        first(m.position[1]),
        fastAt(first),
        middle(m.position[2]),
        left(m.position[3]) {
    for (std::size_t& press : movedAt) press = kNever;
  }

  // Sets up the run from the present positions: its length, and the slow
  // wheels' positions and core row for its presses.
  void Next() {
    const FastPath& f = *fast;
    const bool doubleStep = f.middleAtNotch[middle];
    moves = f.carries[fastAt] || doubleStep;
    nextMiddle = middle;
    nextLeft = left;
    length = f.plainRun[fastAt];
    if (moves) {
      if (doubleStep) nextLeft = Mod26(left + 1u);
      nextMiddle = Mod26(middle + 1u);
      length = f.middleAtNotch[nextMiddle] ? 1 : 1 + f.plainRun[fastAt == 25 ? 0 : fastAt + 1];
      if (length > 26) length = 26;
    }
    // Slot 4 stands still through a text.
    core = f.coreBuilt[fixed][Mod26(nextLeft)] ? f.core[fixed][Mod26(nextLeft)][nextMiddle]
                                               : CoreRow(*fast, fixed, nextLeft, nextMiddle);
  }

  // The first pressed presses of the run (at least one) were made; the slow
  // wheels' new positions count only once a letter has really been pressed.
  void Pressed(std::size_t pressed) {
    middle = nextMiddle;
    left = nextLeft;
    if (moves) movedAt[fastAt] = presses;
    presses += pressed;
    const std::size_t to = fastAt + pressed % 26;
    fastAt = static_cast<Word>(to >= 26 ? to - 26 : to);
  }

  void Finish() {
    Word* pos = machine->position;
    pos[1] = fastAt;
    pos[2] = middle;
    pos[3] = left;
    for (Word p = 0; p < 26; ++p) {
      const std::size_t offset = (p + 26u - first) % 26;  // the first press on p
      if (offset >= presses) continue;
      const std::size_t last = offset + (presses - 1 - offset) / 26 * 26;
      machine->stepHistory[p] = movedAt[p] == last;
    }
  }

  static constexpr std::size_t kNever = ~std::size_t{0};
  FastPath* fast;
  MachineState* machine;
  Word first;
  Word fastAt, middle, left;
  Word fixed = FixedOf(fast->settings, *machine);
  std::size_t presses = 0;
  std::size_t movedAt[26];
  bool moves = false;
  Word nextMiddle = 0, nextLeft = 0;
  std::size_t length = 0;
  const std::uint8_t* core = nullptr;
};

// The wheels of a lever machine 32 presses at a time (the vector loop). The
// blocks follow one another by their next, so the positions of a text cost
// one read per 32 presses. The left wheel's position counts from its
// position before the text, which may lie outside 0-25 until it first
// moves, as with PressKey. The step history is written at the end from the
// last blocks, which hold the last press on every letter of the fast wheel.
struct LeverBlocks {
  LeverBlocks(FastPath& f, MachineState& m)
      : fast(&f),
        machine(&m),
        at(static_cast<Word>(26 * m.position[1] + m.position[2])),
        leftBefore(m.position[3]) {
    const FastSettings& s = f.settings;
    const Word fixed = FixedOf(s, m);
    const Word pos[5] = {0, 0, 0, 0, fixed};
    for (Word x = 0; x < 32; ++x) {
      Word v = x < 26 ? x : Word{0};
      for (int i = 4; i <= s.wheels; ++i) v = Passage(s.forwardOffset[i], pos[i], v);
      v = s.reflectorTakesPart ? Passage(s.forwardOffset[4], fixed, v) : Mod26(s.reflector[v]);
      for (int i = s.wheels; i >= 4; --i) v = Passage(s.backwardOffset[i], pos[i], v);
      outer[x] = static_cast<std::uint8_t>(v);
    }
  }

  // The block from the present positions.
  const FastPath::Block& Block() {
    FastPath& f = *fast;
    FastPath::Block& block = f.blocks[at];
    if (!f.blockBuilt[at]) {
      Word p1 = FastAt(), p2 = static_cast<Word>(at % 26);
      std::uint8_t left = 0;
      block.moved = 0;
      for (int i = 0; i < 32; ++i) {
        // The step of PressKey.
        const bool doubleStep = f.middleAtNotch[p2];
        if (doubleStep) ++left;
        if (f.carries[p1] || doubleStep) {
          p2 = p2 == 25 ? 0 : static_cast<Word>(p2 + 1);
          block.moved |= 1u << i;
        }
        p1 = p1 == 25 ? 0 : static_cast<Word>(p1 + 1);
        block.middle[i] = static_cast<std::uint8_t>(p2);
        block.leftSteps[i] = left;
      }
      block.next = static_cast<std::uint16_t>(26 * p1 + p2);
      f.blockBuilt[at] = true;
    }
    return block;
  }

  Word FastAt() const { return static_cast<Word>(at / 26); }

  // take presses (1-32) of the block from the present positions were made.
  void Pressed(const FastPath::Block& block, std::size_t take) {
    Last& last = lasts[lastCount++ % kLasts];
    last.at = at;
    last.take = static_cast<std::uint8_t>(take);
    leftSteps += block.leftSteps[take - 1];
    at = take == 32 ? block.next
                    : static_cast<Word>(26 * Mod26(FastAt() + static_cast<unsigned>(take)) +
                                        block.middle[take - 1]);
  }

  Word Left() const { return leftSteps == 0 ? leftBefore : Mod26(leftBefore + leftSteps); }

  void Finish() {
    Word* pos = machine->position;
    pos[1] = FastAt();
    pos[2] = static_cast<Word>(at % 26);
    pos[3] = Left();
    // The last blocks back to 26 presses, then forward in their order.
    std::size_t first = lastCount, presses = 0;
    while (first > 0 && lastCount - first < kLasts && presses < 26)
      presses += lasts[--first % kLasts].take;
    for (std::size_t b = first; b < lastCount; ++b) {
      const Last& last = lasts[b % kLasts];
      const std::uint32_t moved = fast->blocks[last.at].moved;
      for (unsigned i = 0; i < last.take; ++i)
        machine->stepHistory[(last.at / 26 + i) % 26] = ((moved >> i) & 1u) != 0;
    }
  }

  // Each block holds at least one press, so 26 of them hold 26 presses.
  static constexpr std::size_t kLasts = 26;
  struct Last {
    Word at;
    std::uint8_t take;
  };
  FastPath* fast;
  MachineState* machine;
  Word at;  // 26 * fast + middle position
  Word leftBefore;
  std::size_t leftSteps = 0;
  alignas(32) std::uint8_t outer[32];  // slot 4 and the reflector, there and back
  Last lasts[kLasts];
  std::size_t lastCount = 0;
};

// ---- cog stepping ----

// The positions of a cog machine through a text: every slot that can move
// stands on a letter (0-25) before the loops take it. Cog stepping keeps no
// step history.
struct CogWheels {
  CogWheels(FastPath& f, MachineState& m) : fast(&f), machine(&m) {
    for (int i = 1; i <= 4; ++i) at[i] = Mod26(m.position[i]);
  }
  bool Moves(int slot) const { return slot <= fast->settings.lastCog; }
  void Finish() {
    for (int i = 1; i <= 4; ++i)
      if (Moves(i)) machine->position[i] = at[i];
  }
  FastPath* fast;
  MachineState* machine;
  Word at[5];
};

inline Word Next26(Word p) { return p == 25 ? 0 : static_cast<Word>(p + 1); }

// Press by press, as StepCogs steps: a table look-up for the fast wheel at
// each end and one core row for the slots behind it.
std::size_t EncipherCogByPress(FastPath& f, MachineState& m, const unsigned char* text,
                               std::size_t count, char* out, LineEnds lineEnds) {
  const FastSettings& s = f.settings;
  CogWheels wheels(f, m);
  Word* at = wheels.at;
  const int last = s.lastCog;
  std::size_t k = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char b = text[i];
    if (kLetterOfByte.of[b] >= 26) {
      if (b == '\n') WriteLineEnd(lineEnds, out, k);
      continue;
    }
    for (int slot = 1; slot <= last; ++slot) {
      const bool carries = Carries(s, slot, at[slot]);
      at[slot] = Next26(at[slot]);
      if (!carries) break;
    }
    const FastPath::Row& row = f.rows[at[1]];
    const Word fixed = s.reflectorTakesPart ? at[4] : Word{0};
    out[k++] = row.exit[CoreRow(f, fixed, at[3], at[2])[row.entry[b]]][0];
  }
  wheels.Finish();
  return k;
}

// ---- the vector loop (x86-64 with AVX2) ----
//
// Two passes over a block of text. The first gathers the letter indices of
// the letters (and, for line ends, how many letters came before each line
// feed); the second enciphers a run of letters at a time, 32 lanes at once,
// with the signal path as arithmetic on 32-entry tables: the fast wheel at
// press i of a run stands at the run's first position + i, so a lane adds
// its position, looks up, and takes it off again, and the run's core row is
// one more table. A run has at most 26 presses, so one vector always covers
// it; the lanes past its end are written over by the next run.

#if TROMLEX_VECTOR_LOOP

constexpr std::size_t kVectorBlock = 4096;
constexpr std::size_t kLanes = 32;

// The fast wheel's position at press i of a run from fast letter p, for 32
// presses and for 64.
constexpr auto kLanePositions = [] {
  struct {
    alignas(32) std::uint8_t from[26][kLanes];
    alignas(64) std::uint8_t twice[26][2 * kLanes];
  } table{};
  for (int p = 0; p < 26; ++p) {
    for (int i = 0; i < static_cast<int>(kLanes); ++i)
      table.from[p][i] = static_cast<std::uint8_t>((p + 1 + i) % 26);
    for (int i = 0; i < static_cast<int>(2 * kLanes); ++i)
      table.twice[p][i] = static_cast<std::uint8_t>((p + 1 + i) % 26);
  }
  return table;
}();

// For 8 bytes by their mask of letters: where the letters are, packed to the
// front, and how many there are.
constexpr auto kPack = [] {
  struct {
    std::uint8_t index[256][8];
    std::uint8_t count[256];
  } table{};
  for (int mask = 0; mask < 256; ++mask) {
    int n = 0;
    for (int j = 0; j < 8; ++j)
      if ((mask >> j) & 1) table.index[mask][n++] = static_cast<std::uint8_t>(j);
    table.count[mask] = static_cast<std::uint8_t>(n);
  }
  return table;
}();

bool HasVectorUnit() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return has;
}

bool HasWideVectorUnit() {
  static const bool has =
      HasVectorUnit() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
      __builtin_cpu_supports("avx512vbmi2");
  return has;
}

#define TROMLEX_VECTOR_TARGET __attribute__((target("avx2,popcnt")))
#define TROMLEX_VECTOR_VBMI 0
namespace avx2 {
#include "engine/fastpath_vector.inc"
}  // namespace avx2
#undef TROMLEX_VECTOR_TARGET
#undef TROMLEX_VECTOR_VBMI

#define TROMLEX_VECTOR_TARGET \
  __attribute__((target("avx2,popcnt,avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2")))
#define TROMLEX_VECTOR_VBMI 1
namespace vbmi {
#include "engine/fastpath_vector.inc"
}  // namespace vbmi
#undef TROMLEX_VECTOR_TARGET
#undef TROMLEX_VECTOR_VBMI

// The whole text through the vector loop of the widest instruction set the
// processor has (and the FastPath allows).
template <class Wheels>
std::size_t EncipherByVector(Wheels wheels, const unsigned char* text, std::size_t count, char* out,
                             LineEnds lineEnds) {
  if (!wheels.fast->narrowVectorOnly && HasWideVectorUnit())
    return vbmi::EncipherByVector<Wheels>(wheels, text, count, out, lineEnds);
  return avx2::EncipherByVector<Wheels>(wheels, text, count, out, lineEnds);
}

#endif  // TROMLEX_VECTOR_LOOP

// A cog machine with a wheel in slot 4 (none is built so far) goes key by
// key through the engine's own path, without its trace.
std::size_t EncipherKeyByKey(MachineState& machine, const unsigned char* text, std::size_t count,
                             char* out, LineEnds lineEnds) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char b = text[i];
    const Word letter = kLetterOfByte.of[b];
    if (letter < 26) {
      out[k++] = IndexLetter(PressKeyQuietly(machine, letter));
    } else if (b == '\n') {
      WriteLineEnd(lineEnds, out, k);
    }
  }
  return k;
}

#if TROMLEX_VECTOR_LOOP
bool UseVectorLoop(const FastPath& fast) { return !fast.scalarOnly && HasVectorUnit(); }
#endif

std::size_t EncipherCog(FastPath& fast, MachineState& machine, const unsigned char* text,
                        std::size_t count, char* out, LineEnds lineEnds) {
  const FastSettings& s = fast.settings;
  if (s.wheels != 3) return EncipherKeyByKey(machine, text, count, out, lineEnds);
  std::size_t i = 0, k = 0;
  // A slot off the letters comes back onto them when it first moves.
  auto offTheLetters = [&] {
    for (int slot = 1; slot <= s.lastCog; ++slot)
      if (machine.position[slot] >= 26) return true;
    return false;
  };
  while (i < count && offTheLetters()) PressOneSlowly(machine, text, i, count, out, k, lineEnds);
  if (i == count) return k;
#if TROMLEX_VECTOR_LOOP
  if (UseVectorLoop(fast))
    return k + EncipherByVector(CogWheels(fast, machine), text + i, count - i, out + k, lineEnds);
#endif
  return k + EncipherCogByPress(fast, machine, text + i, count - i, out + k, lineEnds);
}

}  // namespace

std::size_t EncipherText(FastPath& fast, MachineState& machine, const unsigned char* text,
                         std::size_t count, char* out, LineEnds lineEnds) {
  if (count == 0) return 0;
  FastSettings settings;
  TakeSettings(machine, settings);
  if (!fast.built || std::memcmp(&settings, &fast.settings, sizeof settings) != 0)
    BuildFromSettings(fast, settings);
  if (!IsLever(fast.settings)) return EncipherCog(fast, machine, text, count, out, lineEnds);
  Word* pos = machine.position;
  std::size_t i = 0, k = 0;
  // Once the fast and the middle wheel stand on letters, no press takes them
  // off again.
  while (i < count && (pos[1] >= 26 || pos[2] >= 26))
    PressOneSlowly(machine, text, i, count, out, k, lineEnds);
  if (i == count) return k;
#if TROMLEX_VECTOR_LOOP
  // Runs of the fast wheel alone are long where it carries at one letter
  // (or two); with more, they are short, and AVX2 takes 32 presses at a time
  // whatever they move. With the byte permutes of AVX-512 the passages cost
  // little, and 32 presses at a time are always faster.
  if (UseVectorLoop(fast)) {
    if ((!fast.narrowVectorOnly && HasWideVectorUnit()) ||
        __builtin_popcount(fast.settings.turnovers[1] & 0x3FFFFFFu) > 2) {
      LeverBlocks blocks(fast, machine);
      return k + EncipherByVector<LeverBlocks&>(blocks, text + i, count - i, out + k, lineEnds);
    }
    return k + EncipherByVector(Runs(fast, machine), text + i, count - i, out + k, lineEnds);
  }
#endif
  const std::uint16_t cycleRow = CycleRowFor(fast, machine, count - i);
  if (cycleRow != kNoCycleRow)
    return k + EncipherByCycle(fast, machine, cycleRow, text + i, count - i, out + k, lineEnds);

  Runs runs(fast, machine);
  while (i < count) {
    runs.Next();
    const FastPath::Row* start = fast.rows + runs.fastAt + 1;
    const FastPath::Row* row = start;
    const unsigned char* at = text + i;
    char* to = out + k;
    switch (lineEnds) {
      case LineEnds::kNone:
        EncipherRun<ModeOf(LineEnds::kNone)>(row, start + runs.length, runs.core, at, text + count,
                                             to);
        break;
      case LineEnds::kCrLf:
        EncipherRun<ModeOf(LineEnds::kCrLf)>(row, start + runs.length, runs.core, at, text + count,
                                             to);
        break;
      case LineEnds::kLf:
        EncipherRun<ModeOf(LineEnds::kLf)>(row, start + runs.length, runs.core, at, text + count,
                                           to);
        break;
    }
    i = static_cast<std::size_t>(at - text);
    k = static_cast<std::size_t>(to - out);
    const std::size_t pressed = static_cast<std::size_t>(row - start);
    if (pressed == 0) break;  // the text ended before another letter
    runs.Pressed(pressed);
  }
  runs.Finish();
  return k;
}

void EncipherLetters(FastPath& fast, MachineState& machine, const std::uint8_t* letters,
                     std::size_t count, char* out) {
  unsigned char text[1024];
  while (count > 0) {
    const std::size_t n = count < sizeof text ? count : sizeof text;
    for (std::size_t j = 0; j < n; ++j) text[j] = static_cast<unsigned char>('A' + letters[j] % 26);
    EncipherText(fast, machine, text, n, out, LineEnds::kNone);
    letters += n;
    out += n;
    count -= n;
  }
}

bool VectorLoopAvailable() {
#if TROMLEX_VECTOR_LOOP
  return HasVectorUnit();
#else
  return false;
#endif
}

bool WideVectorLoopAvailable() {
#if TROMLEX_VECTOR_LOOP
  return HasWideVectorUnit();
#else
  return false;
#endif
}

Word FastPressKey(FastPath& fast, MachineState& machine, Word x) {
  const std::uint8_t letter = static_cast<std::uint8_t>(Mod26(x));
  char ch;
  EncipherLetters(fast, machine, &letter, 1, &ch);
  return LetterIndex(ch);
}

}  // namespace tromlex
