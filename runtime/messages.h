// The program's texts: one catalogue of messages in every language it
// speaks, the choice of that language, and the one reporter of errors and
// notices on standard error.
//
// The texts are UTF-8 and may hold placeholders %1 .. %9 for the arguments
// a message is given ("%%" is a "%"). The console shows them in code page
// 437 (Console::WriteText); the reporter writes them as they are.
#pragma once

#include "runtime/console.h"

#include <cstddef>
#include <initializer_list>
#include <string>

#include "catalogue/messages.h"

namespace tromlex {

// The source language, German, is language 0.
inline constexpr int kSourceLanguage = 0;

// The language a locale or language name names: its part before "_", "."
// and "@" is a code of the catalogue ("en", "en_GB.UTF-8", "de_AT@euro").
// -1 when it names none (C, POSIX, a language without a catalogue).
int FindLanguage(const char* name);

// The language the environment asks for, as gettext reads it: the first
// entry of LANGUAGE (a list separated by ":") the catalogue has, else the
// first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, when it
// names one; otherwise the source language. The locale need not be
// installed.
int LanguageFromEnvironment();

void SetLanguage(int language);
int CurrentLanguage();

// The text of a message in the current language, or in a given one.
const char* Text(Msg id);
const char* TextIn(int language, Msg id);

// Layout checks for the texts of fixed-width places, made when the code that
// places them is compiled: the widest line of a message in any language, the
// narrowest, and the most lines.
constexpr unsigned MaxColumns(Msg id) {
  unsigned widest = 0;
  for (std::size_t l = 0; l < kLanguageCount; ++l) {
    const unsigned c = kMessageColumns[l][static_cast<std::size_t>(id)];
    if (c > widest) widest = c;
  }
  return widest;
}
constexpr unsigned MinColumns(Msg id) {
  unsigned narrowest = ~0u;
  for (std::size_t l = 0; l < kLanguageCount; ++l) {
    const unsigned c = kMessageColumns[l][static_cast<std::size_t>(id)];
    if (c < narrowest) narrowest = c;
  }
  return narrowest;
}
constexpr bool SameColumnsEverywhere(Msg id, unsigned columns) {
  return MaxColumns(id) == columns && MinColumns(id) == columns;
}
constexpr unsigned MaxLines(Msg id) {
  unsigned most = 0;
  for (std::size_t l = 0; l < kLanguageCount; ++l) {
    const unsigned n = kMessageLines[l][static_cast<std::size_t>(id)];
    if (n > most) most = n;
  }
  return most;
}

// An argument of a message: a text of the program's own (written as it is),
// a name from outside (a file name, an option word: quoted and escaped, so
// that it can never steer the terminal), or a number.
class MessageArgument {
 public:
  static MessageArgument Plain(const char* text) { return {Kind::kPlain, text, 0}; }
  static MessageArgument Name(const char* text) { return {Kind::kName, text, 0}; }
  static MessageArgument Number(long value) { return {Kind::kNumber, nullptr, value}; }

  // Appends the argument as the reporter writes it.
  void AppendTo(std::string& out) const;
  // Writes the argument on the console.
  void WriteTo(Console& console) const;

 private:
  enum class Kind { kPlain, kName, kNumber };
  MessageArgument(Kind kind, const char* text, long number)
      : kind_(kind), text_(text), number_(number) {}
  Kind kind_;
  const char* text_;
  long number_;
};

// Appends text with control characters, "\\", "\"" and broken UTF-8
// escaped, so that a name from outside can never steer the terminal it is
// shown on.
void AppendEscaped(std::string& out, const char* text);

using MessageArguments = std::initializer_list<MessageArgument>;

// The message with its placeholders filled in, as the reporter writes it.
std::string FormatMessage(Msg id, MessageArguments arguments = {});

// "<program>: <message>" and a line end on standard error, in one write: a
// notice, the run goes on.
void Report(Msg id, MessageArguments arguments = {});
// A fatal message: the exit hook first puts the terminal back (and ends the
// open line of a batch run), then the message, then the run ends with the
// status.
[[noreturn]] void ReportAndEnd(int status, Msg id, MessageArguments arguments = {});

// Writes the message on the console, in code page 437, arguments filled in.
void WriteMessage(Console& console, Msg id, MessageArguments arguments = {});
void WriteMessageLine(Console& console, Msg id, MessageArguments arguments = {});

}  // namespace tromlex
