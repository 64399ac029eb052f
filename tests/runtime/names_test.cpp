#include "runtime/names.h"

#include "runtime/console.h"
#include "runtime/cp437.h"
#include "runtime/headless.h"

#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace tromlex {
namespace {

struct Shown {
  std::string cells;  // code page 437, one byte per character
  std::string utf8;   // what a UTF-8 stream gets
};

Shown Show(const std::string& name) {
  Shown shown;
  for (std::size_t i = 0; i < name.size();) {
    NameCharacter c;
    const std::size_t n = ReadNameCharacter(name.data() + i, name.size() - i, c);
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, name.size() - i);
    if (n == 0) break;
    i += n;
    shown.cells.push_back(static_cast<char>(c.cell));
    shown.utf8.append(c.utf8, c.utf8Length);
  }
  return shown;
}

TEST(NameDisplay, Utf8WhereValidGlyphsForEverythingElse) {
  struct Case {
    const char* what;
    std::string name;
    std::string cells;
    std::string utf8;
  };
  const Case cases[] = {
      {"ASCII", "brief.txt", "brief.txt", "brief.txt"},
      {"umlaut", "m\xc3\xbc.txt", "m\x81.txt", "m\xc3\xbc.txt"},
      {"name with a blank and an umlaut", "Brief an M\xc3\xbcller.txt", "Brief an M\x81ller.txt",
       "Brief an M\xc3\xbcller.txt"},
      {"capital umlauts and sharp s", "\xc3\x84\xc3\x96\xc3\x9c\xc3\x9f", "\x8e\x99\x9a\xe1",
       "\xc3\x84\xc3\x96\xc3\x9c\xc3\x9f"},
      {"box character", "\xe2\x94\x80", "\xc4", "\xe2\x94\x80"},
      {"character the code page lacks", "\xe2\x82\xac.txt", "?.txt", "\xe2\x82\xac.txt"},
      {"four-byte character", "\xf0\x9f\x98\x80", "?", "\xf0\x9f\x98\x80"},
      {"Latin-1 byte", "bad\xe4.txt", "bad\xe4.txt", "bad\xce\xa3.txt"},
      {"line feed", "nl\nname.txt", "nl\nname.txt", "nl\xe2\x97\x99name.txt"},
      {"carriage return", "cr\rx", "cr\rx", "cr\xe2\x99\xaax"},
      {"escape sequence", "\x1b[2J", "\x1b[2J", "\xe2\x86\x90[2J"},
      {"bell, backspace, delete", "\x07\x08\x7f", "\x07\x08\x7f",
       "\xe2\x80\xa2\xe2\x97\x98\xe2\x8c\x82"},
      {"C1 control in UTF-8 form",
       "\xc2\x9b"
       "31m",
       "\xc2\x9b"
       "31m",
       "\xe2\x94\xac\xc2\xa2"
       "31m"},
      {"overlong slash", "\xc0\xaf", "\xc0\xaf", "\xe2\x94\x94\xc2\xbb"},
      {"surrogate", "\xed\xa0\x80", "\xed\xa0\x80", "\xcf\x86\xc3\xa1\xc3\x87"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\xf4\x90\x80\x80",
       "\xe2\x8c\xa0\xc3\x89\xc3\x87\xc3\x87"},
      {"character cut at the end", "a\xc3", "a\xc3", "a\xe2\x94\x9c"},
      {"lead byte before ASCII",
       "\xc3"
       "A",
       "\xc3"
       "A",
       "\xe2\x94\x9c"
       "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Shown shown = Show(c.name);
    EXPECT_EQ(shown.cells, c.cells);
    EXPECT_EQ(shown.utf8, c.utf8);
  }
}

// Whatever the bytes: every one is shown (nothing dropped), the stream gets
// valid UTF-8 without a single control character, and a name that is valid
// UTF-8 without controls reaches the stream exactly as it is.
TEST(NameDisplay, NoByteIsDroppedAndNoControlCharacterPasses) {
  std::mt19937 random(12);
  for (int round = 0; round < 5000; ++round) {
    std::string name(1 + random() % 12, '\0');
    for (char& ch : name) {
      const unsigned r = random() % 4;
      ch = static_cast<char>(r == 0   ? random() % 0x20
                             : r == 1 ? 0x80 + random() % 0x80
                                      : 0x20 + random() % 0xE0);
      if (ch == '\0') ch = 'x';
    }
    SCOPED_TRACE(testing::PrintToString(name));
    const Shown shown = Show(name);
    EXPECT_LE(shown.cells.size(), name.size());
    for (std::size_t i = 0; i < shown.utf8.size(); ++i) {
      const auto byte = static_cast<unsigned char>(shown.utf8[i]);
      EXPECT_FALSE(byte < 0x20 || byte == 0x7F);
      // No C1 control in UTF-8 form either.
      if (byte == 0xC2 && i + 1 < shown.utf8.size()) {
        EXPECT_GE(static_cast<unsigned char>(shown.utf8[i + 1]), 0xA0);
      }
    }
    // The stream's text decodes as UTF-8 and back to the same text.
    EXPECT_EQ(Show(shown.utf8).utf8, shown.utf8);
  }
}

TEST(NameDisplay, KeyboardNamesBecomeUtf8) {
  struct Case {
    const char* typed;  // code page 437
    const char* utf8;
  };
  const Case cases[] = {
      {"OUT.TXT", "OUT.TXT"},
      {"m\x81.txt", "m\xc3\xbc.txt"},
      {"\x8e\x99\x9a\xe1", "\xc3\x84\xc3\x96\xc3\x9c\xc3\x9f"},
      {"\xc4\xb3", "\xe2\x94\x80\xe2\x94\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    char out[32];
    ASSERT_TRUE(Cp437NameToUtf8(c.typed, out, sizeof out));
    EXPECT_STREQ(out, c.utf8);
    // Shown again, it is the name as typed.
    EXPECT_EQ(Show(out).cells, c.typed);
  }
  char small[4] = "xyz";
  EXPECT_FALSE(Cp437NameToUtf8("\x81\x81", small, sizeof small));
  EXPECT_STREQ(small, "");
  EXPECT_TRUE(Cp437NameToUtf8("\x81", small, sizeof small));
  EXPECT_STREQ(small, "\xc3\xbc");
}

// A stream backend that keeps the UTF-8 a real stream would write.
class Utf8Stream : public HeadlessBackend {
 public:
  Utf8Stream() : HeadlessBackend(true) {}
  void StreamChar(unsigned char ch) override {
    char utf8[4];
    text.append(utf8, EncodeUtf8(Cp437ToUnicode(ch), utf8));
  }
  void StreamNameCharacter(const char* utf8, std::size_t length, unsigned char) override {
    text.append(utf8, length);
  }
  void StreamLineEnd() override { text += "\n"; }
  std::string text;
};

TEST(NameDisplay, ConsoleWritesNamesAsTheyAreShown) {
  Utf8Stream stream;
  Console console(stream);
  console.WriteString("Bearbeite ");
  console.WriteName("nl\nM\xc3\xbcller\r\xe2\x82\xac.txt");
  console.WriteLine();
  // The control characters are glyphs: the line goes on in its row.
  EXPECT_EQ(stream.text, "Bearbeite nl\xe2\x97\x99M\xc3\xbcller\xe2\x99\xaa\xe2\x82\xac.txt\n");
  const Screen& screen = console.GetScreen();
  EXPECT_EQ(ScreenRowCp437(screen, 0).substr(0, 25), "Bearbeite nl\nM\x81ller\r?.txt");
  EXPECT_EQ(console.Row(), 2);

  // The length limit and the terminator both end a name.
  stream.text.clear();
  console.WriteName("abcdef", 3);
  console.WriteName("");
  console.WriteName(nullptr);
  EXPECT_EQ(stream.text, "abc");

  // In a window of its own a name writes only cells, never the stream.
  WindowSpec box;
  box.left = 10;
  box.top = 10;
  box.right = 20;
  box.bottom = 11;
  console.OpenWindow(box);
  stream.text.clear();
  console.WriteName("m\xc3\xbc\n");
  EXPECT_EQ(stream.text, "");
  EXPECT_EQ(ScreenRowCp437(console.GetScreen(), 10).substr(10, 3), "m\x81\n");
  EXPECT_EQ(console.Row(), 1);
  EXPECT_EQ(console.Column(), 4);
}

}  // namespace
}  // namespace tromlex
