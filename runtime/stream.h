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
  bool IsStream() const override { return true; }
  // One key from the terminal without Enter, or one byte of standard input
  // when that is no terminal.
  int ReadKey() override;
  void Delay(unsigned ms) override;
  // Flushes standard output.
  void Restore() override;
  // False once writing to standard output has failed.
  bool OutputOk() const;

 private:
  int ReadTerminalKey();
  KeyDecoder decoder_;
};

}  // namespace tromlex
