#include "driver/target_names.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace tromlex {
namespace {

TEST(TargetNames, DerivedBesideTheSource) {
  struct Case {
    const char* source;
    const char* target;
  };
  const Case cases[] = {
      {"X.EMA", "X.TXT"},
      {"X.TXT", "X.EMA"},
      {"X", "X.EMA"},
      {"x.ema", "x.TXT"},
      {"brief.txt", "brief.EMA"},
      {"a.b.EMA", "a.b.TXT"},
      {"report.v2.txt", "report.v2.EMA"},
      {"x.emails", "x.EMA"},
      {".profile", ".profile.EMA"},
      {"d.x/y", "d.x/y.EMA"},
      {"../in/Z.Ema", "../in/Z.TXT"},
      {"my file.txt", "my file.EMA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    char target[kNameSize] = "unchanged";
    ASSERT_TRUE(DeriveTargetName(c.source, DirectoryLength(c.source), target));
    EXPECT_STREQ(target, c.target);
  }
}

TEST(TargetNames, NameThatWouldNotFitIsLeftAlone) {
  char target[kNameSize] = "unchanged";
  // The name part with ".EMA" may take 255 bytes, the path 4095.
  const std::string fits(kMaxNamePart - 4, 'n');
  EXPECT_TRUE(DeriveTargetName(fits.c_str(), 0, target));
  EXPECT_EQ(std::string(target), fits + ".EMA");
  std::string deepDirectory;
  while (deepDirectory.size() + 2 <= kNameSize - 1 - 4) deepDirectory += "d/";
  const std::string deep = deepDirectory + std::string(kNameSize - 1 - deepDirectory.size(), 'n');

  for (const std::string& tooLong : {fits + "n", deep}) {
    SCOPED_TRACE(tooLong.size());
    const std::size_t dirLength = DirectoryLength(tooLong.c_str());
    std::strcpy(target, "unchanged");
    EXPECT_FALSE(DeriveTargetName(tooLong.c_str(), dirLength, target));
    EXPECT_STREQ(target, "unchanged");
    std::size_t digitPlace = 0;
    EXPECT_FALSE(NumberedBaseName((tooLong + ".TXT").c_str(), dirLength, target, digitPlace));
    EXPECT_STREQ(target, "unchanged");
  }
}

TEST(TargetNames, NumberedNamesCountThroughThreeDigits) {
  char target[kNameSize];
  std::size_t digitPlace = 0;
  ASSERT_TRUE(NumberedBaseName("in.d/X.TXT", DirectoryLength("in.d/X.TXT"), target, digitPlace));
  EXPECT_STREQ(target, "in.d/X.000");
  EXPECT_EQ(digitPlace, 9u);

  struct Step {
    int calls;
    const char* name;
  };
  // Cumulative: each row counts on from the row before.
  const Step steps[] = {{1, "in.d/X.001"},  {8, "in.d/X.009"}, {1, "in.d/X.010"},
                        {89, "in.d/X.099"}, {1, "in.d/X.100"}, {899, "in.d/X.999"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    for (int i = 0; i < s.calls; ++i) NextNumberedName(target, digitPlace);
    EXPECT_STREQ(target, s.name);
  }

  ASSERT_TRUE(NumberedBaseName("NOEXT", 0, target, digitPlace));
  EXPECT_STREQ(target, "NOEXT.000");
}

}  // namespace
}  // namespace tromlex
