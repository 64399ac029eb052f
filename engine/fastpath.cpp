#include "engine/fastpath.h"

#include "engine/machine_table.h"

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

inline Word Mod26(unsigned value) { return static_cast<Word>(value % 26); }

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

// Per byte: how far it moves the output (1 for a letter, 2 for a line feed
// kept as a line end, 0 otherwise) and how far it moves the row of the fast
// wheel (one row for a letter, none otherwise), in bytes.
struct ByteSteps {
  std::uint8_t output[256];
  std::uint16_t row[256];
};
constexpr auto kSteps = [] {
  struct {
    ByteSteps with[2];
  } table{};
  for (int lines = 0; lines < 2; ++lines) {
    for (int b = 0; b < 256; ++b) {
      const bool letter = kLetterOfByte.of[b] < 26;
      table.with[lines].output[b] = letter ? 1 : (lines != 0 && b == '\n' ? 2 : 0);
      table.with[lines].row[b] = letter ? sizeof(FastPath::Row) : 0;
    }
  }
  return table;
}();

// The walk over the cycle table, per byte: the entry of a row it reads (the
// letter index, kOtherByte or kLineFeed), how far it moves the output (as
// kSteps) and how far it moves the row (one row for a letter), in bytes.
struct WalkSteps {
  std::uint8_t entry[256];
  std::uint8_t output[256];
  std::uint8_t row[256];
};
constexpr auto kWalk = [] {
  struct {
    WalkSteps with[2];
  } table{};
  for (int lines = 0; lines < 2; ++lines) {
    for (int b = 0; b < 256; ++b) {
      const std::uint8_t letter = kLetterOfByte.of[b];
      table.with[lines].entry[b] = letter < 26 ? letter : b == '\n' ? kLineFeed : kOtherByte;
      table.with[lines].output[b] = kSteps.with[lines].output[b];
      table.with[lines].row[b] = letter < 26 ? kCycleRowBytes : 0;
    }
  }
  return table;
}();

// The same arithmetic as the signal path of PressKey, so that tables from a
// configuration file that are not permutations give the same letters, and
// positions outside 0-25 act as they do there.
inline Word Contact(char ch, Word contact) {
  Word index = LetterIndex(ch);
  return index < 26 ? index : contact;
}

inline Word Passage(const Word* offsets, Word position, Word v) {
  Word y = Mod26(v + position);
  Word z = Mod26(y + offsets[y]);
  return Mod26(z + 26 - Mod26(position));
}

int WheelsInPath(const FastPath& f) { return f.isModelD ? 3 : (f.wheelCount >= 4 ? 4 : 3); }

// Of the library machines the tables stand for, model D alone has no
// plugboard (its entry wheel is the keyboard table), M4 alone a greek wheel.
bool IsModelD(const MachineState& m) { return !HasPlugboard(m); }
bool IsModelM4(const MachineState& m) { return RecordOf(m).greekWheel; }

bool SameSettings(const FastPath& f, const MachineState& m) {
  return f.built && f.isModelD == IsModelD(m) && f.isModelM4 == IsModelM4(m) &&
         f.wheelCount == m.wheelCount && std::memcmp(f.notch, m.notch, sizeof f.notch) == 0 &&
         std::memcmp(f.plugboard, m.plugboard, sizeof f.plugboard) == 0 &&
         std::memcmp(f.reflector, m.reflector, sizeof f.reflector) == 0 &&
         std::memcmp(f.forwardOffset, m.forwardOffset, sizeof f.forwardOffset) == 0 &&
         std::memcmp(f.backwardOffset, m.backwardOffset, sizeof f.backwardOffset) == 0;
}

void BuildFromSettings(FastPath& f, const MachineState& m) {
  f.built = true;
  f.isModelD = IsModelD(m);
  f.isModelM4 = IsModelM4(m);
  f.wheelCount = m.wheelCount;
  static_assert(sizeof f.notch <= sizeof m.notch);
  std::memcpy(f.notch, m.notch, sizeof f.notch);
  std::memcpy(f.plugboard, m.plugboard, sizeof f.plugboard);
  std::memcpy(f.reflector, m.reflector, sizeof f.reflector);
  std::memcpy(f.forwardOffset, m.forwardOffset, sizeof f.forwardOffset);
  std::memcpy(f.backwardOffset, m.backwardOffset, sizeof f.backwardOffset);

  for (Word p = 0; p < 26; ++p) {
    f.carries[p] = p == f.notch[1][1] || p == f.notch[1][2];
    f.middleAtNotch[p] = p == f.notch[2][1] || p == f.notch[2][2];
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
      Word v =
          f.isModelD ? Mod26(f.forwardOffset[0][letter]) : Contact(f.plugboard[letter], letter);
      row.entry[b] = static_cast<std::uint8_t>(Passage(f.forwardOffset[1], p, v));
    }
    for (Word x = 0; x < 32; ++x) {
      char ch = '?';  // never kept: the output does not advance over it
      if (x < 26) {
        Word back = Passage(f.backwardOffset[1], p, x);
        ch = IndexLetter(f.isModelD ? LetterIndex(KeyboardOrder[back])
                                    : Contact(f.plugboard[back], back));
      } else if (x == kLineFeed) {
        ch = '\r';
      }
      row.exit[x][0] = ch;
      row.exit[x][1] = '\n';
    }
  }
  for (Word x = 0; x < 26; ++x) {
    f.laneEntry[x] = static_cast<std::uint8_t>(f.isModelD ? Mod26(f.forwardOffset[0][x])
                                                          : Contact(f.plugboard[x], x));
    f.laneForward[x] = static_cast<std::uint8_t>(Mod26(x + f.forwardOffset[1][x]));
    f.laneBackward[x] = static_cast<std::uint8_t>(Mod26(x + f.backwardOffset[1][x]));
    f.laneExit[x] = static_cast<std::uint8_t>(
        IndexLetter(f.isModelD ? LetterIndex(KeyboardOrder[x]) : Contact(f.plugboard[x], x)));
  }
  for (Word p = 0; p < 26; ++p) {
    for (Word v = 0; v < 26; ++v) {
      f.middleForward[p][v] = static_cast<std::uint8_t>(Passage(f.forwardOffset[2], p, v));
      f.middleBackward[p][v] = static_cast<std::uint8_t>(Passage(f.backwardOffset[2], p, v));
    }
  }
  std::memset(f.coreBuilt, false, sizeof f.coreBuilt);
  f.cycleBuilt = false;
  f.runLoopText = 0;
}

// The row of the slow part of the signal path for the middle wheel at middle,
// the left wheel at left and the greek wheel where it stands.
const std::uint8_t* CoreRow(FastPath& f, const MachineState& m, Word middle, Word left) {
  const int wheels = WheelsInPath(f);
  const Word greek = wheels == 4 ? Mod26(m.position[4]) : Word{0};
  if (f.coreGreek != greek) {
    std::memset(f.coreBuilt, false, sizeof f.coreBuilt);
    f.coreGreek = greek;
  }
  left = Mod26(left);
  if (!f.coreBuilt[left]) {
    const Word pos[5] = {0, 0, 0, left, greek};
    std::uint8_t outer[26];
    for (Word x = 0; x < 26; ++x) {
      Word v = x;
      for (int i = 3; i <= wheels; ++i) v = Passage(f.forwardOffset[i], pos[i], v);
      v = Mod26(f.reflector[v]);
      for (int i = wheels; i >= 3; --i) v = Passage(f.backwardOffset[i], pos[i], v);
      outer[x] = static_cast<std::uint8_t>(v);
    }
    for (Word p = 0; p < 26; ++p) {
      std::uint8_t* core = f.core[left][p];
      for (Word x = 0; x < 26; ++x) core[x] = f.middleBackward[p][outer[f.middleForward[p][x]]];
      for (Word x = 26; x < 32; ++x) core[x] = x == kLineFeed ? kLineFeed : kOtherByte;
    }
    f.coreBuilt[left] = true;
  }
  return f.core[left][middle];
}

// One byte of a run: it is looked up and stored whatever it is; only the
// steps decide what is kept, so there is no branch on the text.
template <bool kLineEnds>
inline void EncipherByte(const ByteSteps& steps, const std::uint8_t* core, const unsigned char*& r,
                         const unsigned char*& at, char*& to) {
  const unsigned b = *at++;
  const char* pair = reinterpret_cast<const FastPath::Row*>(r)->exit[core[r[b]]];
  if constexpr (kLineEnds) {
    std::memcpy(to, pair, 2);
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
template <bool kLineEnds>
inline void EncipherRun(const FastPath::Row*& row, const FastPath::Row* end,
                        const std::uint8_t* core, const unsigned char*& text,
                        const unsigned char* textEnd, char*& out) {
  const ByteSteps& steps = kSteps.with[kLineEnds ? 1 : 0];
  const unsigned char* r = reinterpret_cast<const unsigned char*>(row);
  const unsigned char* stop = reinterpret_cast<const unsigned char*>(end);
  const unsigned char* at = text;
  char* to = out;
  while (textEnd - at >= kGroup) {
    const unsigned char* groupRow = r;
    const unsigned char* groupAt = at;
    char* groupTo = to;
#pragma GCC unroll 16
    for (int j = 0; j < kGroup; ++j) EncipherByte<kLineEnds>(steps, core, r, at, to);
    if (r < stop) continue;
    if (r == stop) goto done;  // bytes after the last letter do not use the wheels
    r = groupRow;
    at = groupAt;
    to = groupTo;
    break;
  }
  while (at < textEnd) {
    EncipherByte<kLineEnds>(steps, core, r, at, to);
    if (r == stop) break;
  }
done:
  row = reinterpret_cast<const FastPath::Row*>(r);
  text = at;
  out = to;
}

// Positions outside 0-25 come only from outside the option language;
// PressKey defines what happens then, and its first press brings the fast
// wheel back. Takes bytes up to and including the next letter.
void PressOneSlowly(MachineState& machine, const unsigned char* text, std::size_t& i,
                    std::size_t count, char* out, std::size_t& k, bool lineEnds) {
  while (i < count) {
    const unsigned char b = text[i++];
    const Word letter = kLetterOfByte.of[b];
    if (letter < 26) {
      TraceLine unused{};
      out[k++] = IndexLetter(PressKey(machine, unused, letter));
      return;
    }
    if (lineEnds && b == '\n') {
      out[k++] = '\r';
      out[k++] = '\n';
    }
  }
}

// ---- the cycle table ----

int StateOf(Word fast, Word middle, Word left) { return fast + 26 * middle + 676 * left; }

void StartCycle(FastPath& f, Word greek) {
  std::memset(f.rowOfState, 0xFF, sizeof f.rowOfState);
  f.cycleRows = 0;
  f.segments = 0;
  f.cycleGreek = greek;
  f.cycleBuilt = true;
}

// A segment of rows from the wheels' positions as they stand, which have no
// row yet, until a press brings them to positions that have one.
void AddSegment(FastPath& f, const MachineState& m) {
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
    const std::uint8_t* core = CoreRow(f, m, middle, left);
    const FastPath::Row& wheel = f.rows[fastAt];
    for (Word x = 0; x < 26; ++x)
      row[x] = static_cast<std::uint8_t>(wheel.exit[core[wheel.entry['A' + x]]][0]);
    row[kOtherByte] = 0;  // read for other bytes and never kept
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
template <bool kLineEnds>
inline void WalkCycle(const std::uint8_t*& row, const unsigned char* text, std::size_t count,
                      char*& out) {
  const WalkSteps& steps = kWalk.with[kLineEnds ? 1 : 0];
  const std::uint8_t* r = row;
  char* to = out;
#pragma GCC unroll 8
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned b = text[i];
    const char ch = static_cast<char>(r[steps.entry[b]]);
    to[0] = ch;
    if constexpr (kLineEnds) to[1] = '\n';
    to += steps.output[b];
    r += steps.row[b];
  }
  row = r;
  out = to;
}

// The whole text through the table, from the row of the wheels' positions.
std::size_t EncipherByCycle(FastPath& f, MachineState& m, std::size_t at, const unsigned char* text,
                            std::size_t count, char* out, bool lineEnds) {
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
    if (lineEnds) {
      WalkCycle<true>(row, text + i, piece, to);
    } else {
      WalkCycle<false>(row, text + i, piece, to);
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
  const Word greek = WheelsInPath(f) == 4 ? Mod26(pos[4]) : Word{0};
  const int state = StateOf(pos[1], pos[2], pos[3]);
  const bool valid = f.cycleBuilt && f.cycleGreek == greek;
  if (valid && f.rowOfState[state] != kNoCycleRow) return f.rowOfState[state];
  if (!f.cycleAtOnce && f.runLoopText < kCycleAfter) {
    f.runLoopText += count;
    return kNoCycleRow;
  }
  if (!valid) StartCycle(f, greek);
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
    // The greek wheel stands still through a text, so a core row once built
    // stays right for it.
    core = f.coreBuilt[Mod26(nextLeft)] && f.coreGreek == greek
               ? f.core[Mod26(nextLeft)][nextMiddle]
               : CoreRow(*fast, *machine, nextMiddle, nextLeft);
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
  Word greek = WheelsInPath(*fast) == 4 ? Mod26(machine->position[4]) : Word{0};
  std::size_t presses = 0;
  std::size_t movedAt[26];
  bool moves = false;
  Word nextMiddle = 0, nextLeft = 0;
  std::size_t length = 0;
  const std::uint8_t* core = nullptr;
};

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

// The fast wheel's position at press i of a run from fast letter p.
constexpr auto kLanePositions = [] {
  struct {
    alignas(32) std::uint8_t from[26][kLanes];
  } table{};
  for (int p = 0; p < 26; ++p)
    for (int i = 0; i < static_cast<int>(kLanes); ++i)
      table.from[p][i] = static_cast<std::uint8_t>((p + 1 + i) % 26);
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

// Letter indices of the letters of text, packed, into letters (which needs
// room for length + 8); with lines, the number of letters before each line
// feed. Returns the number of letters.
__attribute__((target("avx2,popcnt"))) std::size_t GatherLetters(const unsigned char* text,
                                                                 std::size_t length,
                                                                 std::uint8_t* letters,
                                                                 std::uint16_t* lines,
                                                                 std::size_t& lineCount) {
  std::size_t n = 0, i = 0;
  const __m256i k20 = _mm256_set1_epi8(0x20), kA = _mm256_set1_epi8('a');
  const __m256i k25 = _mm256_set1_epi8(25), kLf = _mm256_set1_epi8('\n');
  const __m128i kUpperHalf = _mm_set_epi64x(0x0808080808080808, 0);
  for (; i + kLanes <= length; i += kLanes) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    // Letters of both cases fold to 0-25; everything else lands above.
    const __m256i index = _mm256_sub_epi8(_mm256_or_si256(bytes, k20), kA);
    const __m256i isLetter = _mm256_cmpeq_epi8(_mm256_min_epu8(index, k25), index);
    const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(isLetter));
    if (lines != nullptr) {
      auto feeds = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, kLf)));
      while (feeds != 0) {
        const int at = __builtin_ctz(feeds);
        feeds &= feeds - 1;
        lines[lineCount++] =
            static_cast<std::uint16_t>(n + __builtin_popcount(mask & ((1u << at) - 1)));
      }
    }
    for (int half = 0; half < 2; ++half) {
      const __m128i part =
          half == 0 ? _mm256_castsi256_si128(index) : _mm256_extracti128_si256(index, 1);
      const unsigned low = (mask >> (16 * half)) & 0xFF, high = (mask >> (16 * half + 8)) & 0xFF;
      std::int64_t lowIndex, highIndex;
      std::memcpy(&lowIndex, kPack.index[low], 8);
      std::memcpy(&highIndex, kPack.index[high], 8);
      const __m128i packed =
          _mm_shuffle_epi8(part, _mm_add_epi8(_mm_set_epi64x(highIndex, lowIndex), kUpperHalf));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(letters + n), packed);
      n += kPack.count[low];
      _mm_storel_epi64(reinterpret_cast<__m128i*>(letters + n), _mm_unpackhi_epi64(packed, packed));
      n += kPack.count[high];
    }
  }
  for (; i < length; ++i) {
    const unsigned b = text[i];
    if (lines != nullptr && b == '\n') lines[lineCount++] = static_cast<std::uint16_t>(n);
    letters[n] = kLetterOfByte.of[b];
    n += kLetterOfByte.of[b] < 26 ? 1 : 0;
  }
  return n;
}

// A table of 32 bytes in both halves of two registers, for Look.
struct Table {
  __m256i low, high;
};

__attribute__((target("avx2"))) inline Table LoadTable(const std::uint8_t* t) {
  return {_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t))),
          _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 16)))};
}

// Entry x (0-31) of the table in every lane.
__attribute__((target("avx2"))) inline __m256i Look(const Table& t, __m256i x) {
  const __m256i upper = _mm256_cmpgt_epi8(x, _mm256_set1_epi8(15));
  return _mm256_blendv_epi8(_mm256_shuffle_epi8(t.low, x), _mm256_shuffle_epi8(t.high, x), upper);
}

// x mod 26 for x below 52.
__attribute__((target("avx2"))) inline __m256i Fold(__m256i x) {
  return _mm256_min_epu8(x, _mm256_sub_epi8(x, _mm256_set1_epi8(26)));
}

// Letters [0, count) of a block through the machine, run by run, into cipher
// (which needs room for count + 32 characters; letters must be readable, and
// hold letter indices, up to count + 32).
__attribute__((target("avx2"))) void EncipherLetterBlock(Runs& through, const std::uint8_t* letters,
                                                         std::size_t count, char* cipher) {
  Runs runs = through;  // a copy the compiler may keep in registers
  const FastPath& f = *runs.fast;
  const Table entry = LoadTable(f.laneEntry), forward = LoadTable(f.laneForward);
  const Table backward = LoadTable(f.laneBackward), exit = LoadTable(f.laneExit);
  const __m256i k26 = _mm256_set1_epi8(26);
  for (std::size_t k = 0; k < count;) {
    runs.Next();
    const std::size_t take = count - k < runs.length ? count - k : runs.length;
    const __m256i p =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(kLanePositions.from[runs.fastAt]));
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(letters + k));
    __m256i v = Look(entry, x);
    v = Fold(_mm256_sub_epi8(_mm256_add_epi8(Look(forward, Fold(_mm256_add_epi8(v, p))), k26), p));
    v = Look(LoadTable(runs.core), v);
    v = Fold(_mm256_sub_epi8(_mm256_add_epi8(Look(backward, Fold(_mm256_add_epi8(v, p))), k26), p));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cipher + k), Look(exit, v));
    runs.Pressed(take);
    k += take;
  }
  through = runs;
}

// A line of cipher (read from a block's cipher, which has room past its end)
// into the output, 32 bytes at a time where the output has room for what
// that writes past the line; what it writes there is written over next.
__attribute__((target("avx2"))) inline void CopyLine(char* to, const char* from, std::size_t length,
                                                     const char* outEnd) {
  if (static_cast<std::size_t>(outEnd - to) < length + kLanes) {
    std::memcpy(to, from, length);
    return;
  }
  for (std::size_t i = 0; i < length; i += kLanes)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i)));
}

// The whole text, a block at a time.
__attribute__((target("avx2"))) std::size_t EncipherByVector(FastPath& fast, MachineState& machine,
                                                             const unsigned char* text,
                                                             std::size_t count, char* out,
                                                             bool lineEnds) {
  alignas(32) std::uint8_t letters[kVectorBlock + kLanes];
  alignas(32) char cipher[kVectorBlock + kLanes];
  std::uint16_t lines[kVectorBlock];
  Runs runs(fast, machine);
  char* to = out;
  const char* outEnd = out + (lineEnds ? 2 * count : count);
  for (std::size_t i = 0; i < count; i += kVectorBlock) {
    const std::size_t length = count - i < kVectorBlock ? count - i : kVectorBlock;
    std::size_t lineCount = 0;
    const std::size_t n =
        GatherLetters(text + i, length, letters, lineEnds ? lines : nullptr, lineCount);
    std::memset(letters + n, 0, kLanes);  // read by the last run's lanes past the text
    EncipherLetterBlock(runs, letters, n, cipher);
    std::memset(cipher + n, 0, kLanes);  // read by CopyLine past the last line
    std::size_t done = 0;
    for (std::size_t j = 0; j < lineCount; ++j) {
      CopyLine(to, cipher + done, lines[j] - done, outEnd);
      to += lines[j] - done;
      to[0] = '\r';
      to[1] = '\n';
      to += 2;
      done = lines[j];
    }
    CopyLine(to, cipher + done, n - done, outEnd);
    to += n - done;
  }
  runs.Finish();
  return static_cast<std::size_t>(to - out);
}

#endif  // TROMLEX_VECTOR_LOOP

// Machines whose mechanisms the tables above do not cover (the further
// machines, the Uhr, a UKW-D in the M4) go key by key through the engine's
// own path, without its trace.
std::size_t EncipherKeyByKey(MachineState& machine, const unsigned char* text, std::size_t count,
                             char* out, bool lineEnds) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char b = text[i];
    const Word letter = kLetterOfByte.of[b];
    if (letter < 26) {
      out[k++] = IndexLetter(PressKeyQuietly(machine, letter));
    } else if (lineEnds && b == '\n') {
      out[k++] = '\r';
      out[k++] = '\n';
    }
  }
  return k;
}

}  // namespace

std::size_t EncipherText(FastPath& fast, MachineState& machine, const unsigned char* text,
                         std::size_t count, char* out, bool lineEnds) {
  if (count == 0) return 0;
  if (!UsesSpecifiedMechanisms(machine))
    return EncipherKeyByKey(machine, text, count, out, lineEnds);
  if (!SameSettings(fast, machine)) BuildFromSettings(fast, machine);
  Word* pos = machine.position;
  std::size_t i = 0, k = 0;
  // Once the fast and the middle wheel stand on letters, no press takes them
  // off again.
  while (i < count && (pos[1] >= 26 || pos[2] >= 26))
    PressOneSlowly(machine, text, i, count, out, k, lineEnds);
  if (i == count) return k;
#if TROMLEX_VECTOR_LOOP
  if (!fast.scalarOnly && HasVectorUnit())
    return k + EncipherByVector(fast, machine, text + i, count - i, out + k, lineEnds);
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
    if (lineEnds) {
      EncipherRun<true>(row, start + runs.length, runs.core, at, text + count, to);
    } else {
      EncipherRun<false>(row, start + runs.length, runs.core, at, text + count, to);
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
    EncipherText(fast, machine, text, n, out, false);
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

Word FastPressKey(FastPath& fast, MachineState& machine, Word x) {
  const std::uint8_t letter = static_cast<std::uint8_t>(Mod26(x));
  char ch;
  EncipherLetters(fast, machine, &letter, 1, &ch);
  return LetterIndex(ch);
}

}  // namespace tromlex
