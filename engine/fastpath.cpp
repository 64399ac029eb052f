#include "engine/fastpath.h"

#include <cstring>

namespace tromlex {

namespace {

inline Word Mod26(unsigned value) { return static_cast<Word>(value % 26); }

// Position after a run: p mod 26 for every p a run can reach (0-51).
constexpr auto kWrap = [] {
  struct {
    std::uint8_t value[52];
    constexpr std::uint8_t operator[](std::size_t p) const { return value[p]; }
    constexpr const std::uint8_t* operator+(std::size_t p) const { return value + p; }
  } wrap{};
  for (std::size_t p = 0; p < 52; ++p) wrap.value[p] = static_cast<std::uint8_t>(p % 26);
  return wrap;
}();

// The same arithmetic as the signal path of PressKey, so that tables from a
// configuration file that are not permutations give the same letters.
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
  for (Word q = 0; q < 52; ++q) {
    const Word p = q % 26;
    for (Word x = 0; x < 256; ++x) {
      const Word letter = Mod26(x);
      Word v =
          f.isModelD ? Mod26(f.forwardOffset[0][letter]) : Contact(f.plugboard[letter], letter);
      f.entry[q * 256 + x] = static_cast<std::uint8_t>(Passage(f.forwardOffset[1], p, v));
    }
    for (Word x = 0; x < 26; ++x) {
      Word back = Passage(f.backwardOffset[1], p, x);
      Word out = f.isModelD ? LetterIndex(KeyboardOrder[back]) : Contact(f.plugboard[back], back);
      f.exit[q * 26 + x] = IndexLetter(out);
    }
  }
  for (Word p = 0; p < 26; ++p) {
    for (Word v = 0; v < 26; ++v) {
      f.middleForward[p][v] = static_cast<std::uint8_t>(Passage(f.forwardOffset[2], p, v));
      f.middleBackward[p][v] = static_cast<std::uint8_t>(Passage(f.backwardOffset[2], p, v));
    }
  }
  f.outerValid = f.coreValid = false;
}

// The slow part of the signal path for the positions now standing; the
// middle wheel moves once in 26 presses, the left one once in 676.
void UpdateCore(FastPath& f, const MachineState& m) {
  const Word* pos = m.position;
  const int wheels = WheelsInPath(f);
  const Word greek = wheels == 4 ? pos[4] : 0;
  if (!f.outerValid || f.outerLeft != pos[3] || f.outerGreek != greek) {
    for (Word x = 0; x < 26; ++x) {
      Word v = x;
      for (int i = 3; i <= wheels; ++i) v = Passage(f.forwardOffset[i], pos[i], v);
      v = Mod26(f.reflector[v]);
      for (int i = wheels; i >= 3; --i) v = Passage(f.backwardOffset[i], pos[i], v);
      f.outer[x] = static_cast<std::uint8_t>(v);
    }
    f.outerValid = true;
    f.outerLeft = pos[3];
    f.outerGreek = greek;
    f.coreValid = false;
  }
  if (!f.coreValid || f.coreMiddle != pos[2]) {
    const std::uint8_t* forward = f.middleForward[pos[2]];
    const std::uint8_t* backward = f.middleBackward[pos[2]];
    for (Word x = 0; x < 26; ++x) f.core[x] = backward[f.outer[forward[x]]];
    f.coreValid = true;
    f.coreMiddle = pos[2];
  }
}

}  // namespace

void EncipherLetters(FastPath& fast, MachineState& machine, const std::uint8_t* letters,
                     std::size_t count, char* out) {
  if (count == 0) return;
  if (!SameSettings(fast, machine)) BuildFromSettings(fast, machine);
  Word* pos = machine.position;
  bool* history = machine.stepHistory;
  std::size_t i = 0;
  while (i < count) {
    const Word p1 = pos[1], p2 = pos[2];
    if (p1 >= 26 || p2 >= 26) {
      // Out of range only if set from outside the option language; PressKey
      // defines what happens then, and its first press brings p1 back.
      TraceLine unused{};
      out[i] = IndexLetter(PressKey(machine, unused, letters[i]));
      ++i;
      continue;
    }
    // One run: this press, which may move the slow wheels, and after it the
    // presses that move only the fast wheel. Throughout the run the slow
    // part of the path stays one table, and no press needs a test of its own.
    const bool moves = fast.carries[p1] || fast.middleAtNotch[p2];
    std::size_t run = fast.plainRun[p1];
    if (moves) {
      if (fast.middleAtNotch[p2]) pos[3] = Mod26(pos[3] + 1u);
      pos[2] = Mod26(p2 + 1u);
      run = fast.middleAtNotch[pos[2]] ? 1 : 1 + fast.plainRun[kWrap[p1 + 1]];
      if (run > 26) run = 26;
    }
    if (run > count - i) run = count - i;
    UpdateCore(fast, machine);
    const std::uint8_t* core = fast.core;
    const std::uint8_t* in = letters + i;
    char* to = out + i;
    const std::uint8_t* entry = fast.entry + (p1 + 1) * 256;
    const char* exit = fast.exit + (p1 + 1) * 26;
    const std::uint8_t* slot = kWrap + p1;
    for (std::size_t j = 0; j < run; ++j, entry += 256, exit += 26) {
      to[j] = exit[core[entry[in[j]]]];
      history[slot[j]] = false;
    }
    history[p1] = moves;
    pos[1] = kWrap[p1 + run];
    i += run;
  }
}

Word FastPressKey(FastPath& fast, MachineState& machine, Word x) {
  const std::uint8_t letter = static_cast<std::uint8_t>(Mod26(x));
  char ch;
  EncipherLetters(fast, machine, &letter, 1, &ch);
  return LetterIndex(ch);
}

}  // namespace tromlex
