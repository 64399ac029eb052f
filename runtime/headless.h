// A backend without a terminal, for tests: keys come from a script, delays
// are recorded instead of slept, and the last presented screen can be read
// back as text and attributes.
#pragma once

#include "runtime/console.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace tromlex {

// One screen row as UTF-8 text (every cell, trailing blanks kept).
std::string ScreenRowUtf8(const Screen& screen, int row);
// One screen row as its code page 437 bytes.
std::string ScreenRowCp437(const Screen& screen, int row);
// All rows as UTF-8, trailing blanks cut, each ended by "\n".
std::string ScreenTextUtf8(const Screen& screen);

class HeadlessBackend : public Backend {
 public:
  // With stream true it acts as the batch-mode stream and collects what the
  // full-screen window writes in StreamOutput().
  explicit HeadlessBackend(bool stream = false) : stream_(stream) {}

  // Queues keys: bytes of a text (code page 437), or any key value.
  void AddKeys(const std::string& keys);
  void AddKey(int key);

  void Present(const Screen& screen) override;
  void StreamChar(unsigned char ch) override { streamOutput_.push_back(static_cast<char>(ch)); }
  void StreamLineEnd() override { streamOutput_.push_back('\n'); }
  bool IsStream() const override { return stream_; }
  // The scripted keys in order, then kKeyEndOfInput for ever.
  int ReadKey() override;
  void Delay(unsigned ms) override { delays_.push_back(ms); }
  void Restore() override { ++restores_; }

  const Screen& LastPresented() const { return presented_; }
  int PresentCount() const { return presentCount_; }
  const std::vector<unsigned>& Delays() const { return delays_; }
  // Code page 437 bytes, "\n" for each line end.
  const std::string& StreamOutput() const { return streamOutput_; }
  int RestoreCount() const { return restores_; }
  std::size_t KeysLeft() const { return keys_.size(); }

 private:
  bool stream_;
  std::deque<int> keys_;
  Screen presented_;
  int presentCount_ = 0;
  std::vector<unsigned> delays_;
  std::string streamOutput_;
  int restores_ = 0;
};

}  // namespace tromlex
