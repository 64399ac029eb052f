// The command line of tromlex-break.
#pragma once

#include <string>
#include <vector>

#include "break/search.h"

namespace tromlex::breaking {

struct BreakOptions {
  SearchSpace space;
  SearchOptions search;
  std::string language = "de";
  std::string ngramFile;
  std::string input;   // "" or "-": standard input
  double seconds = 0;  // 0: no budget
  bool quiet = false;
  bool help = false, version = false;
  bool topGiven = false;
};

// Reads the arguments; false with a message in error for bad ones.
bool ParseArguments(const std::vector<std::string>& args, BreakOptions& options,
                    std::string& error);

// The letters A-Z of text (other characters skipped), as 0-25.
std::vector<std::uint8_t> CipherLetters(const std::string& text);

// Whether --name is an option that takes a value.
bool OptionTakesValue(const std::string& name);

// The language model the options name: a built-in one, or own read from
// --ngrams; false with a message.
bool LoadModel(const BreakOptions& options, LanguageModel& own, const LanguageModel*& model,
               std::string& error);

// Prints the candidates (key line, plaintext, with scores a score line);
// returns the exit status the best one gives.
int PrintCandidates(const std::vector<std::uint8_t>& cipher, const std::vector<Candidate>& best,
                    const LanguageModel& model, bool scores);

int BreakMain(int argc, char** argv);

}  // namespace tromlex::breaking
