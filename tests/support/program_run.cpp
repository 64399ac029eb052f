#include "tests/support/program_run.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tromlex::testing {

namespace {

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

const char* ProgramBinary() { return TROMLEX_PROGRAM; }

std::string WaitChannel(pid_t pid) {
  std::string place = ReadFile("/proc/" + std::to_string(pid) + "/wchan");
  // A process on a processor shows "0".
  return place == "0" ? "" : place;
}

bool HasEnded(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The state follows the command name, which is in parentheses.
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' ||
         stat[close + 2] == 'X';
}

std::string AwaitWait(pid_t pid, const std::vector<std::string>& expected, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::string place;
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < end && !HasEnded(pid)) {
    const std::string now = WaitChannel(pid);
    for (const std::string& wanted : expected)
      if (!now.empty() && Contains(now, wanted)) return now;
    if (now != place) {
      place = now;
      since = std::chrono::steady_clock::now();
    } else if (!place.empty() &&
               std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(300)) {
      return place;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

std::string HowItEnded(const ProgramResult& result) {
  std::string text = result.killed ? "killed (status " + std::to_string(result.status) + ")"
                                   : "status " + std::to_string(result.status);
  if (result.timedOut)
    text += ", given up on" + (result.waitedIn.empty() ? std::string(" while it ran")
                                                       : " while it waited in " + result.waitedIn);
  return text;
}

bool WaitUntil(const std::function<bool()>& predicate, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return predicate();
}

ProgramResult RunProgram(const RunSpec& request) {
  ProgramResult result;
  ScratchDir io;
  const std::string inName = io / "stdin", outName = io / "stdout", errName = io / "stderr";
  if (!request.whileRunning) io.Write("stdin", request.input);
  int stdinPipe[2] = {-1, -1};
  if (request.whileRunning && ::pipe(stdinPipe) != 0) return result;

  const std::string program = request.program.empty() ? ProgramBinary() : request.program;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : request.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int terminal = -1;
  std::string terminalName;
  if (request.stdinTerminal) {
    terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) return result;
    terminalName = ::ptsname(terminal);
  }

  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!request.cwd.empty() && ::chdir(request.cwd.c_str()) != 0) _exit(126);
    const int in = request.stdinTerminal  ? ::open(terminalName.c_str(), O_RDWR | O_NOCTTY)
                   : request.whileRunning ? stdinPipe[0]
                                          : ::open(inName.c_str(), O_RDONLY);
    const int out = ::open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (request.whileRunning) {
      ::close(stdinPipe[0]);
      ::close(stdinPipe[1]);
    }
    ::setenv("LANGUAGE", "de", 1);
    for (const std::string& entry : request.environment) {
      const std::size_t equals = entry.find('=');
      if (equals == std::string::npos) {
        ::unsetenv(entry.c_str());
      } else {
        ::setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
      }
    }
    ::execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (request.whileRunning) {
    ::close(stdinPipe[0]);
    const std::string input = request.whileRunning(pid, [&] { return ReadFile(outName); });
    if (!input.empty() && ::write(stdinPipe[1], input.data(), input.size()) < 0) {
    }
    ::close(stdinPipe[1]);
  }

  int status = 0;
  struct rusage usage {};
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::seconds(request.timeoutSeconds);
  // Nobody types on the terminal: a run asleep at one place for a second
  // waits for a key.
  std::string place;
  auto placeSince = start;
  for (;;) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    const auto now = std::chrono::steady_clock::now();
    bool giveUp = now > end;
    if (request.stdinTerminal) {
      const std::string at = WaitChannel(pid);
      if (at != place) {
        place = at;
        placeSince = now;
      }
      giveUp = giveUp || (!place.empty() && now - placeSince > std::chrono::seconds(1));
    }
    if (giveUp) {
      result.timedOut = true;
      result.waitedIn = WaitChannel(pid);
      ::kill(pid, SIGKILL);
      ::wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (terminal >= 0) ::close(terminal);
  result.killed = WIFSIGNALED(status);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.peakRssKb = usage.ru_maxrss;
  result.out = ReadFile(outName);
  result.err = ReadFile(errName);
  return result;
}

ProgramResult RunTromlex(const std::vector<std::string>& args, const std::string& input,
                         const std::string& cwd) {
  RunSpec request;
  request.args = args;
  request.input = input;
  request.cwd = cwd;
  return RunProgram(request);
}

}  // namespace tromlex::testing
