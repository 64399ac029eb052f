#include "runtime/keys.h"

#include "runtime/cp437.h"

namespace tromlex {

namespace {
constexpr char32_t kEscape = 0x1B;
}

char32_t KeyDecoder::CheckedCharacter() const {
  // An overlong form would smuggle a letter or an Escape past the checks on
  // plain bytes (E0 81 81 is "A"); surrogates and values beyond U+10FFFF are
  // no characters either.
  static constexpr char32_t kShortest[5] = {0, 0, 0x80, 0x800, 0x10000};
  const bool overlong = utf8Length_ < 2 || utf8Length_ > 4 || utf8Value_ < kShortest[utf8Length_];
  const bool surrogate = utf8Value_ >= 0xD800 && utf8Value_ <= 0xDFFF;
  if (overlong || surrogate || utf8Value_ > 0x10FFFF) return 0xFFFD;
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

void KeyDecoder::FeedByte(unsigned char byte) {
  if (utf8Need_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      utf8Value_ = (utf8Value_ << 6) | (byte & 0x3F);
      if (--utf8Need_ == 0) FeedCharacter(CheckedCharacter());
      return;
    }
    utf8Need_ = 0;
    FeedCharacter(0xFFFD);  // a broken character is a key without a character
  }
  if (byte < 0x80) {
    FeedCharacter(byte);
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
    FeedCharacter(0xFFFD);
  }
}

void KeyDecoder::FeedSpecialKey() {
  if (state_ != State::kGround) {
    Emit(0);
    state_ = State::kGround;
  }
  Emit(0);
}

void KeyDecoder::FeedTimeout() {
  if (utf8Need_ > 0) {
    utf8Need_ = 0;
    FeedCharacter(0xFFFD);
  }
  switch (state_) {
    case State::kGround:
      return;
    case State::kEscape:
      break;  // a lone Escape gives no key
    default:
      Emit(0);  // a sequence cut short still was one key
      break;
  }
  state_ = State::kGround;
}

}  // namespace tromlex
