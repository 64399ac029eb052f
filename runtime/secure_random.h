// The system's secure random source, for what must not be guessed from the
// time of day: the keys a key sheet gives out.
#pragma once

#include <cstddef>

namespace tromlex {

// Fills size bytes from getrandom(2) where the system has it, else from
// /dev/urandom. Returns false, with errno telling why, when neither gives
// them all; the buffer then holds nothing to be used.
bool ReadSecureRandom(void* buffer, std::size_t size);

}  // namespace tromlex
