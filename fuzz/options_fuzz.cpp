// Arbitrary bytes as option strings. The first byte chooses the run: bit 0
// batch or interactive mode, bit 1 whether the plugboard window exists, bit 2
// whether the status windows are shown, bits 3-4 a model string applied
// before. The rest, split at every byte 0x00, is a series of option strings
// applied one after another, as the Setup command does.
//
// Target files go to a scratch directory, emptied after every input. A "/" in an input becomes "_",
// so that no name can leave it.
//
// After every string the machine must be one the program can run: every
// setting in range, a wheel the machine has in every wheel slot, the
// plugboard an involution of letters, a UKW-D a reflector, the Uhr's twenty
// letters different, every key a lamp A-Z. The only ways out are the help option's orderly end and
// the file layer's report on a target name the file system refuses.
#include "engine/machine_table.h"
#include "engine/uhr.h"
#include "engine/ukw_d.h"
#include "options/options.h"
#include "options/session.h"
#include "runtime/headless.h"
#include "runtime/services.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "fuzz/fuzz_check.h"
#include <unistd.h>

namespace {

using namespace tromlex;

struct Harness {
  // Not a stream: a stream backend keeps everything written, run after run.
  HeadlessBackend backend{false};
  Console console{backend};
  WindowHandle plugboardWindow = kNoWindow;
  std::filesystem::path scratch;

  Harness() {
    char pattern[] = "/tmp/tromlex-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    scratch = pattern;
    std::filesystem::current_path(scratch);
    WindowSpec layout;
    layout.left = 64, layout.top = 9, layout.right = 79, layout.bottom = 17, layout.framed = true,
    layout.hidden = true;
    plugboardWindow = console.OpenWindow(layout);
    console.SelectWindow(Console::kFullScreenWindow);
  }
  ~Harness() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  }

  void EmptyScratch() {
    for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
      std::error_code ignored;
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
};

using fuzzing::Check;

void CheckSession(Session& s) {
  const MachineState& m = s.machine;
  const MachineRecord& record = RecordOf(m);
  Check(m.machineIndex < MachineTable().size(), "a machine of the table");
  Check(m.wheelCount == record.places, "wheel count of the model");
  for (int i = 1; i <= m.wheelCount; ++i) {
    Check(m.position[i] < 26 && m.basicSetting[i] < 26 && m.ringSetting[i] < 26, "letters 0-25");
    if (i == 4 && !record.greekWheel) continue;  // a reflector's place
    if (record.libraryWheels) {
      Check(m.wheelOrder[i] >= 1 && m.wheelOrder[i] <= kLibraryWheels, "library wheel");
    } else {
      Check(NamesWheel(m, m.wheelOrder[i]), "a wheel of the machine");
    }
  }
  if (HasUkwD(m)) {
    // A reflector: every letter to another, and back, B with O.
    Check(m.ukwDWiring[1] == 'O', "UKW-D fixed pair");
    for (int x = 0; x < 26; ++x) {
      const Word y = LetterIndex(m.ukwDWiring[x]);
      Check(y < 26 && y != x && LetterIndex(m.ukwDWiring[y]) == x, "UKW-D a reflector");
    }
  } else {
    Check(m.reflectorChoice < (record.libraryWheels ? kLibraryReflectors : 3), "reflector");
  }
  if (m.uhrActive) {
    Check(m.uhrPosition < kUhrPositions, "Uhr position");
    bool used[26] = {};
    for (char c : m.uhrPairs) {
      const Word x = LetterIndex(c);
      Check(x < 26 && !used[x], "Uhr: twenty letters, each once");
      used[x] = true;
    }
  }
  for (int k = 0; k < 26; ++k) {
    const Word p = LetterIndex(m.plugboard[k]);
    Check(p < 26 && LetterIndex(m.plugboard[p]) == k, "plugboard involution");
  }
  const RunOptions& r = s.run;
  Check(std::memchr(r.targetName, '\0', sizeof r.targetName) != nullptr, "target name ends");
  Check(!r.singleTarget || IsOpen(r.targetFile), "common target open");
  Check(r.autoKeyMode <= 2, "message-key mode");
  for (int i = 1; i <= 4; ++i) Check(r.messageKey[i] < 26, "message key letters");
  // A copy, so the next string still starts from the positions it set.
  static MachineState copy;
  copy = m;
  BuildWheelTables(copy, s.wheels);
  for (Word x = 0; x < 30; ++x) Check(PressKey(copy, s.trace, x % 26) < 26, "lamp A-Z");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;
  if (size == 0) return 0;
  const std::uint8_t control = data[0];

  static Session session;
  session = Session{};
  // Bit 5: the empty library a configuration file of comments leaves.
  session.wheels = (control & 32) != 0 ? WheelSet{} : BuiltInWheelSet();
  session.run.interactive = (control & 1) != 0;
  session.run.statusShown = (control & 4) != 0;
  StartMachine(session);

  OptionContext context = MakeOptionContext(session, harness.console);
  context.plugboardWindow = (control & 2) != 0 ? harness.plugboardWindow : kNoWindow;

  static const char* const kModels[] = {"", "M4", "MD", "M3 SABCD"};
  char text[kTextSize];
  harness.console.HideWindow(harness.plugboardWindow);
  harness.console.SelectWindow(Console::kFullScreenWindow);
  {
    try {
      ApplyOptions(context, kModels[(control >> 3) & 3]);
      std::size_t pos = 1;
      while (pos < size) {
        std::size_t length = 0;
        while (pos < size && data[pos] != 0 && length < sizeof text - 1) {
          const char ch = static_cast<char>(data[pos++]);
          text[length++] = ch == '/' ? '_' : ch;
        }
        text[length] = '\0';
        if (pos < size && data[pos] == 0) ++pos;
        const RedrawSet redraw = ApplyOptions(context, text);
        CheckSession(session);
        if (redraw.rebuildTables) BuildWheelTables(session.machine, session.wheels);
        WriteSettingsReport(harness.console, session.machine, session.run);
        WritePlugboardPairs(harness.console, session.machine);
      }
    } catch (const ProgramExit& exit) {
      // The help option in batch mode, or a target the file layer refused.
      Check(exit.status == 0 || exit.status == 1, "exit status of the option language");
    }
  }
  if (IsOpen(session.run.targetFile)) CloseFile(session.run.targetFile);
  harness.EmptyScratch();
  return 0;
}
