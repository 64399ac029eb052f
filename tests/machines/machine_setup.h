// A machine of any kind set up through the option language, as a user
// types it, and random settings for every machine.
#pragma once

#include "engine/machine_table.h"
#include "engine/uhr.h"
#include "engine/ukw_d.h"
#include "options/options.h"
#include "options/session.h"
#include "runtime/headless.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string>

namespace tromlex::test {

struct Machine {
  std::unique_ptr<Session> session = std::make_unique<Session>();
  HeadlessBackend backend{true};
  Console console{backend};

  explicit Machine(const std::string& settings, bool interactive = true) {
    session->wheels = BuiltInWheelSet();
    session->run.interactive = interactive;
    OptionContext context = MakeOptionContext(*session, console);
    StartSession(*session, context, settings.c_str());
  }
  void Apply(const std::string& text) {
    OptionContext context = MakeOptionContext(*session, console);
    ApplyOptions(context, text.c_str());
  }
  MachineState& state() { return session->machine; }
  std::string Windows() const {
    std::string s;
    for (int slot = session->machine.wheelCount; slot >= 1; --slot)
      s += IndexLetter(session->machine.position[slot] % 26);
    return s;
  }
};

inline std::string RandomLetters(std::mt19937& rng, int count) {
  std::string s;
  for (int k = 0; k < count; ++k) s += static_cast<char>('A' + rng() % 26);
  return s;
}

inline std::string ShuffledAlphabet(std::mt19937& rng) {
  std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::shuffle(letters.begin(), letters.end(), rng);
  return letters;
}

// Random settings of the machine of model character m: wheels it has,
// rings, basic setting, and where it has them plugs, an Uhr, a reflector
// letter or a UKW-D of random pairs (in either notation).
inline std::string RandomSettings(std::mt19937& rng, char m) {
  MachineState probe{};
  ChooseMachine(probe, ModelOptionMachine(m));
  const MachineRecord& record = RecordOf(probe);
  std::string s = std::string("M") + m + " W";
  if (record.greekWheel) s += rng() % 2 == 0 ? 'B' : 'C';
  for (int k = 0; k < 3; ++k) {
    int digit;
    do {
      digit = 1 + static_cast<int>(rng() % 9);
      // M3's and M4's digit 9 names model D's first wheel, which is left out.
    } while (!NamesWheel(probe, digit) ||
             (record.libraryWheels && record.wheelNumberBase == 0 && digit == 9));
    s += static_cast<char>('0' + digit);
  }
  const int n = probe.wheelCount;
  s += " R" + RandomLetters(rng, n) + " G" + RandomLetters(rng, n);
  const unsigned pick = rng() % 4;
  if (record.ukwD && pick == 0) {
    // Pairs over the 24 letters of one notation, as many as chance gives.
    std::string letters = ShuffledAlphabet(rng), pairs;
    const bool bletchley = rng() % 2 == 0;
    for (char c : letters)
      if (bletchley ? c != 'B' && c != 'O' : c != 'J' && c != 'Y') pairs += c;
    s += " UD" + pairs.substr(0, 2 * (rng() % 13));
  } else if (record.ukwDOnly) {
    s += " UD" + ShuffledAlphabet(rng).substr(0, 2 * (rng() % 13));
  } else if (record.reflectorLetters[0] != '\0') {
    const std::string letters = record.reflectorLetters;
    s += std::string(" U") + letters[rng() % letters.size()];
  }
  if (record.plugboard) {
    const std::string letters = ShuffledAlphabet(rng);
    if (record.uhr && rng() % 3 == 0) {
      const unsigned position = rng() % kUhrPositions;
      s += " S" + std::string(1, static_cast<char>('0' + position / 10)) +
           static_cast<char>('0' + position % 10) + letters.substr(0, 20);
    } else {
      s += " S" + letters.substr(0, 2 * (rng() % 14));
    }
  }
  return s + ' ';
}

}  // namespace tromlex::test
