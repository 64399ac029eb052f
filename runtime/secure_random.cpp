#include "runtime/secure_random.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/random.h>
#define TROMLEX_HAVE_GETRANDOM 1
#endif

namespace tromlex {

namespace {

bool ReadDevice(unsigned char* bytes, std::size_t size) {
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, bytes + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n == 0 ? EIO : errno;
      close(fd);
      errno = error;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  return true;
}

}  // namespace

bool ReadSecureRandom(void* buffer, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
#if defined(TROMLEX_HAVE_GETRANDOM)
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = getrandom(bytes + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    // A kernel or a sandbox without the call: the device may still answer.
    if (n < 0 && (errno == ENOSYS || errno == EPERM)) return ReadDevice(bytes + got, size - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
#else
  return ReadDevice(bytes, size);
#endif
}

}  // namespace tromlex
