#include "runtime/stream.h"

#include "runtime/cp437.h"
#include "runtime/services.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tromlex {

namespace {
constexpr int kSequenceWaitMs = 30;
constexpr int kSignalPollMs = 100;
}  // namespace

std::size_t StreamUtf8(unsigned char byte, char* out) {
  // Byte 0 has no glyph of its own (it shows blank on a PC); "?" makes the
  // stray byte visible in a stream.
  if (byte == 0) {
    out[0] = '?';
    return 1;
  }
  return EncodeUtf8(Cp437ToUnicode(byte), out);
}

StreamBackend::StreamBackend() { InstallStopHandlers(); }

StreamBackend::~StreamBackend() { Restore(); }

void StreamBackend::StreamChar(unsigned char ch) {
  char utf8[4];
  std::fwrite(utf8, 1, StreamUtf8(ch, utf8), stdout);
}

void StreamBackend::StreamNameCharacter(const char* utf8, std::size_t length, unsigned char) {
  std::fwrite(utf8, 1, length, stdout);
}

namespace {

bool IsPrintableAscii(unsigned char byte) { return byte >= 0x20 && byte < 0x7F; }

// How many bytes from text on are printable ASCII, which is UTF-8 as it
// stands. Whole blocks are tested by their largest byte, which the compiler
// finds with vector instructions.
std::size_t AsciiLength(const unsigned char* text, std::size_t length) {
  constexpr std::size_t kBlock = 64;
  std::size_t at = 0;
  for (; at + kBlock <= length; at += kBlock) {
    // Printable ASCII is 0x20-0x7E: above 0x5E after taking 0x20 off is other.
    unsigned char highest = 0;
    for (std::size_t i = 0; i < kBlock; ++i)
      highest = std::max(highest, static_cast<unsigned char>(text[at + i] - 0x20));
    if (highest > 0x5E) break;
  }
  while (at < length && IsPrintableAscii(text[at])) ++at;
  return at;
}

}  // namespace

void StreamBackend::StreamText(const unsigned char* text, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const std::size_t plain = done + AsciiLength(text + done, length - done);
    if (plain > done) std::fwrite(text + done, 1, plain - done, stdout);
    done = plain;
    if (done < length) StreamChar(text[done++]);
  }
}

void StreamBackend::StreamLineEnd() { std::fputc('\n', stdout); }

void StreamBackend::Delay(unsigned ms) {
  std::fflush(stdout);
  SleepMilliseconds(ms);
}

void StreamBackend::Restore() { std::fflush(stdout); }

bool StreamBackend::OutputOk() const { return std::ferror(stdout) == 0; }

int StreamBackend::ReadKey() {
  std::fflush(stdout);
  if (isatty(STDIN_FILENO) == 1) return ReadTerminalKey();
  for (;;) {
    if (PendingStopSignal() != 0) return kKeyStop;
    unsigned char byte = 0;
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return kKeyEndOfInput;
  }
}

int StreamBackend::ReadTerminalKey() {
  UseEnvironmentLocale(decoder_);
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return kKeyEndOfInput;
  termios raw = saved;
  // Keys without Enter and without echo; Ctrl-C still raises its signal.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  int key = kKeyEndOfInput;
  for (;;) {
    if (PendingStopSignal() != 0) {
      key = kKeyStop;
      break;
    }
    if (decoder_.NextKey(key)) break;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&in, 1, decoder_.InSequence() ? kSequenceWaitMs : kSignalPollMs);
    if (ready == 0) {
      if (decoder_.InSequence()) decoder_.FeedTimeout();
      continue;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      key = kKeyEndOfInput;
      break;
    }
    unsigned char byte = 0;
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) {
      decoder_.FeedByte(byte);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    key = kKeyEndOfInput;
    break;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return key;
}

}  // namespace tromlex
