#include "driver/message_key.h"

#include "driver/batch.h"
#include "engine/machine_table.h"
#include "runtime/services.h"

namespace tromlex {

namespace {

char RandomLetter() { return IndexLetter(static_cast<Word>(RandomBelow(26))); }

// Slot letters handed over by the option language are indices 0-25; anything
// else would send the machine outside its tables, so it reads as "A".
char KeyLetter(Word index) { return index < 26 ? IndexLetter(index) : 'A'; }

}  // namespace

void ApplyMessageKey(Session& session, Console& console) {
  MachineState& machine = session.machine;
  const RunOptions& run = session.run;
  const int n = SettingPlaces(machine);

  if (run.autoKeyMode == 2) {
    for (int i = 1; i <= n; ++i) {
      const char letter = RandomLetter();
      if (run.debug) {
        ResetTrace(session.trace);
        if (TraceHasLeadingBlank(machine)) AppendTrace(session.trace, ' ');
        AppendTrace(session.trace, letter);
      }
      EmitLetter(session, console, letter);
      machine.position[n + 1 - i] = LetterIndex(letter);
    }
  } else {
    for (int i = 1; i <= n; ++i) machine.position[i] = machine.basicSetting[i];
  }

  char keyBuffer[9] = {};  // places 1 .. 2n
  if (run.explicitKey) {
    for (int i = 1; i <= n; ++i) keyBuffer[i] = KeyLetter(run.messageKey[n + 1 - i]);
  } else if (run.sameLetterKeys) {
    // The k-th of 26 numbered targets gets the k-th letter. Taken modulo 26
    // so that any other count (a later Z option may change it) still names a
    // letter instead of reaching past "Z".
    const Word index = static_cast<Word>((26 - run.targetCount % 26) % 26);
    for (int i = 1; i <= n; ++i) keyBuffer[i] = IndexLetter(index);
  } else {
    for (int i = 1; i <= n; ++i) keyBuffer[i] = RandomLetter();
  }
  for (int i = 1; i <= n; ++i) keyBuffer[n + i] = keyBuffer[i];

  for (int i = 1; i <= 2 * n; ++i)
    EmitLetter(session, console,
               IndexLetter(PressKey(machine, session.trace, LetterIndex(keyBuffer[i]))));

  for (int i = 1; i <= n; ++i) machine.position[i] = LetterIndex(keyBuffer[n + 1 - i]);
}

}  // namespace tromlex
