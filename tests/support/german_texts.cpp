#include "tests/support/german_texts.h"

#include "catalogue/messages.h"

namespace tromlex::testing {

namespace {

std::vector<std::string> GermanPieces() {
  std::vector<std::string> pieces;
  auto keep = [&](std::string piece) {
    const std::size_t begin = piece.find_first_not_of(' ');
    const std::size_t end = piece.find_last_not_of(' ');
    if (begin == std::string::npos) return;
    piece = piece.substr(begin, end - begin + 1);
    if (piece.size() < 5) return;
    for (std::size_t l = 1; l < kLanguageCount; ++l) {
      for (std::size_t id = 0; id < kMessageCount; ++id) {
        if (std::string(kMessageTexts[l][id]).find(piece) != std::string::npos) return;
      }
    }
    pieces.push_back(piece);
  };
  for (std::size_t id = 0; id < kMessageCount; ++id) {
    std::string piece;
    for (const char* p = kMessageTexts[0][id]; *p != '\0'; ++p) {
      if (*p == '\n' || (*p == '%' && p[1] >= '1' && p[1] <= '9')) {
        keep(piece);
        piece.clear();
        if (*p == '%') ++p;
      } else {
        piece += *p;
      }
    }
    keep(piece);
  }
  return pieces;
}

}  // namespace

std::vector<std::string> GermanTextsIn(const std::string& output) {
  static const std::vector<std::string> pieces = GermanPieces();
  std::vector<std::string> found;
  for (const std::string& piece : pieces) {
    if (output.find(piece) != std::string::npos) found.push_back(piece);
  }
  return found;
}

}  // namespace tromlex::testing
