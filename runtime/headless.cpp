#include "runtime/headless.h"

#include "runtime/cp437.h"

namespace tromlex {

std::string ScreenRowUtf8(const Screen& screen, int row) {
  std::string text;
  if (row < 0 || row >= kScreenRows) return text;
  char utf8[4];
  for (const Cell& c : screen.cells[row]) text.append(utf8, EncodeUtf8(Cp437ToUnicode(c.ch), utf8));
  return text;
}

std::string ScreenRowCp437(const Screen& screen, int row) {
  std::string text;
  if (row < 0 || row >= kScreenRows) return text;
  for (const Cell& c : screen.cells[row]) text.push_back(static_cast<char>(c.ch));
  return text;
}

std::string ScreenTextUtf8(const Screen& screen) {
  std::string text;
  for (int r = 0; r < kScreenRows; ++r) {
    std::string line = ScreenRowUtf8(screen, r);
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    text += '\n';
  }
  return text;
}

void HeadlessBackend::AddKeys(const std::string& keys) {
  for (char ch : keys) keys_.push_back(static_cast<unsigned char>(ch));
}

void HeadlessBackend::AddKey(int key) { keys_.push_back(key); }

void HeadlessBackend::Present(const Screen& screen) {
  presented_ = screen;
  ++presentCount_;
}

int HeadlessBackend::ReadKey() {
  if (keys_.empty()) return kKeyEndOfInput;
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace tromlex
