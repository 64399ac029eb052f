#include "runtime/messages.h"

#include "runtime/services.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tromlex {

namespace {

int currentLanguage = kSourceLanguage;

// The language code at the start of name, up to the end of an entry of a
// LANGUAGE list (":") or of a locale's language part ("_", ".", "@").
int FindLanguagePart(const char* name, std::size_t length) {
  std::size_t code = 0;
  while (code < length && name[code] != '_' && name[code] != '.' && name[code] != '@') ++code;
  if (code == 0) return -1;
  for (std::size_t l = 0; l < kLanguageCount; ++l) {
    if (std::strlen(kLanguageCodes[l]) == code && std::strncmp(kLanguageCodes[l], name, code) == 0)
      return static_cast<int>(l);
  }
  return -1;
}

}  // namespace

void AppendEscaped(std::string& out, const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    const unsigned char c = *p;
    std::size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                         : c >= 0xE0 && c <= 0xEF ? 3
                         : c >= 0xF0 && c <= 0xF4 ? 4
                                                  : 0;
    bool valid = length > 0;
    for (std::size_t i = 1; valid && i < length; ++i) valid = (p[i] & 0xC0) == 0x80;
    // U+0080-U+009F are the C1 controls.
    if (valid && length == 2 && c == 0xC2 && p[1] < 0xA0) valid = false;
    if (valid) {
      out.append(reinterpret_cast<const char*>(p), length);
      p += length;
      continue;
    }
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
    ++p;
  }
}

namespace {

// Calls part(text, length) for each run of the message's text and
// argument(k) for each placeholder %k, in order.
template <typename Part, typename Argument>
void WalkMessage(const char* text, Part part, Argument argument) {
  const char* run = text;
  const char* p = text;
  for (; *p != '\0'; ++p) {
    if (*p != '%' || p[1] == '\0') continue;
    part(run, static_cast<std::size_t>(p - run));
    if (p[1] == '%') {
      part("%", 1);
    } else if (p[1] >= '1' && p[1] <= '9') {
      argument(static_cast<std::size_t>(p[1] - '1'));
    }
    ++p;
    run = p + 1;
  }
  part(run, static_cast<std::size_t>(p - run));
}

}  // namespace

int FindLanguage(const char* name) {
  if (name == nullptr) return -1;
  return FindLanguagePart(name, std::strlen(name));
}

int LanguageFromEnvironment() {
  if (const char* list = EnvironmentValue("LANGUAGE")) {
    for (const char* entry = list; *entry != '\0';) {
      const char* end = std::strchr(entry, ':');
      const std::size_t length =
          end != nullptr ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
      const int found = FindLanguagePart(entry, length);
      if (found >= 0) return found;
      entry += length;
      if (*entry == ':') ++entry;
    }
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = EnvironmentValue(variable);
    if (value == nullptr || value[0] == '\0') continue;
    const int found = FindLanguage(value);
    return found >= 0 ? found : kSourceLanguage;
  }
  return kSourceLanguage;
}

void SetLanguage(int language) {
  if (language >= 0 && static_cast<std::size_t>(language) < kLanguageCount)
    currentLanguage = language;
}

int CurrentLanguage() { return currentLanguage; }

const char* TextIn(int language, Msg id) {
  const auto index = static_cast<std::size_t>(id);
  if (language < 0 || static_cast<std::size_t>(language) >= kLanguageCount ||
      index >= kMessageCount)
    return "";
  return kMessageTexts[language][index];
}

const char* Text(Msg id) { return TextIn(currentLanguage, id); }

void MessageArgument::AppendTo(std::string& out) const {
  switch (kind_) {
    case Kind::kPlain:
      if (text_ != nullptr) out += text_;
      break;
    case Kind::kName:
      out += '"';
      if (text_ != nullptr) AppendEscaped(out, text_);
      out += '"';
      break;
    case Kind::kNumber:
      out += std::to_string(number_);
      break;
  }
}

void MessageArgument::WriteTo(Console& console) const {
  switch (kind_) {
    case Kind::kPlain:
      console.WriteText(text_);
      break;
    case Kind::kName:
      console.WriteName(text_);
      break;
    case Kind::kNumber:
      console.WriteText(std::to_string(number_).c_str());
      break;
  }
}

std::string FormatMessage(Msg id, MessageArguments arguments) {
  std::string out;
  WalkMessage(
      Text(id), [&](const char* text, std::size_t length) { out.append(text, length); },
      [&](std::size_t k) {
        if (k < arguments.size()) arguments.begin()[k].AppendTo(out);
      });
  return out;
}

void Report(Msg id, MessageArguments arguments) {
  const int saved = errno;
  std::string line = ProgramName();
  line += ": ";
  line += FormatMessage(id, arguments);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  errno = saved;
}

[[noreturn]] void ReportAndEnd(int status, Msg id, MessageArguments arguments) {
  RunExitHook();
  Report(id, arguments);
  EndProgram(status);
}

void WriteMessage(Console& console, Msg id, MessageArguments arguments) {
  WalkMessage(
      Text(id), [&](const char* text, std::size_t length) { console.WriteText(text, length); },
      [&](std::size_t k) {
        if (k < arguments.size()) arguments.begin()[k].WriteTo(console);
      });
}

void WriteMessageLine(Console& console, Msg id, MessageArguments arguments) {
  WriteMessage(console, id, arguments);
  console.WriteLine();
}

}  // namespace tromlex
