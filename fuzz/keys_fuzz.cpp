// The key decoder under arbitrary input. The input is read as a script of
// pieces: plain ASCII bytes, escape sequences of every kind a terminal sends
// (CSI, SS3, strings ended by BEL or ST, Alt with a key, a lone Escape
// followed by the reader's timeout), special keys, and runs of bytes of 0x80
// and above. The only letters that may come out are the plain letters, in
// their order: no byte of a sequence and no broken or overlong UTF-8 form may
// ever reach the machine as a letter. Every key must be 0-255.
#include "runtime/keys.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class Script {
 public:
  Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return pos_ >= size_; }
  std::uint8_t Take() { return pos_ < size_ ? data_[pos_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

bool IsLetter(int key) { return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z'); }

struct Run {
  tromlex::KeyDecoder decoder;
  std::string letters;
  void Drain() {
    int key = 0;
    while (decoder.NextKey(key)) {
      if (key < 0 || key > 255) std::abort();
      if (IsLetter(key)) letters.push_back(static_cast<char>(key));
    }
  }
  void Byte(std::uint8_t byte) {
    decoder.FeedByte(byte);
    Drain();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Script script(data, size);
  Run run;
  std::string expected;
  while (!script.Done()) {
    const std::uint8_t piece = script.Take();
    const std::size_t length = script.Take() % 8;
    switch (piece % 8) {
      case 0: {  // plain ASCII other than Escape
        for (std::size_t i = 0; i < length; ++i) {
          std::uint8_t b = script.Take() & 0x7F;
          if (b == 0x1B) b = 'x';
          if (IsLetter(b)) expected.push_back(static_cast<char>(b));
          run.Byte(b);
        }
        break;
      }
      case 1:    // CSI: ESC [ parameters final
      case 2: {  // SS3: ESC O parameters final
        run.Byte(0x1B);
        run.Byte(piece % 8 == 1 ? '[' : 'O');
        for (std::size_t i = 0; i < length; ++i) run.Byte(0x20 + script.Take() % 0x20);
        run.Byte(0x40 + script.Take() % 0x3F);
        break;
      }
      case 3: {  // OSC, DCS, SOS, PM, APC strings, ended by BEL or ESC backslash
        static const char kOpeners[] = "]PX^_";
        run.Byte(0x1B);
        run.Byte(kOpeners[script.Take() % 5]);
        for (std::size_t i = 0; i < length; ++i) {
          std::uint8_t b = script.Take();
          if (b == 0x07 || b == 0x1B) b = 'y';
          run.Byte(b);
        }
        if (script.Take() % 2 == 0) {
          run.Byte(0x07);
        } else {
          run.Byte(0x1B);
          run.Byte('\\');
        }
        break;
      }
      case 4: {  // Alt with a key (the keys that open a sequence are sequences)
        std::uint8_t key = 0x20 + script.Take() % 0x5F;
        if (std::string("[O]PX^_").find(static_cast<char>(key)) != std::string::npos) key = 'a';
        run.Byte(0x1B);
        run.Byte(key);
        break;
      }
      case 5:  // a lone Escape: the reader's short wait runs out
        run.Byte(0x1B);
        run.decoder.FeedTimeout();
        run.Drain();
        break;
      case 6:
        run.decoder.FeedSpecialKey();
        run.Drain();
        break;
      case 7: {  // bytes 0x80-0xFF: valid, broken or overlong UTF-8
        for (std::size_t i = 0; i < length; ++i) run.Byte(0x80 | script.Take());
        break;
      }
    }
  }
  run.decoder.FeedTimeout();
  run.Drain();
  if (run.letters != expected) std::abort();
  return 0;
}
