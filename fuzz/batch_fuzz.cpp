// The batch run over one source file of arbitrary bytes with settings drawn
// from the input, started as the program starts it (the command line scanned,
// the options applied). Three runs per input, in a scratch directory:
//   1. the source into a common target, letter by letter through the buffer
//      path;
//   2. the same in debug mode, which goes key by key and writes trace lines;
//   3. the first target back again, with the same settings.
// The target of run 1 holds only letters and line ends, one line end per line
// feed of the source and one letter per letter; the trace lines of run 2 end
// in exactly those letters; run 3 gives the source's letters back.
#include "driver/arguments.h"
#include "driver/program.h"
#include "engine/machine_table.h"
#include "options/session.h"
#include "runtime/console.h"
#include "runtime/headless.h"
#include "runtime/services.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include <unistd.h>

namespace {

using namespace tromlex;

using fuzzing::Check;

std::string scratch;

std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

int RunOnce(const std::vector<std::string>& words) {
  std::vector<const char*> argv{"tromlex"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  static Session session;
  session = Session{};
  static CommandLine line;
  line = CommandLine{};
  HeadlessBackend backend(true);
  Console console(backend);
  try {
    ScanArguments(static_cast<int>(argv.size()), argv.data(), line);
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
  // No configuration file lies beside this name: the built-in library.
  const std::string program = scratch + "/none";
  return RunProgram(session, console, line, program.c_str());
}

// Letters only, upper case, cut at the first Ctrl-Z as the file layer does.
std::string LettersOf(const std::string& text, std::size_t* lineFeeds) {
  std::string letters;
  *lineFeeds = 0;
  for (char ch : text) {
    if (ch == 26) break;
    if (ch == '\n') ++*lineFeeds;
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch >= 'A' && ch <= 'Z') letters.push_back(ch);
  }
  return letters;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/tromlex-batch-fuzz-XXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  scratch = dir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (scratch.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
  constexpr std::size_t kSettings = 16;
  if (size < kSettings) return 0;
  const std::uint8_t* s = data;
  auto letter = [](std::uint8_t b) { return std::string(1, static_cast<char>('A' + b % 26)); };

  std::vector<std::string> options;
  // Every machine of the machine table, in its own settings.
  const std::span<const tromlex::MachineRecord> table = tromlex::MachineTable();
  const tromlex::MachineRecord& record = table[s[0] % table.size()];
  options.push_back(std::string("-M") + record.modelChar);
  // Wheel numbers beyond the machine's range and repeated ones on purpose:
  // the option language completes them as it does for a user.
  options.push_back("-W" + std::string(record.greekWheel ? (s[0] & 8 ? "B" : "C") : "") +
                    std::to_string(s[1] % 10) + std::to_string(s[2] % 10) +
                    std::to_string(s[3] % 10));
  // A reflector letter of the machine, or one it lacks, or its UKW-D.
  const std::string reflectors = std::string(record.reflectorLetters) + "AD";
  options.push_back("-U" + std::string(1, reflectors[s[4] % reflectors.size()]));
  // One letter per setting place: one more would be read as the message-key
  // option.
  const bool threeWheels = record.places == 3;
  options.push_back("-R" + letter(s[5]) + letter(s[6]) + letter(s[7]) +
                    (threeWheels ? "" : letter(s[8])));
  options.push_back("-G" + letter(s[9]) + letter(s[10]) + letter(s[11]) +
                    (threeWheels ? "" : letter(s[12])));
  options.push_back("-S" + letter(s[13]) + letter(s[14]) + letter(s[15]) + letter(s[13] + 7u));

  const std::string source = scratch + "/SRC.TXT";
  const std::string first = scratch + "/ONE.EMA", traced = scratch + "/TWO.EMA",
                    back = scratch + "/BACK.TXT";
  WriteAll(source, data + kSettings, size - kSettings);
  const std::string text(reinterpret_cast<const char*>(data + kSettings), size - kSettings);

  std::vector<std::string> run1 = options, run2 = options, run3 = options;
  run1.push_back("-Z" + first);
  run1.push_back(source);
  run2.push_back("-D");
  run2.push_back("-Z" + traced);
  run2.push_back(source);
  run3.push_back("-Z" + back);
  run3.push_back(first);
  Check(RunOnce(run1) == 0, "run 1 status");
  Check(RunOnce(run2) == 0, "run 2 status");
  Check(RunOnce(run3) == 0, "run 3 status");

  std::size_t lineFeeds = 0;
  const std::string plain = LettersOf(text, &lineFeeds);
  const std::string cipher = ReadAll(first);
  std::string cipherLetters;
  std::size_t lineEnds = 0;
  for (std::size_t i = 0; i < cipher.size(); ++i) {
    const char ch = cipher[i];
    if (ch >= 'A' && ch <= 'Z') {
      cipherLetters.push_back(ch);
    } else {
      Check(ch == '\r' && i + 1 < cipher.size() && cipher[i + 1] == '\n', "only letters and CR LF");
      ++lineEnds;
      ++i;
    }
  }
  Check(cipherLetters.size() == plain.size(), "one letter per letter");
  Check(lineEnds == lineFeeds, "one line end per line feed");

  // Each trace line ends in its lamp; the source's line feeds add empty lines.
  const std::string trace = ReadAll(traced);
  std::string traceLetters;
  std::size_t begin = 0;
  while (begin < trace.size()) {
    std::size_t end = trace.find("\r\n", begin);
    Check(end != std::string::npos, "trace lines end in CR LF");
    if (end > begin) traceLetters.push_back(trace[end - 1]);
    begin = end + 2;
  }
  Check(traceLetters == cipherLetters, "key-by-key and buffer paths agree");

  std::size_t unused = 0;
  Check(LettersOf(ReadAll(back), &unused) == plain, "deciphering gives the source back");
  return 0;
}
