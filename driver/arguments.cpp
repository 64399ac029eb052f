#include "driver/arguments.h"

#include "options/long_options.h"
#include "runtime/services.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace tromlex {

namespace {

constexpr std::size_t kMaxText = kTextSize - 1;

bool IsSourceIndex(const CommandLine& line, int k) {
  if (k > line.optionsEnd) return true;
  if (k == line.optionsEnd) return false;
  const char* argument = line.arguments[k];
  // "-" alone names standard input; every other "--word" is a long option.
  return std::strcmp(argument, "-") == 0 || !IsOptionWord(argument);
}

// The long options there are; any other "--word" was meant as one, and read
// as one-letter options it would silently change the settings.
[[noreturn]] void RefuseLongOption(const char* argument) {
  std::fprintf(stderr, "%s: Unbekannte Option \"", ProgramName());
  WriteEscaped(stderr, argument);
  std::fprintf(stderr, "\" (die Optionen zeigt \"%s --help\")\n", ProgramName());
  EndProgram(2);
}

// A long option spelt with one dash would be read as option letters
// ("-version" sets the rings): it is refused with the long spelling.
[[noreturn]] void RefuseOneDashLongOption(const char* argument) {
  std::fprintf(stderr, "%s: Unbekannte Option \"", ProgramName());
  WriteEscaped(stderr, argument);
  std::fprintf(stderr, "\" (gemeint ist wohl \"-");
  WriteEscaped(stderr, argument);
  std::fprintf(stderr, "\")\n");
  EndProgram(2);
}

// Whether "-word" is a long option with one of its dashes left out.
bool IsLongOptionName(const char* argument) {
  std::string word(1, '-');
  word.append(argument);
  const char* value = nullptr;
  return FindLongOption(word.c_str(), &value) != nullptr;
}

// Appends the characters of an option word from its second one on, up to a
// control character, then the separating blank.
void AppendWord(CommandLine& line, const char* word) {
  for (const char* p = word + 1; *p != '\0' && static_cast<unsigned char>(*p) >= 32; ++p)
    line.commandOptions.push_back(*p);
  line.commandOptions.push_back(' ');
}

// The header's source line: the names joined by blanks; when they do not
// all fit, the text ends in "..." so that it never passes for a real name.
void JoinSourceNames(CommandLine& line) {
  std::size_t length = 0;
  bool cut = false;
  int cursor = 1;
  for (const char* name = NextSourceName(line, cursor); name != nullptr;
       name = NextSourceName(line, cursor)) {
    std::size_t need = std::strlen(name) + (length > 0 ? 1 : 0);
    if (length + need > kMaxText) {
      cut = true;
      break;
    }
    if (length > 0) line.sourcePattern[length++] = ' ';
    std::memcpy(line.sourcePattern + length, name, std::strlen(name));
    length += std::strlen(name);
  }
  if (cut) {
    if (length > kMaxText - 4) length = kMaxText - 4;
    // Never inside a UTF-8 character: its lead byte would show as a glyph.
    while (length > 0 && (static_cast<unsigned char>(line.sourcePattern[length]) & 0xC0) == 0x80)
      --length;
    std::memcpy(line.sourcePattern + length, " ...", 4);
    length += 4;
  }
  line.sourcePattern[length] = '\0';
}

// What each long option sets.
void TakeLongOption(CommandLine& line, LongOption option) {
  switch (option) {
    case LongOption::kHelp:
      line.interactive = false;
      line.longHelp = true;
      AppendWord(line, "-h");
      break;
    case LongOption::kQuiet:
      line.quiet = true;
      break;
    case LongOption::kVersion:
      line.showVersion = true;
      break;
    case LongOption::kPrintConfig:
      line.printConfig = true;
      break;
    case LongOption::kNoClobber:
      line.noClobber = true;
      break;
    case LongOption::kBackup:
      line.backup = true;
      break;
  }
}

}  // namespace

bool IsOptionWord(const char* argument) {
  if (argument[0] == '-') return true;
  return argument[0] == '/' && std::strchr(argument + 1, '/') == nullptr;
}

const char* NextSourceName(const CommandLine& line, int& cursor) {
  while (cursor < line.argumentCount) {
    int k = cursor++;
    if (IsSourceIndex(line, k)) return line.arguments[k];
  }
  return nullptr;
}

void ScanArguments(int count, const char* const* arguments, CommandLine& line) {
  line = CommandLine{};
  line.argumentCount = count;
  line.arguments = arguments;
  line.optionsEnd = count;
  for (int k = 1; k < count; ++k) {
    const char* argument = arguments[k];
    if (std::strcmp(argument, "--") == 0) {
      line.optionsEnd = k;
      break;
    }
    if (std::strcmp(argument, "-") == 0) continue;  // standard input, a source
    if (argument[0] == '-' && argument[1] == '-') {
      const char* value = nullptr;
      const LongOptionRow* row = FindLongOption(argument, &value);
      if (row == nullptr) RefuseLongOption(argument);
      TakeLongOption(line, row->option);
    } else if (argument[0] == '-' && IsLongOptionName(argument)) {
      RefuseOneDashLongOption(argument);
    } else if (IsOptionWord(argument)) {
      char second = argument[1];
      if (second == 'h' || second == 'H') line.interactive = false;
      AppendWord(line, argument);
    }
  }
  if (!line.commandOptions.empty() && line.commandOptions.back() == ' ')
    line.commandOptions.pop_back();
  if (line.noClobber && line.backup) {
    std::fprintf(stderr,
                 "%s: --no-clobber und --backup schlie\xC3\x9F"
                 "en einander aus\n",
                 ProgramName());
    EndProgram(2);
  }
  // --help prints the help and nothing else on the line acts: no option
  // creates a file, no source is read.
  if (line.longHelp) {
    line.commandOptions.assign(1, 'h');
    line.argumentCount = 1;
    line.optionsEnd = 1;
  }

  int cursor = 1;
  for (const char* name = NextSourceName(line, cursor); name != nullptr;
       name = NextSourceName(line, cursor)) {
    if (std::strlen(name) > kMaxText)
      RefusePath("Der Name der Quelldatei ist länger als 81 Zeichen:", name);
    ++line.sourceCount;
    line.interactive = false;
  }
  JoinSourceNames(line);
}

}  // namespace tromlex
