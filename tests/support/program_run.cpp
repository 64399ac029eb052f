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

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/tromlex-fault-XXXXXX";
  path_ = mkdtemp(pattern) != nullptr ? pattern : "";
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  // Directories made unreadable by a test get their rights back first.
  const std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
  if (std::system(command.c_str()) != 0) {
  }
}

void ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ScratchDir::Read(const std::string& name) const { return ReadFile(*this / name); }

bool ScratchDir::Exists(const std::string& name) const {
  struct stat st {};
  return ::lstat((*this / name).c_str(), &st) == 0;
}

void ScratchDir::Backdate(const std::string& name) const {
  const timespec old[2] = {{1577836800, 0}, {1577836800, 0}};  // 2020-01-01
  ::utimensat(AT_FDCWD, (*this / name).c_str(), old, AT_SYMLINK_NOFOLLOW);
}

std::string ScratchDir::WriteSparseSource(const std::string& name, long long size) const {
  std::string block;
  while (block.size() < 4096) block += "Der Text kommt in Bloecken.\n";
  const long long kStep = 64LL << 20;
  const int fd = ::open((*this / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return "";
  std::string all;
  for (long long at = 0; at < size; at += kStep) {
    if (::pwrite(fd, block.data(), block.size(), at) != static_cast<ssize_t>(block.size())) {
      ::close(fd);
      return "";
    }
    all += block;
  }
  const bool sized = ::ftruncate(fd, size) == 0;
  ::close(fd);
  return sized ? all : "";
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
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(request.timeoutSeconds);
  for (;;) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > end) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      ::wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (terminal >= 0) ::close(terminal);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.peakRssKb = usage.ru_maxrss;
  result.out = ReadFile(outName);
  result.err = ReadFile(errName);
  return result;
}

}  // namespace tromlex::testing
