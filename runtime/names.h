// File names as the program shows them and makes them.
//
// A name is the system's bytes, in practice UTF-8. It is shown by decoding it
// as UTF-8 where it is valid; every byte that is not part of a valid
// character, and every control character (line feed and carriage return
// included), shows as its code page 437 glyph. So no name can steer the
// terminal it is shown on, and no byte of it is dropped.
#pragma once

#include <cstddef>

namespace tromlex {

// One character of a name as shown.
struct NameCharacter {
  // The code page 437 cell of the screen: the character's byte, "?" for a
  // character the code page does not have, or the byte itself where it is
  // shown as its glyph.
  unsigned char cell = '?';
  // The same character for a UTF-8 stream: the name's own bytes where they
  // are a valid character, otherwise the UTF-8 form of the glyph.
  char utf8[4] = {};
  std::size_t utf8Length = 0;
};

// Reads the name character at text (at most available bytes, available > 0)
// and returns how many bytes it takes (at least 1).
std::size_t ReadNameCharacter(const char* text, std::size_t available, NameCharacter& out);

// The UTF-8 name of code page 437 text (a name typed at the keyboard):
// writes at most size-1 bytes and a terminator; false, with nothing
// usable in out, when it does not fit.
bool Cp437NameToUtf8(const char* text, char* out, std::size_t size);

}  // namespace tromlex
