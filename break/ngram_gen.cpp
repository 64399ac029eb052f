// Build-time tool: reduces the text files named on the command line (the
// fortune collections) to letters and writes their n-gram counts as C++
// source for the built-in tables. German text is counted twice, the
// second time with CH written as Q.
// Usage: ngram_gen OUTPUT.cpp de FILE... -- en FILE...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "break/ngrams.h"

using tromlex::breaking::CountLetters;
using tromlex::breaking::NgramCounts;
using tromlex::breaking::ReduceText;

namespace {

void WriteArray(std::ostream& out, const char* name, const std::vector<std::uint64_t>& values) {
  out << "extern const std::uint64_t " << name << "[" << values.size() << "];\n";
  out << "const std::uint64_t " << name << "[" << values.size() << "] = {";
  for (std::size_t i = 0; i < values.size(); ++i)
    out << (i % 16 == 0 ? "\n" : "") << values[i] << ",";
  out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ngram_gen OUTPUT.cpp LANG FILE... [-- LANG FILE...]\n");
    return 2;
  }
  std::ostringstream out;
  out << "// Generated at build time from running text; do not edit.\n"
         "#include <cstdint>\n\nnamespace tromlex::breaking::tables {\n";
  int i = 2;
  while (i < argc) {
    const std::string language = argv[i++];
    NgramCounts counts;
    long files = 0;
    for (; i < argc && std::string(argv[i]) != "--"; ++i) {
      std::ifstream in(argv[i], std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "ngram_gen: cannot read %s\n", argv[i]);
        return 1;
      }
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      std::vector<std::uint8_t> letters;
      bool lastWasBreak = true;
      ReduceText(text, letters, lastWasBreak);
      CountLetters(letters, counts);
      if (language == "de") {
        // German operators wrote CH as Q as often as not: the text is
        // counted a second time in that spelling.
        std::vector<std::uint8_t> spelt;
        for (std::size_t k = 0; k < letters.size(); ++k) {
          if (letters[k] == 'C' - 'A' && k + 1 < letters.size() && letters[k + 1] == 'H' - 'A') {
            spelt.push_back('Q' - 'A');
            ++k;
          } else {
            spelt.push_back(letters[k]);
          }
        }
        CountLetters(spelt, counts);
      }
      ++files;
    }
    if (i < argc) ++i;  // "--"
    if (files == 0) {
      std::fprintf(stderr, "ngram_gen: no text files for %s\n", language.c_str());
      return 1;
    }
    WriteArray(out, (language + "Uni").c_str(), counts.uni);
    WriteArray(out, (language + "Bi").c_str(), counts.bi);
    WriteArray(out, (language + "Tri").c_str(), counts.tri);
  }
  out << "}  // namespace tromlex::breaking::tables\n";
  std::ofstream file(argv[1]);
  file << out.str();
  return file.good() ? 0 : 1;
}
