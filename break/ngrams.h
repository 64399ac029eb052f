// Letter statistics of a language: unigram, bigram and trigram counts of
// running text reduced to the machine's 26 letters, and the scoring tables
// made from them.
//
// Text is reduced as the operators wrote it: letters raised to capitals,
// umlauts written out (AE, OE, UE, SS for the sharp s) and every break
// between words written as one X.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tromlex::breaking {

struct NgramCounts {
  std::vector<std::uint64_t> uni = std::vector<std::uint64_t>(26);
  std::vector<std::uint64_t> bi = std::vector<std::uint64_t>(26 * 26);
  std::vector<std::uint64_t> tri = std::vector<std::uint64_t>(26 * 26 * 26);
};

// Appends the letters (0-25) of UTF-8 text to out. lastWasBreak carries
// over between calls so that text given in pieces reduces as a whole.
void ReduceText(const std::string& text, std::vector<std::uint8_t>& out, bool& lastWasBreak);

// Adds the n-grams of a run of letters to counts.
void CountLetters(const std::vector<std::uint8_t>& letters, NgramCounts& counts);

// Scoring tables: log10 probabilities scaled by 1000, unseen n-grams at a
// floor below the rarest seen one.
struct LanguageModel {
  std::string name;
  std::vector<std::int32_t> bigram = std::vector<std::int32_t>(26 * 26);
  std::vector<std::int32_t> trigram = std::vector<std::int32_t>(26 * 26 * 26);
  double unigram[26] = {};             // probabilities
  std::int32_t unigramScore[26] = {};  // log10 probabilities scaled by 1000
  // The mean trigram score of the language's own text and of letters drawn
  // at random (scaled as the tables).
  double textMean = 0, randomMean = 0;
};

// The mean trigram score (log10, unscaled) a plaintext of length letters
// must reach to pass as the language. A climb over the plugboard makes
// short noise read better than long noise, so the mark rises as the text
// gets shorter.
double PassMark(const LanguageModel& model, int length);

// Builds the tables; false when counts holds no trigram.
bool BuildModel(const NgramCounts& counts, const std::string& name, LanguageModel& model);

// A tables file of the user's own: lines "NGRAM COUNT" with n-grams of one
// to three letters (case ignored); lines starting with "#" and empty lines
// are skipped. Any other line is an error, named in error with its number.
bool ReadNgramFile(const std::string& path, NgramCounts& counts, std::string& error);

// The built-in tables ("de" or "en"); nullptr for another name.
const LanguageModel* BuiltInModel(const std::string& language);

}  // namespace tromlex::breaking
