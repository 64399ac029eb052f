#include "engine/uhr.h"

#include <cstring>

namespace tromlex {

namespace {

// The Uhr's disc: a-contact -> b-contact, and its inverse, 40 contacts.
constexpr Word kUhrDisc[kUhrPositions] = {6,  31, 4,  29, 18, 39, 16, 25, 30, 23, 28, 1, 38, 11,
                                          36, 37, 26, 27, 24, 21, 14, 3,  12, 17, 2,  7, 0,  33,
                                          10, 35, 8,  5,  22, 19, 20, 13, 34, 15, 32, 9};
constexpr Word kUhrDiscBack[kUhrPositions] = {
    26, 11, 24, 21, 2,  31, 0,  25, 30, 39, 28, 13, 22, 35, 20, 37, 6,  23, 4,  33,
    34, 19, 32, 9,  18, 7,  16, 17, 10, 3,  8,  1,  38, 27, 36, 29, 14, 15, 12, 5};
// The b plugs (0-based) in the order of their places on the b side: 7b 1b 8b ...
constexpr Word kUhrPlugAtB[10] = {6, 0, 7, 5, 1, 8, 4, 2, 9, 3};
constexpr Word kUhrBOfPlug[10] = {1, 4, 7, 9, 6, 3, 0, 2, 5, 8};

}  // namespace

std::size_t CompleteUhrPairs(const char* letters, std::size_t pairCount, char (&pairs)[20]) {
  bool used[26] = {};
  std::size_t k = 0;
  for (std::size_t i = 0; i < pairCount && k < 20; ++i) {
    const Word p = LetterIndex(letters[2 * i]), q = LetterIndex(letters[2 * i + 1]);
    if (p >= 26 || q >= 26 || p == q || used[p] || used[q]) continue;
    used[p] = used[q] = true;
    pairs[k++] = IndexLetter(p);
    pairs[k++] = IndexLetter(q);
  }
  const std::size_t taken = k / 2;
  for (Word x = 0; x < 26 && k < 20; ++x) {
    if (used[x]) continue;
    used[x] = true;
    pairs[k++] = IndexLetter(x);
  }
  return taken;
}

void FitUhr(MachineState& machine, const char (&pairs)[20], Word position) {
  std::memcpy(machine.uhrPairs, pairs, sizeof machine.uhrPairs);
  const Word s = position % kUhrPositions;
  machine.uhrPosition = s;
  machine.uhrActive = true;
  for (Word x = 0; x < 26; ++x) machine.uhrIn[x] = machine.uhrOut[x] = x;
  auto letter = [&](int plug, int side) { return LetterIndex(pairs[2 * plug + side]) % 26; };
  for (int plug = 0; plug < 10; ++plug) {
    // Plug ka's large pin meets the disc at a-contact 4k; the disc leads it
    // to a small b pin 4i+2, where the b plug of place i sits.
    const Word y = (kUhrDisc[(4 * plug + s) % kUhrPositions] + kUhrPositions - s) % kUhrPositions;
    machine.uhrIn[letter(plug, 0)] = letter(kUhrPlugAtB[(y / 4) % 10], 1);
    const Word place = kUhrBOfPlug[plug];
    const Word x =
        (kUhrDiscBack[(4 * place + s) % kUhrPositions] + kUhrPositions - s) % kUhrPositions;
    machine.uhrIn[letter(plug, 1)] = letter((x / 4) % 10, 0);
  }
  for (Word x = 0; x < 26; ++x) machine.uhrOut[machine.uhrIn[x]] = x;
}

void RemoveUhr(MachineState& machine) { machine.uhrActive = false; }

}  // namespace tromlex
