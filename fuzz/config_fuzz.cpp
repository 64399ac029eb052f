// Feeds arbitrary bytes to the configuration reader, then builds every
// machine of the machine table from whatever tables came out and presses
// keys on it. Whatever
// the file holds, no table may be read or written out of bounds and every key
// must light a lamp A-Z.
#include "engine/config.h"
#include "engine/machine_table.h"
#include "engine/mechanism.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

using tromlex::Word;

class MemorySource : public tromlex::ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int Next() override {
    if (pos_ >= size_) return -1;
    int ch = data_[pos_++];
    return ch == 26 ? -1 : ch;  // the file layer ends a file at a Ctrl-Z
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

void Check(bool ok) {
  if (!ok) std::abort();
}

// The machine settings come from the first bytes of the input, so the fuzzer
// also explores wheel orders, rings and positions the option language would
// never produce; the engine must fold them all.
struct Settings {
  std::uint8_t bytes[24] = {};
  std::size_t used = 0;
  Word Take() { return used < sizeof bytes ? bytes[used++] : 0; }
};

// The settings are written into the machine by hand, not built from a
// settings value: BuildMachine would refuse the values beyond range that
// the engine must fold all the same.
void PressKeys(const tromlex::MachineRecord& record, const tromlex::WheelSet& wheels,
               Settings settings) {
  static tromlex::MachineState machine;
  static tromlex::TraceLine trace;
  machine = tromlex::MachineState{};
  trace = tromlex::TraceLine{};
  tromlex::ChooseMachine(machine, record);
  for (int i = 1; i <= 4; ++i) {
    machine.wheelOrder[i] = settings.Take() % 16;  // beyond 13 on purpose
    machine.ringSetting[i] = settings.Take();
    machine.position[i] = machine.basicSetting[i] = settings.Take() % 26;
  }
  for (int k = 0; k < 26; ++k) machine.plugboard[k] = static_cast<char>('A' + k);
  Word a = settings.Take() % 26, b = settings.Take() % 26;
  std::swap(machine.plugboard[a], machine.plugboard[b]);
  tromlex::BuildEntryTable(machine);
  tromlex::SelectReflector(machine, wheels, settings.Take() % 6);
  tromlex::AssignNotches(machine, wheels);
  tromlex::BuildWheelTables(machine, wheels);
  tromlex::ClearStepHistory(machine);

  for (Word x = 0; x < 80; ++x) {
    Word out = tromlex::PressKey(machine, trace, static_cast<Word>(x * 7 % 26));
    Check(out < 26);
    Check(trace.length <= 40 && trace.text[40] == '\0');
    for (int i = 1; i <= 4; ++i) Check(machine.position[i] < 26);
  }
  for (int k = 0; k < 30; ++k) tromlex::StepBack(machine);
  for (int i = 1; i <= 4; ++i) Check(machine.position[i] < 26);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Settings settings;
  settings.used = 0;
  std::size_t head = size < sizeof settings.bytes ? size : sizeof settings.bytes;
  std::memcpy(settings.bytes, data, head);

  static tromlex::WheelSet wheels;
  wheels = tromlex::WheelSet{};
  MemorySource source(data + head, size - head);
  tromlex::ReadWheelConfig(source, wheels);

  for (const tromlex::MachineRecord& record : tromlex::MachineTable())
    PressKeys(record, wheels, settings);
  return 0;
}
