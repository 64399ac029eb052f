// The help text. Its bytes are code page 437: the umlauts, the sharp s and
// the box characters around the wheel windows are written as escapes.
#include "options/options.h"
#include "runtime/services.h"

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

}  // namespace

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
       })
    WriteTextLine(console, line);
}

}  // namespace tromlex
