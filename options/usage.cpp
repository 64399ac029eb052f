// The help text, from the message catalogue.
#include "engine/machine_table.h"
#include "options/options.h"
#include "runtime/messages.h"
#include "runtime/services.h"

#include <cstring>
#include <initializer_list>
#include <string>

namespace tromlex {

namespace {

// The help window shows the interactive option lines in 60 columns; the
// batch help has the 78 of a stream line.
constexpr unsigned kHelpWindowColumns = 60, kBatchColumns = 78;
static_assert(MaxColumns(Msg::kUsagePicture) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageHeading) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageFurtherHeading) + 12 <= kHelpWindowColumns);
static_assert(MaxColumns(Msg::kUsageG) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageM) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageMFurther) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageR) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageS) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageSUhr) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageU) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageV) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageW) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageZInteractive) <= kHelpWindowColumns);
// The reflector line ends in up to six letters and their "/"s and "D{pq}";
// the wheel line in up to eight digits and their "/"s.
static_assert(MaxColumns(Msg::kUsageUStart) + MaxColumns(Msg::kUsageUSettable) <=
                  kHelpWindowColumns &&
              MaxColumns(Msg::kUsageUStart) + 12 + 5 <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageWStart) + 15 <= kHelpWindowColumns);
static_assert(MaxColumns(Msg::kUsageSyntax) <= kBatchColumns &&
              MaxColumns(Msg::kUsageA) <= kBatchColumns &&
              MaxColumns(Msg::kUsageD) <= kBatchColumns &&
              MaxColumns(Msg::kUsageH) <= kBatchColumns &&
              MaxColumns(Msg::kUsageZBatch) <= kBatchColumns &&
              MaxColumns(Msg::kUsagePosix) <= kBatchColumns &&
              MaxColumns(Msg::kUsagePosixMachines) <= kBatchColumns &&
              MaxColumns(Msg::kUsageLanguage) + 3 * kLanguageCount <= kBatchColumns);
// The interactive help window has ten rows: the heading, a blank and the
// eight option lines.
static_assert(MaxLines(Msg::kUsageMFurther) == 2);

void Line(Console& console, Msg id) { WriteMessageLine(console, id); }

// The machine's name in the current language: a few have one of their own.
const char* MachineName(const MachineRecord& record) {
  switch (record.modelChar) {
    case 'S':
      return Text(Msg::kMachineSwissK);
    case 'R':
      return Text(Msg::kMachineRailway);
    case 'N':
      return Text(Msg::kMachineNorway);
    default:
      return record.name;
  }
}

void ShowPicture(Console& console) {
  console.WriteLine();
  Line(console, Msg::kUsagePicture);
  console.WriteLine();
  Line(console, Msg::kUsageSyntax);
  console.WriteLine();
}

// The option list for a further machine, each line ended; the interactive
// form leaves its last line open as the specified one does.
void ShowFurtherOptions(Console& console, bool interactive, const MachineState& machine) {
  const MachineRecord& record = RecordOf(machine);
  WriteMessageLine(console, Msg::kUsageFurtherHeading,
                   {MessageArgument::Plain(MachineName(record))});
  if (!interactive) {
    Line(console, Msg::kUsageA);
    Line(console, Msg::kUsageD);
  }
  Line(console, Msg::kUsageG);
  if (!interactive) Line(console, Msg::kUsageH);
  Line(console, Msg::kUsageMFurther);
  Line(console, Msg::kUsageR);
  if (record.uhr) {
    Line(console, Msg::kUsageSUhr);
  } else if (record.plugboard) {
    Line(console, Msg::kUsageS);
  }
  WriteMessage(console, Msg::kUsageUStart);
  if (record.ukwDOnly) {
    WriteTextLine(console, "D{pq}");
  } else if (record.reflectorPlace != ReflectorPlace::kFixed) {
    Line(console, Msg::kUsageUSettable);
  } else if (record.reflectorLetters[0] == '\0') {
    WriteTextLine(console, "0");
  } else {
    for (const char* r = record.reflectorLetters; *r != '\0'; ++r) {
      console.WriteChar(*r);
      if (r[1] != '\0' || record.ukwD) console.WriteChar('/');
    }
    WriteTextLine(console, record.ukwD ? "D{pq}" : "");
  }
  if (interactive) Line(console, Msg::kUsageV);
  // The wheels by their numbers: 1/.../5 when they run on from 1, else each.
  WriteMessage(console, Msg::kUsageWStart);
  int last = 0;
  bool gap = false;
  for (int d = 1; d <= 8; ++d) {
    if (record.wheels[d].wiring == nullptr) continue;
    if (d != last + 1) gap = true;
    last = d;
  }
  if (!gap && last > 3) {
    console.WriteString("1/.../");
    console.WriteChar(static_cast<char>('0' + last));
  } else {
    for (int d = 1; d <= last; ++d) {
      if (record.wheels[d].wiring == nullptr) continue;
      console.WriteChar(static_cast<char>('0' + d));
      if (d < last) console.WriteChar('/');
    }
  }
  console.WriteLine();
  if (interactive) {
    WriteMessage(console, Msg::kUsageZInteractive);
  } else {
    Line(console, Msg::kUsageZBatch);
  }
}

}  // namespace

void ShowUsage(Console& console, bool interactive, const MachineState& machine) {
  if (RecordOf(machine).fixedUsage) {
    ShowUsage(console, interactive);
    return;
  }
  ShowPicture(console);
  ShowFurtherOptions(console, interactive, machine);
}

void ShowUsage(Console& console, bool interactive) {
  ShowPicture(console);
  Line(console, Msg::kUsageHeading);
  if (interactive) {
    console.WriteLine();
  } else {
    Line(console, Msg::kUsageA);
    Line(console, Msg::kUsageD);
  }
  Line(console, Msg::kUsageG);
  if (!interactive) Line(console, Msg::kUsageH);
  for (Msg id : {Msg::kUsageM, Msg::kUsageR, Msg::kUsageS, Msg::kUsageU}) Line(console, id);
  if (interactive) Line(console, Msg::kUsageV);
  Line(console, Msg::kUsageW);
  // The interactive form leaves its last line open, so that in the ten rows
  // of the help window the option list stays in view.
  if (interactive) {
    WriteMessage(console, Msg::kUsageZInteractive);
  } else {
    Line(console, Msg::kUsageZBatch);
  }
}

// What the program adds to the usage text on POSIX, in its style.
void ShowPosixAdditions(Console& console) {
  Line(console, Msg::kUsagePosix);
  std::string languages;
  for (const char* code : kLanguageCodes) {
    if (!languages.empty()) languages += '/';
    languages += code;
  }
  WriteMessageLine(console, Msg::kUsageLanguage, {MessageArgument::Plain(languages.c_str())});
  Line(console, Msg::kUsagePosixMachines);
}

}  // namespace tromlex
