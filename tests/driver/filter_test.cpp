// The program as a filter of standard input, as tr and sed are: the built
// program run with bytes on standard input, what it writes checked byte for
// byte, and the letters compared with the form that reads a file.
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tromlex::testing {
namespace {

std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

TEST(Filter, StandardInputToStandardOutput) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::string out;  // exactly what standard output holds
    int status;
    std::string inErrors = "";
  };
  const Case cases[] = {
      {"no source name", {}, "AAAAA\n", "BDZGO\n", 0},
      {"the name -", {"-"}, "AAAAA\n", "BDZGO\n", 0},
      {"the last line without its end", {}, "aaaaa", "BDZGO", 0},
      {"CR LF becomes a line feed", {}, "aa\r\naaa\r\n", "BD\nZGO\n", 0},
      {"nothing to read", {}, "", "", 0},
      {"a Ctrl-Z ends the text", {}, std::string("aaa\x1a") + "aa\n", "BDZ", 0},
      {"only what is no letter", {}, "1945, !?\n\n", "\n\n", 0},
      // An M4 with Beta and thin B at A is the M3 with B.
      {"options before --", {"-M4", "--", "-"}, "AAAAA\n", "BDZGO\n", 0},
      {"the message key ahead of the text", {"-A1XYZ"}, "AAAAA\n", "GMAPZGPLSMW\n", 0},
      {"debug mode: the trace lines, no key waits",
       {"-D", "-SAB"},
       "A\n",
       " A [AAB] B>FSS:F:DCB<A = B\n\n",
       0},
      {"--quiet changes nothing here", {"--quiet"}, "AAAAA\n", "BDZGO\n", 0},
      {"numbered targets: read only once", {"-Z3"}, "AAAAA\n", "", 2, "nur einmal"},
      {"26 message-key targets: read only once", {"-A="}, "AAAAA\n", "", 2, "nur einmal"},
      {"a target beside it: it has no name", {"-Z"}, "AAAAA\n", "", 2, "keinen Namen"},
      {"an unknown long option", {"--verbose"}, "AAAAA\n", "", 2, "--verbose"},
      {"standard input named twice", {"-", "-"}, "AAAAA\n", "", 2, "nur einmal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult r = RunTromlex(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    if (c.inErrors.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_TRUE(Contains(r.err, c.inErrors)) << r.err;
    }
  }
}

// With a target the text goes into it, exactly as from a file, and the
// header onto standard output as in every batch run.
TEST(Filter, WithATargetTheTextGoesIntoIt) {
  ScratchDir dir;
  const ProgramResult r = RunTromlex({"-ZOUT.EMA", "-A1XYZ"}, "AAAAA\nb\n", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("OUT.EMA"), "GMAPZGPLSMW\r\nP\r\n");
  EXPECT_TRUE(Contains(r.out, "Quelldatei   : <->")) << r.out;
  EXPECT_TRUE(Contains(r.out, "Bearbeite -\n")) << r.out;
  const ProgramResult quiet = RunTromlex({"--quiet", "-ZOUT.EMA"}, "AAAAA\n", dir.path());
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(dir.Read("OUT.EMA"), "BDZGO\r\n");
  // A target that is standard input itself would be emptied before it is read.
  dir.Write("x.txt", "Geheim\n");
  RunSpec self;
  self.program = "/bin/bash";
  self.args = {"-c", std::string("exec ") + ProgramBinary() + " -Zx.txt - <x.txt"};
  self.cwd = dir.path();
  EXPECT_EQ(RunProgram(self).status, 2);
  EXPECT_EQ(dir.Read("x.txt"), "Geheim\n");
  // The filter into the file it reads would read its own ciphertext back.
  self.args = {"-c", std::string("exec ") + ProgramBinary() + " <x.txt >>x.txt"};
  EXPECT_EQ(RunProgram(self).status, 2);
  EXPECT_EQ(dir.Read("x.txt"), "Geheim\n");
  // One device on both ends is no such case: an orderly, empty run.
  self.args = {"-c", std::string("exec ") + ProgramBinary() + " </dev/null >/dev/null"};
  const ProgramResult null = RunProgram(self);
  EXPECT_EQ(null.status, 0);
  EXPECT_EQ(null.err, "");
}

// Standard input among other sources, or into one numbered target: a batch
// run like any, with the header on standard output.
TEST(Filter, StandardInputAsOneSourceOfARun) {
  ScratchDir dir;
  dir.Write("a.txt", "Hallo Welt\n");
  const ProgramResult both = RunTromlex({"-", "a.txt"}, "AAAAA\n", dir.path());
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_TRUE(Contains(both.out, "Quelldatei   : <- a.txt>")) << both.out;
  // The key stream runs on from standard input into the file.
  EXPECT_TRUE(Contains(both.out, "Bearbeite -\nBDZGO\nBearbeite a.txt\nJCGASCTEA\n")) << both.out;

  const ProgramResult numbered = RunTromlex({"-Z1"}, "AAAAA\n", dir.path());
  EXPECT_EQ(numbered.status, 0) << numbered.err;
  EXPECT_TRUE(Contains(numbered.out, "Bearbeite - --> -.001\n")) << numbered.out;
  EXPECT_EQ(dir.Read("-.001"), "BDZGO\r\n");
  EXPECT_FALSE(dir.Exists("-.002"));
}

// The key stream of standard input is that of a file of the same bytes, and
// the same settings give the text back, on every model.
TEST(Filter, SameLettersAsTheFileAndBackAgain) {
  std::mt19937 random(20261222);
  const auto letters = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('A' + random() % 26);
    return s;
  };
  ScratchDir dir;
  for (int round = 0; round < 12; ++round) {
    const char* const models[] = {"-MD", "-M3", "-M4"};
    // As many letters as the model has wheels, so that none is read as an
    // option of its own.
    const int wheels = round % 3 == 1 ? 3 : 4;
    std::vector<std::string> options = {models[round % 3], "-G" + letters(wheels),
                                        "-R" + letters(wheels)};
    if (round % 3 == 1) options.push_back("-W" + std::to_string(1 + random() % 5) + "86");
    if (round % 3 != 0) {
      options.push_back("-S" + letters(2));
      options.push_back("-S" + letters(2));
    }
    std::string text;
    for (int line = 0; line < 20; ++line) text += letters(1 + random() % 70) + ", ok\r\n";
    SCOPED_TRACE(options[0] + " " + options[1] + " " + options[2]);

    const ProgramResult filtered = RunTromlex(options, text);
    ASSERT_EQ(filtered.status, 0) << filtered.err;
    dir.Write("x.txt", text);
    RunSpec file;
    file.args = options;
    file.args.push_back("-ZOUT.EMA");
    file.args.push_back("x.txt");
    file.cwd = dir.path();
    ASSERT_EQ(RunProgram(file).status, 0);
    EXPECT_EQ(filtered.out, WithoutCarriageReturns(dir.Read("OUT.EMA")));

    const ProgramResult back = RunTromlex(options, filtered.out);
    std::string plain;
    for (char ch : text) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      if ((ch >= 'A' && ch <= 'Z') || ch == '\n') plain += ch;
    }
    EXPECT_EQ(back.out, plain);
  }
}

// Large inputs stream through (memory flat), and a reader that goes away
// ends the run quietly.
TEST(Filter, StreamsAndStopsQuietlyWhenTheReaderGoes) {
  const std::string program = ProgramBinary();
  RunSpec big;
  big.program = "/bin/bash";
  big.args = {"-c",
              "exec " + program + " -M4 < <(yes 'Angriff im Morgengrauen' | head -c 256M) | wc -c"};
  const ProgramResult counted = RunProgram(big);
  EXPECT_EQ(counted.status, 0) << counted.err;
  // What head leaves of 256 MiB of lines, counted as the filter counts:
  // the letters and the line ends.
  const std::string line = "Angriff im Morgengrauen\n";
  const long long size = 256LL << 20, lines = size / static_cast<long long>(line.size());
  long long expected = lines * 22;
  for (long long k = 0; k < size % static_cast<long long>(line.size()); ++k)
    expected += line[k] != ' ' ? 1 : 0;
  EXPECT_EQ(std::stoll(counted.out), expected);

  // Peak memory with 256 MiB against a few bytes: it must not grow with the
  // input (the sanitizer build has a larger floor of its own).
  ScratchDir dir;
  RunSpec make;
  make.program = "/bin/bash";
  make.args = {"-c",
               "yes 'Angriff im Morgengrauen' | head -c 256M >big.txt; echo Angriff >small.txt"};
  make.cwd = dir.path();
  ASSERT_EQ(RunProgram(make).status, 0);
  long peak[2] = {0, 0};
  const char* const inputs[] = {"small.txt", "big.txt"};
  for (int k = 0; k < 2; ++k) {
    RunSpec measured;
    measured.program = "/bin/bash";
    measured.args = {"-c", "exec " + program + " -M4 < <(cat " + inputs[k] + ") >/dev/null"};
    measured.cwd = dir.path();
    const ProgramResult r = RunProgram(measured);
    EXPECT_EQ(r.status, 0) << r.err;
    peak[k] = r.peakRssKb;
  }
  EXPECT_LT(peak[1] - peak[0], 8 * 1024) << peak[0] << " KiB, then " << peak[1] << " KiB";

  RunSpec closed;
  closed.program = "/bin/bash";
  closed.args = {"-c",
                 "yes Angriff | " + program + " | head -c 10 >/dev/null; exit ${PIPESTATUS[1]}"};
  const ProgramResult stopped = RunProgram(closed);
  EXPECT_EQ(stopped.status, 141);
  EXPECT_EQ(stopped.err, "");
}

// Standard output left non-blocking by the parent (some do) and read slowly:
// every byte arrives, as through an ordinary pipe, for the filter and for
// the screen output.
TEST(Filter, NonBlockingStandardOutputGetsEveryByte) {
  ScratchDir dir;
  std::string text;
  while (text.size() < (20u << 20)) text += "Angriff im Morgengrauen\n";
  dir.Write("big.txt", text);
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const Case cases[] = {{"filter", {}}, {"screen", {"big.txt"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSpec plain;
    plain.args = c.args;
    plain.input = c.args.empty() ? text : "";
    plain.cwd = dir.path();
    const ProgramResult expected = RunProgram(plain);
    ASSERT_EQ(expected.status, 0) << expected.err;

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::fcntl(out[1], F_SETFL, ::fcntl(out[1], F_GETFL) | O_NONBLOCK), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int in = ::open((dir / "big.txt").c_str(), O_RDONLY);
      if (in < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(99);
      ::dup2(in, STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      std::vector<char*> argv{const_cast<char*>(ProgramBinary())};
      for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(98);
    }
    ::close(out[1]);
    std::string got;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      ASSERT_GT(n, 0);
      got.append(buffer, static_cast<std::size_t>(n));
      ::usleep(200);  // a slow reader: the pipe is full most of the time
    }
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(got.size(), expected.out.size());
    EXPECT_TRUE(got == expected.out);
  }
}

}  // namespace
}  // namespace tromlex::testing
