#include "console/command_loop.h"

#include "console/views.h"
#include "console/window_set.h"
#include "engine/machine_table.h"
#include "runtime/file.h"
#include "runtime/messages.h"
#include "runtime/services.h"

#include <cstddef>
#include <cstring>

namespace tromlex {

namespace {

constexpr std::uint8_t kLightGrey = 7, kBlack = 0;

int Upper(int key) { return key >= 'a' && key <= 'z' ? key - ('a' - 'A') : key; }

int StopStatus() { return 128 + PendingStopSignal(); }

// Every way out of the loop keeps every letter of the target.
int EndLoop(Interactive& m, int status) {
  CloseTarget(m.session.run);
  m.console.SelectWindow(m.windows.mainWindow);
  m.console.SetTextColour(kLightGrey);
  m.console.SetBackColour(kBlack);
  CloseWindowSet(m.console, m.windows);
  return status;
}

void EncipherLetter(Interactive& m, int key) {
  Session& s = m.session;
  const Word output = PressKey(s.machine, s.trace, static_cast<Word>(key - 'A'));
  const char outputLetter = IndexLetter(output);
  // Each letter reaches the file as it is typed: a kill, a crash or a full
  // disk loses none of the letters before it, and a write error is told at
  // the key that met it.
  if (s.run.toTarget) {
    const GroupBreak gap = s.run.groups.BeforeLetter();
    if (gap == GroupBreak::kBlank) WriteChar(s.run.targetFile, ' ');
    if (gap == GroupBreak::kLineEnd) WriteLineEnd(s.run.targetFile);
    WriteChar(s.run.targetFile, outputLetter);
    FlushFile(s.run.targetFile);
  }
  if (s.run.debug) {
    m.console.SelectWindow(m.windows.debugWindow);
    m.console.WriteLine();
    ShowTraceLine(m.console, s.trace);
    m.console.SelectWindow(m.windows.mainWindow);
  }
  ShowKeystroke(m.console, m.picture, s.machine, s.run, static_cast<char>(key), outputLetter);
}

void Back(Interactive& m) {
  Session& s = m.session;
  StepBack(s.machine);
  DrawWheelLetters(m.console, s.machine, s.run);
  RewindTapes(m.console, m.picture);
  if (!s.run.toTarget) return;
  TextFile& target = s.run.targetFile;
  MoveTargetBackToLetter(target);
  // The gap before a letter that began a group goes with it, so that the
  // next letter puts it back; a stream keeps what it was given.
  if (IsOpen(target) && !IsStream(target) && s.run.groups.TakeBack()) MoveTargetBackOverGap(target);
}

void Reset(Interactive& m) {
  Session& s = m.session;
  ResetPositions(s.machine);
  DrawWheelLetters(m.console, s.machine, s.run);
  ClearTapes(m.console, m.picture);
  if (s.run.toTarget) {
    WriteLineEnd(s.run.targetFile);
    s.run.groups.EndTextForNow();
    FlushFile(s.run.targetFile);
  }
}

// Raises or hides one overlay as its flag says; the main window stays the
// one that is written to.
void ShowOverlay(Interactive& m, WindowHandle window, bool shown) {
  if (shown) {
    m.console.RaiseWindow(window);
    m.console.SelectWindow(m.windows.mainWindow);
  } else {
    m.console.HideWindow(window);
  }
}

void ToggleStatus(Interactive& m) {
  RunOptions& run = m.session.run;
  run.statusShown = !run.statusShown;
  ShowOverlay(m, m.windows.statusWindow, run.statusShown);
  // Model D and the machines like it have no plugboard to show.
  ShowOverlay(m, m.windows.plugboardWindow, run.statusShown && HasPlugboard(m.session.machine));
}

void ToggleWiring(Interactive& m) {
  RunOptions& run = m.session.run;
  run.wiringShown = !run.wiringShown;
  ShowOverlay(m, m.windows.wiringWindow, run.wiringShown);
}

void ToggleDebug(Interactive& m) {
  RunOptions& run = m.session.run;
  run.debug = !run.debug;
  ShowOverlay(m, m.windows.debugWindow, run.debug);
}

enum class LineEnd { kEnter, kEndOfInput, kStop };

// The input line as it is typed: the prompt and the typed characters, from
// column 1. Where they are longer than the line's columns, the prompt and
// then the first characters give way at the left, so the line always shows
// every character that Enter will apply, the last one typed at its end.
void ShowTypedLine(Console& c, const char* prompt, const char* line, std::size_t length) {
  const WindowSpec window = InputLineWindowSpec();
  const std::size_t columns = static_cast<std::size_t>(window.right - window.left + 1);
  const std::size_t promptLength = std::strlen(prompt);
  const std::size_t total = promptLength + length;
  const std::size_t skip = total > columns ? total - columns : 0;
  c.MoveTo(1, 1);
  for (std::size_t k = skip; k < total; ++k) {
    c.WriteChar(k < promptLength ? prompt[k] : line[k - promptLength]);
  }
  const std::size_t shown = total - skip;
  c.WriteRepeated(' ', static_cast<int>(columns - shown));
  c.MoveTo(static_cast<int>(shown + 1), 1);
}

// The console's line reading, told apart by how the line ended: only Enter
// confirms it. The end of input or a stop signal while a "Z" name is half
// typed must not create (and so empty) a file of that name.
LineEnd ReadOptionLine(Console& c, const char* prompt, char* line, std::size_t size) {
  constexpr std::size_t kMaxTyped = 80;
  const std::size_t limit = size - 1 < kMaxTyped ? size - 1 : kMaxTyped;
  std::size_t length = 0;
  LineEnd end = LineEnd::kEnter;
  ShowTypedLine(c, prompt, line, length);
  c.ShowCursor();
  for (;;) {
    const int key = c.ReadKey();
    if (key == '\r' || key == '\n') break;
    if (key == kKeyEndOfInput || key == kKeyStop) {
      end = key == kKeyStop ? LineEnd::kStop : LineEnd::kEndOfInput;
      break;
    }
    if (key == '\b' || key == 0x7F) {
      if (length == 0) continue;
      --length;
    } else if (key < 0x20 || key > 0xFF || length >= limit) {
      continue;
    } else {
      line[length++] = static_cast<char>(key);
    }
    ShowTypedLine(c, prompt, line, length);
  }
  line[length] = '\0';
  c.HideCursor();  // the input-line window has no cursor of its own
  c.WriteLine();
  return end;
}

// False when the input ended or a stop signal arrived while the line was
// read; the line is then not applied and *status holds the exit status.
bool Setup(Interactive& m, int* status) {
  Console& c = m.console;
  Session& s = m.session;
  // The help window is never cleared: the usage text is appended each time
  // and its last lines end up in view.
  c.RaiseWindow(m.windows.helpWindow);
  ApplyOptions(m.options, "H");

  char line[kTextSize] = {};
  c.RaiseWindow(m.windows.inputLineWindow);
  c.ClearWindow();
  const LineEnd end = ReadOptionLine(c, "> ", line, sizeof line);
  c.HideWindow(m.windows.inputLineWindow);
  c.HideWindow(m.windows.helpWindow);
  if (end == LineEnd::kStop || PendingStopSignal() != 0) {
    c.SelectWindow(m.windows.mainWindow);
    *status = StopStatus();
    return false;
  }
  if (end == LineEnd::kEndOfInput) {
    c.SelectWindow(m.windows.mainWindow);
    *status = 0;
    return false;
  }

  // The hidden input-line window is still current, so whatever the options
  // write (the usage text of an "H") is not seen.
  const RedrawSet redraw = ApplyOptions(m.options, line, OptionSource::kKeyboard);
  c.SelectWindow(m.windows.mainWindow);
  if (redraw.redrawFrames) DrawWheelFrames(c, s.machine, s.run);
  if (redraw.rebuildTables) BuildWheelTables(s.machine, s.wheels);
  // Under model D the tables carry the notches, which a ring setting moves:
  // the window letters are drawn again so that the red notch mark follows.
  if (redraw.redrawLetters || redraw.rebuildTables) DrawWheelLetters(c, s.machine, s.run);

  c.SelectWindow(m.windows.statusWindow);
  c.ClearWindow();
  WriteSettingsReport(c, s.machine, s.run);
  // The pair list always fills the same cells, so it needs no clearing.
  c.SelectWindow(m.windows.plugboardWindow);
  c.MoveTo(1, 1);
  WritePlugboardPairs(c, s.machine);
  c.SelectWindow(m.windows.wiringWindow);
  c.ClearWindow();
  DrawWiringView(c, s.machine, s.wheels);
  c.SelectWindow(m.windows.mainWindow);
  return true;
}

enum class Answer { kYes, kNo, kEndOfInput, kStop };

Answer AskQuit(Interactive& m) {
  Console& c = m.console;
  c.SetTextColour(kLightGrey);
  // The answers are letters in every language (the catalogue's "J"/"Y" and "N").
  const int yes = Upper(static_cast<unsigned char>(Text(Msg::kQuitYes)[0]));
  const int no = Upper(static_cast<unsigned char>(Text(Msg::kQuitNo)[0]));
  c.MoveTo(kQuitPromptColumn, 25);
  c.WriteText(Text(Msg::kQuitPrompt));
  for (;;) {
    const int key = c.ReadKey();
    if (key == kKeyStop) return Answer::kStop;
    if (key == kKeyEndOfInput) return Answer::kEndOfInput;
    const int upper = Upper(key);
    if (upper == yes) return Answer::kYes;
    if (upper == no) break;
  }
  // Column 80 of the last row is never written: the main window wraps and
  // would scroll.
  c.MoveTo(kQuitPromptColumn, 25);
  c.WriteRepeated(' ', static_cast<int>(MaxColumns(Msg::kQuitPrompt)));
  return Answer::kNo;
}

}  // namespace

void CloseTarget(RunOptions& run) {
  if (!IsOpen(run.targetFile)) return;
  TruncateAtPosition(run.targetFile);
  CloseFile(run.targetFile);
}

void MoveTargetBackToLetter(TextFile& target) {
  // A pipe or a device has taken its letters for good.
  if (!IsOpen(target) || IsStream(target)) return;
  // Read through the target's own handle: the file may have been renamed or
  // made unreadable by name since it was created.
  std::int64_t position = GetPosition(target);
  int ch = 0;
  while (position > 0 && !(ch >= 'A' && ch <= 'Z')) {
    --position;
    ch = ReadByteAt(target, position);
  }
  SetPosition(target, position);
}

void MoveTargetBackOverGap(TextFile& target) {
  if (!IsOpen(target) || IsStream(target)) return;
  std::int64_t position = GetPosition(target);
  while (position > 0) {
    const int ch = ReadByteAt(target, position - 1);
    if (ch >= 'A' && ch <= 'Z') break;
    --position;
  }
  SetPosition(target, position);
}

int RunCommandLoop(Interactive& m) {
  for (;;) {
    const int key = m.console.ReadKey();
    if (key == kKeyStop) return EndLoop(m, StopStatus());
    if (key == kKeyEndOfInput) return EndLoop(m, 0);
    const int upper = Upper(key);
    if (upper >= 'A' && upper <= 'Z') {
      EncipherLetter(m, upper);
      continue;
    }
    switch (upper) {
      case '1':
        ToggleStatus(m);
        break;
      case '2':
        ToggleWiring(m);
        break;
      case '3':
        ToggleDebug(m);
        break;
      case '-':
        Back(m);
        break;
      case '*':
        Reset(m);
        break;
      case '/': {
        int status = 0;
        if (!Setup(m, &status)) return EndLoop(m, status);
        break;
      }
      case '#':
        switch (AskQuit(m)) {
          case Answer::kYes:
          case Answer::kEndOfInput:
            return EndLoop(m, 0);
          case Answer::kStop:
            return EndLoop(m, StopStatus());
          case Answer::kNo:
            break;
        }
        break;
      default:
        break;  // a key without a character reads as 0 and lands here
    }
  }
}

}  // namespace tromlex
