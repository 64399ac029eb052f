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
    {.word = "--no-clobber",
     .option = LongOption::kNoClobber,
     .help = " --no-clobber keine vorhandene Zieldatei ersetzen (Status 1)"},
    {.word = "--backup",
     .option = LongOption::kBackup,
     .help = " --backup     eine vorhandene Zieldatei als NAME~ behalten"},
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
