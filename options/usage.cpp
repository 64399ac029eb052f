// The help text. Its bytes are code page 437: the umlauts, the sharp s and
// the box characters around the wheel windows are written as escapes.
#include "engine/machine_table.h"
#include "options/long_options.h"
#include "options/option_letters.h"
#include "options/options.h"
#include "runtime/services.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace tromlex {

namespace {

const char* const kPicture[] = {
    "            Reflektor  Rotor3 Rotor2 Rotor1  Stator ",
    "                -         -      -      -       -  ",
    "                C     |   C      C      C      <C  ",
    " Tromlex        B     |   B      B      B      <B  ",
    "                      v  \xDA\xC4\xBF    \xDA\xC4\xBF    \xDA\xC4\xBF         ",
    "                A         A      A      A      <A  ",
    "                         \xC0\xC4\xD9    \xC0\xC4\xD9    \xC0\xC4\xD9         ",
    "                Z         Z      Z      Z      <Z  ",
    "                -         -      -      -       -  ",
};

const char* const kSyntax = "Gebrauch:  Tromlex {(-|/)Option} [Quelldatei]";
const char* const kHeading = "Optionen:";

// The usage text of models D, M3 and M4, its option lines as they are
// fixed; the rows of the option table carry the same lines.
const char* const kSpecifiedBatchOptions[] = {
    " Av[=|[a]bcd] Auto-Schl\x81\xE1ler  v::=1/2  a,b,c,d::=A/.../Z",
    " D            Debug-Modus",
    " G(+|[a]bcd)  Grundstellung   a,b,c,d::=A/.../Z",
    " H            Hilfe",
    " Mm           Modell          m::=D/3/4",
    " R[a]bcd      Ringstellung    a,b,c,d::=A/.../Z",
    " S[*]{pq}     Steckerbrett    p,q::=A/.../Z",
    " Uu           Umkehrwalze     u::=0/B/C",
    " W[w]xyz      Walzenlage      w::=B/C  x,y,z::=1/.../8",
    " Z[d|z]       Zieldatei       d::=<Dateiname>  z::=<Anzahl>",
};
const char* const kSpecifiedInteractiveOptions[] = {
    "",
    " G(+|[a]bcd)  Grundstellung   a,b,c,d::=A/.../Z",
    " Mm           Modell          m::=D/3/4",
    " R[a]bcd      Ringstellung    a,b,c,d::=A/.../Z",
    " S[*]{pq}     Steckerbrett    p,q::=A/.../Z",
    " Uu           Umkehrwalze     u::=0/B/C",
    " Vt           Verz\x94gerung     t::=0/.../65535 (Def.: 500ms)",
    " W[w]xyz      Walzenlage      w::=B/C  x,y,z::=1/.../8",
    " Z[d]         Zieldatei       d::=<Dateiname>",
};

void WritePicture(Console& console) {
  console.WriteLine();
  for (const char* line : kPicture) WriteTextLine(console, line);
  console.WriteLine();
  WriteTextLine(console, kSyntax);
  console.WriteLine();
}

// The option list for a further machine: the lines of the option table
// listed in the mode, those that depend on the machine written for it.
void ShowFurtherOptions(Console& console, bool interactive, const MachineState& machine) {
  const MachineRecord& record = RecordOf(machine);
  UsageWriter out(console, interactive);
  Console& heading = out.Begin();
  heading.WriteString("Optionen f\x81r ");
  heading.WriteString(record.name);
  heading.WriteChar(':');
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

constexpr int kHelpWindowColumns = 60;
// The width of the lines the POSIX additions write.
constexpr std::size_t kAdditionsColumns = 72;

}  // namespace

void UsageWriter::Line(const char* text) { Begin().WriteString(text); }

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
  const char* const start = " Mm           Modell          m::=";
  const int indent = static_cast<int>(std::strlen(start));
  std::vector<const MachineRecord*> ordered;
  for (const MachineRecord& record : MachineTable()) ordered.push_back(&record);
  const std::size_t count = ordered.size();
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const MachineRecord* a, const MachineRecord* b) {
                     return MechanismRank(*a) < MechanismRank(*b);
                   });
  Console& console = out.Begin();
  console.WriteString(start);
  int column = indent;
  for (std::size_t k = 0; k < count; ++k) {
    const bool cogStarts =
        MechanismRank(*ordered[k]) == 4 && k > 0 && MechanismRank(*ordered[k - 1]) != 4;
    if (cogStarts || column + 2 > kHelpWindowColumns) {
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
    out.Line(" S[*][nn]{pq} Steckerbrett    p,q::=A/.../Z  nn::=Uhr 00-39");
  } else if (record.plugboard) {
    out.Line(FindOptionLetter('S')->usage);
  }
}

void WriteFurtherReflectorLine(UsageWriter& out, const MachineRecord& record) {
  if (record.ukwDOnly) {
    out.Line(" Uu           Umkehrwalze     u::=D{pq}");
  } else if (record.reflectorPlace != ReflectorPlace::kFixed) {
    out.Line(" Uu           Umkehrwalze     u::=0  Stellung: a in G und R");
  } else if (record.reflectorLetters[0] == '\0') {
    out.Line(" Uu           Umkehrwalze     u::=0");
  } else {
    Console& console = out.Begin();
    console.WriteString(" Uu           Umkehrwalze     u::=");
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
  console.WriteString(" Wxyz         Walzenlage      x,y,z::=");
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
  WriteTextLine(console, kHeading);
  UsageWriter out(console, interactive);
  for (const char* line : SpecifiedOptionLines(interactive)) out.Line(line);
  out.Finish();
}

std::span<const char* const> SpecifiedOptionLines(bool interactive) {
  if (interactive) return kSpecifiedInteractiveOptions;
  return kSpecifiedBatchOptions;
}

// What the program adds to the usage text on POSIX, in its style.
void ShowPosixAdditions(Console& console) {
  for (const char* line : {
           "",
           "Zus\x84tzlich:",
           " -            Quelldatei ist die Standardeingabe; ohne Quelldatei auch,",
           "              wenn die Eingabe kein Terminal ist. Ohne Z geht nur der",
           "              chiffrierte Text auf die Standardausgabe.",
           " --           Ende der Optionen, danach nur Quelldateien",
       })
    WriteTextLine(console, line);
  for (const LongOptionRow& row : LongOptions()) {
    for (const char* line = row.help; line != nullptr && *line != '\0';) {
      const char* end = std::strchr(line, '\n');
      const std::size_t length =
          end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line);
      for (std::size_t k = 0; k < length; ++k) console.WriteChar(line[k]);
      console.WriteLine();
      line = end != nullptr ? end + 1 : line + length;
    }
  }
  console.WriteLine();
  WriteTextLine(console, "Weitere Maschinen (-Mm -h zeigt die Optionen der Maschine m):");
  // The machines beyond those of the fixed usage text, as many to a line as
  // fit.
  std::size_t column = 0;
  for (const MachineRecord& record : MachineTable()) {
    if (record.fixedUsage) continue;
    const std::size_t width = 4 + std::strlen(record.name);
    if (column > 0 && column + 1 + width > kAdditionsColumns) {
      console.WriteLine();
      column = 0;
    }
    console.WriteString(column == 0 ? " M" : "  M");
    console.WriteChar(record.modelChar);
    console.WriteChar(' ');
    console.WriteString(record.name);
    column += column == 0 ? width : width + 1;
  }
  if (column > 0) console.WriteLine();
  // The machines that take each of the two parts; a list too long for its
  // line goes on under the text.
  auto names = [&](const char* start, bool (*takes)(const MachineRecord&)) {
    console.WriteString(start);
    std::size_t at = std::strlen(start);
    const char* separator = " (";
    for (const MachineRecord& record : MachineTable()) {
      if (!takes(record)) continue;
      const std::size_t name = std::strlen(record.name);
      if (at + std::strlen(separator) + name + 1 > kAdditionsColumns) {
        console.WriteString(separator[0] == ' ' ? " (" : ",");
        console.WriteLine();
        console.WriteString("              ");
        at = 14;
      } else {
        console.WriteString(separator);
        at += std::strlen(separator);
      }
      console.WriteString(record.name);
      at += name;
      separator = ", ";
    }
    WriteTextLine(console, ")");
  };
  names(" UD{pq}       UKW-D", [](const MachineRecord& r) { return r.ukwD || r.ukwDOnly; });
  names(" Snn{pq}      Enigma-Uhr in Stellung nn, zehn Paare",
        [](const MachineRecord& r) { return r.uhr; });
}

}  // namespace tromlex
