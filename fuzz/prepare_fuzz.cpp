// The preparation rules over arbitrary bytes: the first byte picks the rules
// and the size of the pieces the text is fed in. Whatever the bytes, only
// letters A-Z come out, never more than the room asked for, the same
// letters whether the text is fed whole or in pieces, and never an X at the
// start or the end that no word stands beside.
#include "driver/operator.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"

namespace {

using namespace tromlex;

using fuzzing::Check;

std::string Prepare(PrepareRules rules, const std::uint8_t* data, std::size_t size,
                    std::size_t piece) {
  Preparer preparer(rules);
  std::string letters;
  // One more than the room, marked, so a write past it shows.
  auto take = [&](std::size_t count, auto&& prepare) {
    std::vector<char> out(Preparer::Room(count) + 1, '#');
    const std::size_t n = prepare(out.data());
    Check(n <= Preparer::Room(count) && out.back() == '#', "wrote past its room");
    letters.append(out.data(), n);
  };
  for (std::size_t at = 0; at < size; at += piece) {
    const std::size_t count = at + piece <= size ? piece : size - at;
    take(count, [&](char* out) { return preparer.Feed(data + at, count, out); });
  }
  take(0, [&](char* out) { return preparer.Finish(out); });
  return letters;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const PrepareRules rules = (data[0] & 1) != 0 ? PrepareRules::kEnglish : PrepareRules::kGerman;
  const std::size_t piece = 1 + (data[0] >> 1) % 7;
  ++data;
  --size;
  const std::string whole = Prepare(rules, data, size, size + 1);
  for (char ch : whole) Check(ch >= 'A' && ch <= 'Z', "a character that is no letter");
  Check(whole == Prepare(rules, data, size, piece), "pieces give other letters");
  // Every letter comes from a letter, an umlaut or a digit: a text without
  // any of them gives nothing, not an X.
  bool word = false;
  for (std::size_t i = 0; i < size; ++i) word = word || data[i] >= 0x80 || std::isalnum(data[i]);
  if (!word) Check(whole.empty(), "letters from a text without words");
  return 0;
}
