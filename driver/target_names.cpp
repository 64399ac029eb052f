#include "driver/target_names.h"

#include <cstring>

namespace tromlex {

namespace {

constexpr std::size_t kMaxText = kNameSize - 1;

// POSIX names may hold blanks, so a name ends at its terminator only.
std::size_t TextLength(const char* text) { return strnlen(text, kMaxText); }

}  // namespace

std::size_t DirectoryLength(const char* pattern) {
  std::size_t end = TextLength(pattern);
  std::size_t length = 0;
  for (std::size_t i = 0; i < end; ++i)
    if (pattern[i] == '/') length = i + 1;
  return length;
}

bool HasWildcards(const char* text) {
  return std::strchr(text, '*') != nullptr || std::strchr(text, '?') != nullptr;
}

bool IsTypedName(const char* name) { return !HasWildcards(name + DirectoryLength(name)); }

std::size_t ExtensionStart(const char* text, std::size_t from) {
  const std::size_t end = TextLength(text);
  for (std::size_t i = end; i > from + 1; --i)
    if (text[i - 1] == '.') return i - 1;
  return end;
}

bool IsEncipheredName(const char* path) {
  const char* q = path + ExtensionStart(path, DirectoryLength(path));
  return TextLength(q) == 4 && q[0] == '.' && (q[1] == 'E' || q[1] == 'e') &&
         (q[2] == 'M' || q[2] == 'm') && (q[3] == 'A' || q[3] == 'a');
}

bool DeriveTargetName(const char* sourcePath, std::size_t dirLength,
                      char (&targetName)[kNameSize]) {
  const std::size_t p = ExtensionStart(sourcePath, dirLength);
  if (p + 4 > kMaxText || p + 4 - dirLength > kMaxNamePart) return false;
  const bool enciphered = IsEncipheredName(sourcePath);
  std::memmove(targetName, sourcePath, p);
  std::memcpy(targetName + p, enciphered ? ".TXT" : ".EMA", 4);
  targetName[p + 4] = '\0';
  return true;
}

bool NumberedBaseName(const char* pattern, std::size_t dirLength, char (&targetName)[kNameSize],
                      std::size_t& digitPlace) {
  const std::size_t p = ExtensionStart(pattern, dirLength);
  if (p + 4 > kMaxText || p + 4 - dirLength > kMaxNamePart) return false;
  std::memmove(targetName, pattern, p);
  std::memcpy(targetName + p, ".000", 4);
  targetName[p + 4] = '\0';
  digitPlace = p + 3;
  return true;
}

void NextNumberedName(char (&targetName)[kNameSize], std::size_t digitPlace) {
  if (digitPlace < 2 || digitPlace >= kMaxText) return;
  for (std::size_t k = 0; k < 3; ++k) {
    char& digit = targetName[digitPlace - k];
    if (digit < '9') {
      ++digit;
      return;
    }
    digit = '0';
  }
}

}  // namespace tromlex
