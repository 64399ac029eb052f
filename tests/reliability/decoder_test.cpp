// Forms of UTF-8 that are no characters must give a key without a character,
// never the letter or control code their bits would spell.
#include "runtime/keys.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tromlex {
namespace {

std::vector<int> Decode(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<int> keys;
  for (unsigned char b : bytes) decoder.FeedByte(b);
  decoder.FeedTimeout();
  int key = 0;
  while (decoder.NextKey(key)) keys.push_back(key);
  return keys;
}

TEST(KeyDecoderInvalidUtf8, GivesNoCharacter) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"overlong A in three bytes", "\xE0\x81\x81", {0}},
      {"overlong A in four bytes", "\xF0\x80\x81\x81", {0}},
      {"overlong Escape, then a CSI tail", "\xE0\x80\x9B[A", {0, '[', 'A'}},
      {"surrogate", "\xED\xA0\x80", {0}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0}},
      {"broken lead, then a letter", "\xC3Q", {0, 'Q'}},
      {"valid umlaut still decodes", "\xC3\xA4", {0x84}},
      {"valid three-byte box character", "\xE2\x94\x80", {0xC4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.bytes), c.keys);
  }
}

}  // namespace
}  // namespace tromlex
