#include "options/long_options.h"

#include <cstring>

namespace tromlex {

namespace {

constexpr LongOptionRow kLongOptions[] = {
    {.word = "--help", .option = LongOption::kHelp},
    {.word = "--quiet", .option = LongOption::kQuiet, .listed = true, .help = Msg::kUsageLongQuiet},
    {.word = "--version",
     .option = LongOption::kVersion,
     .listed = true,
     .help = Msg::kUsageLongVersion},
    {.word = "--print-config",
     .option = LongOption::kPrintConfig,
     .listed = true,
     .help = Msg::kUsageLongPrintConfig},
    {.word = "--groups",
     .option = LongOption::kGroups,
     .takesValue = true,
     .listed = true,
     .help = Msg::kUsageLongGroups},
    {.word = "--line",
     .option = LongOption::kLine,
     .takesValue = true,
     .listed = true,
     .help = Msg::kUsageLongLine},
    {.word = "--prepare",
     .option = LongOption::kPrepare,
     .takesValue = true,
     .listed = true,
     .help = Msg::kUsageLongPrepare},
    {.word = "--new-key",
     .option = LongOption::kNewKey,
     .takesValue = true,
     .listed = true,
     .help = Msg::kUsageLongNewKey},
    // Its help line names the languages (%1).
    {.word = "--language",
     .option = LongOption::kLanguage,
     .takesValue = true,
     .listed = true,
     .help = Msg::kUsageLongLanguage},
    {.word = "--no-clobber",
     .option = LongOption::kNoClobber,
     .listed = true,
     .help = Msg::kUsageLongNoClobber},
    {.word = "--backup",
     .option = LongOption::kBackup,
     .listed = true,
     .help = Msg::kUsageLongBackup},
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
