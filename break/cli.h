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
  std::string shard = "1/1";  // as given to --shard
  std::string resultsFile;
  bool merge = false;
  std::vector<std::string> mergeFiles;
  bool mpi = false;
  // The options that choose the space and the result, for results files:
  // every argument but the input and those of how a run goes (threads,
  // budget, progress, shard, results, MPI), sorted.
  std::string spaceOptions;
};

// Reads the arguments; false with a message in error for bad ones.
bool ParseArguments(const std::vector<std::string>& args, BreakOptions& options,
                    std::string& error);

// The letters A-Z of text (other characters skipped), as 0-25.
std::vector<std::uint8_t> CipherLetters(const std::string& text);

// Options words for a results file, each with its spaces and unusual
// bytes written as %XX, and back.
std::string EncodeOptions(const std::vector<std::string>& args);
std::vector<std::string> DecodeOptions(const std::string& text);

int BreakMain(int argc, char** argv);

}  // namespace tromlex::breaking
