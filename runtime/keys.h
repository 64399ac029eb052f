// Turning what a terminal sends into keys, with no terminal in sight: input
// goes in (bytes, characters, "a special key", "nothing came in time"), keys
// come out. Every escape sequence and special key becomes one 0 and none of
// its bytes ever comes out as a character; a lone Escape gives no key at all.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tromlex {

class KeyDecoder {
 public:
  // A raw byte from a terminal in a UTF-8 locale; multi-byte characters are
  // put together first.
  void FeedByte(unsigned char byte);
  // A character already decoded (a wide character from the terminal library).
  void FeedCharacter(char32_t ch);
  // A key the terminal library recognised that gives no character.
  void FeedSpecialKey();
  // Nothing arrived within the short wait that ends an escape sequence.
  void FeedTimeout();

  // True while the decoder waits for the rest of a sequence: the caller then
  // reads with a short timeout and reports FeedTimeout when it runs out.
  bool InSequence() const { return state_ != State::kGround || utf8Need_ != 0; }

  // The next decoded key (1-255 code page 437, 0 for a key without a
  // character); false when none is waiting.
  bool NextKey(int& key);

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kString, kStringEscape };
  void Emit(int key);
  void Ground(char32_t ch);
  char32_t CheckedCharacter() const;

  State state_ = State::kGround;
  char32_t utf8Value_ = 0;
  int utf8Need_ = 0;
  int utf8Length_ = 0;  // bytes of the character being put together
  int queue_[8] = {};
  std::size_t head_ = 0, count_ = 0;
};

}  // namespace tromlex
