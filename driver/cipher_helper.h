// A second thread for the text loop of big sources: it reads and enciphers
// one piece while the run's own thread writes the one before.
#pragma once

#include "engine/fastpath.h"
#include "engine/mechanism.h"
#include "runtime/file.h"

#include <atomic>
#include <cstddef>
#include <semaphore>
#include <thread>

namespace tromlex {

// One piece of text: read from source into text (up to capacity bytes)
// where source is given, else the count bytes text holds already; its
// cipher into out, which needs room for 2 * capacity characters.
struct CipherPiece {
  TextFile* source = nullptr;
  unsigned char* text = nullptr;
  std::size_t capacity = 0;
  std::size_t count = 0;  // bytes of text: given, or read
  char* out = nullptr;
  std::size_t length = 0;  // characters of cipher
  int readError = 0;       // the error number of a failed read
};

// The helper takes no signal (it blocks them all), reports nothing and ends
// nothing: a failed read is handed back, and the run's thread reports it,
// writes and stops as it always does. It reads only regular files, which
// never wait for a writer, so that a signal to the run is never held up by a
// read it cannot cut short. A piece the helper has not yet taken when the
// run's thread comes to wait for it is done by the run's thread itself: on a
// busy machine, where the helper may be long in getting a processor, the run
// is then no slower than with one thread. The machine, its fast path, the
// source and the piece belong to the helper from Start until Wait returns.
class CipherHelper {
 public:
  // Throws std::system_error when no thread can be started.
  CipherHelper();
  // Waits for the piece under way (also when the run is ending through an
  // exception), then ends the thread.
  ~CipherHelper();
  CipherHelper(const CipherHelper&) = delete;
  CipherHelper& operator=(const CipherHelper&) = delete;

  void Start(FastPath& fast, MachineState& machine, CipherPiece& piece, LineEnds lineEnds);
  // Waits for the piece started last, or does it here when the helper has
  // not taken it yet; false when none was under way.
  bool Wait();

 private:
  enum State : int { kIdle, kQueued, kTaken, kDone };
  void Loop();
  void Work();

  std::counting_semaphore<> work_{0};  // a release for each piece started
  std::binary_semaphore done_{0};      // released when the helper has done one
  std::atomic<int> state_{kIdle};      // of the piece started last
  std::atomic<bool> quit_{false};
  bool busy_ = false;  // read and written by the run's thread alone
  // The microseconds the next wait spins through: the run's thread's for a
  // piece, the helper's for work.
  int waitSpin_ = 600, workSpin_ = 600;
  FastPath* fast_ = nullptr;
  MachineState* machine_ = nullptr;
  CipherPiece* piece_ = nullptr;
  LineEnds lineEnds_ = LineEnds::kNone;
  std::thread thread_;
};

}  // namespace tromlex
