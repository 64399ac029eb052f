// The option language: one-letter options that set up the machine and the run.
//
// ApplyOptions never reports an error: a malformed argument is completed with
// defaults, a character without meaning is skipped.
#pragma once

#include "engine/mechanism.h"
#include "options/groups.h"
#include "runtime/console.h"
#include "runtime/file.h"

#include <cstdint>
#include <functional>

namespace tromlex {

struct RunOptions {
  bool interactive = true;
  bool debug = false;
  bool toTarget = false;
  bool singleTarget = false;
  std::uint16_t targetCount = 0;
  char targetName[kNameSize] = {};
  TextFile targetFile;            // written through its own buffer
  std::uint16_t autoKeyMode = 0;  // 0 none; 1, 2 the two message-key procedures
  bool sameLetterKeys = false;
  bool explicitKey = false;
  Word messageKey[5] = {};  // slots 1-4, as given with the A option
  std::uint16_t delayMs = 500;
  bool statusShown = false;
  bool wiringShown = false;
  std::uint16_t firstWheelColumn = 31;
  // The basic setting in force was drawn by G+ (no G with letters after it).
  bool basicSettingDrawn = false;
  // Output in groups (the long options --groups and --line): batch mode's
  // every output, the interactive machine's target file.
  LetterGroups groups;
};

struct RedrawSet {
  bool redrawFrames = false;   // the number of wheels may have changed
  bool rebuildTables = false;  // wheel order or ring settings changed
  bool redrawLetters = false;  // wheel positions changed
};

// What an option string acts on. plugboardWindow stays kNoWindow until the
// interactive window set exists.
struct OptionContext {
  MachineState& machine;
  const WheelSet& wheels;
  RunOptions& run;
  Console& console;
  WindowHandle plugboardWindow = kNoWindow;
  // Batch mode: called with a target name before the file is created, to
  // stop the run when creating it would empty one of its sources.
  std::function<void(const char* name)> checkTarget = nullptr;
  // The next text given to ApplyOptions lost characters at its end (the
  // command line's option words did not fit): a Z name reaching that end is
  // refused rather than cut. ApplyOptions clears it.
  bool textCut = false;
  // Called once the first pass of the next text given to ApplyOptions has
  // chosen its model, before any option of it acts (before a Z creates its
  // file). ApplyOptions clears it.
  std::function<void()> modelChosen = nullptr;
  // H came from --help: the POSIX additions follow the usage text.
  bool longHelp = false;
};

// Where an option string comes from: the command line holds the system's
// bytes, a line typed into the running program code page 437 (its Z name is
// made UTF-8 before the file is created, so "Zmü.txt" creates mü.txt).
enum class OptionSource { kCommandLine, kKeyboard };

RedrawSet ApplyOptions(OptionContext& context, const char* text,
                       OptionSource source = OptionSource::kCommandLine);

// The usage text, in the form of the current mode: for models D, M3 and M4
// the fixed text; a further machine lists its own options.
void ShowUsage(Console& console, bool interactive);
// The POSIX additions (standard input, --, the long options), after the
// usage text of --help.
void ShowPosixAdditions(Console& console);
void ShowUsage(Console& console, bool interactive, const MachineState& machine);

// The labelled settings block and the 13-entry plugboard pair list; both write
// at the current output position of the current window.
void WriteSettingsReport(Console& console, const MachineState& machine, const RunOptions& run);
void WritePlugboardPairs(Console& console, const MachineState& machine);

}  // namespace tromlex
