#include "options/long_options.h"

#include <cstring>

namespace tromlex {

namespace {

constexpr LongOptionRow kLongOptions[] = {
    {.word = "--help", .option = LongOption::kHelp},
    {.word = "--quiet",
     .option = LongOption::kQuiet,
     .help = " --quiet      Batch ohne Kopf, Einstellungen und Dateizeilen"},
    {.word = "--version", .option = LongOption::kVersion, .help = " --version    Programmversion"},
    {.word = "--print-config",
     .option = LongOption::kPrintConfig,
     .help = " --print-config  die eingebaute Walzentabelle als Config-Datei"},
    {.word = "--groups",
     .option = LongOption::kGroups,
     .takesValue = true,
     .help = " --groups[=n] Ausgabe in Gruppen zu n Buchstaben (1-10, ohne n 5)"},
    {.word = "--line",
     .option = LongOption::kLine,
     .takesValue = true,
     .help = " --line=k     k Gruppen je Zeile (1-99, Def.: 10)"},
    {.word = "--prepare",
     .option = LongOption::kPrepare,
     .takesValue = true,
     .help = " --prepare[=en] Klartext nach Funkerregeln: \x84 \x94 \x81 -> AE OE UE, \xE1 -> SS,\n"
             "              X zwischen W\x94rtern, Ziffern als Wort (ZWO; =en: TWO)"},
    {.word = "--new-key",
     .option = LongOption::kNewKey,
     .takesValue = true,
     .help = " --new-key[=n] ein Schl\x81ssel als Optionszeile, mit n ein Blatt f\x81r\n"
             "              n Tage (1-31); nur die Option M z\x84hlt"},
};

}  // namespace

std::span<const LongOptionRow> LongOptions() { return kLongOptions; }

const LongOptionRow* FindLongOption(const char* argument, const char** value) {
  *value = nullptr;
  for (const LongOptionRow& row : kLongOptions) {
    const std::size_t length = std::strlen(row.word);
    if (std::strncmp(argument, row.word, length) != 0) continue;
    if (argument[length] == '\0') return &row;
    if (row.takesValue && argument[length] == '=') {
      *value = argument + length + 1;
      return &row;
    }
  }
  return nullptr;
}

}  // namespace tromlex
