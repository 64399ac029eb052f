// How often the plugboard climb finds the whole plugboard at the true rotor
// setting: synthetic German messages (running text from fortunes-de) under
// random keys of Enigma I with ten plugs, climbed from an empty board as a
// search does at each setting (index of coincidence, then the n-gram ways).
//
//   bench_break_climb [messages=40] [seed=1] [lengths=75,100,150]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "break/climb.h"
#include "break/model.h"
#include "break/ngrams.h"

using namespace tromlex::breaking;

int main(int argc, char** argv) {
  const int messages = argc > 1 ? std::atoi(argv[1]) : 40;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
  std::vector<int> lengths = {75, 100, 150};
  if (argc > 3) {
    lengths.clear();
    std::stringstream list(argv[3]);
    std::string item;
    while (std::getline(list, item, ',')) lengths.push_back(std::atoi(item.c_str()));
  }
  std::vector<std::uint8_t> text;
  bool lastWasBreak = true;
  for (const char* name : {"anekdoten", "sprueche", "zitate", "wusstensie", "letzteworte"}) {
    std::ifstream in(std::string("/usr/share/games/fortunes/de/") + name);
    std::stringstream all;
    all << in.rdbuf();
    ReduceText(all.str(), text, lastWasBreak);
  }
  if (text.size() < 10000) {
    std::fprintf(stderr, "bench_break_climb: needs fortunes-de\n");
    return 1;
  }
  const LanguageModel& model = *BuiltInModel("de");
  const MachineKind& m = KindOf(Kind::kEnigmaI);
  for (int length : lengths) {
    std::mt19937 random(seed);
    int found = 0, plugsRight = 0, outscored = 0;
    for (int n = 0; n < messages; ++n) {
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
      const std::size_t start = random() % (text.size() - length);
      const std::vector<std::uint8_t> plain(text.begin() + start, text.begin() + start + length);
      const std::vector<std::uint8_t> cipher = Encipher(key, plain);
      std::vector<std::uint8_t> perms;
      ScramblerPerms(key, length, perms);
      const Trial trial{cipher.data(), perms.data(), length};
      std::uint8_t plug[26], none[26];
      ClearPlugs(plug);
      ClearPlugs(none);
      Climb(trial, plug, model, Measure::kIoc);
      const std::int64_t score = ClimbAllWays(trial, plug, none, model, 0);
      if (std::equal(plug, plug + 26, key.plug))
        ++found;
      else if (score >= Score(trial, key.plug, model, Measure::kTrigram))
        ++outscored;
      for (int x = 0; x < 26; ++x)
        if (x < key.plug[x] && plug[x] == key.plug[x]) ++plugsRight;
    }
    std::printf(
        "%3d letters: whole board %d/%d, plugs right %.1f of 10, missed boards "
        "scoring at least the true one %d\n",
        length, found, messages, static_cast<double>(plugsRight) / messages, outscored);
  }
  return 0;
}
