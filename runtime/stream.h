// The batch-mode backend: the full-screen window is standard output, written
// as UTF-8 lines with no screen control, so it can be piped and redirected.
#pragma once

#include "runtime/console.h"
#include "runtime/keys.h"

namespace tromlex {

// Appends the UTF-8 form of a code page 437 byte as a stream shows it: the
// screen glyph for control bytes, so nothing reaches the terminal raw.
// out needs room for 4 bytes; returns the length.
std::size_t StreamUtf8(unsigned char byte, char* out);

class StreamBackend : public Backend {
 public:
  // Installs the stop handlers: the batch loop must look at
  // PendingStopSignal() to end the run cleanly on Ctrl-C.
  StreamBackend();
  ~StreamBackend() override;

  void Present(const Screen& screen) override { (void)screen; }
  void StreamChar(unsigned char ch) override;
  void StreamNameCharacter(const char* utf8, std::size_t length, unsigned char cell) override;
  // Runs of printable ASCII go out as they are, in one write each.
  void StreamText(const unsigned char* text, std::size_t length) override;
  void StreamLineEnd() override;
  void Flush() override { Flush(true); }
  bool IsStream() const override { return true; }
  // One key from the terminal without Enter, or one byte of standard input
  // when that is no terminal.
  int ReadKey() override;
  void Delay(unsigned ms) override;
  // Writes out what waits for standard output.
  void Restore() override;
  // False once writing to standard output has failed (the failure has then
  // been reported, or was a reader that went away).
  bool OutputOk() const;
  // Ends an unfinished line and writes everything out, before a message on
  // stderr; never ends the run.
  void EndLineForMessage();

 private:
  int ReadTerminalKey();
  // Standard output is written through a buffer of its own, not stdio, so
  // that a stop signal, a full pipe and a failed write are each seen as such.
  void Put(const void* bytes, std::size_t count);
  void Flush(bool mayEnd);
  KeyDecoder decoder_;
  unsigned char out_[64 * 1024] = {};
  std::size_t fill_ = 0;
  bool failed_ = false;
  bool lineOpen_ = false;
};

}  // namespace tromlex
