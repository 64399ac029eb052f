#include "runtime/names.h"

#include "runtime/cp437.h"

namespace tromlex {

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 character at p and its code point; 0 when
// the bytes are no character (broken, overlong, a surrogate, beyond
// U+10FFFF).
std::size_t ValidCharacter(const unsigned char* p, std::size_t available, char32_t& ch) {
  const unsigned char lead = p[0];
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    ch = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    ch = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (available < length || p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(p[i])) return 0;
    ch = (ch << 6) | (p[i] & 0x3F);
  }
  return length;
}

void AsGlyph(unsigned char byte, NameCharacter& out) {
  out.cell = byte;
  out.utf8Length = EncodeUtf8(Cp437ToUnicode(byte), out.utf8);
}

}  // namespace

std::size_t ReadNameCharacter(const char* text, std::size_t available, NameCharacter& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char byte = p[0];
  if (byte >= 0x20 && byte < 0x7F) {
    out.cell = byte;
    out.utf8[0] = static_cast<char>(byte);
    out.utf8Length = 1;
    return 1;
  }
  char32_t ch = 0;
  const std::size_t length = byte >= 0x80 ? ValidCharacter(p, available, ch) : 0;
  // The C1 controls U+0080-U+009F are control characters as well: their
  // bytes show as glyphs.
  if (length == 0 || ch < 0xA0) {
    AsGlyph(byte, out);
    return 1;
  }
  const int cell = UnicodeToCp437(ch);
  out.cell = cell < 0 ? '?' : static_cast<unsigned char>(cell);
  for (std::size_t i = 0; i < length; ++i) out.utf8[i] = text[i];
  out.utf8Length = length;
  return length;
}

bool Cp437NameToUtf8(const char* text, char* out, std::size_t size) {
  if (size == 0) return false;
  std::size_t used = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    char utf8[4];
    const std::size_t n = EncodeUtf8(Cp437ToUnicode(static_cast<unsigned char>(*p)), utf8);
    if (used + n > size - 1) {
      out[0] = '\0';
      return false;
    }
    for (std::size_t i = 0; i < n; ++i) out[used++] = utf8[i];
  }
  out[used] = '\0';
  return true;
}

}  // namespace tromlex
