#include "runtime/console.h"

#include "runtime/cp437.h"
#include "runtime/names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tromlex {

namespace {

std::uint8_t Attribute(std::uint8_t foreground, std::uint8_t background) {
  return static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x0F) << 4));
}

bool IsFullScreen(WindowHandle h) { return h == Console::kFullScreenWindow; }

// The characters that move the position instead of taking a cell.
bool MovesOnly(unsigned char ch) { return ch == '\r' || ch == '\n' || ch == '\b' || ch == '\a'; }

// How many characters from text on take a cell each. Whole blocks are tested
// by their smallest character, which the compiler finds with vector
// instructions: a block with a character below 14 is suspect.
std::size_t PlainLength(const unsigned char* text, std::size_t length) {
  constexpr std::size_t kBlock = 64;
  std::size_t at = 0;
  for (; at + kBlock <= length; at += kBlock) {
    unsigned char lowest = 0xFF;
    for (std::size_t i = 0; i < kBlock; ++i) lowest = std::min(lowest, text[at + i]);
    if (lowest < 14) break;
  }
  while (at < length && !MovesOnly(text[at])) ++at;
  return at;
}

}  // namespace

Console::Console(Backend& backend) : backend_(backend) {
  WindowSpec full;  // the defaults are the full screen, white on black
  OpenWindow(full);
}

Console::Window* Console::Find(WindowHandle h) {
  if (h < 0 || h >= kMaxWindows || !windows_[h].open) return nullptr;
  return &windows_[h];
}

const Console::Window* Console::Find(WindowHandle h) const {
  if (h < 0 || h >= kMaxWindows || !windows_[h].open) return nullptr;
  return &windows_[h];
}

WindowHandle Console::OpenWindow(const WindowSpec& layout) {
  WindowHandle h = kNoWindow;
  for (int i = 0; i < kMaxWindows; ++i) {
    if (!windows_[i].open) {
      h = i;
      break;
    }
  }
  if (h == kNoWindow) return kNoWindow;

  Window& w = windows_[h];
  w = Window{};
  w.open = true;
  w.layout = layout;
  w.layout.frameChars[8] = '\0';
  // Edges past the screen are cut there; a box that starts past the edge or
  // ends before it starts has no cells at all.
  w.boxLeft = layout.left;
  w.boxTop = layout.top;
  w.boxRight = std::min<int>(layout.right, kScreenColumns - 1);
  w.boxBottom = std::min<int>(layout.bottom, kScreenRows - 1);
  const int frame = layout.framed ? 1 : 0;
  w.innerLeft = w.boxLeft + frame;
  w.innerTop = w.boxTop + frame;
  w.innerWidth = std::max(0, w.boxRight - frame - w.innerLeft + 1);
  w.innerHeight = std::max(0, w.boxBottom - frame - w.innerTop + 1);
  w.attr = Attribute(layout.foreground, layout.background);
  w.cursorOn = layout.cursorVisible;
  for (auto& line : w.content) {
    for (Cell& c : line) c = Cell{' ', w.attr};
  }
  order_[orderCount_++] = h;
  current_ = h;
  dirty_ = true;
  return h;
}

void Console::SelectWindow(WindowHandle h) {
  if (Find(h) == nullptr) return;
  current_ = h;
  dirty_ = true;  // the cursor follows the current window
}

void Console::RemoveFromOrder(WindowHandle h) {
  auto* end = order_ + orderCount_;
  auto* it = std::find(order_, end, h);
  if (it == end) return;
  std::copy(it + 1, end, it);
  --orderCount_;
}

void Console::RaiseWindow(WindowHandle h) {
  Window* w = Find(h);
  if (w == nullptr) return;
  RemoveFromOrder(h);
  order_[orderCount_++] = h;
  w->layout.hidden = false;
  current_ = h;
  dirty_ = true;
}

void Console::HideWindow(WindowHandle h) {
  Window* w = Find(h);
  if (w == nullptr) return;
  w->layout.hidden = true;
  dirty_ = true;
}

void Console::CloseWindow(WindowHandle h) {
  // The full-screen window is the ground everything else lies on and the
  // stream of batch mode; it stays.
  Window* w = Find(h);
  if (w == nullptr || IsFullScreen(h)) return;
  w->open = false;
  RemoveFromOrder(h);
  if (current_ == h) current_ = kFullScreenWindow;
  dirty_ = true;
}

WindowHandle Console::CurrentWindow() const { return current_; }

bool Console::IsHidden(WindowHandle h) const {
  const Window* w = Find(h);
  return w == nullptr || w->layout.hidden;
}

void Console::ClearWindow() {
  Window& w = Current();
  for (int r = 0; r < w.innerHeight; ++r) {
    for (int c = 0; c < w.innerWidth; ++c) w.content[r][c] = Cell{' ', w.attr};
  }
  w.column = 1;
  w.row = 1;
  dirty_ = true;
}

void Console::MoveTo(int column, int row) {
  Window& w = Current();
  // Positions outside the inner area are pulled to its nearest edge so that
  // output can never land outside it.
  w.column = std::clamp(column, 1, std::max(1, w.innerWidth));
  w.row = std::clamp(row, 1, std::max(1, w.innerHeight));
  dirty_ = true;
}

int Console::Column() const { return windows_[current_].column; }
int Console::Row() const { return windows_[current_].row; }

void Console::SetTextColour(std::uint8_t colour) {
  Window& w = Current();
  w.attr = static_cast<std::uint8_t>((w.attr & 0xF0) | (colour & 0x0F));
}

void Console::SetBackColour(std::uint8_t colour) {
  Window& w = Current();
  w.attr = static_cast<std::uint8_t>((w.attr & 0x0F) | ((colour & 0x0F) << 4));
}

void Console::ShowCursor() {
  Current().cursorOn = true;
  dirty_ = true;
}

void Console::HideCursor() {
  Current().cursorOn = false;
  dirty_ = true;
}

void Console::LineFeed(Window& w) {
  if (w.row < w.innerHeight) {
    ++w.row;
    return;
  }
  // Scroll the inner area up one row; the new last row is blank in the
  // current colours.
  for (int r = 0; r + 1 < w.innerHeight; ++r) {
    std::copy(w.content[r + 1], w.content[r + 1] + w.innerWidth, w.content[r]);
  }
  if (w.innerHeight > 0) {
    for (int c = 0; c < w.innerWidth; ++c) w.content[w.innerHeight - 1][c] = Cell{' ', w.attr};
  }
}

void Console::PutChar(Window& w, unsigned char ch) {
  dirty_ = true;
  switch (ch) {
    case '\r':
      w.column = 1;
      return;
    case '\n':
      LineFeed(w);
      return;
    case '\b':
      if (w.column > 1) --w.column;
      return;
    case '\a':
      return;
    default:
      break;
  }
  PutCell(w, ch);
}

void Console::PutCell(Window& w, unsigned char ch) {
  dirty_ = true;
  if (w.innerWidth == 0 || w.innerHeight == 0) return;
  if (w.column > w.innerWidth) return;  // a window without wrap drops the rest of the line
  w.content[w.row - 1][w.column - 1] = Cell{ch, w.attr};
  ++w.column;
  if (w.column > w.innerWidth && w.layout.wrap) {
    w.column = 1;
    LineFeed(w);
  }
}

// What PutChar does for each character of a text without the characters
// that only move the position, at once: the cells of a row are filled in one
// go, and so are the rows that many full lines leave.
void Console::PutPlain(Window& w, const unsigned char* text, std::size_t length) {
  dirty_ = true;
  const int width = w.innerWidth, height = w.innerHeight;
  if (width == 0 || height == 0) return;
  const auto lineLength = static_cast<std::size_t>(width);
  const auto rows = static_cast<std::size_t>(height);
  const auto fill = [&w](int row, const unsigned char* from, std::size_t count) {
    Cell* cell = &w.content[row][w.column - 1];
    for (std::size_t i = 0; i < count; ++i) cell[i] = Cell{from[i], w.attr};
  };
  while (length > 0) {
    if (w.column > width) return;  // a window without wrap drops the rest of the line
    if (w.layout.wrap && w.column == 1 && length / lineLength >= rows) {
      // However it started, a window that took height full lines from the
      // first column shows the last height - 1 of them over a blank last
      // row, and its position is the start of that row.
      const std::size_t skipped = (length / lineLength - (rows - 1)) * lineLength;
      text += skipped;
      length -= skipped;
      for (int r = 0; r + 1 < height; ++r, text += lineLength, length -= lineLength)
        fill(r, text, lineLength);
      for (int c = 0; c < width; ++c) w.content[height - 1][c] = Cell{' ', w.attr};
      w.row = height;
      continue;
    }
    const std::size_t room = static_cast<std::size_t>(width - w.column + 1);
    const std::size_t take = length < room ? length : room;
    fill(w.row - 1, text, take);
    w.column += static_cast<int>(take);
    text += take;
    length -= take;
    if (w.column > width && w.layout.wrap) {
      w.column = 1;
      LineFeed(w);
    }
  }
}

void Console::WriteRun(const char* text, std::size_t length) {
  if (text == nullptr) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const bool streamed = IsFullScreen(current_) && backend_.IsStream();
  std::size_t done = 0;
  while (done < length) {
    std::size_t plain = done + PlainLength(bytes + done, length - done);
    if (plain > done) {
      if (streamed) backend_.StreamText(bytes + done, plain - done);
      PutPlain(Current(), bytes + done, plain - done);
    }
    if (plain < length) WriteChar(text[plain++]);
    done = plain;
  }
}

void Console::WriteChar(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  if (IsFullScreen(current_) && backend_.IsStream()) {
    if (byte == '\n') {
      backend_.StreamLineEnd();
    } else if (byte != '\r') {
      backend_.StreamChar(byte);
    }
  }
  PutChar(Current(), byte);
}

void Console::WriteString(const char* text) {
  if (text == nullptr) return;
  WriteString(text, std::strlen(text));
}

void Console::WriteString(const char* text, std::size_t length) {
  if (text == nullptr) return;
  for (std::size_t i = 0; i < length && text[i] != '\0'; ++i) WriteChar(text[i]);
}

void Console::WriteName(const char* name, std::size_t maxLength) {
  if (name == nullptr) return;
  std::size_t length = 0;
  while (length < maxLength && name[length] != '\0') ++length;
  const bool stream = IsFullScreen(current_) && backend_.IsStream();
  for (std::size_t i = 0; i < length;) {
    NameCharacter shown;
    i += ReadNameCharacter(name + i, length - i, shown);
    if (stream) backend_.StreamNameCharacter(shown.utf8, shown.utf8Length, shown.cell);
    PutCell(Current(), shown.cell);
  }
}

void Console::WriteText(const char* utf8) {
  if (utf8 == nullptr) return;
  WriteText(utf8, std::strlen(utf8));
}

void Console::WriteText(const char* utf8, std::size_t length) {
  if (utf8 == nullptr) return;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  for (std::size_t i = 0; i < length && p[i] != 0;) {
    const unsigned char lead = p[i];
    if (lead == '\n') {
      WriteLine();
      ++i;
      continue;
    }
    std::size_t count = lead < 0x80                    ? 1
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
    char32_t ch = count == 1 ? lead : lead & (0x7F >> count);
    bool valid = count > 0 && count <= length - i;
    for (std::size_t k = 1; valid && k < count; ++k) {
      valid = (p[i + k] & 0xC0) == 0x80;
      ch = ch << 6 | (p[i + k] & 0x3F);
    }
    const int cell = valid ? UnicodeToCp437(ch) : -1;
    WriteChar(cell < 0 ? '?' : static_cast<char>(cell));
    if (valid) {
      i += count;
    } else {
      // A broken sequence shows as one "?", its stray continuation bytes with it.
      for (++i; i < length && (p[i] & 0xC0) == 0x80; ++i) {
      }
    }
  }
}

void Console::WriteNumber(long value, int width) {
  char digits[32];
  const int n = std::snprintf(digits, sizeof digits, "%ld", value);
  if (n > 0 && n < width) WriteRepeated(' ', width - n);
  WriteString(digits);
}

void Console::WriteRepeated(char ch, int count) {
  for (int i = 0; i < count; ++i) WriteChar(ch);
}

void Console::Flush() { backend_.Flush(); }

void Console::WriteLine() {
  if (IsFullScreen(current_) && backend_.IsStream()) backend_.StreamLineEnd();
  Window& w = Current();
  PutChar(w, '\r');
  PutChar(w, '\n');
}

int Console::ReadKey() {
  Present();
  return backend_.ReadKey();
}

void Console::ReadLine(char* buffer, std::size_t size) {
  constexpr std::size_t kMaxTyped = 80;
  if (buffer == nullptr || size == 0) return;
  const std::size_t limit = std::min(size - 1, kMaxTyped);
  std::size_t length = 0;
  Window& w = Current();
  const bool cursorWas = w.cursorOn;
  w.cursorOn = true;
  dirty_ = true;
  for (;;) {
    const int key = ReadKey();
    // The end of input and a stop signal end the line as Enter would, so
    // the caller goes on and sees PendingStopSignal() at its next check.
    if (key == '\r' || key == '\n' || key == kKeyEndOfInput || key == kKeyStop) break;
    if (key == '\b' || key == 0x7F) {
      if (length == 0) continue;
      --length;
      if (w.column > 1) {
        --w.column;
      } else if (w.row > 1) {
        --w.row;
        w.column = std::max(1, w.innerWidth);
      }
      const int column = w.column, row = w.row;
      PutChar(w, ' ');
      w.column = column;
      w.row = row;
      continue;
    }
    if (key < 0x20 || key > 0xFF || length >= limit) continue;
    buffer[length++] = static_cast<char>(key);
    WriteChar(static_cast<char>(key));
  }
  buffer[length] = '\0';
  w.cursorOn = cursorWas;
  WriteLine();
}

void Console::Delay(unsigned ms) {
  // What is shown for no time at all is not shown: with no delay a key
  // costs one refresh (at the next key read), not two.
  if (ms > 0) Present();
  backend_.Delay(ms);
}

void Console::Compose() {
  for (auto& line : screen_.cells) {
    for (Cell& c : line) c = Cell{' ', 0x07};
  }
  for (int i = 0; i < orderCount_; ++i) {
    const Window& w = windows_[order_[i]];
    if (w.layout.hidden) continue;
    if (w.layout.framed && w.boxRight >= w.boxLeft && w.boxBottom >= w.boxTop) {
      const std::uint8_t fa = Attribute(w.layout.frameForeground, w.layout.frameBackground);
      const auto fc = [&](int k) { return static_cast<unsigned char>(w.layout.frameChars[k]); };
      auto put = [&](int col, int row, unsigned char ch) {
        if (col >= 0 && col < kScreenColumns && row >= 0 && row < kScreenRows) {
          screen_.cells[row][col] = Cell{ch, fa};
        }
      };
      for (int c = w.boxLeft + 1; c < w.boxRight; ++c) {
        put(c, w.boxTop, fc(1));
        put(c, w.boxBottom, fc(6));
      }
      for (int r = w.boxTop + 1; r < w.boxBottom; ++r) {
        put(w.boxLeft, r, fc(3));
        put(w.boxRight, r, fc(4));
      }
      put(w.boxLeft, w.boxTop, fc(0));
      put(w.boxRight, w.boxTop, fc(2));
      put(w.boxLeft, w.boxBottom, fc(5));
      put(w.boxRight, w.boxBottom, fc(7));
    }
    // A box that starts past the right edge has no cells; its inner area must
    // not even be addressed there.
    if (w.innerWidth == 0) continue;
    for (int r = 0; r < w.innerHeight; ++r) {
      std::copy(w.content[r], w.content[r] + w.innerWidth,
                &screen_.cells[w.innerTop + r][w.innerLeft]);
    }
  }
  const Window& cur = windows_[current_];
  screen_.cursorColumn = std::clamp(
      cur.innerLeft + std::min(cur.column, std::max(1, cur.innerWidth)) - 1, 0, kScreenColumns - 1);
  screen_.cursorRow = std::clamp(cur.innerTop + cur.row - 1, 0, kScreenRows - 1);
  screen_.cursorVisible =
      cur.cursorOn && !cur.layout.hidden && cur.innerWidth > 0 && cur.innerHeight > 0;
}

void Console::Present() {
  if (!dirty_) return;
  Compose();
  dirty_ = false;
  backend_.Present(screen_);
}

void Console::Refresh() {
  dirty_ = true;
  Present();
}

const Screen& Console::GetScreen() {
  if (dirty_) Compose();
  return screen_;
}

}  // namespace tromlex
