#include "runtime/keys.h"

#include "runtime/cp437.h"

#include <cstring>
#include <cwchar>

#include <langinfo.h>

namespace tromlex {

namespace {
constexpr char32_t kEscape = 0x1B;
constexpr char32_t kBroken = 0xFFFD;  // no code page 437 byte: a key without a character

locale_t NewCtypeLocale(const char* name) {
  locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) locale = newlocale(LC_CTYPE_MASK, "C", locale);
  return locale;
}
}  // namespace

LocaleCharset::LocaleCharset() : utf8_(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {}

LocaleCharset::LocaleCharset(const char* name) : locale_(NewCtypeLocale(name)), owned_(true) {
  utf8_ = locale_ != static_cast<locale_t>(0) &&
          std::strcmp(nl_langinfo_l(CODESET, locale_), "UTF-8") == 0;
}

LocaleCharset::~LocaleCharset() {
  if (owned_ && locale_ != static_cast<locale_t>(0)) freelocale(locale_);
}

KeyCharset::Result LocaleCharset::Convert(const unsigned char* bytes, std::size_t count,
                                          char32_t& ch, std::size_t& used) const {
  if (locale_ == static_cast<locale_t>(0)) {
    // Without any locale only ASCII is known.
    if (bytes[0] >= 0x80) return Result::kInvalid;
    ch = bytes[0];
    used = 1;
    return Result::kCharacter;
  }
  const locale_t previous = uselocale(locale_);
  std::mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t n = std::mbrtowc(&wide, reinterpret_cast<const char*>(bytes), count, &state);
  uselocale(previous);
  if (n == static_cast<std::size_t>(-2)) return Result::kIncomplete;
  if (n == static_cast<std::size_t>(-1)) return Result::kInvalid;
  // The C library's wide characters are Unicode code points.
  ch = static_cast<char32_t>(wide);
  used = n == 0 ? 1 : n;  // 0: the NUL character, one byte
  return Result::kCharacter;
}

void UseProgramLocale(KeyDecoder& decoder) {
  static const LocaleCharset program;
  decoder.UseCharset(program.IsUtf8() ? nullptr : &program);
}

void UseEnvironmentLocale(KeyDecoder& decoder) {
  static const LocaleCharset environment("");
  decoder.UseCharset(environment.IsUtf8() ? nullptr : &environment);
}

void KeyDecoder::UseCharset(const KeyCharset* charset) {
  if (charset == charset_) return;
  EndPartialCharacter();
  charset_ = charset;
}

char32_t KeyDecoder::CheckedCharacter() const {
  // An overlong form would smuggle a letter or an Escape past the checks on
  // plain bytes (E0 81 81 is "A"); surrogates and values beyond U+10FFFF are
  // no characters either.
  static constexpr char32_t kShortest[5] = {0, 0, 0x80, 0x800, 0x10000};
  const bool overlong = utf8Length_ < 2 || utf8Length_ > 4 || utf8Value_ < kShortest[utf8Length_];
  const bool surrogate = utf8Value_ >= 0xD800 && utf8Value_ <= 0xDFFF;
  if (overlong || surrogate || utf8Value_ > 0x10FFFF) return kBroken;
  return utf8Value_;
}

void KeyDecoder::Emit(int key) {
  // The queue only ever holds the one or two keys a single input produces; a
  // reader that never takes them loses the oldest, never memory.
  constexpr std::size_t kSize = sizeof queue_ / sizeof queue_[0];
  if (count_ == kSize) {
    head_ = (head_ + 1) % kSize;
    --count_;
  }
  queue_[(head_ + count_) % kSize] = key;
  ++count_;
}

bool KeyDecoder::NextKey(int& key) {
  if (count_ == 0) return false;
  key = queue_[head_];
  head_ = (head_ + 1) % (sizeof queue_ / sizeof queue_[0]);
  --count_;
  return true;
}

void KeyDecoder::Ground(char32_t ch) {
  if (ch == kEscape) {
    state_ = State::kEscape;
    return;
  }
  const int byte = UnicodeToCp437(ch);
  Emit(byte < 0 ? 0 : byte);
}

void KeyDecoder::FeedCharacter(char32_t ch) {
  EndPartialCharacter();
  Character(ch);
}

void KeyDecoder::Character(char32_t ch) {
  switch (state_) {
    case State::kGround:
      Ground(ch);
      return;
    case State::kEscape:
      if (ch == '[') {
        state_ = State::kCsi;
      } else if (ch == 'O') {
        state_ = State::kSs3;
      } else if (ch == ']' || ch == 'P' || ch == 'X' || ch == '^' || ch == '_') {
        state_ = State::kString;
      } else if (ch == kEscape) {
        Emit(0);  // Escape pressed with Alt, or twice: the second may start a sequence
      } else {
        Emit(0);  // Alt with a key
        state_ = State::kGround;
      }
      return;
    case State::kCsi:
    case State::kSs3:
      if (ch >= 0x20 && ch <= 0x3F) return;  // parameters and intermediates
      Emit(0);
      state_ = State::kGround;
      if (ch >= 0x40 && ch <= 0x7E) return;  // the final byte
      // Anything else breaks the sequence off and counts on its own.
      Ground(ch);
      return;
    case State::kString:
      if (ch == 0x07) {
        Emit(0);
        state_ = State::kGround;
      } else if (ch == kEscape) {
        state_ = State::kStringEscape;
      }
      return;
    case State::kStringEscape:
      Emit(0);
      state_ = State::kGround;
      if (ch != '\\') Ground(ch);
      return;
  }
}

void KeyDecoder::EndPartialCharacter() {
  if (utf8Need_ > 0) {
    utf8Need_ = 0;
    Character(kBroken);
  }
  if (pendingCount_ > 0) {
    pendingCount_ = 0;
    Character(kBroken);
  }
}

void KeyDecoder::FeedByte(unsigned char byte) {
  if (charset_ != nullptr) {
    FeedCharsetByte(byte);
  } else {
    FeedUtf8Byte(byte);
  }
}

void KeyDecoder::FeedUtf8Byte(unsigned char byte) {
  if (utf8Need_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      utf8Value_ = (utf8Value_ << 6) | (byte & 0x3F);
      if (--utf8Need_ == 0) Character(CheckedCharacter());
      return;
    }
    // A broken character is one key without a character; the byte that
    // broke it is read on its own.
    utf8Need_ = 0;
    Character(kBroken);
  }
  if (byte < 0x80) {
    Character(byte);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    utf8Value_ = byte & 0x1F;
    utf8Need_ = 1;
    utf8Length_ = 2;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8Value_ = byte & 0x0F;
    utf8Need_ = 2;
    utf8Length_ = 3;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8Value_ = byte & 0x07;
    utf8Need_ = 3;
    utf8Length_ = 4;
  } else {
    Character(kBroken);
  }
}

void KeyDecoder::FeedCharsetByte(unsigned char byte) {
  // Every encoding a terminal uses keeps ASCII as it is, so the bytes of an
  // escape sequence never wait for the charset.
  if (pendingCount_ == 0 && byte < 0x80) {
    Character(byte);
    return;
  }
  pending_[pendingCount_++] = byte;
  ConvertPending();
}

void KeyDecoder::ConvertPending() {
  constexpr std::size_t kSize = sizeof pending_;
  while (pendingCount_ > 0) {
    char32_t ch = kBroken;
    std::size_t used = 1;
    switch (charset_->Convert(pending_, pendingCount_, ch, used)) {
      case KeyCharset::Result::kIncomplete:
        if (pendingCount_ < kSize) return;
        // No encoding has characters this long.
        ch = kBroken;
        used = 1;
        break;
      case KeyCharset::Result::kInvalid:
        // The first byte is a key without a character; the bytes after it
        // are read again on their own.
        ch = kBroken;
        used = 1;
        break;
      case KeyCharset::Result::kCharacter:
        if (used == 0 || used > pendingCount_) used = pendingCount_;
        break;
    }
    std::memmove(pending_, pending_ + used, pendingCount_ - used);
    pendingCount_ -= used;
    Character(ch);
  }
}

void KeyDecoder::FeedSpecialKey() {
  EndPartialCharacter();
  if (state_ != State::kGround) {
    Emit(0);
    state_ = State::kGround;
  }
  Emit(0);
}

void KeyDecoder::FeedTimeout() {
  EndPartialCharacter();
  if (state_ == State::kGround) return;
  // A lone Escape is a key without a character too, and a sequence cut
  // short still was one key.
  Emit(0);
  state_ = State::kGround;
}

}  // namespace tromlex
