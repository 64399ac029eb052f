#include "break/results.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace tromlex::breaking {

namespace {

constexpr const char* kFirstLine = "tromlex-break results 1";

std::uint64_t Check(const char* data, std::size_t size) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::size_t i = 0; i < size; ++i) {
    h ^= static_cast<unsigned char>(data[i]);
    h *= 1099511628211ull;
  }
  return h;
}

std::string Hex(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

bool Number(const std::string& text, std::uint64_t high, std::uint64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > high) return false;
  value = v;
  return true;
}

bool SignedNumber(const std::string& text, std::int64_t& value) {
  std::uint64_t v = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!Number(negative ? text.substr(1) : text, 999999999999999999ull, v)) return false;
  value = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
  return true;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at <= line.size()) {
    const std::size_t space = line.find(' ', at);
    const std::size_t end = space == std::string::npos ? line.size() : space;
    words.push_back(line.substr(at, end - at));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  return words;
}

std::string KeyFields(const Key& key) {
  std::string text = std::to_string(static_cast<int>(key.kind)) + ' ' +
                     std::to_string(key.reflector) + ' ' + std::to_string(key.greek);
  for (int w : key.wheel) text += ' ' + std::to_string(w);
  text += ' ';
  for (int r : key.ring) text += static_cast<char>('A' + r);
  text += ' ';
  for (int p : key.position) text += static_cast<char>('A' + p);
  text += ' ';
  for (std::uint8_t p : key.plug) text += static_cast<char>('A' + p);
  return text;
}

bool Letters4(const std::string& text, int (&out)[4]) {
  if (text.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (text[i] < 'A' || text[i] > 'Z') return false;
    out[i] = text[i] - 'A';
  }
  return true;
}

// Fields 0-8 of words from first: a key of a machine the search knows.
bool ParseKey(const std::vector<std::string>& w, std::size_t first, Key& key) {
  std::uint64_t kind = 0, reflector = 0, greek = 0, wheel[3] = {};
  if (!Number(w[first], 2, kind)) return false;
  key.kind = static_cast<Kind>(kind);
  const MachineKind& m = KindOf(key.kind);
  if (!Number(w[first + 1], m.reflectors.empty() ? 0 : m.reflectors.size() - 1, reflector) ||
      reflector >= m.reflectors.size())
    return false;
  if (!Number(w[first + 2], m.greek.empty() ? 0 : m.greek.size() - 1, greek)) return false;
  for (int i = 0; i < 3; ++i)
    if (!Number(w[first + 3 + i], m.wheels.size() - 1, wheel[i])) return false;
  if (wheel[0] == wheel[1] || wheel[1] == wheel[2] || wheel[0] == wheel[2]) return false;
  key.reflector = static_cast<int>(reflector);
  key.greek = static_cast<int>(greek);
  for (int i = 0; i < 3; ++i) key.wheel[i] = static_cast<int>(wheel[i]);
  if (!Letters4(w[first + 6], key.ring) || !Letters4(w[first + 7], key.position)) return false;
  const std::string& plugs = w[first + 8];
  if (plugs.size() != 26) return false;
  for (int i = 0; i < 26; ++i) {
    if (plugs[i] < 'A' || plugs[i] > 'Z') return false;
    key.plug[i] = static_cast<std::uint8_t>(plugs[i] - 'A');
  }
  for (int i = 0; i < 26; ++i)
    if (key.plug[key.plug[i]] != i) return false;
  return true;
}

bool Before(const KeptCandidate& a, const KeptCandidate& b) {
  if (a.candidate.score != b.candidate.score) return a.candidate.score > b.candidate.score;
  if (a.unit != b.unit) return a.unit < b.unit;
  return a.index < b.index;
}

}  // namespace

std::size_t Results::ShardUnits() const {
  const std::size_t i = static_cast<std::size_t>(shardIndex);
  const std::size_t n = static_cast<std::size_t>(shardCount);
  return units > i ? (units - 1 - i) / n + 1 : 0;
}

std::size_t Results::DoneUnits() const {
  std::size_t count = 0;
  for (const auto& range : done) count += range.second - range.first + 1;
  return count;
}

bool Results::SameSearch(const Results& other) const {
  return args == other.args && cipher == other.cipher && units == other.units;
}

std::string FormatResults(const Results& r) {
  std::string text = std::string(kFirstLine) + '\n';
  for (const std::string& arg : r.args) text += "arg " + arg + '\n';
  text += "cipher " + r.cipher + '\n';
  text += "units " + std::to_string(r.units) + '\n';
  text += "shard " + std::to_string(r.shardIndex + 1) + '/' + std::to_string(r.shardCount) + '\n';
  for (const auto& range : r.done)
    text += "done " + std::to_string(range.first) + '-' + std::to_string(range.second) + '\n';
  for (const KeptCandidate& k : r.kept)
    text += "cand " + std::to_string(k.unit) + ' ' + std::to_string(k.index) + ' ' +
            std::to_string(k.candidate.score) + ' ' + KeyFields(k.candidate.key) + '\n';
  for (const std::string& line : r.best) text += "best " + line + '\n';
  text += "end " + Hex(Check(text.data(), text.size())) + '\n';
  return text;
}

bool ParseResults(const std::string& text, const std::string& name, Results& out,
                  std::string& error) {
  out = Results();
  if (text.compare(0, std::strlen(kFirstLine), kFirstLine) != 0 ||
      (text.size() > std::strlen(kFirstLine) && text[std::strlen(kFirstLine)] != '\n')) {
    error = name + ": not a results file of tromlex-break";
    return false;
  }
  // The closing line and its check come first: a file cut short or
  // changed is refused as a whole.
  const std::size_t endAt = text.rfind("\nend ");
  if (endAt == std::string::npos || text.back() != '\n' ||
      text.find('\n', endAt + 1) != text.size() - 1) {
    error = name + ": the results file ends before its closing line (written half-way?)";
    return false;
  }
  if (text.substr(endAt + 5, text.size() - endAt - 6) != Hex(Check(text.data(), endAt + 1))) {
    error = name + ": the results file fails its check (changed or damaged)";
    return false;
  }
  std::istringstream in(text.substr(0, endAt + 1));
  std::string line;
  std::getline(in, line);
  int lineNumber = 1;
  bool haveCipher = false, haveUnits = false, haveShard = false;
  auto bad = [&](const std::string& what) {
    error = name + " line " + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNumber;
    const std::size_t space = line.find(' ');
    const std::string tag = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    const std::vector<std::string> w = Words(rest);
    if (tag == "arg") {
      if (haveCipher) return bad("an option after the ciphertext");
      out.args.push_back(rest);
    } else if (tag == "cipher") {
      if (haveCipher || rest.empty() ||
          !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return bad("the ciphertext is not one line of letters A-Z");
      out.cipher = rest;
      haveCipher = true;
    } else if (tag == "units") {
      std::uint64_t n = 0;
      if (haveUnits || !Number(rest, 1ull << 40, n)) return bad("a bad count of units");
      out.units = static_cast<std::size_t>(n);
      haveUnits = true;
    } else if (tag == "shard") {
      const std::size_t slash = rest.find('/');
      std::uint64_t i = 0, n = 0;
      if (haveShard || slash == std::string::npos || !Number(rest.substr(0, slash), 1000000, i) ||
          !Number(rest.substr(slash + 1), 1000000, n) || i < 1 || i > n)
        return bad("a bad shard (I/N, I from 1 to N)");
      out.shardIndex = static_cast<int>(i - 1);
      out.shardCount = static_cast<int>(n);
      haveShard = true;
    } else if (tag == "done") {
      const std::size_t dash = rest.find('-');
      std::uint64_t a = 0, b = 0;
      if (!haveUnits || !haveShard || dash == std::string::npos ||
          !Number(rest.substr(0, dash), 1ull << 40, a) ||
          !Number(rest.substr(dash + 1), 1ull << 40, b) || a > b || b >= out.ShardUnits() ||
          (!out.done.empty() && a <= out.done.back().second))
        return bad("a bad range of units done");
      out.done.emplace_back(a, b);
    } else if (tag == "cand") {
      KeptCandidate k;
      std::uint64_t unit = 0, index = 0;
      if (!haveUnits || !haveShard || w.size() != 12 || !Number(w[0], out.units - 1, unit) ||
          !Number(w[1], 1000000, index) || !SignedNumber(w[2], k.candidate.score) ||
          !ParseKey(w, 3, k.candidate.key))
        return bad("a bad candidate");
      const std::size_t local = static_cast<std::size_t>(unit) / out.shardCount;
      if (static_cast<int>(unit % out.shardCount) != out.shardIndex ||
          std::none_of(out.done.begin(), out.done.end(), [&](const auto& range) {
            return local >= range.first && local <= range.second;
          }))
        return bad("a candidate of a unit this file has not searched");
      k.unit = static_cast<std::size_t>(unit);
      k.index = static_cast<std::size_t>(index);
      out.kept.push_back(k);
    } else if (tag == "best") {
      out.best.push_back(rest);
    } else {
      return bad("an unknown line");
    }
  }
  if (!haveCipher || !haveUnits || !haveShard) {
    error = name + ": the results file lacks its ciphertext, units or shard";
    return false;
  }
  return true;
}

bool ReadResultsFile(const std::string& path, Results& results, std::string& error, bool* missing) {
  if (missing != nullptr) *missing = false;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (missing != nullptr) *missing = errno == ENOENT;
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  return ParseResults(text, path, results, error);
}

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error) {
  const std::string temporary = path + ".tmp" + std::to_string(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write " + temporary + ": " + std::strerror(errno);
    return false;
  }
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "cannot write " + temporary + ": " + std::strerror(errno);
      close(fd);
      unlink(temporary.c_str());
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    error = "cannot write " + temporary + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk with the directory.
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

void KeepBest(std::vector<KeptCandidate>& kept, std::size_t count) {
  std::sort(kept.begin(), kept.end(), Before);
  std::vector<KeptCandidate> out;
  std::vector<std::string> seen;
  for (KeptCandidate& k : kept) {
    if (out.size() >= count) break;
    k.candidate.key = Canonical(k.candidate.key);
    const std::string text = KeyOptions(k.candidate.key);
    if (std::find(seen.begin(), seen.end(), text) != seen.end()) continue;
    seen.push_back(text);
    out.push_back(k);
  }
  kept = std::move(out);
}

Results Snapshot(SearchControl& control, const Results& header, std::size_t keep) {
  Results r = header;
  r.done.clear();
  r.kept.clear();
  r.best.clear();
  const std::size_t n = static_cast<std::size_t>(header.shardCount);
  std::lock_guard<std::mutex> lock(control.mutex);
  // Where each candidate of a unit done stands; the best of them copied.
  struct Place {
    std::int64_t score;
    std::size_t unit, index;
  };
  std::vector<Place> places;
  for (std::size_t k = 0; k < header.ShardUnits(); ++k) {
    const std::size_t unit = static_cast<std::size_t>(header.shardIndex) + k * n;
    if (unit >= control.unitDone.size() || control.unitDone[unit] == 0) continue;
    if (!r.done.empty() && r.done.back().second + 1 == k)
      r.done.back().second = k;
    else
      r.done.emplace_back(k, k);
    const std::vector<Candidate>& found = control.unitResults[unit];
    for (std::size_t i = 0; i < found.size(); ++i) places.push_back({found[i].score, unit, i});
  }
  std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.unit != b.unit ? a.unit < b.unit : a.index < b.index;
  });
  std::vector<std::string> seen;
  for (const Place& p : places) {
    if (r.kept.size() >= keep) break;
    KeptCandidate k{p.unit, p.index, control.unitResults[p.unit][p.index]};
    k.candidate.key = Canonical(k.candidate.key);
    const std::string text = KeyOptions(k.candidate.key);
    if (std::find(seen.begin(), seen.end(), text) != seen.end()) continue;
    seen.push_back(text);
    r.kept.push_back(k);
  }
  return r;
}

void Preload(const Results& results, SearchControl& control) {
  std::lock_guard<std::mutex> lock(control.mutex);
  if (control.unitDone.size() != results.units) {
    control.unitDone.assign(results.units, 0);
    control.unitResults.assign(results.units, {});
  }
  const std::size_t n = static_cast<std::size_t>(results.shardCount);
  for (const auto& range : results.done)
    for (std::size_t k = range.first; k <= range.second; ++k) {
      const std::size_t unit = static_cast<std::size_t>(results.shardIndex) + k * n;
      if (unit < results.units) control.unitDone[unit] = 1;
    }
  // A unit's candidates in the order it made them.
  std::vector<KeptCandidate> kept = results.kept;
  std::sort(kept.begin(), kept.end(), [](const KeptCandidate& a, const KeptCandidate& b) {
    return a.unit != b.unit ? a.unit < b.unit : a.index < b.index;
  });
  for (const KeptCandidate& k : kept)
    if (k.unit < results.units) control.unitResults[k.unit].push_back(k.candidate);
}

Merged MergeResults(const std::vector<Results>& results, std::size_t keep,
                    const std::vector<int>& expected) {
  Merged merged;
  if (results.empty()) return merged;
  const std::size_t units = results.front().units;
  std::vector<bool> covered(units, false);
  std::vector<KeptCandidate> kept;
  bool oneSplit = true;
  for (const Results& r : results) {
    oneSplit = oneSplit && r.shardCount == results.front().shardCount;
    const std::size_t n = static_cast<std::size_t>(r.shardCount);
    for (const auto& range : r.done)
      for (std::size_t k = range.first; k <= range.second; ++k) {
        const std::size_t unit = static_cast<std::size_t>(r.shardIndex) + k * n;
        if (unit < units) covered[unit] = true;
      }
    kept.insert(kept.end(), r.kept.begin(), r.kept.end());
  }
  KeepBest(kept, keep);
  for (const KeptCandidate& k : kept) merged.candidates.push_back(k.candidate);
  if (oneSplit) {
    // The parts named as the runs were started: shard I/N, or a run of
    // shards I-J/N none of which has results.
    const int n = results.front().shardCount;
    std::vector<int> wanted = expected;
    if (wanted.empty())
      for (int i = 0; i < n; ++i) wanted.push_back(i);
    std::vector<bool> named(static_cast<std::size_t>(n), false);
    for (const Results& r : results) named[static_cast<std::size_t>(r.shardIndex)] = true;
    const std::string of = "/" + std::to_string(n);
    std::size_t lines = 0, more = 0;
    auto add = [&](const std::string& line) {
      if (lines++ < 20)
        merged.missing.push_back(line);
      else
        ++more;
    };
    for (std::size_t w = 0; w < wanted.size(); ++w) {
      const int i = wanted[w];
      if (i < 0 || i >= n) continue;
      std::size_t inShard = 0, missing = 0;
      for (std::size_t u = static_cast<std::size_t>(i); u < units;
           u += static_cast<std::size_t>(n)) {
        ++inShard;
        if (!covered[u]) ++missing;
      }
      if (inShard == 0) continue;
      if (!named[static_cast<std::size_t>(i)]) {
        // The shards that follow without results go on one line.
        std::size_t last = w;
        while (last + 1 < wanted.size() && wanted[last + 1] == wanted[last] + 1 &&
               wanted[last + 1] < n && !named[static_cast<std::size_t>(wanted[last + 1])] &&
               static_cast<std::size_t>(wanted[last + 1]) < units)
          ++last;
        add(last == w ? "shard " + std::to_string(i + 1) + of + ": no results"
                      : "shards " + std::to_string(i + 1) + "-" + std::to_string(wanted[last] + 1) +
                            of + ": no results");
        w = last;
      } else if (missing > 0) {
        add("shard " + std::to_string(i + 1) + of + ": " + std::to_string(missing) + " of " +
            std::to_string(inShard) + " units not searched");
      }
    }
    if (more > 0) merged.missing.push_back("and " + std::to_string(more) + " more");
    return merged;
  }
  // Files of different splits: the units missing, as ranges.
  std::string ranges;
  std::size_t count = 0, shown = 0;
  for (std::size_t u = 0; u < units; ++u) {
    if (covered[u]) continue;
    std::size_t last = u;
    while (last + 1 < units && !covered[last + 1]) ++last;
    count += last - u + 1;
    if (shown++ < 8)
      ranges += (ranges.empty() ? "" : ", ") + std::to_string(u) +
                (last > u ? "-" + std::to_string(last) : "");
    u = last;
  }
  if (count > 0)
    merged.missing.push_back(std::to_string(count) + " of " + std::to_string(units) +
                             " units not searched: " + ranges + (shown > 8 ? ", ..." : ""));
  return merged;
}

}  // namespace tromlex::breaking
