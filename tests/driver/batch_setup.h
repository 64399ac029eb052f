// A batch-mode session built as the start-up builds it, over a stream console
// that collects what goes to the screen. Also serves as the receiver's
// machine when a test deciphers what the program wrote.
#pragma once

#include "engine/mechanism.h"
#include "options/options.h"
#include "options/session.h"
#include "runtime/headless.h"

#include <string>

namespace tromlex {

struct BatchSetup {
  HeadlessBackend backend{true};
  Console console{backend};
  Session session;

  explicit BatchSetup(const std::string& options) {
    session.wheels = BuiltInWheelSet();
    session.run.interactive = false;
    OptionContext context = MakeOptionContext(session, console);
    StartSession(session, context, options.c_str());
  }
  std::string Screen() const { return backend.StreamOutput(); }
};

// The wheel letters, leftmost slot first.
inline std::string Positions(const MachineState& m) {
  std::string letters;
  for (int slot = m.wheelCount; slot >= 1; --slot) letters += IndexLetter(m.position[slot]);
  return letters;
}

inline std::string BasicSetting(const MachineState& m) {
  std::string letters;
  for (int slot = m.wheelCount; slot >= 1; --slot) letters += IndexLetter(m.basicSetting[slot]);
  return letters;
}

// Sets the wheels to start (leftmost slot first) and deciphers text on m.
inline std::string DecipherFrom(MachineState& m, const std::string& start,
                                const std::string& text) {
  TraceLine trace{};
  const int n = m.wheelCount;
  for (int i = 0; i < n; ++i) m.position[n - i] = LetterIndex(start[static_cast<std::size_t>(i)]);
  std::string clear;
  for (char c : text) clear += IndexLetter(PressKey(m, trace, LetterIndex(c)));
  return clear;
}

}  // namespace tromlex
