#include "console_fixture.h"

#include "runtime/services.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/golden.h"
#include <gtest/gtest.h>

namespace tromlex::test {

int SnapshotBackend::ReadKey() {
  if (KeysLeft() == 0 && !snapped_) {
    snapshot_ = LastPresented();
    snapped_ = true;
  }
  return HeadlessBackend::ReadKey();
}

void SnapshotBackend::Delay(unsigned ms) {
  duringDelay_ = LastPresented();
  HeadlessBackend::Delay(ms);
}

MachineRun::MachineRun(const char* options, bool configRead) {
  session->wheels = BuiltInWheelSet();
  session->configRead = configRead;
  // Program start leaves the full-screen window cleared in light grey.
  console->SetTextColour(7);
  console->ClearWindow();
  OptionContext context = MakeOptionContext(*session, *console);
  StartSession(*session, context, options);
}

void MachineRun::Interact(const std::string& keys) {
  backend.AddKeys(keys);
  try {
    status = RunInteractive(*session, *console);
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }
}

std::string MachineRun::Text() const { return ScreenTextUtf8(backend.Snapshot()); }

std::string DescribeScreen(const Screen& screen) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "[text]\n" + ScreenTextUtf8(screen) + "[foreground]\n";
  for (const auto& row : screen.cells) {
    // A blank shows no foreground; a dot keeps the map readable.
    for (const Cell& cell : row) out += cell.ch == ' ' ? '.' : kHex[cell.attr & 0x0F];
    out += '\n';
  }
  out += "[background]\n";
  for (const auto& row : screen.cells) {
    for (const Cell& cell : row) out += kHex[(cell.attr >> 4) & 0x0F];
    out += '\n';
  }
  return out;
}

void ExpectGolden(const Screen& screen, const std::string& name) {
  testing::ExpectGolden(DescribeScreen(screen), "tests/console/golden/" + name + ".txt");
}

}  // namespace tromlex::test
