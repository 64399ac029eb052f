#include "driver/cipher_helper.h"

#include <algorithm>
#include <chrono>
#include <csignal>

#include <pthread.h>

namespace tromlex {

namespace {

// Waits until ready() holds or limit microseconds have gone by; true when
// ready() came to hold. A thread put to sleep on a semaphore is woken tens of
// microseconds after the release on a virtual machine, a good share of the
// time a piece takes: a wait about as long as a piece is spun through. A spin
// that runs out halves the next one (down to kShortestSpin), one that ends
// in time doubles it (up to kLongestSpin): on a busy machine, where the other
// thread waits for a processor, spinning would only keep one from it.
constexpr int kLongestSpin = 600, kShortestSpin = 10;

template <typename Ready>
bool SpinUntil(Ready ready, int& limit) {
  const auto start = std::chrono::steady_clock::now();
  const auto longest = std::chrono::microseconds(limit);
  for (unsigned n = 1;; ++n) {
    if (ready()) {
      limit = std::min(kLongestSpin, 2 * limit);
      return true;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (n % 64 == 0 && std::chrono::steady_clock::now() - start > longest) {
      limit = std::max(kShortestSpin, limit / 2);
      return false;
    }
  }
}

}  // namespace

CipherHelper::CipherHelper() {
  // The thread is started with every signal blocked, so that each one still
  // reaches the run's thread and cuts its reads and writes short.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  try {
    thread_ = std::thread([this] { Loop(); });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

CipherHelper::~CipherHelper() {
  Wait();
  quit_.store(true);
  work_.release();
  thread_.join();
}

void CipherHelper::Start(FastPath& fast, MachineState& machine, CipherPiece& piece,
                         LineEnds lineEnds) {
  Wait();
  fast_ = &fast;
  machine_ = &machine;
  piece_ = &piece;
  lineEnds_ = lineEnds;
  busy_ = true;
  state_.store(kQueued, std::memory_order_release);
  work_.release();
}

bool CipherHelper::Wait() {
  if (!busy_) return false;
  busy_ = false;
  int queued = kQueued;
  if (state_.compare_exchange_strong(queued, kTaken, std::memory_order_acq_rel)) {
    Work();  // not taken yet: done here
  } else {
    // The helper stores kDone just before it releases done_, so that a
    // spin that sees it takes the release at once.
    SpinUntil([this] { return state_.load(std::memory_order_acquire) == kDone; }, waitSpin_);
    done_.acquire();
  }
  state_.store(kIdle, std::memory_order_relaxed);
  return true;
}

void CipherHelper::Work() {
  CipherPiece& piece = *piece_;
  if (piece.source != nullptr)
    piece.count = ReadIntoQuietly(*piece.source, piece.text, piece.capacity, piece.readError);
  piece.length = piece.count == 0 ? 0
                                  : EncipherText(*fast_, *machine_, piece.text, piece.count,
                                                 piece.out, lineEnds_);
}

void CipherHelper::Loop() {
  for (;;) {
    // A release may stand for a piece the run's thread did itself, or for
    // one the spin took: only a piece still queued is taken.
    if (SpinUntil(
            [this] {
              return quit_.load(std::memory_order_relaxed) ||
                     state_.load(std::memory_order_acquire) == kQueued;
            },
            workSpin_)) {
      // Its release, where already made (else a later acquire passes it).
      (void)work_.try_acquire();
    } else {
      work_.acquire();
    }
    if (quit_.load()) return;
    int queued = kQueued;
    if (!state_.compare_exchange_strong(queued, kTaken, std::memory_order_acq_rel)) continue;
    Work();
    state_.store(kDone, std::memory_order_release);
    done_.release();
  }
}

}  // namespace tromlex
