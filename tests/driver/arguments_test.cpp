#include "driver/arguments.h"

#include "runtime/messages.h"
#include "runtime/services.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tromlex {
namespace {

struct Scanned {
  CommandLine line;
  std::vector<std::string> words;
  std::vector<const char*> argv;
};

// The argument vector must outlive the CommandLine, which points into it.
void Scan(Scanned& s, std::vector<std::string> arguments) {
  s.words = std::move(arguments);
  s.words.insert(s.words.begin(), "tromlex");
  s.argv.clear();
  for (const std::string& w : s.words) s.argv.push_back(w.c_str());
  ScanArguments(static_cast<int>(s.argv.size()), s.argv.data(), s.line);
}

std::vector<std::string> Sources(const CommandLine& line) {
  std::vector<std::string> names;
  int cursor = 1;
  for (const char* n = NextSourceName(line, cursor); n != nullptr; n = NextSourceName(line, cursor))
    names.push_back(n);
  return names;
}

TEST(ScanArguments, OptionWordsSourceNamesAndMode) {
  struct Case {
    std::vector<std::string> arguments;
    std::string options;
    bool interactive;
    std::vector<std::string> sources;
  };
  const std::string longWord = "-" + std::string(90, 'G');
  const Case cases[] = {
      {{}, "", true, {}},
      {{"-M4", "/UB", "-gABCD"}, "M4 UB gABCD", true, {}},
      {{"x.txt"}, "", false, {"x.txt"}},
      {{"a.txt", "-GABC", "b.txt"}, "GABC", false, {"a.txt", "b.txt"}},
      {{"-h"}, "h", false, {}},
      {{"/H", "x"}, "H", false, {"x"}},
      {{"-M4H"}, "M4H", true, {}},
      {{"--help"}, "h", false, {}},
      {{"-"}, "", false, {"-"}},  // standard input
      {{"-", "-M4"}, "M4", false, {"-"}},
      {{"--quiet", "-M4", "x"}, "M4", false, {"x"}},
      {{"--print-config"}, "", true, {}},
      {{"--language=en", "-M4", "x"}, "M4", false, {"x"}},
      {{"-M4", "--", "--language=en"}, "M4", false, {"--language=en"}},
      {{"/ZOUT.TXT", "/home/me/x.txt", "//x"}, "ZOUT.TXT", false, {"/home/me/x.txt", "//x"}},
      {{"-D", "--", "-x.txt", "/UB"}, "D", false, {"-x.txt", "/UB"}},
      {{"-M4\tGABC", "-D"}, "M4 D", true, {}},
      // Option words have no length limit: none is cut.
      {{longWord, "-D"}, std::string(90, 'G') + " D", true, {}},
      {{"-" + std::string(79, 'G'), "-DX"}, std::string(79, 'G') + " DX", true, {}},
      {{"--help", "-Zbrief.txt", "brief.txt"}, "h", false, {}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    Scanned s;
    Scan(s, c.arguments);
    EXPECT_EQ(s.line.commandOptions, c.options);
    EXPECT_EQ(s.line.interactive, c.interactive);
    EXPECT_EQ(Sources(s.line), c.sources);
    EXPECT_EQ(s.line.sourceCount, static_cast<int>(c.sources.size()));
    EXPECT_FALSE(s.line.showVersion);
  }
}

// Any other word beginning with "--" was meant as a long option: read as
// one-letter options it would change the settings (--verbose: V, R, B, ...).
TEST(ScanArguments, UnknownLongOptionsAreRefused) {
  for (const char* word : {"--verbose", "--model=M4", "--Help", "---", "--quiet=1"}) {
    SCOPED_TRACE(word);
    Scanned s;
    try {
      Scan(s, {"-M4", word, "x.txt"});
      ADD_FAILURE() << "accepted";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.status, 2);
    }
  }
  Scanned s;
  Scan(s, {"--", "--verbose"});
  EXPECT_EQ(Sources(s.line), std::vector<std::string>{"--verbose"});
}

// The last --language before "--" wins over the environment; a value that
// names no language of the catalogue is refused and leaves it as it was.
TEST(ChooseLanguage, TheOptionOverridesTheEnvironment) {
  struct Case {
    std::vector<std::string> arguments;
    const char* expected;  // nullptr: refused with status 2
  };
  const Case cases[] = {
      {{"-M4"}, "en"},  // the environment's
      {{"--language=de"}, "de"},
      {{"--language=en", "-M4"}, "en"},
      {{"--language=en", "--language=de"}, "de"},
      {{"--language=de", "--", "--language=en"}, "de"},
      {{"--language=xx"}, nullptr},
      {{"--language=en_US"}, nullptr},
      {{"--language="}, nullptr},
      {{"--language"}, nullptr},
  };
  const char* saved = std::getenv("LANGUAGE");
  const std::string before = saved != nullptr ? saved : "";
  ::setenv("LANGUAGE", "en", 1);
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    std::vector<const char*> argv{"tromlex"};
    for (const std::string& a : c.arguments) argv.push_back(a.c_str());
    SetLanguage(kSourceLanguage);
    try {
      ChooseLanguage(static_cast<int>(argv.size()), argv.data());
      ASSERT_NE(c.expected, nullptr) << "accepted";
      EXPECT_EQ(CurrentLanguage(), FindLanguage(c.expected));
    } catch (const ProgramExit& e) {
      EXPECT_EQ(c.expected, nullptr) << "refused";
      EXPECT_EQ(e.status, 2);
    }
  }
  if (saved != nullptr) {
    ::setenv("LANGUAGE", before.c_str(), 1);
  } else {
    ::unsetenv("LANGUAGE");
  }
  SetLanguage(kSourceLanguage);
}

TEST(ScanArguments, VersionWordIsNoOptionAndNoSource) {
  Scanned s;
  Scan(s, {"-M4", "--version"});
  EXPECT_TRUE(s.line.showVersion);
  EXPECT_EQ(std::string(s.line.commandOptions), "M4");
  EXPECT_TRUE(Sources(s.line).empty());
}

TEST(ScanArguments, HeaderShowsTheNamesAsTypedCutWithAMark) {
  Scanned s;
  Scan(s, {"a.txt", "-D", "b c.txt"});
  EXPECT_EQ(std::string(s.line.sourcePattern), "a.txt b c.txt");

  std::vector<std::string> many(30, "name.txt");
  Scan(s, many);
  const std::string shown = s.line.sourcePattern;
  EXPECT_LE(shown.size(), 81u);
  EXPECT_EQ(shown.substr(shown.size() - 4), " ...");
  EXPECT_EQ(shown.substr(0, 18), "name.txt name.txt ");

  // The cut never falls inside a UTF-8 character: at every length of the
  // names the text before " ..." ends on a whole character.
  for (int pad = 0; pad < 16; ++pad) {
    SCOPED_TRACE(pad);
    std::vector<std::string> umlauts(
        12, std::string(static_cast<std::size_t>(pad), 'x') + "\xc3\xbc\xc3\xbc\xc3\xbc");
    Scan(s, umlauts);
    const std::string text = s.line.sourcePattern;
    ASSERT_GE(text.size(), 4u);
    const std::string kept = text.substr(0, text.size() - 4);
    EXPECT_EQ(text.substr(text.size() - 4), " ...");
    EXPECT_FALSE(!kept.empty() && static_cast<unsigned char>(kept.back()) == 0xc3) << kept;
  }
}

TEST(ScanArguments, SourceNameTheSystemCannotTakeIsRefused) {
  // Parts of 255 bytes, and a path of 4095, are what the system takes.
  std::string longest;
  while (longest.size() + 2 <= kNameSize - 1) longest += "d/";
  longest.resize(kNameSize - 1, 'n');
  const struct {
    std::string name;
    bool fits;
  } cases[] = {
      {std::string(kMaxNamePart, 'n'), true},
      {"dir/" + std::string(kMaxNamePart, 'n') + "/x.txt", true},
      {longest, true},
      {std::string(kMaxNamePart + 1, 'n'), false},
      {"dir/" + std::string(kMaxNamePart + 1, 'n') + "/x.txt", false},
      {longest + "n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    Scanned s;
    try {
      Scan(s, {"ok.txt", c.name});
      EXPECT_TRUE(c.fits);
      EXPECT_EQ(Sources(s.line).size(), 2u);
    } catch (const ProgramExit& exit) {
      EXPECT_FALSE(c.fits);
      EXPECT_EQ(exit.status, 2);
    }
  }
}

}  // namespace
}  // namespace tromlex
