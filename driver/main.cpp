#include "driver/arguments.h"
#include "driver/program.h"
#include "options/banner.h"
#include "options/session.h"
#include "runtime/console.h"
#include "runtime/services.h"
#include "runtime/stream.h"
#include "runtime/terminal.h"

#include <cstdio>

namespace {

using namespace tromlex;

// The run's state lives in static storage: the session carries the target
// file's buffer inline and the console its window stores.
Session session;
CommandLine line;
char programPath[kTextSize];

void WriteVersion(Console& console) {
  const char* text = kBanner.data();
  std::size_t begin = 0, end = kBannerLength;
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  console.WriteString(text + begin, end - begin);
  console.WriteLine();
}

int RunBatchMode() {
  static StreamBackend backend;
  static Console console(backend);
  int status = 0;
  if (line.showVersion) {
    WriteVersion(console);
  } else {
    status = RunProgram(session, console, line, programPath);
  }
  backend.Restore();
  if (!backend.OutputOk() && status == 0) {
    std::fprintf(stderr, "%s: Fehler beim Schreiben auf die Standardausgabe\n", ProgramName());
    status = 1;
  }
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
  int status = RunProgram(session, console, line, programPath);
  backend.Restore();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  SetProgramName(argc > 0 ? argv[0] : "tromlex");
  try {
    ScanArguments(argc, argv, line);
    ProgramPath(argc > 0 ? argv[0] : "tromlex", programPath, sizeof programPath);
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
  // The version goes out on the stream whatever the mode would have been.
  if (line.showVersion || !line.interactive) return RunBatchMode();
  return RunInteractiveMode();
}
