// A search cut into shards, kept in results files that runs resume from
// and that merge, and run over the ranks of an MPI job.
#pragma once

#include <string>
#include <vector>

#include "break/cli.h"
#include "break/results.h"

namespace tromlex::breaking {

struct DistributedOptions {
  int shardIndex = 0, shardCount = 1;  // 0-based index
  bool shardGiven = false;
  std::string results;             // --results FILE (MPI: the files' stem)
  std::vector<std::string> merge;  // --merge FILE...
  bool mergeMode = false;
  bool mpi = false;
  int shards = 0;       // MPI: shards in all (0: four a rank)
  int checkpoint = 60;  // seconds between checkpoints
  bool threadsGiven = false;
  std::vector<std::string> searchArgs;  // the options that define the search

  bool Active() const { return mpi || !results.empty(); }
};

// Takes this layer's options out of args (the rest is for ParseArguments)
// and notes the options that define the search; false with a message.
bool TakeDistributedOptions(std::vector<std::string>& args, DistributedOptions& dist,
                            std::string& error);

// What a run with results files (or over MPI) leaves to print.
struct DistributedRun {
  std::vector<Candidate> best;
  std::vector<std::string> missing;  // parts of the space not searched
  bool print = true;                 // false: print nothing (an error or an MPI rank above 0)
  int status = 0;                    // the exit status when nothing is printed
  bool writeFailed = false;
};

void RunDistributed(const std::vector<std::uint8_t>& cipher, BreakOptions& options,
                    const DistributedOptions& dist, SearchControl& control, DistributedRun& run);

// One shard searched with its results in path ("": kept in memory only),
// resumed from path where it holds part of the shard. out gets the shard's
// results; false with a message in error when path cannot be used.
bool RunShard(const std::vector<std::uint8_t>& cipher, const BreakOptions& options,
              const DistributedOptions& dist, int shardIndex, int shardCount,
              const std::string& path, bool finish, SearchControl& control, Results& out,
              std::vector<Candidate>& best, std::string& error, bool& writeFailed);

// tromlex-break --merge FILE...
int MergeMain(const DistributedOptions& dist);

// The MPI job: this rank's shards, and on rank 0 the merged result.
void RunMpi(const std::vector<std::uint8_t>& cipher, BreakOptions& options,
            const DistributedOptions& dist, SearchControl& control, DistributedRun& run);

}  // namespace tromlex::breaking
