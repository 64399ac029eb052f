// The messages of the codebreaker's benchmarks: German running text from
// fortunes-de, under random keys of Enigma I (reflector B, three of wheels
// I-V, random rings and windows, ten plugs). The draws come in a fixed
// order, so a seed gives the same keys in every benchmark.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "break/model.h"
#include "break/ngrams.h"

namespace tromlex::breaking {

// The running text, letters as the operators wrote them; empty, with a
// word from tool on standard error, where fortunes-de is not installed.
inline std::vector<std::uint8_t> GermanRunningText(const char* tool) {
  std::vector<std::uint8_t> text;
  bool lastWasBreak = true;
  for (const char* name : {"anekdoten", "sprueche", "zitate", "wusstensie", "letzteworte"}) {
    std::ifstream in(std::string("/usr/share/games/fortunes/de/") + name);
    std::stringstream all;
    all << in.rdbuf();
    ReduceText(all.str(), text, lastWasBreak);
  }
  if (text.size() < 10000) {
    std::fprintf(stderr, "%s: needs fortunes-de\n", tool);
    text.clear();
  }
  return text;
}

inline Key RandomEnigmaIKey(std::mt19937& random) {
  const MachineKind& m = KindOf(Kind::kEnigmaI);
  Key key;
  key.kind = Kind::kEnigmaI;
  for (std::size_t r = 0; r < m.reflectors.size(); ++r)
    if (m.reflectors[r].letter == 'B') key.reflector = static_cast<int>(r);
  std::vector<int> wheels = {0, 1, 2, 3, 4};
  std::shuffle(wheels.begin(), wheels.end(), random);
  for (int i = 0; i < 3; ++i) {
    key.wheel[i] = wheels[i];
    key.ring[i] = static_cast<int>(random() % 26);
    key.position[i] = static_cast<int>(random() % 26);
  }
  ClearPlugs(key.plug);
  std::vector<int> letters(26);
  for (int x = 0; x < 26; ++x) letters[x] = x;
  std::shuffle(letters.begin(), letters.end(), random);
  for (int k = 0; k < 10; ++k) {
    key.plug[letters[2 * k]] = static_cast<std::uint8_t>(letters[2 * k + 1]);
    key.plug[letters[2 * k + 1]] = static_cast<std::uint8_t>(letters[2 * k]);
  }
  return key;
}

}  // namespace tromlex::breaking
