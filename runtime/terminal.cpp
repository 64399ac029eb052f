#define NCURSES_WIDECHAR 1
#include "runtime/terminal.h"

#include "runtime/cp437.h"
#include "runtime/messages.h"
#include "runtime/services.h"

#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tromlex {

namespace {

TerminalBackend* activeTerminal = nullptr;

void RestoreActiveTerminal() {
  if (activeTerminal != nullptr) activeTerminal->Restore();
}

// Text-mode colour numbers run blue, green, cyan, red...; curses' run red,
// green, yellow, blue...
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr int kSequenceWaitMs = 30;
constexpr int kSignalPollMs = 100;

// The terminal's own line-drawing set stands in for box characters where the
// locale cannot show them.
const cchar_t* LineDrawing(unsigned char byte) {
  switch (byte) {
    case 0xB3:
    case 0xBA:
      return WACS_VLINE;
    case 0xC4:
    case 0xCD:
      return WACS_HLINE;
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6:
      return WACS_ULCORNER;
    case 0xBF:
    case 0xBB:
    case 0xB8:
    case 0xB7:
      return WACS_URCORNER;
    case 0xC0:
    case 0xC8:
    case 0xD4:
    case 0xD3:
      return WACS_LLCORNER;
    case 0xD9:
    case 0xBC:
    case 0xBE:
    case 0xBD:
      return WACS_LRCORNER;
    case 0xC3:
    case 0xCC:
    case 0xC6:
    case 0xC7:
      return WACS_LTEE;
    case 0xB4:
    case 0xB9:
    case 0xB5:
    case 0xB6:
      return WACS_RTEE;
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2:
      return WACS_TTEE;
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0:
      return WACS_BTEE;
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8:
      return WACS_PLUS;
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return WACS_CKBOARD;
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      return WACS_BLOCK;
    default:
      return nullptr;
  }
}

bool LocaleCanShow(wchar_t ch) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(bytes, ch, &state) != static_cast<std::size_t>(-1);
}

// The wordings of the request for more room, longest first. "~" is a blank
// that never breaks a line.
constexpr Msg kSizeRequestUtf8[] = {
    Msg::kTerminalSize1,
    Msg::kTerminalSize2,
    Msg::kTerminalSize3,
    Msg::kTerminalSize4,
};
constexpr Msg kSizeRequestAscii[] = {
    Msg::kTerminalSizeAscii1,
    Msg::kTerminalSizeAscii2,
    Msg::kTerminalSizeAscii3,
    Msg::kTerminalSizeAscii4,
};
// The shortest wording fits the smallest terminal that can show a request.
static_assert(MaxColumns(Msg::kTerminalSize4) <= 8 && MaxColumns(Msg::kTerminalSizeAscii4) <= 8);

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Breaks text into lines of at most columns characters, between words; a
// word longer than a line is cut. Returns the number of lines it needs
// (also those past kSizeRequestMaxLines, which are not kept) and whether a
// word had to be cut.
int BreakIntoLines(const char* text, int columns, SizeRequest& out, bool& cut) {
  out = SizeRequest{};
  cut = false;
  int lines = 0;
  int width = 0;          // characters on the current line
  std::size_t bytes = 0;  // bytes on the current line
  auto line = [&]() -> char* {
    return lines > 0 && lines <= kSizeRequestMaxLines ? out.lines[lines - 1] : nullptr;
  };
  auto put = [&](char c) {
    char* l = line();
    if (l != nullptr && bytes < sizeof out.lines[0] - 1) l[bytes] = c == '~' ? ' ' : c;
    ++bytes;
  };
  for (const char* p = text; *p != '\0';) {
    while (*p == ' ') ++p;
    if (*p == '\0') break;
    const char* end = p;
    int wordWidth = 0;
    while (*end != '\0' && *end != ' ') {
      if (!IsContinuationByte(*end)) ++wordWidth;
      ++end;
    }
    if (lines == 0 || width + 1 + wordWidth > columns) {
      ++lines;
      width = 0;
      bytes = 0;
    } else {
      put(' ');
      ++width;
    }
    for (const char* q = p; q < end; ++q) {
      if (!IsContinuationByte(*q)) {
        if (width == columns) {
          cut = true;
          // The rest of the word is dropped, with its continuation bytes.
          break;
        }
        ++width;
      }
      put(*q);
    }
    p = end;
  }
  out.lineCount = lines < kSizeRequestMaxLines ? lines : kSizeRequestMaxLines;
  return lines;
}

}  // namespace

SizeRequest LayOutSizeRequest(int columns, int rows, bool utf8) {
  const Msg* wordings = utf8 ? kSizeRequestUtf8 : kSizeRequestAscii;
  const std::size_t count = sizeof kSizeRequestUtf8 / sizeof kSizeRequestUtf8[0];
  if (columns < 1) columns = 1;
  if (columns > kScreenColumns) columns = kScreenColumns;
  if (rows < 1) rows = 1;
  SizeRequest layout;
  for (std::size_t k = 0; k < count; ++k) {
    bool cut = false;
    const int lines = BreakIntoLines(Text(wordings[k]), columns, layout, cut);
    if (!cut && lines <= rows) return layout;
  }
  // Not even the shortest fits: what fits of it.
  if (layout.lineCount > rows) layout.lineCount = rows;
  return layout;
}

NoColourMark NoColourMarkFor(std::uint8_t attr) {
  if (attr == kLitLampAttribute) return NoColourMark::kReverse;
  if (attr == kNotchLetterAttribute) return NoColourMark::kBold;
  return NoColourMark::kNone;
}

void ReportTerminalRefusal(TerminalRefusal why) {
  const char* type = std::getenv("TERM");
  switch (why) {
    case TerminalRefusal::kNone:
      return;
    case TerminalRefusal::kNoTerminal:
      Report(Msg::kTerminalNone);
      return;
    case TerminalRefusal::kTermUnset:
      Report(Msg::kTerminalTypeUnset);
      return;
    case TerminalRefusal::kTooLarge: {
      winsize size{};
      ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
      Report(Msg::kTerminalTooLarge,
             {MessageArgument::Number(size.ws_col), MessageArgument::Number(size.ws_row),
              MessageArgument::Number(kMaxTerminalColumns),
              MessageArgument::Number(kMaxTerminalRows)});
      return;
    }
    case TerminalRefusal::kTermUnknown:
      Report(Msg::kTerminalTypeUnknown, {MessageArgument::Name(type != nullptr ? type : "")});
      return;
    case TerminalRefusal::kCannotMove:
      Report(Msg::kTerminalTypeNoCursor, {MessageArgument::Name(type != nullptr ? type : "")});
      return;
  }
}

bool TerminalAvailable() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

TerminalBackend::~TerminalBackend() { Restore(); }

bool TerminalBackend::Start() {
  if (started_) return true;
  refusal_ = TerminalRefusal::kNone;
  if (!TerminalAvailable()) {
    refusal_ = TerminalRefusal::kNoTerminal;
    return false;
  }
  refusal_ = CheckTerminalType();
  if (refusal_ != TerminalRefusal::kNone) return false;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
      (size.ws_col > kMaxTerminalColumns || size.ws_row > kMaxTerminalRows)) {
    refusal_ = TerminalRefusal::kTooLarge;
    return false;
  }
  std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  UseProgramLocale(decoder_);
  const char* noColour = std::getenv("NO_COLOR");
  noColour_ = noColour != nullptr && noColour[0] != '\0';
  // Before the library starts: it only installs its own handlers (which end
  // the process without flushing anything) where none is set.
  InstallStopHandlers();
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    refusal_ = TerminalRefusal::kTermUnknown;
    return false;
  }
  started_ = true;
  activeTerminal = this;
  SetExitHook(RestoreActiveTerminal);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // A lit lamp must be drawn even while keys are waiting.
  typeahead(-1);
  set_escdelay(25);
  // Ctrl-S must not freeze the output (and with it the handling of a stop
  // signal): it is a key like any other while the machine runs. The library
  // keeps this mode as the program's and puts the terminal's own back at
  // the end.
  termios mode{};
  if (tcgetattr(STDIN_FILENO, &mode) == 0) {
    mode.c_iflag &= static_cast<tcflag_t>(~IXON);
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    def_prog_mode();
  }
  if (has_colors() && !noColour_) {
    start_color();
    colours_ = COLORS >= 16 ? 16 : 8;
  }
  // The library writes out what it holds at every cursor move of an update
  // until the screen has once been left and taken back; after that an
  // update is one write. Nothing is drawn yet, so leaving costs no redraw.
  endwin();
  refresh();
  shownValid_ = false;
  CheckSize();
  return true;
}

void TerminalBackend::Restore() {
  if (!started_) return;
  started_ = false;
  if (activeTerminal == this) activeTerminal = nullptr;
  curs_set(1);
  endwin();
  std::fflush(stdout);
}

short TerminalBackend::PairFor(int foreground, int background) {
  if (colours_ == 8) {
    foreground &= 7;
    background &= 7;
  }
  const int key = (foreground & 15) + 16 * (background & 15);
  if (pairs_[key] != 0) return pairs_[key];
  if (nextPair_ >= COLOR_PAIRS) return 0;  // out of pairs: the terminal's default
  auto colour = [&](int c) {
    return static_cast<short>(kCursesColour[c & 7] + ((c & 8) != 0 && colours_ >= 16 ? 8 : 0));
  };
  init_pair(nextPair_, colour(foreground), colour(background));
  pairs_[key] = nextPair_;
  return nextPair_++;
}

void TerminalBackend::DrawCell(int row, int column, const Cell& cell) {
  const int foreground = cell.attr & 15, background = cell.attr >> 4;
  attr_t attrs = A_NORMAL;
  short pair = 0;
  if (noColour_) {
    switch (NoColourMarkFor(cell.attr)) {
      case NoColourMark::kReverse:
        attrs = A_REVERSE;
        break;
      case NoColourMark::kBold:
        attrs = A_BOLD;
        break;
      case NoColourMark::kNone:
        break;
    }
  } else if (colours_ > 0) {
    pair = PairFor(foreground, background);
    if (colours_ == 8 && foreground >= 8) attrs |= A_BOLD;
  } else {
    if (foreground >= 8) attrs |= A_BOLD;
    if (background != 0) attrs |= A_REVERSE;
  }
  const char32_t unicode = Cp437ToUnicode(cell.ch);
  cchar_t out;
  if (!utf8_ && unicode >= 0x80) {
    if (const cchar_t* line = LineDrawing(cell.ch)) {
      wchar_t chars[CCHARW_MAX + 1] = {};
      attr_t lineAttrs = A_NORMAL;
      short linePair = 0;
      getcchar(line, chars, &lineAttrs, &linePair, nullptr);
      setcchar(&out, chars, (lineAttrs & A_ALTCHARSET) | attrs, pair, nullptr);
      mvadd_wch(row, column, &out);
      return;
    }
  }
  wchar_t text[2] = {static_cast<wchar_t>(unicode), L'\0'};
  if (unicode >= 0x80 && !utf8_ && !LocaleCanShow(text[0])) text[0] = L'?';
  setcchar(&out, text, attrs, pair, nullptr);
  // The last cell of the screen cannot move the cursor on; the cell is
  // drawn all the same, so the error is of no interest.
  mvadd_wch(row, column, &out);
}

void TerminalBackend::CheckSize() {
  int rows = 0, columns = 0;
  getmaxyx(stdscr, rows, columns);
  const bool small = rows < kScreenRows || columns < kScreenColumns;
  if (small) {
    tooSmall_ = true;
    shownValid_ = false;
    erase();
    attrset(A_NORMAL);
    const SizeRequest request = LayOutSizeRequest(columns, rows, utf8_);
    for (int line = 0; line < request.lineCount; ++line) mvaddstr(line, 0, request.lines[line]);
    curs_set(0);
    refresh();
    return;
  }
  if (tooSmall_) {
    tooSmall_ = false;
    clear();
    Present(wanted_);
  }
}

void TerminalBackend::Present(const Screen& screen) {
  if (&screen != &wanted_) wanted_ = screen;
  if (!started_ || tooSmall_) return;
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      const Cell& cell = screen.cells[r][c];
      const Cell& was = shown_.cells[r][c];
      if (shownValid_ && cell.ch == was.ch && cell.attr == was.attr) continue;
      DrawCell(r, c, cell);
      shown_.cells[r][c] = cell;
    }
  }
  shownValid_ = true;
  move(screen.cursorRow, screen.cursorColumn);
  curs_set(screen.cursorVisible ? 1 : 0);
  refresh();
}

int TerminalBackend::ReadKey() {
  for (;;) {
    int key = 0;
    if (PendingStopSignal() != 0) return kKeyStop;
    // Continued after a stop: the library handles Ctrl-Z itself, but after
    // a SIGSTOP the shell's mode may be in force. The machine takes its own
    // mode again and draws the whole screen anew.
    if (ContinuedCount() != continued_) {
      continued_ = ContinuedCount();
      if (started_ && !tooSmall_) {
        reset_prog_mode();
        clearok(curscr, TRUE);
        refresh();
      }
    }
    if (decoder_.NextKey(key)) return key;
    if (!started_) return kKeyEndOfInput;
    timeout(decoder_.InSequence() ? kSequenceWaitMs : kSignalPollMs);
    // Bytes, not the library's wide characters: the decoder puts characters
    // together itself, so a broken one costs one key and never the keys
    // after it, and a locale that is not UTF-8 is read in its own encoding.
    const int ch = getch();
    if (ch == ERR) {
      if (decoder_.InSequence()) {
        decoder_.FeedTimeout();
        continue;
      }
      // An error with input "ready" but no bytes in it is the end of input.
      pollfd in{STDIN_FILENO, POLLIN, 0};
      if (poll(&in, 1, 0) > 0) {
        int waiting = 0;
        if ((in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 ||
            (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0)) {
          // A terminal in this mode has no end of input of its own: it has
          // hung up, and the SIGHUP that says so may still be on its way.
          if (PendingStopSignal() == 0) SetPendingStopSignal(SIGHUP);
          return kKeyStop;
        }
      }
      continue;
    }
    if (ch >= KEY_MIN) {
      switch (ch) {
        case KEY_RESIZE:
          CheckSize();
          break;
        case KEY_BACKSPACE:
          decoder_.FeedCharacter('\b');
          break;
        case KEY_ENTER:
          decoder_.FeedCharacter('\r');
          break;
        default:
          decoder_.FeedSpecialKey();
          break;
      }
      continue;
    }
    decoder_.FeedByte(static_cast<unsigned char>(ch));
  }
}

void TerminalBackend::Delay(unsigned ms) {
  if (ms > 0) SleepMilliseconds(ms);
}

}  // namespace tromlex
