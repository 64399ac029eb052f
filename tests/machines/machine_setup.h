// A machine of any kind set up through the option language, as a user
// types it, and random settings for every machine.
#pragma once

#include "engine/machine_table.h"
#include "options/options.h"
#include "options/session.h"
#include "runtime/headless.h"

#include <memory>
#include <random>
#include <string>

#include "tests/engine/test_machine.h"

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

// The option string that names settings s (which name a machine).
inline std::string OptionsOf(const MachineSettings& s) {
  const MachineRecord& record = ModelOptionMachine(s.machine);
  std::string text = std::string("M") + s.machine + " W";
  if (record.greekWheel) text += s.greekWheel;
  for (int slot = 3; slot >= 1; --slot) text += static_cast<char>('0' + s.wheels[slot]);
  text += std::string(" U") + s.reflector;
  if (s.reflector == 'D') text += std::string(s.ukwDPairs) + ' ';
  text += " R";
  for (int slot = record.places; slot >= 1; --slot) text += IndexLetter(s.rings[slot]);
  text += " G";
  for (int slot = record.places; slot >= 1; --slot) text += IndexLetter(s.positions[slot]);
  if (s.plugs[0] != '\0') text += std::string(" S") + s.plugs;
  if (s.uhr) {
    text += " S";
    text += static_cast<char>('0' + s.uhrPosition / 10);
    text += static_cast<char>('0' + s.uhrPosition % 10);
    text += s.uhrPairs;
  }
  return text + ' ';
}

// Random settings of the machine of model character m, as an option string
// (see RandomMachineSettings).
inline std::string RandomSettings(std::mt19937& rng, char m) {
  return OptionsOf(RandomMachineSettings(rng, ModelOptionMachine(m)));
}

}  // namespace tromlex::test
