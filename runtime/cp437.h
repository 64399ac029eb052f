// Code page 437, the character set of every text the program holds, and its
// way to the Unicode terminals and UTF-8 streams of today.
#pragma once

#include <cstddef>

namespace tromlex {

// The Unicode character a PC screen shows for the byte. 0x01-0x1F and 0x7F
// are their screen glyphs (smileys, arrows, the house), never control codes;
// 0x00 shows as a blank.
char32_t Cp437ToUnicode(unsigned char byte);

// The byte for a Unicode character, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t ch);

// Writes the UTF-8 form of ch into out (at least 4 bytes); returns its length.
std::size_t EncodeUtf8(char32_t ch, char* out);

}  // namespace tromlex
