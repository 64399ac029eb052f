// The help text, from the message catalogue.
#include "engine/machine_table.h"
#include "options/long_options.h"
#include "options/option_letters.h"
#include "options/options.h"
#include "runtime/messages.h"
#include "runtime/services.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace tromlex {

namespace {

constexpr unsigned kHelpWindowColumns = 60;
// The width of the lines the POSIX additions write.
constexpr std::size_t kAdditionsColumns = 72;

// The help window shows the interactive lines in 60 columns; the batch
// lines and the POSIX additions are held to 72.
static_assert(MaxColumns(Msg::kUsagePicture) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageHeading) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageFurtherHeading) + 12 <= kHelpWindowColumns);
static_assert(MaxColumns(Msg::kUsageG) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageM) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageR) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageS) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageSUhr) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageU) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageV) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageW) <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageZInteractive) <= kHelpWindowColumns);
// The model line goes on in rows under its letters; the reflector line ends
// in up to six letters with their "/"s and "D{pq}", the wheel line in up to
// eight digits with their "/"s.
static_assert(MaxColumns(Msg::kUsageMStart) + 8 <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageUStart) + MaxColumns(Msg::kUsageUSettable) <=
                  kHelpWindowColumns &&
              MaxColumns(Msg::kUsageUStart) + 12 + 5 <= kHelpWindowColumns &&
              MaxColumns(Msg::kUsageWStart) + 15 <= kHelpWindowColumns);
static_assert(MaxColumns(Msg::kUsageSyntax) <= kAdditionsColumns &&
              MaxColumns(Msg::kUsageA) <= kAdditionsColumns &&
              MaxColumns(Msg::kUsageD) <= kAdditionsColumns &&
              MaxColumns(Msg::kUsageH) <= kAdditionsColumns &&
              MaxColumns(Msg::kUsageZBatch) <= kAdditionsColumns &&
              MaxColumns(Msg::kUsagePosix) <= kAdditionsColumns &&
              MaxColumns(Msg::kUsageLongQuiet) <= kAdditionsColumns &&
              MaxColumns(Msg::kUsageLongVersion) <= kAdditionsColumns &&
              MaxColumns(Msg::kUsageLongPrintConfig) <= kAdditionsColumns &&
              MaxColumns(Msg::kUsageLongGroups) <= kAdditionsColumns &&
              MaxColumns(Msg::kUsageLongLine) <= kAdditionsColumns &&
              MaxColumns(Msg::kUsageLongPrepare) <= kAdditionsColumns &&
              MaxColumns(Msg::kUsageLongNewKey) <= kAdditionsColumns &&
              MaxColumns(Msg::kUsageLongLanguage) + 3 * kLanguageCount <= kAdditionsColumns &&
              MaxColumns(Msg::kUsageFurtherMachines) <= kAdditionsColumns &&
              MaxColumns(Msg::kUsageUkwDMachines) + 20 <= kAdditionsColumns &&
              MaxColumns(Msg::kUsageUhrMachines) + 12 <= kAdditionsColumns);

// The usage text of models D, M3 and M4, its option lines as they are
// fixed; the rows of the option table carry the same lines.
constexpr Msg kFixedBatchOptions[] = {
    Msg::kUsageA, Msg::kUsageD, Msg::kUsageG, Msg::kUsageH, Msg::kUsageM,
    Msg::kUsageR, Msg::kUsageS, Msg::kUsageU, Msg::kUsageW, Msg::kUsageZBatch,
};
constexpr Msg kFixedInteractiveOptions[] = {
    Msg::kUsageG, Msg::kUsageM, Msg::kUsageR, Msg::kUsageS,
    Msg::kUsageU, Msg::kUsageV, Msg::kUsageW, Msg::kUsageZInteractive,
};

// The characters of a UTF-8 text: its columns on the screen.
std::size_t Columns(const char* text) {
  std::size_t n = 0;
  for (const char* p = text; *p != '\0'; ++p) n += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
  return n;
}

// The machine's name in the current language: a few have one of their own.
const char* MachineName(const MachineRecord& record) {
  switch (record.modelChar) {
    case 'D':
      return Text(Msg::kMachineModelD);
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

void WritePicture(Console& console) {
  console.WriteLine();
  WriteMessageLine(console, Msg::kUsagePicture);
  console.WriteLine();
  WriteMessageLine(console, Msg::kUsageSyntax);
  console.WriteLine();
}

// The option list for a further machine: the lines of the option table
// listed in the mode, those that depend on the machine written for it.
void ShowFurtherOptions(Console& console, bool interactive, const MachineState& machine) {
  const MachineRecord& record = RecordOf(machine);
  UsageWriter out(console, interactive);
  WriteMessage(out.Begin(), Msg::kUsageFurtherHeading,
               {MessageArgument::Plain(MachineName(record))});
  for (const OptionLetter& row : OptionLetters()) {
    if ((row.listed & ModeOf(interactive)) == 0) continue;
    if (row.furtherUsage != nullptr) {
      row.furtherUsage(out, record);
    } else {
      out.Line(UsageLine(row, interactive));
    }
  }
  out.Finish();
}

// The order of the model line: the machines of the fixed usage text first,
// then the lever machines (fixed reflector, settable reflector, UKW-D
// alone), then the cog machines.
int MechanismRank(const MachineRecord& record) {
  if (record.fixedUsage) return 0;
  if (record.stepping == Stepping::kCog) return 4;
  if (record.ukwDOnly) return 3;
  return record.reflectorPlace == ReflectorPlace::kFixed ? 1 : 2;
}

}  // namespace

void UsageWriter::Line(const char* text) { Begin().WriteText(text); }

Console& UsageWriter::Begin() {
  if (lineOpen_) console_.WriteLine();
  lineOpen_ = true;
  return console_;
}

void UsageWriter::Finish() {
  if (lineOpen_ && !interactive_) console_.WriteLine();
  lineOpen_ = interactive_ && lineOpen_;
}

// Every model character, in two rows or more, so that the line fits the help
// window's 60 columns; the cog machines begin a row of their own.
void WriteFurtherModelLines(UsageWriter& out, const MachineRecord&) {
  const char* const start = Text(Msg::kUsageMStart);
  const int indent = static_cast<int>(Columns(start));
  std::vector<const MachineRecord*> ordered;
  for (const MachineRecord& record : MachineTable()) ordered.push_back(&record);
  const std::size_t count = ordered.size();
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const MachineRecord* a, const MachineRecord* b) {
                     return MechanismRank(*a) < MechanismRank(*b);
                   });
  Console& console = out.Begin();
  console.WriteText(start);
  int column = indent;
  for (std::size_t k = 0; k < count; ++k) {
    const bool cogStarts =
        MechanismRank(*ordered[k]) == 4 && k > 0 && MechanismRank(*ordered[k - 1]) != 4;
    if (cogStarts || column + 2 > static_cast<int>(kHelpWindowColumns)) {
      out.Begin();
      for (int c = 0; c < indent; ++c) console.WriteChar(' ');
      column = indent;
    }
    console.WriteChar(ordered[k]->modelChar);
    column += 1;
    if (k + 1 < count) {
      console.WriteChar('/');
      column += 1;
    }
  }
}

void WriteFurtherPlugboardLine(UsageWriter& out, const MachineRecord& record) {
  if (record.uhr) {
    out.Line(Msg::kUsageSUhr);
  } else if (record.plugboard) {
    out.Line(FindOptionLetter('S')->usage);
  }
}

void WriteFurtherReflectorLine(UsageWriter& out, const MachineRecord& record) {
  Console& console = out.Begin();
  WriteMessage(console, Msg::kUsageUStart);
  if (record.ukwDOnly) {
    console.WriteString("D{pq}");
  } else if (record.reflectorPlace != ReflectorPlace::kFixed) {
    WriteMessage(console, Msg::kUsageUSettable);
  } else if (record.reflectorLetters[0] == '\0') {
    console.WriteChar('0');
  } else {
    for (const char* r = record.reflectorLetters; *r != '\0'; ++r) {
      console.WriteChar(*r);
      if (r[1] != '\0' || record.ukwD) console.WriteChar('/');
    }
    if (record.ukwD) console.WriteString("D{pq}");
  }
}

// The wheels by their numbers: 1/.../5 when they run on from 1, else each.
void WriteFurtherWheelLine(UsageWriter& out, const MachineRecord& record) {
  Console& console = out.Begin();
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
}

void ShowUsage(Console& console, bool interactive, const MachineState& machine) {
  if (RecordOf(machine).fixedUsage) {
    ShowUsage(console, interactive);
    return;
  }
  WritePicture(console);
  ShowFurtherOptions(console, interactive, machine);
}

void ShowUsage(Console& console, bool interactive) {
  WritePicture(console);
  WriteMessageLine(console, Msg::kUsageHeading);
  UsageWriter out(console, interactive);
  if (interactive) out.Line("");
  for (Msg line : FixedOptionLines(interactive)) out.Line(line);
  out.Finish();
}

std::span<const Msg> FixedOptionLines(bool interactive) {
  if (interactive) return kFixedInteractiveOptions;
  return kFixedBatchOptions;
}

// What the program adds to the usage text on POSIX, in its style.
void ShowPosixAdditions(Console& console) {
  WriteMessageLine(console, Msg::kUsagePosix);
  std::string languages;
  for (const char* code : kLanguageCodes) {
    if (!languages.empty()) languages += '/';
    languages += code;
  }
  for (const LongOptionRow& row : LongOptions()) {
    if (row.listed)
      WriteMessageLine(console, row.help, {MessageArgument::Plain(languages.c_str())});
  }
  console.WriteLine();
  WriteMessageLine(console, Msg::kUsageFurtherMachines);
  // The machines beyond those of the fixed usage text, as many to a line as
  // fit.
  std::size_t column = 0;
  for (const MachineRecord& record : MachineTable()) {
    if (record.fixedUsage) continue;
    const char* name = MachineName(record);
    const std::size_t width = 4 + Columns(name);
    if (column > 0 && column + 1 + width > kAdditionsColumns) {
      console.WriteLine();
      column = 0;
    }
    console.WriteString(column == 0 ? " M" : "  M");
    console.WriteChar(record.modelChar);
    console.WriteChar(' ');
    console.WriteText(name);
    column += column == 0 ? width : width + 1;
  }
  if (column > 0) console.WriteLine();
  // The machines that take each of the two parts; a list too long for its
  // line goes on under the text.
  auto names = [&](Msg start, bool (*takes)(const MachineRecord&)) {
    WriteMessage(console, start);
    std::size_t at = Columns(Text(start));
    const char* separator = " (";
    for (const MachineRecord& record : MachineTable()) {
      if (!takes(record)) continue;
      const char* machine = MachineName(record);
      const std::size_t name = Columns(machine);
      if (at + std::strlen(separator) + name + 1 > kAdditionsColumns) {
        console.WriteString(separator[0] == ' ' ? " (" : ",");
        console.WriteLine();
        console.WriteString("              ");
        at = 14;
      } else {
        console.WriteString(separator);
        at += std::strlen(separator);
      }
      console.WriteText(machine);
      at += name;
      separator = ", ";
    }
    WriteTextLine(console, ")");
  };
  names(Msg::kUsageUkwDMachines, [](const MachineRecord& r) { return r.ukwD || r.ukwDOnly; });
  names(Msg::kUsageUhrMachines, [](const MachineRecord& r) { return r.uhr; });
}

}  // namespace tromlex
