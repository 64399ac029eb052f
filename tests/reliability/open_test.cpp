// A source name that no longer names an ordinary file when it is opened (a
// FIFO or a directory put in its place after the search) ends the run with
// the file layer's message at once; it never waits for a writer.
#include "runtime/file.h"
#include "runtime/services.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include "tests/support/scratch_dir.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tromlex {
namespace {

// An open that waits for a FIFO's writer never returns: the alarm ends the
// test with the reason, where its default action would only say "Alarm".
void OpenWaited(int) {
  static const char kReason[] = "OpenRead waits for a writer of the FIFO instead of refusing it\n";
  // Standard error is being captured at that moment.
  if (::write(STDOUT_FILENO, kReason, sizeof kReason - 1) < 0) {
  }
  _exit(1);
}

TEST(OpenReadOfNoOrdinaryFile, EndsTheRunWithAMessage) {
  const testing::ScratchDir dir;
  const std::string fifo = dir / "F.TXT";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  for (const std::string& name : {fifo, dir.path()}) {
    SCOPED_TRACE(name);
    static TextFile file;
    std::signal(SIGALRM, OpenWaited);
    alarm(3);
    ::testing::internal::CaptureStderr();
    int status = -1;
    try {
      OpenRead(file, name.c_str());
    } catch (const ProgramExit& exit) {
      status = exit.status;
    }
    const std::string message = ::testing::internal::GetCapturedStderr();
    alarm(0);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(IsOpen(file));
    EXPECT_NE(message.find("Fehler beim \xC3\x96"
                           "ffnen \"" +
                           name + "\""),
              std::string::npos)
        << message;
  }
}

}  // namespace
}  // namespace tromlex
