#include "break/ngrams.h"

namespace tromlex::breaking {

namespace tables {
extern const std::uint64_t deUni[26], deBi[676], deTri[17576];
extern const std::uint64_t enUni[26], enBi[676], enTri[17576];
}  // namespace tables

namespace {

LanguageModel MakeModel(const std::string& name, const std::uint64_t* uni, const std::uint64_t* bi,
                        const std::uint64_t* tri) {
  NgramCounts counts;
  counts.uni.assign(uni, uni + 26);
  counts.bi.assign(bi, bi + 676);
  counts.tri.assign(tri, tri + 17576);
  LanguageModel model;
  BuildModel(counts, name, model);
  return model;
}

}  // namespace

const LanguageModel* BuiltInModel(const std::string& language) {
  if (language == "de") {
    static const LanguageModel kGerman =
        MakeModel("de", tables::deUni, tables::deBi, tables::deTri);
    return &kGerman;
  }
  if (language == "en") {
    static const LanguageModel kEnglish =
        MakeModel("en", tables::enUni, tables::enBi, tables::enTri);
    return &kEnglish;
  }
  return nullptr;
}

}  // namespace tromlex::breaking
