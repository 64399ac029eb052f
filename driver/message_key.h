// The message-key procedure that keys every source file of a batch run.
#pragma once

#include "options/session.h"
#include "runtime/console.h"

namespace tromlex {

// Writes the doubled message key, enciphered (mode 2: after the indicator in
// clear), through EmitLetter and sets the wheels to the key.
void ApplyMessageKey(Session& session, Console& console);

}  // namespace tromlex
