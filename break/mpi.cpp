// The ranks of an MPI job share the shards of a search (or of one shard of
// it): rank r takes shards r+1, r+1+ranks, ... one after another with all
// its threads, and
// sends their results to rank 0, which merges them as --merge does. With
// --results each shard is kept in its own file, so that a rank that dies
// loses only the shards it had not finished, and the job run again goes on
// from the files.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <thread>

#include "break/shards.h"
#include <mpi.h>

namespace tromlex::breaking {

namespace {

std::string ShardPath(const std::string& stem, int index, int count) {
  return stem.empty() ? ""
                      : stem + "." + std::to_string(index + 1) + "-of-" + std::to_string(count);
}

}  // namespace

void RunMpi(const std::vector<std::uint8_t>& cipher, BreakOptions& options,
            const DistributedOptions& dist, SearchControl& control, DistributedRun& run) {
  int provided = 0;
  MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided);
  int rank = 0, ranks = 1, localRanks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  MPI_Comm local;
  MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, rank, MPI_INFO_NULL, &local);
  MPI_Comm_size(local, &localRanks);
  MPI_Comm_free(&local);
  // The cores of a host are shared among its ranks.
  if (!dist.threadsGiven)
    options.search.threads =
        std::max(1, static_cast<int>(std::thread::hardware_concurrency()) / localRanks);
  // With --shard=I/N the ranks share that part: shard I/N is shards I,
  // I+N, I+2N, ... of N times as many.
  const int parts = dist.shards > 0 ? dist.shards : 4 * ranks;
  const long long total = static_cast<long long>(parts) * dist.shardCount;
  if (total > 1000000) {
    if (rank == 0)
      std::fprintf(stderr, "tromlex-break: --shard and --shards make more than 1000000 shards\n");
    MPI_Finalize();
    run.print = false;
    run.status = 2;
    return;
  }
  const int shards = static_cast<int>(total);

  // This rank's shards, each as the text of its results.
  std::vector<std::string> texts;
  bool failed = false;
  for (int p = rank; p < parts && !control.stop; p += ranks) {
    const int s = dist.shardIndex + dist.shardCount * p;
    Results out;
    std::vector<Candidate> unused;
    std::string error;
    if (!RunShard(cipher, options, dist, s, shards, ShardPath(dist.results, s, shards), false,
                  control, out, unused, error, run.writeFailed)) {
      std::fprintf(stderr, "tromlex-break: rank %d: %s\n", rank, error.c_str());
      failed = true;
      break;
    }
    texts.push_back(FormatResults(out));
  }

  // Rank 0 gathers every rank's texts.
  std::vector<std::string> gathered;
  if (rank == 0) {
    gathered = texts;
    for (int from = 1; from < ranks; ++from) {
      int count = 0;
      MPI_Recv(&count, 1, MPI_INT, from, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      for (int k = 0; k < count; ++k) {
        int size = 0;
        MPI_Recv(&size, 1, MPI_INT, from, 1, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        std::string text(static_cast<std::size_t>(std::max(0, size)), '\0');
        MPI_Recv(text.data(), std::max(0, size), MPI_CHAR, from, 2, MPI_COMM_WORLD,
                 MPI_STATUS_IGNORE);
        gathered.push_back(text);
      }
    }
  } else {
    const int count = static_cast<int>(texts.size());
    MPI_Send(&count, 1, MPI_INT, 0, 0, MPI_COMM_WORLD);
    for (std::string& text : texts) {
      const int size =
          text.size() > static_cast<std::size_t>(INT_MAX) ? 0 : static_cast<int>(text.size());
      MPI_Send(&size, 1, MPI_INT, 0, 1, MPI_COMM_WORLD);
      MPI_Send(text.data(), size, MPI_CHAR, 0, 2, MPI_COMM_WORLD);
    }
  }
  int anyFailed = failed ? 1 : 0, worst = 0;
  MPI_Allreduce(&anyFailed, &worst, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  MPI_Finalize();
  if (rank != 0 || worst != 0) {
    run.print = false;
    run.status = worst != 0 ? 2 : 0;
    return;
  }

  std::vector<Results> all;
  for (std::size_t k = 0; k < gathered.size(); ++k) {
    Results r;
    std::string error;
    if (!ParseResults(gathered[k], "results of rank", r, error) ||
        (!all.empty() && !r.SameSearch(all.front()))) {
      std::fprintf(stderr, "tromlex-break: %s\n",
                   error.empty() ? "the ranks searched different spaces" : error.c_str());
      run.print = false;
      run.status = 2;
      return;
    }
    all.push_back(r);
  }
  if (all.empty()) return;
  // Shards no rank reported (a stop before they began) are named too.
  std::vector<int> expected;
  for (int p = 0; p < parts; ++p) expected.push_back(dist.shardIndex + dist.shardCount * p);
  const Merged merged = MergeResults(all, LeaderCount(options.search), expected);
  run.best = FinishLeaders(cipher, merged.candidates, options.space, options.search);
  run.missing = merged.missing;
}

}  // namespace tromlex::breaking
