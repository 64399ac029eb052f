#include "runtime/keys.h"

#include "runtime/cp437.h"
#include "runtime/stream.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tromlex {
namespace {

// In these inputs the byte 0xFF (never part of UTF-8) stands for "the short
// wait ran out".
std::vector<int> Decode(const std::string& input, const KeyCharset* charset = nullptr) {
  KeyDecoder decoder;
  decoder.UseCharset(charset);
  std::vector<int> keys;
  int key = 0;
  for (char c : input) {
    if (static_cast<unsigned char>(c) == 0xFF) {
      decoder.FeedTimeout();
    } else {
      decoder.FeedByte(static_cast<unsigned char>(c));
    }
    while (decoder.NextKey(key)) keys.push_back(key);
  }
  decoder.FeedTimeout();
  while (decoder.NextKey(key)) keys.push_back(key);
  EXPECT_FALSE(decoder.InSequence());
  return keys;
}

TEST(KeyDecoder, TableOfInputs) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"letter", "a", {'a'}},
      {"enter and backspace stay characters", "\r\x7f\b", {13, 127, 8}},
      {"cursor up", "\x1b[A", {0}},
      {"ctrl right with parameters", "\x1b[1;5C", {0}},
      {"function key F5", "\x1b[15~", {0}},
      {"F1 in application mode", "\x1bOP", {0}},
      {"SS3 with parameters", "\x1bO1;2Q", {0}},
      {"alt with a letter", "\x1bx", {0}},
      {"lone escape is a key without a character", "\x1b\xff", {0}},
      {"lone escape, then a letter later",
       "\x1b\xff"
       "q",
       {0, 'q'}},
      {"sequence cut short swallows its bytes",
       "\x1b[1;\xff"
       "Z",
       {0, 'Z'}},
      {"sequence followed by a letter", "\x1b[Bk", {0, 'k'}},
      {"double escape before a sequence", "\x1b\x1b[A", {0, 0}},
      {"operating-system string", "\x1b]0;TITLE\x07", {0}},
      {"device string ended by ST", "\x1bPABC\x1b\\", {0}},
      {"control byte inside CSI stands on its own", "\x1b[1\r", {0, 13}},
      {"umlaut becomes its code page byte", "\xc3\xa4\xc3\x9c", {0x84, 0x9A}},
      {"sharp s", "\xc3\x9f", {0xE1}},
      {"character outside the code page", "\xe2\x82\xac", {0}},
      {"broken UTF-8",
       "\xc3"
       "A",
       {0, 'A'}},
      {"UTF-8 cut by the wait", "\xe2\x82\xff", {0}},
      {"NUL", std::string(1, '\0'), {0}},
      // A byte that cannot go on the character being put together ends it
      // at once: no key after it waits for a pause.
      {"Latin-1 ä in a UTF-8 stream, the keys after it without a pause",
       "A\xe4"
       "BCDEFGHIJ",
       {'A', 0, 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}},
      {"broken lead, then an escape sequence", "\xe4\x1b[A", {0, 0}},
      {"broken lead, then a valid umlaut", "\xc3\xc3\xa4", {0, 0x84}},
      {"three-byte lead broken after its second byte",
       "\xe2\x82"
       "Q",
       {0, 'Q'}},
      {"continuation byte on its own",
       "\x80\xbf"
       "A",
       {0, 0, 'A'}},
      {"bytes never in UTF-8",
       "\xc0\xf8"
       "AB",
       {0, 0, 'A', 'B'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.input), c.keys);
  }
}

// Stand-ins for locale encodings, so the cases do not depend on the locales a
// machine has: ISO 8859-1, one byte per character, and a two-byte encoding
// of the EUC kind (a lead byte A1-FE and a trail byte A1-FE).
class Latin1 : public KeyCharset {
 public:
  Result Convert(const unsigned char* bytes, std::size_t, char32_t& ch,
                 std::size_t& used) const override {
    ch = bytes[0];
    used = 1;
    return Result::kCharacter;
  }
};

class TwoByte : public KeyCharset {
 public:
  Result Convert(const unsigned char* bytes, std::size_t count, char32_t& ch,
                 std::size_t& used) const override {
    if (bytes[0] < 0x80) {
      ch = bytes[0];
      used = 1;
      return Result::kCharacter;
    }
    if (bytes[0] < 0xA1 || bytes[0] == 0xFF) return Result::kInvalid;
    if (count < 2) return Result::kIncomplete;
    if (bytes[1] < 0xA1 || bytes[1] == 0xFF) return Result::kInvalid;
    ch = 0x3000 + (bytes[0] - 0xA1) * 94 + (bytes[1] - 0xA1);
    used = 2;
    return Result::kCharacter;
  }
};

TEST(KeyDecoder, KeysInALocaleThatIsNotUtf8) {
  const Latin1 latin1;
  const TwoByte twoByte;
  const LocaleCharset c("C");
  struct Case {
    const char* what;
    const KeyCharset* charset;
    std::string input;
    std::vector<int> keys;
  };
  // 0xFF is the timeout again; the two-byte encoding never uses it.
  const Case cases[] = {
      {"Latin-1: ä is the code page's ä, every key after it read",
       &latin1,
       "A\xe4"
       "BCDEFGHIJ",
       {'A', 0x84, 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}},
      {"Latin-1: umlauts and sharp s", &latin1, "\xc4\xd6\xdc\xdf", {0x8E, 0x99, 0x9A, 0xE1}},
      {"Latin-1: a sign the code page lacks", &latin1, "\xa4", {0}},
      {"Latin-1: bytes that read as UTF-8 are two characters", &latin1, "\xc3\xbc", {0, 0xAC}},
      {"Latin-1: a C1 control gives no character",
       &latin1,
       "\x85"
       "A",
       {0, 'A'}},
      {"Latin-1: escape sequences stay one key", &latin1, "\x1b[A\x1bOP", {0, 0}},
      {"Latin-1: lone escape", &latin1, "\x1b\xff", {0}},
      {"two-byte: a character",
       &twoByte,
       "\xa4\xa2"
       "B",
       {0, 'B'}},
      {"two-byte: broken lead, the letter after it read",
       &twoByte,
       "\xa4"
       "BC",
       {0, 'B', 'C'}},
      {"two-byte: broken lead, then a whole character", &twoByte, "\xa4\x80\xa4\xa2", {0, 0, 0}},
      {"two-byte: lead cut by the wait",
       &twoByte,
       "\xa4\xff"
       "A",
       {0, 'A'}},
      {"two-byte: lead, then an escape sequence", &twoByte, "\xa4\x1b[A", {0, 0}},
      {"C locale: ASCII only, every key after a byte above it read",
       &c,
       "A\xe4"
       "BCD",
       {'A', 0, 'B', 'C', 'D'}},
      {"C locale: a valid UTF-8 ä is two keys without a character",
       &c,
       "\xc3\xa4"
       "B",
       {0, 0, 'B'}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(Decode(k.input, k.charset), k.keys);
  }
}

TEST(LocaleCharset, KnowsWhetherTheLocaleIsUtf8) {
  // The program's own locale is "C" until setlocale is called.
  EXPECT_FALSE(LocaleCharset().IsUtf8());
  EXPECT_FALSE(LocaleCharset("C").IsUtf8());
  EXPECT_FALSE(LocaleCharset("POSIX").IsUtf8());
  // A locale the system does not have is "C", as setlocale would leave it.
  EXPECT_FALSE(LocaleCharset("xx_NOWHERE.ISO-8859-1").IsUtf8());
  const LocaleCharset c("C");
  char32_t ch = 0;
  std::size_t used = 0;
  const unsigned char letter[] = {'q'};
  EXPECT_EQ(c.Convert(letter, 1, ch, used), KeyCharset::Result::kCharacter);
  EXPECT_EQ(ch, U'q');
  EXPECT_EQ(used, 1u);
  const unsigned char high[] = {0xE4};
  EXPECT_EQ(c.Convert(high, 1, ch, used), KeyCharset::Result::kInvalid);
}

TEST(KeyDecoder, NoEscapeSequenceEverYieldsACharacter) {
  // Every final byte, after every kind of introducer and parameter form a
  // terminal sends for its special keys.
  const std::string introducers[] = {"\x1b[", "\x1bO", "\x1b[1;5", "\x1b[?25;1", "\x1bO2"};
  for (const std::string& intro : introducers) {
    for (int final = 0x40; final <= 0x7E; ++final) {
      const std::string input = intro + static_cast<char>(final);
      SCOPED_TRACE(testing::PrintToString(input));
      EXPECT_EQ(Decode(input), std::vector<int>{0});
    }
  }
  // Alt with any printable character.
  for (int ch = 0x20; ch < 0x7F; ++ch) {
    if (ch == '[' || ch == 'O' || ch == ']' || ch == 'P' || ch == 'X' || ch == '^' || ch == '_') {
      continue;
    }
    const std::string input = std::string("\x1b") + static_cast<char>(ch);
    SCOPED_TRACE(testing::PrintToString(input));
    EXPECT_EQ(Decode(input), std::vector<int>{0});
  }
}

TEST(KeyDecoder, SpecialKeysFromTheLibraryGiveZero) {
  KeyDecoder decoder;
  decoder.FeedSpecialKey();
  decoder.FeedCharacter(0x1b);
  decoder.FeedSpecialKey();  // an Escape cut off by a recognised key
  decoder.FeedCharacter(U'ö');
  std::vector<int> keys;
  int key = 0;
  while (decoder.NextKey(key)) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<int>{0, 0, 0, 0x94}));
}

TEST(Cp437, KnownGlyphs) {
  const std::pair<unsigned char, char32_t> cases[] = {
      {0x00, U' '}, {0x01, U'\u263A'}, {0x0A, U'\u25D9'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'},
      {'A', U'A'},  {0x7F, U'\u2302'}, {0x81, U'ü'},      {0x84, U'ä'},      {0x8E, U'Ä'},
      {0x94, U'ö'}, {0x99, U'Ö'},      {0x9A, U'Ü'},      {0xE1, U'ß'},      {0xB3, U'│'},
      {0xC4, U'─'}, {0xDA, U'┌'},      {0xD9, U'┘'},      {0xC9, U'╔'},      {0xBC, U'╝'},
      {0xB0, U'░'}, {0xDB, U'█'},      {0xF8, U'°'},      {0xFF, U'\u00A0'},
  };
  for (const auto& [byte, unicode] : cases) {
    SCOPED_TRACE(static_cast<int>(byte));
    EXPECT_EQ(Cp437ToUnicode(byte), unicode);
  }
}

TEST(Cp437, NoControlCodeAndEveryGlyphMapsBack) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    const char32_t u = Cp437ToUnicode(static_cast<unsigned char>(b));
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u <= 0x9F));
    EXPECT_TRUE(seen.insert(u).second);
    if (b >= 0x20 && b != 0x7F) {
      EXPECT_EQ(UnicodeToCp437(u), b);
    }
  }
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
}

TEST(Cp437, Utf8Encoding) {
  char out[4];
  const std::pair<char32_t, std::string> cases[] = {
      {U'A', "A"}, {U'ä', "\xc3\xa4"}, {U'┌', "\xe2\x94\x8c"}, {U'\U0001F600', "\xf0\x9f\x98\x80"}};
  for (const auto& [ch, utf8] : cases) {
    EXPECT_EQ(std::string(out, EncodeUtf8(ch, out)), utf8);
  }
}

TEST(Stream, NoControlByteLeavesRaw) {
  const std::pair<unsigned char, std::string> cases[] = {{0x00, "?"},
                                                         {0x07, "\xe2\x80\xa2"},
                                                         {0x0A, "\xe2\x97\x99"},
                                                         {0x1B, "\xe2\x86\x90"},
                                                         {0x7F, "\xe2\x8c\x82"},
                                                         {'A', "A"},
                                                         {0x84, "\xc3\xa4"},
                                                         {0xC4, "\xe2\x94\x80"}};
  for (const auto& [byte, utf8] : cases) {
    SCOPED_TRACE(static_cast<int>(byte));
    char out[4];
    EXPECT_EQ(std::string(out, StreamUtf8(byte, out)), utf8);
  }
  for (int b = 0; b < 256; ++b) {
    char out[4];
    const std::size_t n = StreamUtf8(static_cast<unsigned char>(b), out);
    for (std::size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(out[i]);
      EXPECT_FALSE(c < 0x20 || c == 0x7F) << b;
    }
  }
}

}  // namespace
}  // namespace tromlex
