// What a fuzz target does when an invariant it checks is broken: names it
// and aborts, so that the fuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace tromlex::fuzzing {

inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

}  // namespace tromlex::fuzzing
