// Runs the built program as a child in a scratch directory and collects what
// a user would see: the exit status, both output streams and the peak memory.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include <sys/types.h>

namespace tromlex::testing {

struct ProgramResult {
  int status = -1;      // exit status, or 128 + signal when killed
  bool killed = false;  // ended by a signal rather than by exiting
  // Given up on: it ran past its time, or sat at a key wait nobody answers.
  bool timedOut = false;
  std::string waitedIn;  // where a run given up on slept in the kernel
  std::string out, err;
  long peakRssKb = 0;  // of the child alone
};

struct RunSpec {
  std::string program;  // empty: the built tromlex
  std::vector<std::string> args;
  std::string cwd;
  // Called with the child's pid and a way to read its stdout so far, while
  // it runs; returns the bytes to give it on stdin (the pipe stays open
  // until the callback returns). Without one, stdin is a file that holds
  // input.
  std::function<std::string(pid_t, const std::function<std::string()>&)> whileRunning;
  std::string input;
  // The child runs in German (LANGUAGE=de), whatever the test's own
  // environment says; these entries come after: "NAME=value" sets, "NAME"
  // alone removes.
  std::vector<std::string> environment;
  // Standard input is a terminal (a pseudo-terminal nobody types on), for
  // the cases that hang on whether there is a keyboard. A run that sleeps
  // at one place for a second there waits for a key that never comes and
  // is given up on at once.
  bool stdinTerminal = false;
  int timeoutSeconds = 60;
};

ProgramResult RunProgram(const RunSpec& request);
// The built program with args, input on standard input, in cwd (or the
// test's own directory).
ProgramResult RunTromlex(const std::vector<std::string>& args, const std::string& input = "",
                         const std::string& cwd = "");

const char* ProgramBinary();

// Whether part stands anywhere in text (a message, a screen).
inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Polls until predicate holds or seconds pass; returns whether it held.
bool WaitUntil(const std::function<bool()>& predicate, int seconds);

// Where a process sleeps in the kernel (its wait channel, "pipe_write",
// "do_sys_poll"); "" while it runs and once it has ended.
std::string WaitChannel(pid_t pid);
// Whether a child has ended (it may not have been waited for yet).
bool HasEnded(pid_t pid);
// Polls until the process sleeps at one of expected (a part of the name
// will do), or has slept at another place for 300 ms, and returns that
// place; "" when it ended first or the seconds passed.
std::string AwaitWait(pid_t pid, const std::vector<std::string>& expected, int seconds);
// How a run ended, for a failure message: "status 2", "killed (status 137)
// after waiting in pipe_write", ...
std::string HowItEnded(const ProgramResult& result);

}  // namespace tromlex::testing
