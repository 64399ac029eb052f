// A fresh interactive machine on the headless backend, as program start
// leaves it, and the screen it shows when it waits for a key again.
#pragma once

#include "console/interactive.h"
#include "options/session.h"
#include "runtime/headless.h"

#include <memory>
#include <string>

namespace tromlex::test {

// Captures the screen at the first key read after the script ran out,
// i.e. what the user sees when the machine waits for the next key.
class SnapshotBackend : public HeadlessBackend {
 public:
  int ReadKey() override;
  // Also keeps the screen shown during the latest lamp delay.
  void Delay(unsigned ms) override;
  const Screen& DuringDelay() const { return duringDelay_; }
  bool HasSnapshot() const { return snapped_; }
  const Screen& Snapshot() const { return snapshot_; }

 private:
  bool snapped_ = false;
  Screen snapshot_;
  Screen duringDelay_;
};

struct MachineRun {
  std::unique_ptr<Session> session = std::make_unique<Session>();
  SnapshotBackend backend;
  std::unique_ptr<Console> console = std::make_unique<Console>(backend);
  int status = -1;

  // Start-up as the driver does it (StartSession): built-in library, the
  // given command-line options, derived tables.
  explicit MachineRun(const char* options = "", bool configRead = false);
  // Runs interactive mode over the keys (a "#" on the title screen ends it
  // through Halt, which is caught here).
  void Interact(const std::string& keys);
  std::string Text() const;  // UTF-8, 25 rows
};

// Text, foreground (a dot for a blank) and background of every cell.
std::string DescribeScreen(const Screen& screen);
// Compares with tests/console/golden/<name>.txt (a name "en/x" for the
// English screens); TROMLEX_UPDATE_GOLDEN=1 writes the file instead.
void ExpectGolden(const Screen& screen, const std::string& name);

}  // namespace tromlex::test
