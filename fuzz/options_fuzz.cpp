// The option language in both modes, as the command line and the Setup line
// feed it: first the default string, then one or two strings from the input.
// Whatever they hold, the machine must come out as one the program can run
// (every setting in range, the plugboard an involution of letters) and every
// key must light a lamp A-Z. The only ways out are the help option's orderly
// end and a file layer report on a target name the file system refuses.
//
// The Z option creates files, so the target runs in a scratch directory of
// its own and the input's "/" characters are turned into "_": every name is
// a plain name in that directory, which is emptied after each input.
#include "engine/machine.h"
#include "options/options.h"
#include "options/session.h"
#include "runtime/console.h"
#include "runtime/file.h"
#include "runtime/headless.h"
#include "runtime/services.h"

#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using tromlex::Word;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

std::string scratch;

void EmptyScratch() {
  DIR* dir = opendir(".");
  if (dir == nullptr) return;
  while (const dirent* d = readdir(dir)) {
    if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) unlink(d->d_name);
  }
  closedir(dir);
}

void CheckMachine(const tromlex::Session& s) {
  const tromlex::MachineState& m = s.machine;
  Check(m.isModelD + m.isModelM3 + m.isModelM4 == 1, "one model");
  Check(m.wheelCount == (m.isModelM3 ? 3 : 4), "wheel count of the model");
  for (int i = 1; i <= m.wheelCount; ++i) {
    Check(m.position[i] < 26 && m.basicSetting[i] < 26 && m.ringSetting[i] < 26, "letters 0-25");
    if (m.isModelD && i == 4) continue;
    Check(m.wheelOrder[i] >= 1 && m.wheelOrder[i] <= tromlex::kLibraryWheels, "library wheel");
  }
  Check(m.reflectorChoice < tromlex::kLibraryReflectors, "reflector");
  for (int k = 0; k < 26; ++k) {
    const Word p = tromlex::LetterIndex(m.plugboard[k]);
    Check(p < 26 && tromlex::LetterIndex(m.plugboard[p]) == k, "plugboard involution");
  }
  const tromlex::RunOptions& r = s.run;
  Check(std::memchr(r.targetName, '\0', sizeof r.targetName) != nullptr, "target name ends");
  Check(!r.singleTarget || tromlex::IsOpen(r.targetFile), "common target open");
  Check(r.autoKeyMode <= 2, "message-key mode");
  for (int i = 1; i <= 4; ++i) Check(r.messageKey[i] < 26, "message key letters");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/tromlex-options-fuzz-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) std::abort();
  scratch = dir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool interactive = (data[0] & 1) != 0;
  const bool configWheels = (data[0] & 2) != 0;  // an empty library, as a bare .CFG leaves it
  std::string texts(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (char& ch : texts) {
    if (ch == '/') ch = '_';
  }
  // A NUL splits the input into the command line's string and a Setup line.
  const std::string first = texts.substr(0, texts.find('\0'));
  const std::string second =
      texts.find('\0') == std::string::npos ? std::string() : texts.substr(texts.find('\0') + 1);

  static tromlex::Session session;
  session = tromlex::Session{};
  session.wheels = configWheels ? tromlex::WheelSet{} : tromlex::BuiltInWheelSet();
  session.run.interactive = interactive;
  tromlex::HeadlessBackend backend(!interactive);
  tromlex::Console console(backend);
  tromlex::OptionContext context = tromlex::MakeOptionContext(session, console);

  int status = -1;
  try {
    tromlex::BuildEntryTable(session.machine);
    tromlex::ApplyOptions(context, "M3 S*");
    tromlex::ApplyOptions(context, first.c_str());
    if (interactive && !second.empty()) tromlex::ApplyOptions(context, second.c_str());
  } catch (const tromlex::ProgramExit& exit) {
    status = exit.status;
  }
  if (status == -1) {
    CheckMachine(session);
    tromlex::BuildWheelTables(session.machine, session.wheels);
    for (Word x = 0; x < 40; ++x) {
      Check(tromlex::PressKey(session.machine, session.trace, x % 26) < 26, "lamp A-Z");
    }
  } else {
    Check(status == 0 || status == 1, "exit status of the option language");
  }
  if (tromlex::IsOpen(session.run.targetFile)) tromlex::CloseFile(session.run.targetFile);
  EmptyScratch();
  return 0;
}
