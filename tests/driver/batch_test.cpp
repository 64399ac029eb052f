#include "driver/batch.h"

#include "runtime/services.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/driver/batch_setup.h"
#include <gtest/gtest.h>
#include <stdlib.h>

namespace tromlex {
namespace {

namespace fs = std::filesystem;

TEST(RunBatch, StopSignalEndsTheRunKeepingWhatWasWritten) {
  std::string dir = (fs::temp_directory_path() / "tromlex-batch-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string source = dir + "/a.txt", second = dir + "/b.txt";
  std::ofstream(source) << "Hallo Welt\n";
  std::ofstream(second) << "noch mehr\n";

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
  std::ifstream in(dir + "/a.EMA", std::ios::binary);
  std::stringstream target;
  target << in.rdbuf();
  // The text loop looks at the signal between letters, or, without debug
  // mode, between source buffers: what was written is kept, flushed, and is
  // the start of the file's whole enciphering ("HALLOWELT" is "IDBDAAKGH").
  const std::string written = target.str(), whole = "IDBDAAKGH\r\n";
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(whole.substr(0, written.size()), written);
  EXPECT_FALSE(fs::exists(dir + "/b.EMA"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tromlex
