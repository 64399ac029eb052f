// Nanoseconds per key press for each model: PressKey with its trace, the fast
// path one letter per call, the fast path over a buffer's worth of letters,
// and over a buffer of text as batch mode reads it.
#include "engine/fastpath.h"
#include "engine/machine_table.h"
#include "engine/mechanism.h"
#include "engine/settings.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using namespace tromlex;

// The model's default settings: wheels I, II, III (model D's own), rings
// and positions at A, the default reflector, no plugs.
MachineState MakeMachine(std::int64_t model) {
  MachineState m{};
  BuildMachine(DefaultSettings(static_cast<char>(model)), BuiltInWheelSet(), m);
  return m;
}

const char* ModelName(std::int64_t model) {
  return ModelOptionMachine(static_cast<char>(model)).name;
}

void BM_PressKey(benchmark::State& state) {
  MachineState m = MakeMachine(state.range(0));
  TraceLine trace{};
  Word x = 0;
  for (auto _ : state) {
    x = PressKey(m, trace, x);
    benchmark::DoNotOptimize(x);
  }
  state.SetLabel(ModelName(state.range(0)));
}
BENCHMARK(BM_PressKey)->Arg('D')->Arg('3')->Arg('4');

void BM_FastPressKey(benchmark::State& state) {
  MachineState m = MakeMachine(state.range(0));
  auto owned = std::make_unique<FastPath>();
  FastPath& fast = *owned;
  Word x = 0;
  for (auto _ : state) {
    x = FastPressKey(fast, m, x);
    benchmark::DoNotOptimize(x);
  }
  state.SetLabel(ModelName(state.range(0)));
}
BENCHMARK(BM_FastPressKey)->Arg('D')->Arg('3')->Arg('4');

// Letters of one 4096-byte file buffer per iteration; time per letter is the
// iteration time divided by 4096 (items/s is letters per second).
void BM_EncipherLetters(benchmark::State& state) {
  MachineState m = MakeMachine(state.range(0));
  auto owned = std::make_unique<FastPath>();
  FastPath& fast = *owned;
  std::vector<std::uint8_t> letters(4096);
  std::mt19937 rng(1);
  for (auto& x : letters) x = static_cast<std::uint8_t>(rng() % 26);
  std::vector<char> out(letters.size());
  for (auto _ : state) {
    EncipherLetters(fast, m, letters.data(), letters.size(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(letters.size()));
  state.SetLabel(ModelName(state.range(0)));
}
BENCHMARK(BM_EncipherLetters)->Arg('D')->Arg('3')->Arg('4');

// One 64 KiB buffer of text per iteration, as batch mode hands it over:
// letters of both cases, blanks, punctuation, code page 437 umlauts and a line
// feed every 60 bytes or so; bytes/s is the rate over the whole text. The
// second argument chooses the loop: 0 the run loop alone and 1 the cycle
// table (the loops of a processor without the vector loop, for a short text
// and a long one; cog machines take their press loop in both), 2 the AVX2
// vector loop and 3 its AVX-512 form (skipped where the processor lacks it).
void BM_EncipherText(benchmark::State& state) {
  MachineState m = MakeMachine(state.range(0));
  auto owned = std::make_unique<FastPath>();
  FastPath& fast = *owned;
  fast.scalarOnly = state.range(1) < 2;
  fast.cycleAtOnce = state.range(1) == 1;
  fast.narrowVectorOnly = state.range(1) == 2;
  if ((state.range(1) == 2 && !VectorLoopAvailable()) ||
      (state.range(1) == 3 && !WideVectorLoopAvailable())) {
    state.SkipWithError("this processor has no such vector loop");
    return;
  }
  std::vector<unsigned char> text(64 * 1024);
  std::mt19937 rng(1);
  const char kOther[] = " .,!\x81\x84\x94\xE1";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned r = rng() % 100;
    text[i] = static_cast<unsigned char>(i % 61 == 60 ? '\n'
                                         : r < 15     ? kOther[rng() % (sizeof kOther - 1)]
                                         : r < 20     ? 'A' + rng() % 26
                                                      : 'a' + rng() % 26);
  }
  std::vector<char> out(2 * text.size());
  for (auto _ : state) {
    if (state.range(1) == 0) fast.runLoopText = 0;  // never hand over to the table
    benchmark::DoNotOptimize(
        EncipherText(fast, m, text.data(), text.size(), out.data(), LineEnds::kCrLf));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  const char* kLoops[] = {" run loop", " cycle table", " AVX2 vector loop", " AVX-512 vector loop"};
  state.SetLabel(std::string(ModelName(state.range(0))) + kLoops[state.range(1)]);
}
// Besides D, M3 and M4: a fast wheel with five and with nine turnover
// letters (T, KD), and cog stepping (G-312).
BENCHMARK(BM_EncipherText)->ArgsProduct({{'D', '3', '4', 'T', 'C', 'G'}, {0, 1, 2, 3}});

}  // namespace
