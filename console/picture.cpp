#include "console/picture.h"

#include "engine/machine_table.h"
#include "options/banner.h"

namespace tromlex {

namespace {

constexpr std::uint8_t kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kMagenta = 5;
constexpr std::uint8_t kLightGrey = 7, kDarkGrey = 8, kLightBlue = 9, kLightRed = 12;
constexpr std::uint8_t kLightMagenta = 13, kYellow = 14;

static_assert(kLitLampAttribute == kYellow + 16 * kGreen);
static_assert(kNotchLetterAttribute == kLightRed + 16 * kBlack);

constexpr int kInputTapeRow = 21, kOutputTapeRow = 23;

char Letter(unsigned index) { return static_cast<char>('A' + index % 26); }

void DrawTape(Console& console, const char* tape, int row) {
  console.MoveTo(2, row);
  console.WriteString(tape, kTapeLength);
}

void DrawTapes(Console& console, const Picture& picture) {
  console.SetTextColour(kGreen);
  DrawTape(console, picture.inputTape, kInputTapeRow);
  DrawTape(console, picture.outputTape, kOutputTapeRow);
}

// Cell k (1-39) holds its symbol at place 2k-2.
void PushLetter(char* tape, char letter) {
  for (int k = 1; k < kTapeCells; ++k) tape[2 * k - 2] = tape[2 * k];
  tape[2 * kTapeCells - 2] = letter;
}

void PullBack(char* tape) {
  for (int k = kTapeCells - 1; k >= 1; --k) tape[2 * k] = tape[2 * k - 2];
  tape[0] = '-';
}

void DrawLamp(Console& console, const Picture& picture, char letter, std::uint8_t foreground,
              std::uint8_t background) {
  const LampPosition& lamp = picture.lampPositions[static_cast<unsigned char>(letter - 'A') % 26];
  console.MoveTo(lamp.column, lamp.row);
  console.SetTextColour(foreground);
  console.SetBackColour(background);
  console.WriteChar(letter);
  console.SetBackColour(kBlack);
}

void DrawTapeRow(Console& console, char left, char right) {
  console.WriteChar(left);
  console.WriteRepeated('\xC4', kTapeLength);
  console.WriteChar(right);
}

void DrawBannerRow(Console& console, int row, std::uint8_t colour) {
  console.MoveTo(1, row);
  console.WriteChar('\xB3');
  console.SetTextColour(colour);
  console.WriteText(BannerLine().c_str());
  console.SetTextColour(kDarkGrey);
  console.WriteChar('\xB3');
}

}  // namespace

void DrawWheelFrames(Console& console, const MachineState& machine, const RunOptions& run) {
  for (int row = 4; row <= 12; ++row) {
    console.MoveTo(29, row);
    console.WriteRepeated(' ', 15);
  }
  struct FrameRow {
    int row;
    const char* text;
    std::uint8_t colour;
  };
  static constexpr FrameRow kRows[] = {
      {4, "\xDA\xC4\xBF", kLightBlue},  {5, "\xB3\xB1\xB3", kCyan},
      {6, "\xB3\xB1\xB3", kCyan},       {7, "\xC6\xCD\xB5", kLightGrey},
      {8, "\xB3 \xB3", kLightGrey},     {9, "\xC6\xCD\xB5", kLightGrey},
      {10, "\xB3\xB1\xB3", kCyan},      {11, "\xB3\xB1\xB3", kCyan},
      {12, "\xC0\xC4\xD9", kLightBlue},
  };
  const int n = SettingPlaces(machine);
  for (int i = 1; i <= n; ++i) {
    const int x = run.firstWheelColumn + 4 * (i - 1);
    for (const FrameRow& r : kRows) {
      console.MoveTo(x, r.row);
      console.SetTextColour(r.colour);
      console.WriteString(r.text);
    }
  }
}

void DrawWheelLetters(Console& console, const MachineState& machine, const RunOptions& run) {
  const int n = SettingPlaces(machine);
  for (int i = 1; i <= n; ++i) {
    const int slot = n + 1 - i;
    // A UKW-D in the M4 fills the greek wheel's room: its frame stays empty.
    if (slot == 4 && RecordOf(machine).greekWheel && !SlotHoldsWheel(machine, 4)) continue;
    const int x = run.firstWheelColumn + 1 + 4 * (i - 1);
    const unsigned p = machine.position[slot] % 26;
    const bool atNotch = AtTurnover(machine, slot, static_cast<Word>(p));
    const struct {
      int row;
      unsigned letter;
      std::uint8_t colour;
    } cells[] = {
        {5, p + 2, kMagenta},   {6, p + 1, kMagenta},   {8, p, atNotch ? kLightRed : kLightMagenta},
        {10, p + 25, kMagenta}, {11, p + 24, kMagenta},
    };
    for (const auto& cell : cells) {
      console.MoveTo(x, cell.row);
      console.SetTextColour(cell.colour);
      console.WriteChar(Letter(cell.letter));
    }
  }
  console.SetTextColour(kMagenta);
}

void DrawLampBoard(Console& console, Picture& picture) {
  console.SetTextColour(kLightGrey);
  console.SetBackColour(kBlue);
  struct LampRow {
    int first, count, column, row;
  };
  static constexpr LampRow kRows[] = {{0, 9, 24, 14}, {9, 8, 26, 16}, {17, 9, 24, 18}};
  for (const LampRow& r : kRows) {
    for (int k = 0; k < r.count; ++k) {
      const char letter = KeyboardOrder[r.first + k];
      LampPosition& lamp = picture.lampPositions[letter - 'A'];
      lamp.column = static_cast<std::uint16_t>(r.column + 3 * k);
      lamp.row = static_cast<std::uint16_t>(r.row);
      console.MoveTo(lamp.column, lamp.row);
      console.WriteChar(letter);
    }
  }
  console.SetBackColour(kBlack);
}

void DrawTapeFrame(Console& console) {
  console.SetTextColour(kDarkGrey);
  console.SetBackColour(kBlack);
  // Each row is placed explicitly rather than left to the main window's
  // wrap; the cells written are the same.
  console.MoveTo(1, 20);
  DrawTapeRow(console, '\xDA', '\xBF');
  DrawBannerRow(console, kInputTapeRow, kGreen);
  console.MoveTo(1, 22);
  DrawTapeRow(console, '\xC3', '\xB4');
  DrawBannerRow(console, kOutputTapeRow, kBlue);
  console.MoveTo(1, 24);
  DrawTapeRow(console, '\xC0', '\xD9');
}

void ClearTapes(Console& console, Picture& picture) {
  for (char* tape : {picture.inputTape, picture.outputTape}) {
    for (int place = 0; place < kTapeLength; ++place) tape[place] = place % 2 == 0 ? '-' : ' ';
    tape[kTapeLength] = '\0';
  }
  DrawTapes(console, picture);
}

void RewindTapes(Console& console, Picture& picture) {
  PullBack(picture.inputTape);
  PullBack(picture.outputTape);
  DrawTapes(console, picture);
}

void ShowKeystroke(Console& console, Picture& picture, const MachineState& machine,
                   const RunOptions& run, char input, char output) {
  DrawLamp(console, picture, output, kYellow, kGreen);
  DrawWheelLetters(console, machine, run);
  PushLetter(picture.inputTape, input);
  PushLetter(picture.outputTape, output);
  DrawTapes(console, picture);
  console.Delay(run.delayMs);
  DrawLamp(console, picture, output, kLightGrey, kBlue);
}

}  // namespace tromlex
