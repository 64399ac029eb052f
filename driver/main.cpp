#include "driver/arguments.h"
#include "driver/operator.h"
#include "driver/program.h"
#include "engine/config.h"
#include "engine/machine_table.h"
#include "options/banner.h"
#include "options/session.h"
#include "runtime/console.h"
#include "runtime/file.h"
#include "runtime/services.h"
#include "runtime/stream.h"
#include "runtime/terminal.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace tromlex;

// The run's state lives in static storage: the session carries the target
// file's buffer inline and the console its window stores.
Session session;
CommandLine line;
std::string programPath;

// The banner, and the configuration file a run would read.
void WriteVersion(Console& console) {
  const std::string banner = BannerLine();
  const char* text = banner.c_str();
  std::size_t begin = 0, end = banner.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  console.WriteText(text + begin, end - begin);
  console.WriteLine();
  const std::string config = FindConfigFile(programPath);
  if (config.empty()) {
    WriteMessageLine(console, Msg::kVersionConfigNone);
  } else {
    WriteMessageLine(console, Msg::kVersionConfigFile, {MessageArgument::Name(config.c_str())});
  }
}

// --new-key: only the model option counts; everything else is drawn, and
// nothing else on the line acts.
int WriteKeys(Console& console) {
  try {
    WriteNewKeys(console, ModelOptionMachine(ModelCharacterOf(line.commandOptions.c_str())),
                 line.tools.newKeyDays);
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
  return 0;
}

int RunBatchMode() {
  static StreamBackend backend;
  static Console console(backend);
  int status = 0;
  if (line.printConfig) {
    const std::string text = BuiltInConfigText();
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      console.WriteText(text.data() + at, end - at);
      console.WriteLine();
    }
  } else if (line.showVersion) {
    WriteVersion(console);
  } else if (line.tools.newKeyDays != kNoNewKey && !line.longHelp) {
    status = WriteKeys(console);
  } else {
    status = RunProgram(session, console, line, programPath.c_str());
  }
  backend.Restore();
  // A reader of standard output that went away at the very end still ends
  // the run as SIGPIPE does; any other failure to write was reported where
  // it happened.
  if (status == 0 && PendingStopSignal() != 0) status = 128 + PendingStopSignal();
  if (!backend.OutputOk() && status == 0) status = 1;
  return status;
}

int RunInteractiveMode() {
  if (!TerminalAvailable()) {
    ReportTerminalRefusal(TerminalRefusal::kNoTerminal);
    return 2;
  }
  static TerminalBackend backend;
  if (!backend.Start()) {
    ReportTerminalRefusal(backend.Refusal());
    return 2;
  }
  static Console console(backend);
  int status = RunProgram(session, console, line, programPath.c_str());
  backend.Restore();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  SetProgramName(argc > 0 ? argv[0] : "tromlex");
  try {
    ChooseLanguage(argc, argv);
    ScanArguments(argc, argv, line);
    programPath = ProgramPath(argc > 0 ? argv[0] : "tromlex");
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
  // Without a source name and without a terminal to type on, the program is
  // a filter of standard input, as tr and sed are.
  if (line.interactive && line.sourceCount == 0 && !StandardInputIsTerminal()) {
    line.interactive = false;
    line.standardInputImplied = true;
    std::memcpy(line.sourcePattern, "-", 2);
  }
  // --help, --version and --print-config act alone.
  try {
    if (!line.showVersion && !line.printConfig && !line.longHelp)
      CheckOperatorTools(line.tools, line.interactive);
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
  // The version goes out on the stream whatever the mode would have been.
  if (line.showVersion || line.printConfig || !line.interactive) return RunBatchMode();
  return RunInteractiveMode();
}
