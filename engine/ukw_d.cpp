#include "engine/ukw_d.h"

#include <cstring>

namespace tromlex {

namespace {

// The German label of every Bletchley contact; "-" marks the fixed pair.
constexpr char kGermanLabels[] = "A-ZXWVUTSRQPON-MLKIHGFEDCB";

Word BletchleyContact(char letter, bool bletchley) {
  const Word x = LetterIndex(letter);
  if (x >= 26 || bletchley) return x;
  for (Word c = 0; c < 26; ++c)
    if (kGermanLabels[c] == letter) return c;
  return kNoLetter;  // J or Y, which the German notation has not
}

}  // namespace

std::size_t WireUkwD(const char* letters, std::size_t pairCount, char (&wiring)[26]) {
  bool bletchley = false;
  for (std::size_t k = 0; k < 2 * pairCount; ++k)
    if (letters[k] == 'J' || letters[k] == 'Y') bletchley = true;
  Word partner[26];
  for (Word& p : partner) p = kNoLetter;
  const Word b = LetterIndex('B'), o = LetterIndex('O');
  partner[b] = o;
  partner[o] = b;
  std::size_t taken = 0;
  for (std::size_t k = 0; k < pairCount; ++k) {
    const Word p = BletchleyContact(letters[2 * k], bletchley);
    const Word q = BletchleyContact(letters[2 * k + 1], bletchley);
    if (p >= 26 || q >= 26 || p == q || partner[p] < 26 || partner[q] < 26) continue;
    partner[p] = q;
    partner[q] = p;
    ++taken;
  }
  Word open = kNoLetter;
  for (Word x = 0; x < 26; ++x) {
    if (partner[x] < 26) continue;
    if (open >= 26) {
      open = x;
    } else {
      partner[open] = x;
      partner[x] = open;
      open = kNoLetter;
    }
  }
  for (Word x = 0; x < 26; ++x) wiring[x] = IndexLetter(partner[x]);
  return taken;
}

void DefaultUkwD(char (&wiring)[26]) { WireUkwD("AQBGCKDIELFXHZMWNVOTPURS", 12, wiring); }

void UkwDGermanPairs(const char (&wiring)[26], char (&pairs)[24]) {
  std::size_t k = 0;
  bool written[26] = {};
  for (char g = 'A'; g <= 'Z'; ++g) {
    if (g == 'J' || g == 'Y') continue;
    const Word c = BletchleyContact(g, false);
    const Word partner = LetterIndex(wiring[c]);
    const char h = partner < 26 ? kGermanLabels[partner] : '-';
    if (written[g - 'A'] || h == '-' || k + 2 > sizeof pairs) continue;
    pairs[k++] = g;
    pairs[k++] = h;
    written[g - 'A'] = written[h - 'A'] = true;
  }
  while (k < sizeof pairs) pairs[k++] = '-';
}

void FitUkwD(MachineState& machine, const char (&wiring)[26]) {
  std::memcpy(machine.ukwDWiring, wiring, sizeof machine.ukwDWiring);
  machine.reflectorChoice = kUkwD;
  for (Word x = 0; x < 26; ++x) {
    const Word y = LetterIndex(wiring[x]);
    machine.reflector[x] = y < 26 ? y : x;
  }
}

}  // namespace tromlex
