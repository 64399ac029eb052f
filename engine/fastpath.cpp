#include "engine/fastpath.h"

#include "engine/machines.h"

#include <cstring>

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

bool SameSettings(const FastPath& f, const MachineState& m) {
  return f.built && f.isModelD == m.isModelD && f.isModelM4 == m.isModelM4 &&
         f.wheelCount == m.wheelCount && std::memcmp(f.notch, m.notch, sizeof f.notch) == 0 &&
         std::memcmp(f.plugboard, m.plugboard, sizeof f.plugboard) == 0 &&
         std::memcmp(f.reflector, m.reflector, sizeof f.reflector) == 0 &&
         std::memcmp(f.forwardOffset, m.forwardOffset, sizeof f.forwardOffset) == 0 &&
         std::memcmp(f.backwardOffset, m.backwardOffset, sizeof f.backwardOffset) == 0;
}

void BuildFromSettings(FastPath& f, const MachineState& m) {
  f.built = true;
  f.isModelD = m.isModelD;
  f.isModelM4 = m.isModelM4;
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
  for (Word p = 0; p < 26; ++p) {
    for (Word v = 0; v < 26; ++v) {
      f.middleForward[p][v] = static_cast<std::uint8_t>(Passage(f.forwardOffset[2], p, v));
      f.middleBackward[p][v] = static_cast<std::uint8_t>(Passage(f.backwardOffset[2], p, v));
    }
  }
  std::memset(f.coreBuilt, false, sizeof f.coreBuilt);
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

  const Word first = pos[1];
  Word fastAt = first, middle = pos[2], left = pos[3];
  std::size_t presses = 0;
  // The step history is written once at the end: the last press on each
  // letter of the fast wheel decides, and it moved the middle wheel only if
  // it was the first press of its run and that run began with a move.
  constexpr std::size_t kNever = ~std::size_t{0};
  std::size_t movedAt[26];
  for (std::size_t& press : movedAt) press = kNever;
  while (i < count) {
    // One run: this press, which may move the slow wheels, and after it the
    // presses that move only the fast wheel. The slow wheels' new positions
    // count only once a letter has really been pressed.
    const bool doubleStep = fast.middleAtNotch[middle];
    const bool moves = fast.carries[fastAt] || doubleStep;
    Word nextMiddle = middle, nextLeft = left;
    std::size_t run = fast.plainRun[fastAt];
    if (moves) {
      if (doubleStep) nextLeft = Mod26(left + 1u);
      nextMiddle = Mod26(middle + 1u);
      run = fast.middleAtNotch[nextMiddle] ? 1 : 1 + fast.plainRun[(fastAt + 1) % 26];
      if (run > 26) run = 26;
    }
    const std::uint8_t* core = CoreRow(fast, machine, nextMiddle, nextLeft);
    const FastPath::Row* start = fast.rows + fastAt + 1;
    const FastPath::Row* row = start;
    const unsigned char* at = text + i;
    char* to = out + k;
    if (lineEnds) {
      EncipherRun<true>(row, start + run, core, at, text + count, to);
    } else {
      EncipherRun<false>(row, start + run, core, at, text + count, to);
    }
    i = static_cast<std::size_t>(at - text);
    k = static_cast<std::size_t>(to - out);
    const std::size_t pressed = static_cast<std::size_t>(row - start);
    if (pressed == 0) break;  // the text ended before another letter
    middle = nextMiddle;
    left = nextLeft;
    if (moves) movedAt[fastAt] = presses;
    presses += pressed;
    fastAt = static_cast<Word>((fastAt + pressed) % 26);
  }
  pos[1] = fastAt;
  pos[2] = middle;
  pos[3] = left;
  for (Word p = 0; p < 26; ++p) {
    const std::size_t offset = (p + 26u - first) % 26;  // the first press on p
    if (offset >= presses) continue;
    const std::size_t last = offset + (presses - 1 - offset) / 26 * 26;
    machine.stepHistory[p] = movedAt[p] == last;
  }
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

Word FastPressKey(FastPath& fast, MachineState& machine, Word x) {
  const std::uint8_t letter = static_cast<std::uint8_t>(Mod26(x));
  char ch;
  EncipherLetters(fast, machine, &letter, 1, &ch);
  return LetterIndex(ch);
}

}  // namespace tromlex
