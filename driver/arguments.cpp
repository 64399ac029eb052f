#include "driver/arguments.h"

#include "options/long_options.h"
#include "runtime/messages.h"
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
  ReportAndEnd(2, Msg::kOptionUnknown,
               {MessageArgument::Name(argument), MessageArgument::Plain(ProgramName())});
}

// A long option spelt with one dash would be read as option letters
// ("-version" sets the rings): it is refused with the long spelling.
[[noreturn]] void RefuseOneDashLongOption(const char* argument) {
  std::string meant(1, '-');
  meant.append(argument);
  ReportAndEnd(2, Msg::kOptionOneDash,
               {MessageArgument::Name(argument), MessageArgument::Name(meant.c_str())});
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

// What each long option sets; value is the text after "=", if any.
void TakeLongOption(CommandLine& line, LongOption option, const char* argument, const char* value) {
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
    case LongOption::kGroups:
    case LongOption::kLine:
    case LongOption::kPrepare:
    case LongOption::kNewKey:
      TakeOperatorOption(option, argument, value, line.tools);
      // A key sheet is written whatever else the line asks for.
      if (option == LongOption::kNewKey) line.interactive = false;
      break;
    case LongOption::kLanguage:
      break;  // read by ChooseLanguage, before anything else
  }
}

}  // namespace

void ChooseLanguage(int count, const char* const* arguments) {
  SetLanguage(LanguageFromEnvironment());
  const char* asked = nullptr;
  for (int k = 1; k < count && std::strcmp(arguments[k], "--") != 0; ++k) {
    const char* value = nullptr;
    const LongOptionRow* row = FindLongOption(arguments[k], &value);
    if (row != nullptr && row->option == LongOption::kLanguage)
      asked = value != nullptr ? value : "";
  }
  if (asked == nullptr) return;
  const int language = FindLanguage(asked);
  // Only a bare code names a language here: "en", not a locale name.
  if (language < 0 || std::strcmp(asked, kLanguageCodes[language]) != 0) {
    std::string known;
    for (const char* code : kLanguageCodes) {
      if (!known.empty()) known += ", ";
      known += code;
    }
    ReportAndEnd(2, Msg::kLanguageUnknown,
                 {MessageArgument::Name(asked), MessageArgument::Plain(known.c_str())});
  }
  SetLanguage(language);
}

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
      TakeLongOption(line, row->option, argument, value);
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
  if (line.noClobber && line.backup) ReportAndEnd(2, Msg::kNoClobberWithBackup);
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
    if (!NameFits(name)) RefuseName(Msg::kSourceNameTooLong, name);
    ++line.sourceCount;
    line.interactive = false;
  }
  JoinSourceNames(line);
}

}  // namespace tromlex
