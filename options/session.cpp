#include "options/session.h"

#include "engine/settings.h"

namespace tromlex {

void StartMachine(Session& session) {
  BuildMachine(DefaultSettings('3'), session.wheels, session.machine);
}

void StartSession(Session& session, OptionContext& context, const char* options) {
  StartMachine(session);
  ApplyOptions(context, options);
  BuildWheelTables(session.machine, session.wheels);
}

}  // namespace tromlex
