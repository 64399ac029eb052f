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

// The machine as the program starts it, before any option: M3 at its
// default settings over the session's wheel library, no cables, no Uhr.
void StartMachine(Session& session);

// The start-up: StartMachine, then the options on context (which acts on
// session), then the wheel tables for the rings they set. The program and
// every test that starts a machine as the program does go through here.
void StartSession(Session& session, OptionContext& context, const char* options);

}  // namespace tromlex
