// Nanoseconds per key press for each model.
#include "engine/machine.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tromlex;

MachineState MakeMachine(Model model) {
  const WheelSet& wheels = BuiltInWheelSet();
  MachineState m{};
  BuildEntryTable(m);
  m.isModelD = model == Model::D;
  m.isModelM3 = model == Model::M3;
  m.isModelM4 = model == Model::M4;
  m.wheelCount = model == Model::M3 ? 3 : 4;
  const Word d[5] = {0, 11, 10, 9, 0}, s[5] = {0, 3, 2, 1, 12};
  for (int i = 1; i <= 4; ++i) m.wheelOrder[i] = model == Model::D ? d[i] : s[i];
  for (int i = 0; i < 26; ++i) m.plugboard[i] = static_cast<char>('A' + i);
  SelectReflector(m, wheels, model == Model::D ? 0 : model == Model::M3 ? 1 : 3);
  AssignNotches(m, wheels);
  BuildWheelTables(m, wheels);
  return m;
}

void BM_PressKey(benchmark::State& state) {
  MachineState m = MakeMachine(static_cast<Model>(state.range(0)));
  TraceLine trace{};
  Word x = 0;
  for (auto _ : state) {
    x = PressKey(m, trace, x);
    benchmark::DoNotOptimize(x);
  }
  state.SetLabel(state.range(0) == 0 ? "D" : state.range(0) == 1 ? "M3" : "M4");
}
BENCHMARK(BM_PressKey)
    ->Arg(static_cast<int>(Model::D))
    ->Arg(static_cast<int>(Model::M3))
    ->Arg(static_cast<int>(Model::M4));

}  // namespace
