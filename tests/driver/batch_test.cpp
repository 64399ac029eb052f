#include "driver/batch.h"

#include "runtime/services.h"

#include <csignal>
#include <string>

#include "tests/driver/batch_setup.h"
#include "tests/support/scratch_dir.h"
#include <gtest/gtest.h>

namespace tromlex {
namespace {

TEST(RunBatch, StopSignalEndsTheRunKeepingWhatWasWritten) {
  const testing::ScratchDir dir;
  const std::string source = dir / "a.txt", second = dir / "b.txt";
  dir.Write("a.txt", "Hallo Welt\n");
  dir.Write("b.txt", "noch mehr\n");

  BatchSetup setup("Z");
  const char* arguments[] = {"tromlex", source.c_str(), second.c_str()};
  CommandLine line;
  ScanArguments(3, arguments, line);
  SetPendingStopSignal(SIGINT);
  int status = -1;
  try {
    RunBatch(setup.session, setup.console, line);
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }
  SetPendingStopSignal(0);
  EXPECT_EQ(status, 128 + SIGINT);
  EXPECT_FALSE(IsOpen(setup.session.run.targetFile));
  // The text loop looks at the signal between letters, or, without debug
  // mode, between source buffers: what was written is kept, flushed, and is
  // the start of the file's whole enciphering ("HALLOWELT" is "IDBDAAKGH").
  const std::string written = dir.Read("a.EMA"), whole = "IDBDAAKGH\r\n";
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(whole.substr(0, written.size()), written);
  EXPECT_FALSE(dir.Exists("b.EMA"));
}

}  // namespace
}  // namespace tromlex
