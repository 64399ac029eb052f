// Golden files: the expected bytes of an output, kept in the source tree
// (found through TROMLEX_SOURCE_DIR, which CTest sets). With
// TROMLEX_UPDATE_GOLDEN=1 the outputs are written into them instead of
// compared; read them before committing.
#pragma once

#include <string>

namespace tromlex::testing {

bool UpdatingGolden();
// The golden file's place: the source tree, then path ("tests/...").
std::string GoldenPath(const std::string& path);
// A test failure when actual is not the golden file's bytes; when updating,
// writes actual there (and the directories of its path).
void ExpectGolden(const std::string& actual, const std::string& path);

}  // namespace tromlex::testing
