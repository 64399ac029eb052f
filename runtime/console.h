// The text-window console: windows over an 80 x 25 screen of cells.
//
// Output always goes to the current window, at its position (one-based column
// and row of the inner area). The windows compose into an in-memory screen;
// a backend turns that screen into terminal output (or a stream, or nothing
// at all for tests) and turns key bytes into keys.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tromlex {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

// Keys: 1-255 are characters (code page 437), 0 a key that gives no character.
inline constexpr int kKeyNone = 0;
inline constexpr int kKeyEndOfInput = -1;  // standard input closed
inline constexpr int kKeyStop = -2;        // SIGINT, SIGTERM or SIGHUP arrived

// Two attributes that mean more than their colours and keep that meaning
// where no colour can be shown: a lit lamp (yellow on green) and the window
// letter of a wheel at its notch (light red on black).
inline constexpr std::uint8_t kLitLampAttribute = 14 + 16 * 2;
inline constexpr std::uint8_t kNotchLetterAttribute = 12;

using WindowHandle = int;
inline constexpr WindowHandle kNoWindow = -1;

struct WindowSpec {
  std::uint16_t left = 0, top = 0, right = 79, bottom = 24;  // outer box, inclusive
  std::uint8_t foreground = 15, background = 0;
  bool cursorVisible = true;
  bool wrap = true;
  bool hidden = false;
  bool framed = false;
  // top-left, top, top-right, left, right, bottom-left, bottom, bottom-right
  char frameChars[9] = {};
  std::uint8_t frameForeground = 15, frameBackground = 0;
};

struct Cell {
  unsigned char ch = ' ';
  std::uint8_t attr = 0x07;  // foreground + 16 * background
};

struct Screen {
  Cell cells[kScreenRows][kScreenColumns];
  int cursorColumn = 0, cursorRow = 0;  // zero-based
  bool cursorVisible = true;
};

// What a backend provides. The console calls Present after output, lazily;
// backends redraw only what changed.
class Backend {
 public:
  virtual ~Backend() = default;
  // Interactive backends show the composed screen.
  virtual void Present(const Screen& screen) = 0;
  // Stream backends see every character written to the full-screen window.
  virtual void StreamChar(unsigned char ch) { (void)ch; }
  // A character of a file name: its UTF-8 form, or for streams that keep
  // code page 437, its cell.
  virtual void StreamNameCharacter(const char* utf8, std::size_t length, unsigned char cell) {
    (void)utf8;
    (void)length;
    StreamChar(cell);
  }
  // The same as StreamChar for each byte, at once.
  virtual void StreamText(const unsigned char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) StreamChar(text[i]);
  }
  virtual void StreamLineEnd() {}
  // Stream backends write out what they hold.
  virtual void Flush() {}
  virtual bool IsStream() const { return false; }
  // Blocking read of one key: 1-255, kKeyNone, kKeyEndOfInput or kKeyStop.
  virtual int ReadKey() = 0;
  virtual void Delay(unsigned ms) = 0;
  // Puts the terminal back as it was; safe to call more than once.
  virtual void Restore() {}
};

class Console {
 public:
  explicit Console(Backend& backend);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  WindowHandle OpenWindow(const WindowSpec& layout);
  void SelectWindow(WindowHandle h);
  void RaiseWindow(WindowHandle h);
  void HideWindow(WindowHandle h);
  void CloseWindow(WindowHandle h);
  WindowHandle CurrentWindow() const;
  bool IsHidden(WindowHandle h) const;

  void ClearWindow();
  void MoveTo(int column, int row);
  int Column() const;  // position in the current window
  int Row() const;
  void SetTextColour(std::uint8_t colour);
  void SetBackColour(std::uint8_t colour);
  void ShowCursor();
  void HideCursor();

  void WriteChar(char ch);
  void WriteString(const char* text);
  void WriteString(const char* text, std::size_t length);  // stops early at a NUL
  void WriteNumber(long value, int width);
  void WriteRepeated(char ch, int count);
  // The same as WriteChar for each character, NUL included, but in bulk:
  // the long runs of letters batch mode puts on the screen.
  void WriteRun(const char* text, std::size_t length);
  void WriteLine();
  // Writes out what the backend holds (a line of progress, say).
  void Flush();
  // A file name (at most maxLength bytes, ending early at a NUL) as the
  // system's bytes: valid UTF-8 as its characters, every other byte and
  // every control character as its glyph (runtime/names.h). A UTF-8
  // stream gets the name's own characters, also those the code page lacks.
  void WriteName(const char* name, std::size_t maxLength = static_cast<std::size_t>(-1));
  // A text of the program's own, UTF-8 (the message catalogue holds them so):
  // each character as its code page 437 cell, "?" for one the code page
  // lacks, a line feed as WriteLine.
  void WriteText(const char* utf8);
  void WriteText(const char* utf8, std::size_t length);

  int ReadKey();
  void ReadLine(char* buffer, std::size_t size);
  void Delay(unsigned ms);

  // Composes the window stack into the screen and hands it to the backend.
  void Refresh();
  const Screen& GetScreen();  // composed, up to date
  Backend& GetBackend() { return backend_; }

  // The program opens seven windows; a few more leave room for tests and
  // later views. OpenWindow returns kNoWindow when all are in use, and every
  // operation ignores a handle that names no open window.
  static constexpr int kMaxWindows = 16;
  static constexpr WindowHandle kFullScreenWindow = 0;

 private:
  struct Window {
    bool open = false;
    WindowSpec layout;
    // The box after cutting at the screen edges, and the inner area inside it.
    int boxLeft = 0, boxTop = 0, boxRight = -1, boxBottom = -1;
    int innerLeft = 0, innerTop = 0, innerWidth = 0, innerHeight = 0;
    int column = 1, row = 1;  // one-based position in the inner area
    std::uint8_t attr = 0x0F;
    bool cursorOn = true;
    Cell content[kScreenRows][kScreenColumns];
  };

  Window* Find(WindowHandle h);
  const Window* Find(WindowHandle h) const;
  Window& Current() { return windows_[current_]; }
  void PutChar(Window& w, unsigned char ch);
  void PutCell(Window& w, unsigned char ch);  // ch as a glyph, never a control
  void PutPlain(Window& w, const unsigned char* text, std::size_t length);
  void LineFeed(Window& w);
  void Compose();
  void Present();
  void RemoveFromOrder(WindowHandle h);

  Backend& backend_;
  Window windows_[kMaxWindows];
  WindowHandle order_[kMaxWindows] = {};  // bottom to top
  int orderCount_ = 0;
  WindowHandle current_ = kFullScreenWindow;
  Screen screen_;
  bool dirty_ = true;
};

}  // namespace tromlex
