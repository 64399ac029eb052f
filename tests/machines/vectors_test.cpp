// The published vectors of every machine, as the machine table holds them:
// the machine set up through the option language as a user types it, the
// text enciphered key by key (PressKey) and through the batch fast path.
#include "engine/fastpath.h"
#include "engine/machine_table.h"

#include <string>
#include <vector>

#include "tests/machines/machine_setup.h"
#include <gtest/gtest.h>

namespace tromlex::test {
namespace {

std::string LettersOf(const char* text) {
  std::string s;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
    if (c >= 'A' && c <= 'Z') s += c;
  }
  return s;
}

TEST(MachineVectors, EveryPublishedVector) {
  for (const MachineVector& v : MachineVectors()) {
    SCOPED_TRACE(v.name);
    const std::string text = LettersOf(v.text), expected = LettersOf(v.expected);
    ASSERT_EQ(text.size(), expected.size());

    Machine slow(v.settings);
    std::string keys;
    for (char c : text)
      keys += IndexLetter(PressKey(slow.state(), slow.session->trace, LetterIndex(c)));
    EXPECT_EQ(keys, expected) << "key by key";

    Machine fast(v.settings);
    static FastPath path;
    std::vector<char> out(2 * std::string(v.text).size());
    const std::size_t n =
        EncipherText(path, fast.state(), reinterpret_cast<const unsigned char*>(v.text),
                     std::string(v.text).size(), out.data(), LineEnds::kNone);
    EXPECT_EQ(std::string(out.data(), n), expected) << "batch fast path";

    // The machine is its own inverse: from the same setting the expected
    // text gives the text back.
    Machine back(v.settings);
    std::string again;
    for (char c : expected)
      again += IndexLetter(PressKey(back.state(), back.session->trace, LetterIndex(c)));
    EXPECT_EQ(again, text) << "deciphered";
  }
}

// A machine record comes with its vectors: the first word of a vector's
// settings names its machine.
TEST(MachineVectors, EveryMachineHasOne) {
  for (const MachineRecord& record : MachineTable()) {
    SCOPED_TRACE(record.name);
    int count = 0;
    for (const MachineVector& v : MachineVectors())
      if (v.settings[0] == 'M' && v.settings[1] == record.modelChar && v.settings[2] == ' ')
        ++count;
    EXPECT_GT(count, 0);
  }
}

}  // namespace
}  // namespace tromlex::test
