// How often the plugboard climb finds the whole plugboard at the true rotor
// setting: synthetic German messages (running text from fortunes-de) under
// random keys of Enigma I with ten plugs, climbed from an empty board as a
// search does at each setting (index of coincidence, then the n-gram ways).
// Each message is also climbed at a few wrong rotor settings (other wheel
// windows and rings of the same wheel order), so that a stronger climb shows
// whether it lifts the wrong settings as much as the true one.
//
//   bench_break_climb [messages=40] [seed=1] [lengths=75,100,150] [wrong=4]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/break_messages.h"
#include "break/climb.h"
#include "break/model.h"
#include "break/ngrams.h"

using namespace tromlex::breaking;

namespace {

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The climb a search runs at one rotor setting: the screen on the index of
// coincidence, then the n-gram ways from its board and from an empty one.
std::int64_t ClimbSetting(const Key& key, const std::vector<std::uint8_t>& cipher,
                          const LanguageModel& model, std::uint8_t (&plug)[26], double& seconds) {
  std::vector<std::uint8_t> perms;
  ScramblerPerms(key, static_cast<int>(cipher.size()), perms);
  const Trial trial{cipher.data(), perms.data(), static_cast<int>(cipher.size())};
  std::uint8_t none[26];
  ClearPlugs(plug);
  ClearPlugs(none);
  const double start = ProcessSeconds();
  Climb(trial, plug, model, Measure::kIoc);
  const std::int64_t score = ClimbAllWays(trial, plug, none, model, 0);
  seconds += ProcessSeconds() - start;
  return score;
}

}  // namespace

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
  const int wrongSettings = argc > 4 ? std::atoi(argv[4]) : 4;
  if (messages < 1 || wrongSettings < 0 || lengths.empty() ||
      std::any_of(lengths.begin(), lengths.end(), [](int n) { return n < 3 || n > 5000; })) {
    std::fprintf(stderr,
                 "usage: bench_break_climb [messages>0] [seed] [lengths 3-5000,...] [wrong>=0]\n");
    return 2;
  }
  const std::vector<std::uint8_t> text = GermanRunningText("bench_break_climb");
  if (text.empty()) return 1;
  const LanguageModel& model = *BuiltInModel("de");
  for (int length : lengths) {
    std::mt19937 random(seed);
    int found = 0, plugsRight = 0, outscored = 0, wrongAbove = 0, wrongClimbs = 0;
    double seconds = 0, wrongSeconds = 0, wrongMargin = 0, closest = 1e9;
    for (int n = 0; n < messages; ++n) {
      const Key key = RandomEnigmaIKey(random);
      const std::size_t start = random() % (text.size() - length);
      const std::vector<std::uint8_t> plain(text.begin() + start, text.begin() + start + length);
      const std::vector<std::uint8_t> cipher = Encipher(key, plain);
      std::vector<std::uint8_t> perms;
      ScramblerPerms(key, length, perms);
      const Trial trial{cipher.data(), perms.data(), length};
      const std::int64_t truth = Score(trial, key.plug, model, Measure::kTrigram);
      std::uint8_t plug[26];
      const std::int64_t score = ClimbSetting(key, cipher, model, plug, seconds);
      if (std::equal(plug, plug + 26, key.plug))
        ++found;
      else if (score >= truth)
        ++outscored;
      for (int x = 0; x < 26; ++x)
        if (x < key.plug[x] && plug[x] == key.plug[x]) ++plugsRight;
      // Wrong settings: the same wheels, other windows and right ring (the
      // wrong ones a search meets most), drawn from a generator of their own
      // so that the messages stay those of the same seed without them.
      std::mt19937 other(seed * 7919u + static_cast<unsigned>(n));
      for (int w = 0; w < wrongSettings; ++w) {
        Key wrong = key;
        for (int i = 0; i < 3; ++i) wrong.position[i] = static_cast<int>(other() % 26);
        wrong.ring[2] = static_cast<int>(other() % 26);
        std::uint8_t wrongPlug[26];
        const std::int64_t s = ClimbSetting(wrong, cipher, model, wrongPlug, wrongSeconds);
        ++wrongClimbs;
        if (s >= truth) ++wrongAbove;
        const double margin = static_cast<double>(truth - s) / 1000.0 / length;
        wrongMargin += margin;
        closest = std::min(closest, margin);
      }
    }
    std::printf(
        "%3d letters: whole board %d/%d, plugs right %.1f of 10, missed boards scoring at "
        "least the true one %d, %.2f ms processor a climb\n",
        length, found, messages, static_cast<double>(plugsRight) / messages, outscored,
        seconds * 1000.0 / messages);
    if (wrongClimbs > 0)
      std::printf(
          "             wrong settings: %d/%d climbed to at least the true board's score; the "
          "true board above them by %.3f a letter (log10) on average, %.3f at the closest; "
          "%.2f ms processor a climb\n",
          wrongAbove, wrongClimbs, wrongMargin / wrongClimbs, closest,
          wrongSeconds * 1000.0 / wrongClimbs);
  }
  return 0;
}
