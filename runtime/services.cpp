#include "runtime/services.h"

#include "runtime/messages.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

namespace tromlex {

namespace {

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal flag must be lock-free");

ExitHook exitHook = nullptr;
char programName[64] = "tromlex";
std::mt19937 randomSource{1};

extern "C" void RecordStopSignal(int signal) { stopSignal.store(signal); }

// How often the program was continued after a stop (SIGCONT): a key wait
// that sees it change takes its own terminal mode again.
std::atomic<unsigned> continuedCount{0};

extern "C" void RecordContinue(int) { continuedCount.fetch_add(1); }

}  // namespace

[[noreturn]] void EndProgram(int status) { throw ProgramExit{status}; }

[[noreturn]] void Halt() { EndProgram(0); }

void WriteTextLine(Console& console, const char* text) {
  console.WriteString(text);
  console.WriteLine();
}

void WaitForKey(Console& console) {
  int key = console.ReadKey();
  if (key == kKeyStop) EndProgram(128 + PendingStopSignal());
  if (key == kKeyEndOfInput) Halt();
  if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  if (key == '#') Halt();
}

int PendingStopSignal() { return stopSignal.load(); }

unsigned ContinuedCount() { return continuedCount.load(); }

void SetPendingStopSignal(int signal) { stopSignal.store(signal); }

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = RecordStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read must come back with EINTR so that the
  // loop sees the signal at once.
  action.sa_flags = 0;
  // SIGPIPE says that the reader of an output has gone: the run ends as for
  // the others, keeping what its targets hold, instead of dying mid-write.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
    sigaction(signal, &action, nullptr);
  // Continuing after a stop only counts; the process goes on either way.
  struct sigaction continued {};
  continued.sa_handler = RecordContinue;
  sigemptyset(&continued.sa_mask);
  continued.sa_flags = 0;
  sigaction(SIGCONT, &continued, nullptr);
  // A file grown past its size limit is a failed write with its message, not
  // a silent end.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

void SleepMilliseconds(unsigned ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (PendingStopSignal() == 0 && nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void SetExitHook(ExitHook hook) { exitHook = hook; }

void RunExitHook() {
  if (exitHook != nullptr) exitHook();
}

namespace {
bool outputClosedAtStart = false;
}  // namespace

void HoldClosedStandardDescriptors() {
  const int modes[3] = {O_WRONLY, O_WRONLY, O_WRONLY};
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) outputClosedAtStart = true;
    const int held = ::open("/dev/null", modes[fd]);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

void SetProgramName(const char* argv0) {
  if (argv0 == nullptr || argv0[0] == '\0') return;
  const char* slash = std::strrchr(argv0, '/');
  const char* base = slash != nullptr && slash[1] != '\0' ? slash + 1 : argv0;
  std::snprintf(programName, sizeof programName, "%s", base);
}

bool StandardOutputClosedAtStart() { return outputClosedAtStart; }

const char* ProgramName() { return programName; }

void SeedRandom() {
  timeval now{};
  gettimeofday(&now, nullptr);
  const auto micros =
      static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_usec);
  randomSource.seed(static_cast<std::uint32_t>(micros ^ (micros >> 32)));
}

void SeedRandom(std::uint32_t seed) { randomSource.seed(seed); }

unsigned RandomBelow(unsigned bound) {
  if (bound <= 1) return 0;
  // Draws below the largest multiple of bound are taken, the rest redrawn,
  // so every result is equally likely.
  const std::uint32_t b = bound;
  const std::uint32_t threshold = static_cast<std::uint32_t>(0u - b) % b;
  for (;;) {
    const std::uint32_t r = randomSource();
    if (r >= threshold) return r % b;
  }
}

void WriteEscaped(std::FILE* out, const char* text) {
  std::string escaped;
  AppendEscaped(escaped, text);
  std::fputs(escaped.c_str(), out);
}

[[noreturn]] void RefusePath(Msg message, const char* path) {
  ReportAndEnd(2, message, {MessageArgument::Name(path)});
}

bool NameFits(const char* path) {
  std::size_t part = 0, length = 0;
  for (; path[length] != '\0'; ++length) {
    if (length + 1 >= kNameSize) return false;
    part = path[length] == '/' ? 0 : part + 1;
    if (part > kMaxNamePart) return false;
  }
  return true;
}

[[noreturn]] void RefuseName(Msg message, const char* path) {
  if (std::strlen(path) >= kNameSize)
    ReportAndEnd(2, message, {MessageArgument::Name(path), MessageArgument::Number(kNameSize - 1)});
  ReportAndEnd(2, Msg::kNamePartTooLong,
               {MessageArgument::Name(path), MessageArgument::Number(kMaxNamePart)});
}

std::string ProgramPath(const char* argv0) {
  char resolved[PATH_MAX];
  const char* found = realpath("/proc/self/exe", resolved);
  if (found == nullptr) found = argv0 != nullptr ? argv0 : "";
  return found;
}

const char* EnvironmentValue(const char* name) { return std::getenv(name); }

}  // namespace tromlex
