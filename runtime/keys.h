// Turning what a terminal sends into keys, with no terminal in sight: input
// goes in (bytes, characters, "a special key", "nothing came in time"), keys
// come out. Every escape sequence and special key becomes one 0 and none of
// its bytes ever comes out as a character; a lone Escape is a key without a
// character as well.
#pragma once

#include <cstddef>
#include <cstdint>

#include <locale.h>

namespace tromlex {

// A keyboard encoding other than UTF-8, as the locale of the terminal has it.
class KeyCharset {
 public:
  enum class Result { kCharacter, kIncomplete, kInvalid };
  virtual ~KeyCharset() = default;
  // Looks at the first bytes of what is waiting (count > 0): a character
  // made of the first *used bytes, the start of one that needs more bytes,
  // or a first byte that begins no character.
  virtual Result Convert(const unsigned char* bytes, std::size_t count, char32_t& ch,
                         std::size_t& used) const = 0;
};

// The character encoding of a locale (LC_CTYPE), through the C library's
// multibyte conversion.
class LocaleCharset : public KeyCharset {
 public:
  // The program's own locale, as setlocale has set it.
  LocaleCharset();
  // A named locale; "" is the one the environment names (LC_ALL, LC_CTYPE,
  // LANG). One the system does not have counts as "C", as for setlocale.
  explicit LocaleCharset(const char* name);
  ~LocaleCharset() override;
  LocaleCharset(const LocaleCharset&) = delete;
  LocaleCharset& operator=(const LocaleCharset&) = delete;

  bool IsUtf8() const { return utf8_; }
  Result Convert(const unsigned char* bytes, std::size_t count, char32_t& ch,
                 std::size_t& used) const override;

 private:
  locale_t locale_ = LC_GLOBAL_LOCALE;
  bool owned_ = false;
  bool utf8_ = true;
};

class KeyDecoder {
 public:
  // Bytes that are not UTF-8 are taken in this encoding from now on;
  // nullptr (the start) is UTF-8. The charset must outlive its use.
  void UseCharset(const KeyCharset* charset);
  // A raw byte from the terminal, in UTF-8 or the charset given; characters
  // of several bytes are put together first. A byte that cannot belong to
  // the character being put together ends it as a key without a character
  // and is then read on its own.
  void FeedByte(unsigned char byte);
  // A character already decoded (a wide character from the terminal library).
  void FeedCharacter(char32_t ch);
  // A key the terminal library recognised that gives no character.
  void FeedSpecialKey();
  // Nothing arrived within the short wait that ends an escape sequence.
  void FeedTimeout();

  // True while the decoder waits for the rest of a sequence: the caller then
  // reads with a short timeout and reports FeedTimeout when it runs out.
  bool InSequence() const {
    return state_ != State::kGround || utf8Need_ != 0 || pendingCount_ != 0;
  }

  // The next decoded key (1-255 code page 437, 0 for a key without a
  // character); false when none is waiting.
  bool NextKey(int& key);

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kString, kStringEscape };
  void Emit(int key);
  void Character(char32_t ch);
  void Ground(char32_t ch);
  void FeedUtf8Byte(unsigned char byte);
  void FeedCharsetByte(unsigned char byte);
  void ConvertPending();
  // A character half put together when something else arrives is broken.
  void EndPartialCharacter();
  char32_t CheckedCharacter() const;

  State state_ = State::kGround;
  char32_t utf8Value_ = 0;
  int utf8Need_ = 0;
  int utf8Length_ = 0;  // bytes of the character being put together
  const KeyCharset* charset_ = nullptr;
  unsigned char pending_[8] = {};  // bytes of a charset character so far
  std::size_t pendingCount_ = 0;
  int queue_[8] = {};
  std::size_t head_ = 0, count_ = 0;
};

// Let the decoder take the keyboard's bytes in the encoding of the
// program's locale (set with setlocale before), or of the environment's,
// when that is not UTF-8.
void UseProgramLocale(KeyDecoder& decoder);
void UseEnvironmentLocale(KeyDecoder& decoder);

}  // namespace tromlex
