// Arbitrary bytes as option strings. The first byte chooses the run: bit 0
// batch or interactive mode, bit 1 whether the plugboard window exists, bit 2
// whether the status windows are shown, bits 3-4 a model string applied
// before. The rest, split at every byte 0x00, is a series of option strings
// applied one after another, as the Setup command does.
//
// Target files go to a scratch directory, emptied after every input. A "/" in an input becomes "_", so
// that no name can leave it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "options/options.h"
#include "options/session.h"
#include "runtime/headless.h"
#include "runtime/services.h"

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
    WindowSpec spec;
    spec.left = 64, spec.top = 9, spec.right = 79, spec.bottom = 17, spec.framed = true, spec.hidden = true;
    plugboardWindow = console.OpenWindow(spec);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;
  if (size == 0) return 0;
  const std::uint8_t control = data[0];

  static Session session;
  session = Session{};
  session.wheels = BuiltInWheelSet();
  session.run.interactive = (control & 1) != 0;
  session.run.statusShown = (control & 4) != 0;
  BuildEntryTable(session.machine);

  OptionContext context = MakeOptionContext(session, harness.console);
  context.plugboardWindow = (control & 2) != 0 ? harness.plugboardWindow : kNoWindow;

  static const char* const kModels[] = {"", "M4", "MD", "M3 SABCD"};
  char text[kTextSize];
  harness.console.HideWindow(harness.plugboardWindow);
  harness.console.SelectWindow(Console::kFullScreenWindow);
  {
    try {
      ApplyOptions(context, "M3 S*");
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
        if (redraw.rebuildTables) BuildWheelTables(session.machine, session.wheels);
        WriteSettingsReport(harness.console, session.machine, session.run);
        WritePlugboardPairs(harness.console, session.machine);
      }
    } catch (const ProgramExit&) {
      // The help option in batch mode, or a target the file layer refused.
    }
  }
  if (IsOpen(session.run.targetFile)) CloseFile(session.run.targetFile);
  harness.EmptyScratch();
  return 0;
}
