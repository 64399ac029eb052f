#include "break/cli.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "break/shards.h"
#include <unistd.h>

namespace tromlex::breaking {

namespace {

constexpr const char* kUsage =
    "Usage: tromlex-break [OPTION]... [FILE]\n"
    "Recovers the key of a message from its ciphertext (FILE, or standard input).\n"
    "Every character other than a letter is ignored.\n"
    "\n"
    "  --machine=I|M3|M4     the machine (I: wheels I-V, reflector B; M3: wheels I-VIII,\n"
    "                        reflectors B and C; M4: also beta, gamma, thin B and C)\n"
    "  --wheels=DIGITS       the wheels that may be used\n"
    "  --order=DIGITS        the wheel order, left to right (M4: B or C first)\n"
    "  --reflectors=LETTERS  the reflectors that may be used\n"
    "  --rings=LETTERS       the ring settings, left to right (M4: four letters)\n"
    "  --positions=LETTERS   the wheel positions at the start of the message\n"
    "  --plugs=AB,CD,...     cables known to be plugged\n"
    "  --crib=TEXT           known plaintext\n"
    "  --at=N                the ciphertext letter under the crib's first letter\n"
    "  --at=FIRST-LAST       the crib stands somewhere in these places\n"
    "  --language=de|en      the language of the plaintext (default de)\n"
    "  --ngrams=FILE         n-gram counts of one's own, lines \"ABC 123\"\n"
    "  --top=K               print the K best candidates with their scores\n"
    "  --threads=N           worker threads (default: every core)\n"
    "  --seconds=N           a time budget\n"
    "  --seed=N              seed of the random restarts (a run is repeatable)\n"
    "  --quiet               no progress bar\n"
    "  --shard=I/N           search only the I-th of N parts of the key space\n"
    "  --results=FILE        keep the results in FILE, and go on from it where it\n"
    "                        holds part of the search (a checkpoint every minute)\n"
    "  --checkpoint=SECONDS  the time between checkpoints (default 60)\n"
    "  --mpi                 one rank of an MPI job (mpirun -np N tromlex-break --mpi ...);\n"
    "                        --shards=N parts in all (default four a rank), --results=STEM\n"
    "                        keeps them in STEM.I-of-N\n"
    "  --merge FILE...       the result of the search the results files cover together\n"
    "  --help, --version\n"
    "\n"
    "Output: the key as tromlex options, then the plaintext.\n"
    "Exit status: 0 a key that reads as the language, 1 none within the budget\n"
    "(the best candidate still printed), 2 bad input or options.\n";

SearchControl* gControl = nullptr;

extern "C" void OnSignal(int) {
  if (gControl != nullptr) gControl->stop = true;
}

bool ParseNumber(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty() || text.size() > 18) return false;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  value = v;
  return true;
}

bool Letters(const std::string& text, std::string& out) {
  out.clear();
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return false;
    out += c;
  }
  return true;
}

// Every wheel order of three different wheels of the set.
std::vector<std::vector<int>> AllOrders(const std::vector<int>& wheels) {
  std::vector<std::vector<int>> orders;
  for (int l : wheels)
    for (int m : wheels)
      for (int r : wheels)
        if (l != m && m != r && l != r) orders.push_back({l, m, r});
  return orders;
}

int WheelIndex(const MachineKind& m, int digit) {
  for (std::size_t i = 0; i < m.wheels.size(); ++i)
    if (m.wheels[i].number == digit) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::vector<std::uint8_t> CipherLetters(const std::string& text) {
  std::vector<std::uint8_t> out;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') out.push_back(static_cast<std::uint8_t>(c - 'a'));
    if (c >= 'A' && c <= 'Z') out.push_back(static_cast<std::uint8_t>(c - 'A'));
  }
  return out;
}

namespace {
const char* const kValued[] = {"machine",   "wheels", "order",   "reflectors", "rings",
                               "positions", "plugs",  "crib",    "at",         "language",
                               "ngrams",    "top",    "threads", "seconds",    "seed"};
}  // namespace

bool OptionTakesValue(const std::string& name) {
  return std::find(std::begin(kValued), std::end(kValued), name) != std::end(kValued);
}

bool ParseArguments(const std::vector<std::string>& args, BreakOptions& options,
                    std::string& error) {
  std::string machine = "I", wheels, order, reflectors, rings, positions, plugs, crib;
  long long at = 0, atLast = 0;
  bool inputGiven = false, endOfOptions = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (endOfOptions || arg == "-" || arg.rfind("--", 0) != 0) {
      if (inputGiven) {
        error = "only one ciphertext file may be named";
        return false;
      }
      options.input = arg;
      inputGiven = true;
      continue;
    }
    if (arg == "--") {
      endOfOptions = true;
      continue;
    }
    std::string name = arg.substr(2), value;
    bool hasValue = false;
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    const bool valued = OptionTakesValue(name);
    if (valued && !hasValue) {
      if (i + 1 >= args.size()) {
        error = "option --" + name + " needs a value";
        return false;
      }
      value = args[++i];
      hasValue = true;
    }
    if (!valued && hasValue) {
      error = "option --" + name + " takes no value";
      return false;
    }
    long long n = 0;
    if (name == "help") {
      options.help = true;
    } else if (name == "version") {
      options.version = true;
    } else if (name == "quiet") {
      options.quiet = true;
    } else if (name == "machine") {
      machine = value;
    } else if (name == "wheels") {
      wheels = value;
    } else if (name == "order") {
      order = value;
    } else if (name == "reflectors") {
      reflectors = value;
    } else if (name == "rings") {
      rings = value;
    } else if (name == "positions") {
      positions = value;
    } else if (name == "plugs") {
      plugs = value;
    } else if (name == "crib") {
      crib = value;
    } else if (name == "at") {
      const std::size_t dash = value.find('-');
      const std::string first = value.substr(0, dash);
      if (!ParseNumber(first, 1, 1000000000, at) ||
          (dash != std::string::npos &&
           (!ParseNumber(value.substr(dash + 1), 1, 1000000000, atLast) || atLast < at))) {
        error = "--at needs a letter number from 1, or a range as 1-50: " + value;
        return false;
      }
    } else if (name == "language") {
      options.language = value;
    } else if (name == "ngrams") {
      options.ngramFile = value;
    } else if (name == "top") {
      if (!ParseNumber(value, 1, 1000, n)) {
        error = "--top needs a number from 1 to 1000: " + value;
        return false;
      }
      options.search.top = static_cast<int>(n);
      options.topGiven = true;
    } else if (name == "threads") {
      if (!ParseNumber(value, 1, 1024, n)) {
        error = "--threads needs a number from 1 to 1024: " + value;
        return false;
      }
      options.search.threads = static_cast<int>(n);
    } else if (name == "seconds") {
      if (!ParseNumber(value, 1, 100000000, n)) {
        error = "--seconds needs a whole number of seconds from 1: " + value;
        return false;
      }
      options.seconds = static_cast<double>(n);
    } else if (name == "seed") {
      if (!ParseNumber(value, 0, 999999999999999999LL, n)) {
        error = "--seed needs a number: " + value;
        return false;
      }
      options.search.seed = static_cast<std::uint64_t>(n);
    } else {
      error = "unknown option --" + name + " (see --help)";
      return false;
    }
  }
  if (options.help || options.version) return true;

  SearchSpace& space = options.space;
  if (machine == "I") {
    space.kind = Kind::kEnigmaI;
  } else if (machine == "M3") {
    space.kind = Kind::kM3;
  } else if (machine == "M4") {
    space.kind = Kind::kM4;
  } else {
    error = "--machine is I, M3 or M4: " + machine;
    return false;
  }
  const MachineKind& m = KindOf(space.kind);
  const bool m4 = space.kind == Kind::kM4;
  // Wheels.
  std::vector<int> wheelSet;
  if (wheels.empty()) {
    for (std::size_t i = 0; i < m.wheels.size(); ++i) wheelSet.push_back(static_cast<int>(i));
  } else {
    for (char c : wheels) {
      const int w = c >= '1' && c <= '9' ? WheelIndex(m, c - '0') : -1;
      if (w < 0) {
        error = std::string("--wheels: no wheel ") + c + " in this machine";
        return false;
      }
      if (std::find(wheelSet.begin(), wheelSet.end(), w) == wheelSet.end()) wheelSet.push_back(w);
    }
  }
  space.greeks.clear();
  if (m4) space.greeks = {0, 1};
  if (!order.empty()) {
    std::string digits = order;
    if (m4) {
      const char g = static_cast<char>(std::toupper(static_cast<unsigned char>(order[0])));
      if (order.size() != 4 || (g != 'B' && g != 'C')) {
        error = "--order for the M4 is B or C and three wheel digits, as B241: " + order;
        return false;
      }
      space.greeks = {g == 'B' ? 0 : 1};
      digits = order.substr(1);
    }
    std::vector<int> o;
    for (char c : digits) {
      const int w = c >= '1' && c <= '9' ? WheelIndex(m, c - '0') : -1;
      if (w < 0 || std::find(o.begin(), o.end(), w) != o.end()) {
        error = "--order needs three different wheels of the machine: " + order;
        return false;
      }
      o.push_back(w);
    }
    if (o.size() != 3) {
      error = "--order needs three different wheels of the machine: " + order;
      return false;
    }
    space.orders = {o};
  } else {
    space.orders = AllOrders(wheelSet);
    if (space.orders.empty()) {
      error = "--wheels needs at least three wheels";
      return false;
    }
  }
  // Reflectors.
  space.reflectors.clear();
  if (reflectors.empty()) {
    if (space.kind == Kind::kEnigmaI) {
      for (std::size_t r = 0; r < m.reflectors.size(); ++r)
        if (m.reflectors[r].letter == 'B') space.reflectors.push_back(static_cast<int>(r));
    } else {
      for (std::size_t r = 0; r < m.reflectors.size(); ++r)
        space.reflectors.push_back(static_cast<int>(r));
    }
  } else {
    for (char c : reflectors) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      int found = -1;
      for (std::size_t r = 0; r < m.reflectors.size(); ++r)
        if (m.reflectors[r].letter == c) found = static_cast<int>(r);
      if (found < 0) {
        error = std::string("--reflectors: no reflector ") + c + " in this machine";
        return false;
      }
      if (std::find(space.reflectors.begin(), space.reflectors.end(), found) ==
          space.reflectors.end())
        space.reflectors.push_back(found);
    }
  }
  // Rings and positions: left to right; the M4's greek wheel first.
  auto slots = [&](const std::string& text, const char* option, int(&out)[4]) {
    if (text.empty()) return true;
    std::string letters;
    const std::size_t want = m4 ? 4 : 3;
    if (!Letters(text, letters) || letters.size() != want) {
      error =
          std::string("--") + option + " needs " + (m4 ? "four" : "three") + " letters: " + text;
      return false;
    }
    const std::size_t first = m4 ? 1 : 0;
    for (int i = 0; i < 3; ++i) out[i] = letters[first + i] - 'A';
    if (m4) out[3] = letters[0] - 'A';
    return true;
  };
  if (!slots(rings, "rings", space.ring) || !slots(positions, "positions", space.position))
    return false;
  // Plugs.
  ClearPlugs(space.plug);
  if (!plugs.empty()) {
    std::string letters;
    std::string compact;
    for (char c : plugs)
      if (c != ',' && c != ' ') compact += c;
    if (!Letters(compact, letters) || letters.size() % 2 != 0) {
      error = "--plugs needs pairs of letters, as AB,CD: " + plugs;
      return false;
    }
    for (std::size_t k = 0; k < letters.size(); k += 2) {
      const int a = letters[k] - 'A', b = letters[k + 1] - 'A';
      if (a == b || ((space.fixedPlugs >> a) & 1u) || ((space.fixedPlugs >> b) & 1u)) {
        error = "--plugs: letter " + std::string(1, letters[a == b ? k : k + 1]) +
                " is cabled twice or to itself";
        return false;
      }
      space.plug[a] = static_cast<std::uint8_t>(b);
      space.plug[b] = static_cast<std::uint8_t>(a);
      space.fixedPlugs |= (1u << a) | (1u << b);
    }
  }
  // The crib.
  if (!crib.empty()) {
    if (!Letters(crib, options.search.crib)) {
      error = "--crib takes letters only (write a word break as X): " + crib;
      return false;
    }
    if (options.search.crib.size() > 60) {
      error = "--crib may have at most 60 letters";
      return false;
    }
  }
  if (at > 0 && crib.empty()) {
    error = "--at needs --crib";
    return false;
  }
  options.search.cribAt = static_cast<int>(at);
  options.search.cribAtLast = static_cast<int>(atLast);
  if (options.language != "de" && options.language != "en") {
    error = "--language is de or en: " + options.language;
    return false;
  }
  return true;
}

namespace {

void ShowProgress(const SearchControl& control, double elapsed, bool final) {
  const double total = static_cast<double>(control.total.load());
  const double done = static_cast<double>(control.done.load());
  const double share = total > 0 ? std::min(1.0, done / total) : 0;
  const int width = 30;
  const int filled = static_cast<int>(share * width);
  const double rate = elapsed > 0 ? done / elapsed : 0;
  const double left = rate > 0 ? (total - done) / rate : 0;
  char bar[width + 1];
  for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
  bar[width] = '\0';
  std::fprintf(stderr, "\r[%s] %5.1f%%  %9.0f settings/s  %4d:%02d left ", bar, share * 100, rate,
               static_cast<int>(left) / 60, static_cast<int>(left) % 60);
  if (final) std::fprintf(stderr, "\r%*s\r", 80, "");
  std::fflush(stderr);
}

// The plaintext as the engine's machine for the key gives it.
std::string PlainText(const std::vector<std::uint8_t>& cipher, const Key& key) {
  std::vector<std::uint8_t> letters;
  if (!EngineDecipher(key, cipher, letters)) letters = Encipher(key, cipher);
  std::string text;
  for (std::uint8_t x : letters) text += static_cast<char>('A' + x);
  return text;
}

}  // namespace

bool LoadModel(const BreakOptions& options, LanguageModel& own, const LanguageModel*& model,
               std::string& error) {
  if (!options.ngramFile.empty()) {
    NgramCounts counts;
    if (!ReadNgramFile(options.ngramFile, counts, error) ||
        !BuildModel(counts, options.ngramFile, own))
      return false;
    model = &own;
  } else {
    model = BuiltInModel(options.language);
  }
  return true;
}

int PrintCandidates(const std::vector<std::uint8_t>& cipher, const std::vector<Candidate>& best,
                    const LanguageModel& model, bool scores) {
  for (const Candidate& c : best) {
    std::printf("%s\n%s\n", KeyOptions(c.key).c_str(), PlainText(cipher, c.key).c_str());
    if (scores)
      std::printf("score %.3f (mean log10 trigram probability; pass mark %.3f)\n", c.mean,
                  PassMark(model, static_cast<int>(cipher.size())));
  }
  std::fflush(stdout);
  return best.front().mean >= PassMark(model, static_cast<int>(cipher.size())) ? 0 : 1;
}

int BreakMain(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  BreakOptions options;
  options.search.threads = std::max(1u, std::thread::hardware_concurrency());
  std::string error;
  DistributedOptions dist;
  if (!TakeDistributedOptions(args, dist, error)) {
    std::fprintf(stderr, "tromlex-break: %s\n", error.c_str());
    return 2;
  }
  if (dist.mergeMode && std::find(args.begin(), args.end(), "--help") == args.end())
    return MergeMain(dist);
  if (!ParseArguments(args, options, error)) {
    std::fprintf(stderr, "tromlex-break: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("tromlex-break %s\n", TROMLEX_VERSION);
    return 0;
  }
  // The language.
  LanguageModel own;
  const LanguageModel* model = nullptr;
  if (!LoadModel(options, own, model, error)) {
    std::fprintf(stderr, "tromlex-break: %s\n", error.c_str());
    return 2;
  }
  options.search.model = model;
  // The ciphertext.
  std::string text;
  if (options.input.empty() || options.input == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(options.input, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "tromlex-break: cannot read %s: %s\n", options.input.c_str(),
                   std::strerror(errno));
      return 2;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::vector<std::uint8_t> cipher = CipherLetters(text);
  if (cipher.size() < 3) {
    std::fprintf(stderr, "tromlex-break: the ciphertext has fewer than three letters\n");
    return 2;
  }
  const std::string& crib = options.search.crib;
  if (!crib.empty()) {
    if (crib.size() > cipher.size()) {
      std::fprintf(stderr, "tromlex-break: the crib is longer than the ciphertext\n");
      return 2;
    }
    const std::vector<std::uint8_t> cribLetters = CipherLetters(crib);
    const std::vector<int> places = CribPlaces(cipher, cribLetters);
    if (options.search.cribAtLast > 0) {
      const int first = options.search.cribAt, last = options.search.cribAtLast;
      if (std::none_of(places.begin(), places.end(),
                       [&](int p) { return p >= first && p <= last; })) {
        std::fprintf(stderr,
                     "tromlex-break: the crib fits nowhere from letter %d to %d: somewhere in "
                     "every place a letter would meet itself, or it runs past the end\n",
                     first, last);
        return 2;
      }
    } else if (options.search.cribAt > 0) {
      const std::size_t at = static_cast<std::size_t>(options.search.cribAt);
      if (at + crib.size() - 1 > cipher.size()) {
        std::fprintf(stderr,
                     "tromlex-break: a crib of %zu letters at %zu runs past the %zu letters of the "
                     "ciphertext\n",
                     crib.size(), at, cipher.size());
        return 2;
      }
      for (std::size_t i = 0; i < crib.size(); ++i)
        if (cipher[at - 1 + i] == cribLetters[i]) {
          std::fprintf(stderr,
                       "tromlex-break: the crib cannot stand at %zu: its letter %c would meet "
                       "itself at letter %zu\n",
                       at, crib[i], at + i);
          return 2;
        }
    } else if (places.empty()) {
      std::fprintf(stderr,
                   "tromlex-break: the crib fits nowhere: somewhere in every place a "
                   "letter would meet itself\n");
      return 2;
    }
  }

  SearchControl control;
  gControl = &control;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  const bool showProgress = !options.quiet && isatty(STDERR_FILENO) == 1;
  const auto started = std::chrono::steady_clock::now();
  std::atomic<bool> finished{false};
  std::thread watcher([&] {
    int tick = 0;
    while (!finished) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      if (options.seconds > 0 && elapsed >= options.seconds) control.stop = true;
      if (showProgress && ++tick % 5 == 0) ShowProgress(control, elapsed, false);
    }
  });
  options.search.shardIndex = dist.shardIndex;
  options.search.shardCount = dist.shardCount;
  DistributedRun run;
  if (dist.Active())
    RunDistributed(cipher, options, dist, control, run);
  else
    run.best = RunSearch(cipher, options.space, options.search, control);
  finished = true;
  watcher.join();
  if (showProgress) ShowProgress(control, 1, true);
  if (!run.print) return run.status;
  const std::vector<Candidate>& best = run.best;
  if (best.empty()) {
    std::fprintf(stderr, "tromlex-break: the options leave no key to try\n");
    return 2;
  }
  int status = PrintCandidates(cipher, best, *model, options.topGiven);
  for (const std::string& line : run.missing)
    std::fprintf(stderr, "tromlex-break: missing: %s\n", line.c_str());
  if (!run.missing.empty()) status = 1;
  if (run.writeFailed) status = 2;
  if (!options.quiet) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (control.stop)
      std::fprintf(stderr, "tromlex-break: stopped before the whole key space was searched\n");
    std::fprintf(
        stderr,
        "tromlex-break: %llu of %llu rotor settings in %.1f s (%.0f a second, %d threads)\n",
        static_cast<unsigned long long>(control.done.load()),
        static_cast<unsigned long long>(control.total.load()), elapsed,
        elapsed > 0 ? static_cast<double>(control.done.load()) / elapsed : 0.0,
        options.search.threads);
  }
  return status;
}

}  // namespace tromlex::breaking
