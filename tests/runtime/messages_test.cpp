#include "runtime/messages.h"

#include "runtime/headless.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tromlex {
namespace {

constexpr int kGerman = 0;
const int kEnglish = FindLanguage("en");

// The variables gettext reads, set for one case and put back after it.
class LanguageEnvironment {
 public:
  static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  LanguageEnvironment() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value != nullptr ? std::string(value) : std::string("\x01"));
      ::unsetenv(name);
    }
  }
  ~LanguageEnvironment() {
    for (std::size_t k = 0; k < saved_.size(); ++k) {
      if (saved_[k] == "\x01") {
        ::unsetenv(kNames[k]);
      } else {
        ::setenv(kNames[k], saved_[k].c_str(), 1);
      }
    }
  }

 private:
  std::vector<std::string> saved_;
};

TEST(Language, ChosenFromTheEnvironmentAsGettextReadsIt) {
  ASSERT_GT(kEnglish, 0);
  struct Case {
    const char* language;
    const char* all;
    const char* messages;
    const char* lang;
    int expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, kGerman},
      {nullptr, nullptr, nullptr, "C", kGerman},
      {nullptr, nullptr, nullptr, "POSIX", kGerman},
      {nullptr, nullptr, nullptr, "C.UTF-8", kGerman},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", kGerman},
      {nullptr, nullptr, nullptr, "fr_FR.UTF-8", kGerman},
      {nullptr, nullptr, nullptr, "english", kGerman},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", kEnglish},
      {nullptr, nullptr, nullptr, "en_GB", kEnglish},
      {nullptr, nullptr, nullptr, "en", kEnglish},
      {nullptr, nullptr, nullptr, "en@quot", kEnglish},
      {nullptr, nullptr, "en_GB.UTF-8", "de_DE.UTF-8", kEnglish},
      {nullptr, nullptr, "de_DE.UTF-8", "en_GB.UTF-8", kGerman},
      {nullptr, "C", nullptr, "en_US.UTF-8", kGerman},
      {nullptr, "en_US.UTF-8", "de_DE", "de_DE", kEnglish},
      {nullptr, "", "", "en_US.UTF-8", kEnglish},
      {"en", "C", nullptr, "de_DE.UTF-8", kEnglish},
      {"de", nullptr, nullptr, "en_US.UTF-8", kGerman},
      {"fr:en", nullptr, nullptr, nullptr, kEnglish},
      {"fr:de:en", nullptr, nullptr, "en_US.UTF-8", kGerman},
      {"fr", nullptr, nullptr, "en_US.UTF-8", kEnglish},
      {"", nullptr, nullptr, "en_US.UTF-8", kEnglish},
      {":::", nullptr, nullptr, nullptr, kGerman},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language ? c.language : "-") + " " + (c.all ? c.all : "-") + " " +
                 (c.messages ? c.messages : "-") + " " + (c.lang ? c.lang : "-"));
    LanguageEnvironment environment;
    const char* values[] = {c.language, c.all, c.messages, c.lang};
    for (std::size_t k = 0; k < 4; ++k)
      if (values[k] != nullptr) ::setenv(LanguageEnvironment::kNames[k], values[k], 1);
    EXPECT_EQ(LanguageFromEnvironment(), c.expected);
  }
}

// The placeholders a text holds, "%%" not counted.
std::multiset<char> Placeholders(const char* text) {
  std::multiset<char> found;
  for (const char* p = text; *p != '\0' && p[1] != '\0'; ++p) {
    if (*p != '%') continue;
    if (p[1] != '%') found.insert(p[1]);
    ++p;
  }
  return found;
}

TEST(Catalogue, EveryMessageHasItsTextInEveryLanguage) {
  ASSERT_GE(kLanguageCount, 2u);
  for (std::size_t id = 0; id < kMessageCount; ++id) {
    SCOPED_TRACE(kMessageIds[id]);
    const Msg msg = static_cast<Msg>(id);
    const char* source = TextIn(kGerman, msg);
    EXPECT_NE(source[0], '\0');
    for (int l = 1; l < static_cast<int>(kLanguageCount); ++l) {
      EXPECT_NE(TextIn(l, msg)[0], '\0') << kLanguageCodes[l];
      EXPECT_EQ(Placeholders(TextIn(l, msg)), Placeholders(source)) << kLanguageCodes[l];
    }
  }
  // The answers to the Quit prompt are two different letters.
  for (int l = 0; l < static_cast<int>(kLanguageCount); ++l) {
    const char* yes = TextIn(l, Msg::kQuitYes);
    const char* no = TextIn(l, Msg::kQuitNo);
    EXPECT_TRUE(std::strlen(yes) == 1 && yes[0] >= 'A' && yes[0] <= 'Z') << yes;
    EXPECT_TRUE(std::strlen(no) == 1 && no[0] >= 'A' && no[0] <= 'Z') << no;
    EXPECT_NE(yes[0], no[0]);
  }
}

TEST(Catalogue, TheLanguageSetIsTheOneTextsComeIn) {
  SetLanguage(kEnglish);
  EXPECT_STREQ(Text(Msg::kQuitPrompt), "Quit (y/n)?");
  SetLanguage(static_cast<int>(kLanguageCount));  // no such language: unchanged
  EXPECT_EQ(CurrentLanguage(), kEnglish);
  SetLanguage(kGerman);
  EXPECT_STREQ(Text(Msg::kQuitPrompt), "Quit (j/n)?");
  EXPECT_STREQ(TextIn(-1, Msg::kQuitPrompt), "");
}

TEST(Reporter, NamesAreQuotedAndEscapedNumbersAndPlainTextsWrittenAsTheyAre) {
  SetLanguage(kGerman);
  EXPECT_EQ(FormatMessage(Msg::kFileErrorOpen,
                          {MessageArgument::Name("a\x1b[2J\"b\\c\xff.txt"),
                           MessageArgument::Plain("No such file"), MessageArgument::Number(-2)}),
            "Fehler beim \xC3\x96"
            "ffnen \"a\\x1B[2J\\\"b\\\\c\\xFF.txt\": No such file (errno -2)");
  // Fewer arguments than placeholders leave the missing ones out.
  EXPECT_EQ(FormatMessage(Msg::kPathTooLong), "Der Pfad ist l\xC3\xA4nger als  Bytes: ");
  SetLanguage(kEnglish);
  EXPECT_EQ(FormatMessage(Msg::kNumberedTooMany,
                          {MessageArgument::Number(999), MessageArgument::Number(1000)}),
            "At most 999 numbered target files are possible (.001 to .999), not 1000.");
  SetLanguage(kGerman);
}

TEST(Reporter, ConsoleTextsAreCodePage437) {
  struct Case {
    const char* utf8;
    std::string cells;
  };
  const Case cases[] = {
      {"Verz\xC3\xB6gerung \xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90", "Verz\x94gerung \xDA\xC4\xBF"},
      {"\xC3\x9C"
       "ber \xC3\x9F",
       "\x9A"
       "ber \xE1"},
      {"80 \xC3\x97 25", "80 ? 25"},  // no multiplication sign in the code page
      {"a\xC3(\xE2\x94", "a?(?"},     // broken sequences
      {"\xF0\x9F\x98\x80!", "?!"},    // outside the code page
      {"\xE2\x94", "?"},              // cut at the end of the text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    HeadlessBackend backend;
    Console console(backend);
    console.WriteText(c.utf8);
    const Screen& screen = console.GetScreen();
    std::string row;
    for (std::size_t k = 0; k < c.cells.size(); ++k)
      row += static_cast<char>(screen.cells[0][k].ch);
    EXPECT_EQ(row, c.cells);
    EXPECT_EQ(screen.cursorColumn, static_cast<int>(c.cells.size()));
  }
}

}  // namespace
}  // namespace tromlex
