// The help text. Its bytes are code page 437: the umlauts, the sharp s and
// the box characters around the wheel windows are written as escapes.
#include "engine/machine_table.h"
#include "options/options.h"
#include "runtime/services.h"

#include <cstring>
#include <initializer_list>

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

const char* const kLineA = " Av[=|[a]bcd] Auto-Schl\x81\xE1ler  v::=1/2  a,b,c,d::=A/.../Z";
const char* const kLineD = " D            Debug-Modus";
const char* const kLineG = " G(+|[a]bcd)  Grundstellung   a,b,c,d::=A/.../Z";
const char* const kLineH = " H            Hilfe";
const char* const kLineM = " Mm           Modell          m::=D/3/4";
const char* const kLineR = " R[a]bcd      Ringstellung    a,b,c,d::=A/.../Z";
const char* const kLineS = " S[*]{pq}     Steckerbrett    p,q::=A/.../Z";
const char* const kLineU = " Uu           Umkehrwalze     u::=0/B/C";
const char* const kLineV = " Vt           Verz\x94gerung     t::=0/.../65535 (Def.: 500ms)";
const char* const kLineW = " W[w]xyz      Walzenlage      w::=B/C  x,y,z::=1/.../8";
const char* const kLineZInteractive = " Z[d]         Zieldatei       d::=<Dateiname>";
const char* const kLineZBatch = " Z[d|z]       Zieldatei       d::=<Dateiname>  z::=<Anzahl>";

// The further machines: their own heading and the lines of the options
// whose arguments differ from machine to machine. The model line lists
// every machine, in two rows, so it fits the help window's 60 columns.
const char* const kLineMFurther = " Mm           Modell          m::=D/3/4/I/N/O/K/S/R/T/C/";
const char* const kLineMFurther2 = "                                  G/A/U/Z";
const char* const kLineSUhr = " S[*][nn]{pq} Steckerbrett    p,q::=A/.../Z  nn::=Uhr 00-39";
const char* const kLineUSettable = " Uu           Umkehrwalze     u::=0  Stellung: a in G und R";
const char* const kLineUOne = " Uu           Umkehrwalze     u::=0";
const char* const kLineWStart = " Wxyz         Walzenlage      x,y,z::=";

// The option list for a further machine, each line ended; the interactive
// form leaves its last line open as the specified one does.
void ShowFurtherOptions(Console& console, bool interactive, const MachineState& machine) {
  const MachineRecord& record = RecordOf(machine);
  console.WriteString("Optionen f\x81r ");
  console.WriteString(record.name);
  WriteTextLine(console, ":");
  if (!interactive) {
    WriteTextLine(console, kLineA);
    WriteTextLine(console, kLineD);
  }
  WriteTextLine(console, kLineG);
  if (!interactive) WriteTextLine(console, kLineH);
  WriteTextLine(console, kLineMFurther);
  WriteTextLine(console, kLineMFurther2);
  WriteTextLine(console, kLineR);
  if (record.uhr) {
    WriteTextLine(console, kLineSUhr);
  } else if (record.plugboard) {
    WriteTextLine(console, kLineS);
  }
  if (record.ukwDOnly) {
    WriteTextLine(console, " Uu           Umkehrwalze     u::=D{pq}");
  } else if (record.reflectorPlace != ReflectorPlace::kFixed) {
    WriteTextLine(console, kLineUSettable);
  } else if (record.reflectorLetters[0] == '\0') {
    WriteTextLine(console, kLineUOne);
  } else {
    console.WriteString(" Uu           Umkehrwalze     u::=");
    for (const char* r = record.reflectorLetters; *r != '\0'; ++r) {
      console.WriteChar(*r);
      if (r[1] != '\0' || record.ukwD) console.WriteChar('/');
    }
    WriteTextLine(console, record.ukwD ? "D{pq}" : "");
  }
  if (interactive) WriteTextLine(console, kLineV);
  // The wheels by their numbers: 1/.../5 when they run on from 1, else each.
  console.WriteString(kLineWStart);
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
    console.WriteString(kLineZInteractive);
  } else {
    WriteTextLine(console, kLineZBatch);
  }
}

}  // namespace

void ShowUsage(Console& console, bool interactive, const MachineState& machine) {
  if (RecordOf(machine).fixedUsage) {
    ShowUsage(console, interactive);
    return;
  }
  console.WriteLine();
  for (const char* line : kPicture) WriteTextLine(console, line);
  console.WriteLine();
  WriteTextLine(console, kSyntax);
  console.WriteLine();
  ShowFurtherOptions(console, interactive, machine);
}

void ShowUsage(Console& console, bool interactive) {
  console.WriteLine();
  for (const char* line : kPicture) WriteTextLine(console, line);
  console.WriteLine();
  WriteTextLine(console, kSyntax);
  console.WriteLine();
  WriteTextLine(console, kHeading);
  if (interactive) {
    console.WriteLine();
  } else {
    WriteTextLine(console, kLineA);
    WriteTextLine(console, kLineD);
  }
  WriteTextLine(console, kLineG);
  if (!interactive) WriteTextLine(console, kLineH);
  for (const char* line : {kLineM, kLineR, kLineS, kLineU}) WriteTextLine(console, line);
  if (interactive) WriteTextLine(console, kLineV);
  WriteTextLine(console, kLineW);
  // The interactive form leaves its last line open, so that in the ten rows
  // of the help window the option list stays in view.
  if (interactive) {
    console.WriteString(kLineZInteractive);
  } else {
    WriteTextLine(console, kLineZBatch);
  }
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
           " --quiet      Batch ohne Kopf, Einstellungen und Dateizeilen",
           " --version    Programmversion",
           " --print-config  die eingebaute Walzentabelle als Config-Datei",
           "",
           "Weitere Maschinen (-Mm -h zeigt die Optionen der Maschine m):",
           " MI Enigma I  MK Enigma K  MS Schweizer K  MR Reichsbahn  MT Tirpitz",
           " MG G-312  MA G-260  MU G-111  MZ G31/A-865  MN Norwegen",
           " MO Sondermaschine  MC Enigma KD",
           " UD{pq}       UKW-D (Enigma I, M3, M4, KD)",
           " Snn{pq}      Enigma-Uhr in Stellung nn, zehn Paare (Enigma I, M3, M4)",
       })
    WriteTextLine(console, line);
}

}  // namespace tromlex
