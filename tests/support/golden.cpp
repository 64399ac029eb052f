#include "tests/support/golden.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace tromlex::testing {

bool UpdatingGolden() {
  const char* value = std::getenv("TROMLEX_UPDATE_GOLDEN");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

std::string GoldenPath(const std::string& path) {
  const char* root = std::getenv("TROMLEX_SOURCE_DIR");
  return std::string(root != nullptr ? root : ".") + "/" + path;
}

void ExpectGolden(const std::string& actual, const std::string& path) {
  if (std::getenv("TROMLEX_SOURCE_DIR") == nullptr) {
    ADD_FAILURE() << "TROMLEX_SOURCE_DIR is not set: the golden files are not found";
    return;
  }
  const std::filesystem::path file = GoldenPath(path);
  if (UpdatingGolden()) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "missing golden file " << file << " (TROMLEX_UPDATE_GOLDEN=1 writes it)";
    return;
  }
  const std::string expected(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(actual, expected) << "differs from the golden file " << file;
}

}  // namespace tromlex::testing
