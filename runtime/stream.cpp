#include "runtime/stream.h"

#include "runtime/cp437.h"
#include "runtime/file.h"
#include "runtime/messages.h"
#include "runtime/services.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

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

namespace {

StreamBackend* hooked = nullptr;

// Before a fatal message reaches stderr, the line the run was writing
// ("Bearbeite x.txt --> x.EMA") is ended and everything before it written.
void EndOpenLine() {
  if (hooked != nullptr) hooked->EndLineForMessage();
}

}  // namespace

StreamBackend::StreamBackend() {
  InstallStopHandlers();
  hooked = this;
  SetExitHook(EndOpenLine);
}

StreamBackend::~StreamBackend() {
  Restore();
  if (hooked == this) {
    hooked = nullptr;
    SetExitHook(nullptr);
  }
}

void StreamBackend::Put(const void* bytes, std::size_t count) {
  const auto* from = static_cast<const unsigned char*>(bytes);
  if (count == 0) return;
  lineOpen_ = from[count - 1] != '\n';
  while (count > 0) {
    if (fill_ == sizeof out_) Flush(true);
    const std::size_t room = std::min(count, sizeof out_ - fill_);
    std::memcpy(out_ + fill_, from, room);
    fill_ += room;
    from += room;
    count -= room;
  }
}

// Writes what is waiting. After a stop signal only what the output takes
// without waiting goes out (a pipe whose reader has stopped would hold the
// run for ever); a reader that has gone ends the run as SIGPIPE does, with
// no message; any other failure is a file error like every other.
void StreamBackend::Flush(bool mayEnd) {
  std::size_t done = 0;
  while (done < fill_ && !failed_) {
    std::size_t chunk = fill_ - done;
    if (PendingStopSignal() != 0) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      if (poll(&out, 1, 0) != 1 || (out.revents & POLLOUT) == 0) break;
      chunk = std::min<std::size_t>(chunk, PIPE_BUF);  // a pipe takes that much at once
    }
    const ssize_t n = ::write(STDOUT_FILENO, out_ + done, chunk);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Standard output left non-blocking by the parent is waited for: it
    // takes every byte in its time.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitUntilWritable(STDOUT_FILENO))
      continue;
    failed_ = true;
    const int error = n < 0 ? errno : EIO;
    if (error == EPIPE) {
      if (PendingStopSignal() == 0) SetPendingStopSignal(SIGPIPE);
      break;
    }
    if (error == EAGAIN || error == EWOULDBLOCK) break;
    lineOpen_ = false;
    RunExitHook();
    Report(Msg::kFileErrorWrite,
           {MessageArgument::Name(Text(Msg::kStandardOutput)),
            MessageArgument::Plain(std::strerror(error)), MessageArgument::Number(error)});
    fill_ = 0;
    if (mayEnd) EndProgram(1);
    return;
  }
  fill_ = 0;
}

void StreamBackend::EndLineForMessage() {
  if (lineOpen_ && !failed_) Put("\n", 1);
  lineOpen_ = false;
  Flush(false);
}

void StreamBackend::StreamChar(unsigned char ch) {
  char utf8[4];
  Put(utf8, StreamUtf8(ch, utf8));
}

void StreamBackend::StreamNameCharacter(const char* utf8, std::size_t length, unsigned char) {
  Put(utf8, length);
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
    if (plain > done) Put(text + done, plain - done);
    done = plain;
    if (done < length) StreamChar(text[done++]);
  }
}

void StreamBackend::StreamLineEnd() { Put("\n", 1); }

void StreamBackend::Delay(unsigned ms) {
  Flush(true);
  SleepMilliseconds(ms);
}

void StreamBackend::Restore() { Flush(false); }

bool StreamBackend::OutputOk() const { return !failed_; }

int StreamBackend::ReadKey() {
  Flush(true);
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

namespace {

// The terminal's modes around a key wait: the shell's, given back while the
// program is stopped, and the wait's own, taken again when it goes on.
termios shellMode{}, keyWaitMode{};

// Ctrl-Z at the key wait: the terminal goes back to the shell's mode, the
// program stops as it would without this handler, and when it is continued
// the wait takes its own mode again. Only async-signal-safe calls.
extern "C" void StopAtKeyWait(int) {
  const int savedErrno = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &shellMode);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &standard, &ours);
  sigset_t stop, before;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, &before);
  raise(SIGTSTP);  // stops here until continued
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  tcsetattr(STDIN_FILENO, TCSANOW, &keyWaitMode);
  errno = savedErrno;
}

}  // namespace

int StreamBackend::ReadTerminalKey() {
  UseEnvironmentLocale(decoder_);
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return kKeyEndOfInput;
  termios raw = saved;
  // Keys without Enter and without echo; Ctrl-C still raises its signal.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // Ctrl-S is a key here, not a pause of the output.
  raw.c_iflag &= static_cast<tcflag_t>(~IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  shellMode = saved;
  keyWaitMode = raw;
  struct sigaction onStop {};
  onStop.sa_handler = StopAtKeyWait;
  sigemptyset(&onStop.sa_mask);
  struct sigaction before {};
  sigaction(SIGTSTP, &onStop, &before);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  unsigned continued = ContinuedCount();
  int key = kKeyEndOfInput;
  for (;;) {
    if (PendingStopSignal() != 0) {
      key = kKeyStop;
      break;
    }
    // Continued after a stop this wait could not see (SIGSTOP): the shell
    // may have put its own mode back meanwhile.
    if (ContinuedCount() != continued) {
      continued = ContinuedCount();
      tcsetattr(STDIN_FILENO, TCSANOW, &raw);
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
  sigaction(SIGTSTP, &before, nullptr);
  return key;
}

}  // namespace tromlex
