// Everything the program owns for one run, in one record. main holds exactly
// one (static, not on the stack: the target file carries its buffer inline);
// tests build a fresh one per case.
#pragma once

#include "engine/mechanism.h"
#include "options/options.h"

namespace tromlex {

struct Session {
  WheelSet wheels{};
  bool configRead = false;
  MachineState machine{};
  TraceLine trace{};
  RunOptions run;
};

inline OptionContext MakeOptionContext(Session& session, Console& console) {
  return OptionContext{session.machine, session.wheels, session.run, console, kNoWindow};
}

}  // namespace tromlex
