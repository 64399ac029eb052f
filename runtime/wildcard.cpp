#include "runtime/wildcard.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tromlex {

namespace {

unsigned char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// Glob matching with backtracking to the last "*" only, so it stays linear
// in practice whatever the pattern holds.
bool Glob(const unsigned char* p, std::size_t pn, const unsigned char* s, std::size_t sn) {
  std::size_t pi = 0, si = 0, starP = SIZE_MAX, starS = 0;
  while (si < sn) {
    if (pi < pn && (p[pi] == '?' || Upper(p[pi]) == Upper(s[si]))) {
      ++pi;
      ++si;
    } else if (pi < pn && p[pi] == '*') {
      starP = pi++;
      starS = si;
    } else if (starP != SIZE_MAX) {
      pi = starP + 1;
      si = ++starS;
    } else {
      return false;
    }
  }
  while (pi < pn && p[pi] == '*') ++pi;
  return pi == pn;
}

// Whether a name has no extension: no "." after its first character.
bool HasNoExtension(const unsigned char* s, std::size_t sn) {
  return sn == 0 || std::memchr(s + 1, '.', sn - 1) == nullptr;
}

}  // namespace

bool MatchesWildcard(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(pattern);
  const auto* s = reinterpret_cast<const unsigned char*>(name);
  const std::size_t pn = std::strlen(pattern), sn = std::strlen(name);
  if (Glob(p, pn, s, sn)) return true;
  // "NAME.*" also takes NAME itself, which has no extension at all.
  if (pn >= 2 && p[pn - 2] == '.' && p[pn - 1] == '*' && std::strchr(name, '.') == nullptr &&
      Glob(p, pn - 2, s, sn))
    return true;
  // "NAME." stands for NAME with an empty extension, so "*." takes the names
  // without one.
  return pn >= 1 && p[pn - 1] == '.' && HasNoExtension(s, sn) && Glob(p, pn - 1, s, sn);
}

}  // namespace tromlex
