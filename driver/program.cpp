#include "driver/program.h"

#include "console/interactive.h"
#include "driver/batch.h"
#include "engine/config.h"
#include "engine/machine_table.h"
#include "engine/mechanism.h"
#include "options/options.h"
#include "runtime/messages.h"
#include "runtime/services.h"

#include <string>

namespace tromlex {

int RunProgram(Session& session, Console& console, const CommandLine& line,
               const char* programPath) {
  try {
    // Every file operation of the file layer is fatal from the start: it
    // reports and ends the run itself, nothing here catches it earlier.
    session.configRead = false;
    console.SetTextColour(7);
    console.ClearWindow();
    LoadWheelSet(programPath, session.wheels, session.configRead);
    // A run asked to stop while it read its configuration ends before any
    // option can create (and so empty) a file.
    if (PendingStopSignal() != 0) EndProgram(128 + PendingStopSignal());
    session.run = RunOptions{};
    OptionContext context = MakeOptionContext(session, console);
    // The arguments were scanned before the console was chosen; the mode
    // they fixed takes effect here, before the command line's options read it.
    session.run.interactive = line.interactive;
    // The run's own list: a later run lists its sources afresh.
    SourceList sources;
    if (!line.interactive) {
      // Listed before any option can create a file, so that a target that
      // is one of the sources is refused before it is emptied.
      ListSources(sources, line);
      context.checkTarget = [&sources, &line](const char* target) {
        RefuseIfSource(sources, target, nullptr);
        if (line.noClobber) RefuseExistingTarget(target);
        if (line.backup) KeepOldTarget(target);
      };
    }
    context.longHelp = line.longHelp;
    // A configuration file whose wirings are all for other machines' wheels
    // would leave the chosen one enciphering nothing: refused before any
    // target is created or emptied.
    if (session.configRead) {
      context.modelChosen = [&session, programPath] {
        const MachineRecord& record = RecordOf(session.machine);
        if (HasWiredOwnWheel(record, session.wheels)) return;
        const std::string config = FindConfigFile(programPath != nullptr ? programPath : "");
        ReportAndEnd(1, Msg::kConfigNoModelWheels,
                     {MessageArgument::Name(config.c_str()), MessageArgument::Plain(record.name)});
      };
    }
    StartSession(session, context, line.commandOptions.c_str());
    session.run.groups.size = line.tools.groupSize;
    session.run.groups.perLine = line.tools.groupsPerLine;
    if (session.run.interactive) return RunInteractive(session, console);
    return RunBatch(session, console, line, sources);
  } catch (const ProgramExit& exit) {
    // Whatever ended the run, the target keeps every letter written so far.
    CloseQuietly(session.run.targetFile);
    return exit.status;
  }
}

}  // namespace tromlex
