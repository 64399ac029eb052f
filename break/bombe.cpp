#include "break/bombe.h"

#include <algorithm>
#include <thread>

namespace tromlex::breaking {

namespace {

constexpr std::uint32_t kAll = (1u << 26) - 1;

// The steps of the component of root: letters reached breadth first, each
// loop closed as soon as its second end is reached.
int WalkFrom(const Menu& menu, int root, MenuStep* steps) {
  bool reached[26] = {};
  bool used[64] = {};
  int queue[26];
  int head = 0, tail = 0, n = 0;
  steps[n++] = {MenuStep::kRoot, 0, static_cast<std::uint8_t>(root),
                static_cast<std::uint8_t>(root)};
  reached[root] = true;
  queue[tail++] = root;
  while (head < tail) {
    const int x = queue[head++];
    for (int e = menu.edgeStart[x]; e < menu.edgeStart[x + 1]; ++e) {
      const int j = menu.edgeOf[e], y = menu.other[e];
      if (used[j] || reached[y]) continue;
      used[j] = true;
      reached[y] = true;
      queue[tail++] = y;
      steps[n++] = {MenuStep::kReach, static_cast<std::uint8_t>(j), static_cast<std::uint8_t>(x),
                    static_cast<std::uint8_t>(y)};
      for (int f = menu.edgeStart[y]; f < menu.edgeStart[y + 1]; ++f) {
        const int k = menu.edgeOf[f], z = menu.other[f];
        if (used[k] || !reached[z]) continue;
        used[k] = true;
        steps[n++] = {MenuStep::kLoop, static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(y),
                      static_cast<std::uint8_t>(z)};
      }
    }
  }
  return n;
}

// Drops the steps that lead to no loop (they would cost work and test
// nothing); a component without loops keeps none at all. With rest, a check
// that the cables found make a plugboard follows the loops, and those steps
// come after it, each checking the cable it finds.
int KeepLoops(MenuStep* steps, int n, bool rest) {
  bool needed[26] = {};
  bool keep[97] = {};
  bool any = false;
  for (int i = n - 1; i >= 0; --i) {
    const MenuStep& s = steps[i];
    if (s.kind == MenuStep::kLoop) {
      keep[i] = any = needed[s.from] = needed[s.to] = true;
    } else if (s.kind == MenuStep::kReach && needed[s.to]) {
      keep[i] = needed[s.from] = true;
    }
  }
  keep[0] = any || rest;
  MenuStep out[97];
  int m = 0;
  for (int i = 0; i < n; ++i)
    if (keep[i]) out[m++] = steps[i];
  if (rest) {
    out[m++] = {MenuStep::kCheck, 0, steps[0].to, steps[0].to};
    for (int i = 0; i < n; ++i)
      if (!keep[i]) {
        out[m] = steps[i];
        out[m++].kind = MenuStep::kGrow;
      }
  }
  std::copy(out, out + m, steps);
  return m;
}

// How soon the first two loops of root's component close: the place of
// each among the steps (fewer steps before a loop, less work before the
// loop test can reject a setting).
std::pair<int, int> LoopPlaces(const Menu& menu, int root) {
  MenuStep steps[96];
  const int n = WalkFrom(menu, root, steps);
  int first = 1000, second = 1000;
  for (int i = 0; i < n; ++i)
    if (steps[i].kind == MenuStep::kLoop) {
      if (first == 1000) {
        first = i;
      } else {
        second = i;
        break;
      }
    }
  return {first, second};
}

}  // namespace

Menu BuildMenu(const std::uint8_t* a, const std::uint8_t* b, int count) {
  Menu menu;
  count = std::max(0, std::min(count, 64));
  // Only letters make edges (a letter over itself, which no machine gives,
  // neither).
  auto edge = [&](int j) { return a[j] < 26 && b[j] < 26 && a[j] != b[j]; };
  int degree[26] = {};
  for (int j = 0; j < count; ++j) {
    if (!edge(j)) continue;
    ++menu.edgeStart[a[j] + 1];
    ++menu.edgeStart[b[j] + 1];
    ++degree[a[j]];
    ++degree[b[j]];
  }
  for (int x = 0; x < 26; ++x) menu.edgeStart[x + 1] += menu.edgeStart[x];
  int fill[26];
  std::copy(menu.edgeStart, menu.edgeStart + 26, fill);
  for (int j = 0; j < count; ++j) {
    if (!edge(j)) continue;
    menu.other[fill[a[j]]] = b[j];
    menu.edgeOf[fill[a[j]]++] = static_cast<std::uint8_t>(j);
    menu.other[fill[b[j]]] = a[j];
    menu.edgeOf[fill[b[j]]++] = static_cast<std::uint8_t>(j);
  }
  // The components, by their letters.
  int component[26];
  std::fill(component, component + 26, -1);
  int components = 0;
  std::vector<int> edges, letters;
  for (int x = 0; x < 26; ++x) {
    if (component[x] >= 0 || degree[x] == 0) continue;
    int stack[26], top = 0, e2 = 0, count2 = 0;
    stack[top++] = x;
    component[x] = components;
    while (top > 0) {
      const int y = stack[--top];
      ++count2;
      e2 += degree[y];
      for (int e = menu.edgeStart[y]; e < menu.edgeStart[y + 1]; ++e)
        if (component[menu.other[e]] < 0) {
          component[menu.other[e]] = components;
          stack[top++] = menu.other[e];
        }
    }
    edges.push_back(e2 / 2);
    letters.push_back(count2);
    ++components;
  }
  // The test letter: in the component with the most loops (then edges),
  // where its first loops close soonest, then the best connected.
  int best = -1;
  for (int c = 0; c < components; ++c) {
    const int loops = edges[c] - letters[c] + 1;
    if (best < 0 || loops > edges[best] - letters[best] + 1 ||
        (loops == edges[best] - letters[best] + 1 && edges[c] > edges[best]))
      best = c;
  }
  std::pair<int, int> soonest{1001, 1001};
  int roots[26];
  for (int c = 0; c < components; ++c) roots[c] = -1;
  for (int x = 0; x < 26; ++x) {
    if (degree[x] == 0) continue;
    const int c = component[x];
    const std::pair<int, int> places = LoopPlaces(menu, x);
    if (c == best) {
      if (places < soonest || (places == soonest && degree[x] > degree[menu.test])) {
        soonest = places;
        menu.test = x;
      }
    } else if (roots[c] < 0 || places < LoopPlaces(menu, roots[c])) {
      roots[c] = x;
    }
  }
  if (best >= 0) roots[best] = menu.test;
  // The steps: the test letter's component first, then the others with
  // loops.
  if (best >= 0) {
    MenuStep steps[97];
    const int n = KeepLoops(steps, WalkFrom(menu, menu.test, steps), true);
    std::copy(steps, steps + n, menu.steps);
    menu.stepCount = n;
    for (int x = 0; x < 26; ++x)
      if (component[x] == best) {
        menu.letters[menu.letterCount++] = static_cast<std::uint8_t>(x);
        menu.letterSet |= 1u << x;
      }
    for (int c = 0; c < components; ++c) {
      if (c == best) continue;
      menu.roots[menu.rootCount++] = static_cast<std::uint8_t>(roots[c]);
      const int m = KeepLoops(steps, WalkFrom(menu, roots[c], steps), false);
      if (menu.stepCount + m > 97) break;
      std::copy(steps, steps + m, menu.steps + menu.stepCount);
      menu.stepCount += m;
    }
  }
  return menu;
}

namespace {

// The loop test with edge(j) giving edge j's permutation.
template <typename EdgeOf>
std::uint32_t Loops(const Menu& menu, const EdgeOf& edge) {
  // val[x][h]: the cable of letter x where the component's root has cable h.
  std::uint8_t val[26][26];
  std::uint32_t image[26];
  std::uint32_t mask = kAll, result = kAll, reached = 0;
  int component = 0;
  for (int i = 0; i < menu.stepCount; ++i) {
    const MenuStep& s = menu.steps[i];
    if (s.kind == MenuStep::kRoot) {
      if (component == 1) result = mask;
      ++component;
      mask = kAll;
      reached = 1u << s.to;
      for (int h = 0; h < 26; ++h) val[s.to][h] = static_cast<std::uint8_t>(h);
      continue;
    }
    if (s.kind == MenuStep::kCheck) {
      // The cables of the letters reached make a plugboard: no two letters
      // share a partner, and partners among them are each other's. image[h]
      // holds the partners.
      std::uint32_t keep = 0;
      for (std::uint32_t rest = mask; rest != 0; rest &= rest - 1) {
        const int h = __builtin_ctz(rest);
        std::uint32_t seen = 0;
        bool ok = true;
        for (std::uint32_t letters = reached; letters != 0 && ok; letters &= letters - 1) {
          const int x = __builtin_ctz(letters), y = val[x][h];
          ok = ((seen >> y) & 1u) == 0 && (((reached >> y) & 1u) == 0 || val[y][h] == x);
          seen |= 1u << y;
        }
        image[h] = seen;
        keep |= static_cast<std::uint32_t>(ok) << h;
      }
      mask &= keep;
      if (mask == 0) return 0;
      continue;
    }
    const std::uint8_t* p = edge(s.edge);
    const std::uint8_t* from = val[s.from];
    std::uint8_t* to = val[s.to];
    if (s.kind == MenuStep::kGrow) {
      // The new letter's cable goes to no letter that has a partner, and to
      // a letter reached only if that one's cable comes back.
      std::uint32_t keep = 0;
      for (std::uint32_t rest = mask; rest != 0; rest &= rest - 1) {
        const int h = __builtin_ctz(rest), v = p[from[h]];
        to[h] = static_cast<std::uint8_t>(v);
        const bool ok =
            ((image[h] >> v) & 1u) == 0 &&
            (((reached >> v) & 1u) != 0 ? val[v][h] == s.to : ((image[h] >> s.to) & 1u) == 0);
        image[h] |= 1u << v;
        keep |= static_cast<std::uint32_t>(ok) << h;
      }
      reached |= 1u << s.to;
      mask &= keep;
      if (mask == 0) return 0;
    } else if (s.kind == MenuStep::kReach) {
      reached |= 1u << s.to;
      if (mask == kAll) {
        for (int h = 0; h < 26; ++h) to[h] = p[from[h]];
      } else {
        for (std::uint32_t rest = mask; rest != 0; rest &= rest - 1) {
          const int h = __builtin_ctz(rest);
          to[h] = p[from[h]];
        }
      }
    } else {
      std::uint32_t keep = 0;
      if (mask == kAll) {
        for (int h = 0; h < 26; ++h) keep |= static_cast<std::uint32_t>(p[from[h]] == to[h]) << h;
      } else {
        for (std::uint32_t rest = mask; rest != 0; rest &= rest - 1) {
          const int h = __builtin_ctz(rest);
          keep |= static_cast<std::uint32_t>(p[from[h]] == to[h]) << h;
        }
      }
      mask &= keep;
      if (mask == 0) return 0;
    }
  }
  return component <= 1 ? mask : result;
}

}  // namespace

std::uint32_t LoopCandidates(const Menu& menu, const std::uint8_t* const* perms) {
  return Loops(menu, [perms](int j) { return perms[j]; });
}

namespace {

// Lights the wire of letter's cable to partner in live and every wire the
// menu and the diagonal board join to it. False where a letter comes to two
// live wires (the closure is inconsistent, and it stops there).
bool Spread(const Menu& menu, const std::uint8_t* const* perms, std::uint32_t (&live)[26],
            int letter, int partner) {
  std::uint32_t fresh[26] = {};
  std::uint8_t queue[26];
  bool queued[26] = {};
  int head = 0, tail = 0, inQueue = 0;
  bool contradiction = false;
  auto light = [&](int x, std::uint32_t bits) {
    bits &= ~live[x];
    if (bits == 0) return;
    live[x] |= bits;
    if ((live[x] & (live[x] - 1)) != 0) contradiction = true;
    fresh[x] |= bits;
    if (!queued[x]) {
      queued[x] = true;
      queue[tail] = static_cast<std::uint8_t>(x);
      tail = (tail + 1) % 26;
      ++inQueue;
    }
  };
  light(letter, 1u << partner);
  while (inQueue > 0 && !contradiction) {
    const int x = queue[head];
    head = (head + 1) % 26;
    --inQueue;
    queued[x] = false;
    const std::uint32_t bits = fresh[x];
    fresh[x] = 0;
    // The diagonal board: S(x) = y means S(y) = x.
    for (std::uint32_t rest = bits; rest != 0; rest &= rest - 1)
      light(__builtin_ctz(rest), 1u << x);
    for (int e = menu.edgeStart[x]; e < menu.edgeStart[x + 1]; ++e) {
      const std::uint8_t* p = perms[menu.edgeOf[e]];
      std::uint32_t mapped = 0;
      for (std::uint32_t rest = bits; rest != 0; rest &= rest - 1)
        mapped |= 1u << p[__builtin_ctz(rest)];
      light(menu.other[e], mapped);
    }
  }
  return !contradiction;
}

}  // namespace

bool TestMenu(const Menu& menu, const std::uint8_t* const* perms, std::uint32_t& untested,
              std::uint8_t (&plug)[26], std::uint32_t& known) {
  const int test = menu.test;
  while (untested != 0) {
    const int h = __builtin_ctz(untested);
    std::uint32_t live[26] = {};
    bool consistent = Spread(menu, perms, live, test, h);
    // Every hypothesis lit at the test letter is in the same closure.
    untested &= ~live[test];
    untested &= ~(1u << h);
    // The menu's other components: each must have a hypothesis that agrees
    // with the wires lit, or the stop is false; where just one does, its
    // wires are deduced too.
    for (int c = 0; c < menu.rootCount && consistent; ++c) {
      const int r = menu.roots[c];
      if (live[r] != 0) continue;
      std::uint32_t only[26];
      int agreeing = 0;
      for (int g = 0; g < 26 && agreeing < 2; ++g) {
        std::uint32_t trial[26];
        std::copy(live, live + 26, trial);
        if (Spread(menu, perms, trial, r, g)) {
          if (agreeing++ == 0) std::copy(trial, trial + 26, only);
        }
      }
      if (agreeing == 0) consistent = false;
      if (agreeing == 1) std::copy(only, only + 26, live);
    }
    if (consistent) {
      known = 0;
      for (int x = 0; x < 26; ++x) plug[x] = static_cast<std::uint8_t>(x);
      for (int x = 0; x < 26; ++x)
        if (live[x] != 0) {
          plug[x] = static_cast<std::uint8_t>(__builtin_ctz(live[x]));
          known |= 1u << x;
        }
      return true;
    }
  }
  return false;
}

namespace {

// The middle wheel's window as the crib begins, with its core at offset mo
// and steps letters passed inside the crib (before letters before it).
// Where double is d > 0, the d-th letter after it is its turnover. Where 0,
// none inside the crib is; nothing tells its ring then, and it is put where
// the middle shows no turnover letter from the message's start on (just
// past one at the start), so that the left wheel stays put as far as it can.
// -1 where the ring the options give goes against double.
int MiddleWindow(const Rotor& middle, int mo, int before, int steps, int dbl, int givenRing) {
  const int first = middle.turnovers != 0 ? __builtin_ctz(middle.turnovers) : 0;
  if (givenRing >= 0) {
    const int window = Mod26(mo + givenRing);
    for (int k = 0; k <= steps; ++k) {
      const bool turns = ((middle.turnovers >> ((window + k) % 26)) & 1u) != 0;
      if (turns != (dbl > 0 && k == dbl)) return -1;
      if (turns) break;
    }
    return window;
  }
  if (dbl > 0) return Mod26(first - dbl);
  return Mod26(first + 1 + before);
}

struct BombeUnit {
  int order, reflector, greek, greekCore, leftCore;
};

class Bombe {
 public:
  Bombe(const std::vector<std::uint8_t>& cipher, const SearchSpace& space,
        const SearchOptions& options, SearchControl& control)
      : cipher_(cipher), space_(space), options_(options), control_(control) {
    for (char c : options.crib) crib_.push_back(static_cast<std::uint8_t>(c - 'A'));
    const int length = static_cast<int>(crib_.size());
    std::vector<int> places;
    if (options.cribAt > 0 && options.cribAtLast <= options.cribAt) {
      places.push_back(options.cribAt);
    } else {
      for (int place : CribPlaces(cipher, crib_))
        if (options.cribAt == 0 || (place >= options.cribAt && place <= options.cribAtLast))
          places.push_back(place);
    }
    // Every place shares a unit's rotor settings: the scramblers at the
    // crib's letters are the same wherever it stands, only the menu differs.
    for (int place : places) {
      if (place < 1 || static_cast<std::size_t>(place - 1 + length) > cipher.size()) continue;
      places_.push_back(place - 1);
      menus_.push_back(BuildMenu(crib_.data(), cipher.data() + place - 1, length));
    }
    if (places_.empty()) return;
    const int greekCores = space.kind == Kind::kM4 ? 26 : 1;
    for (int o = 0; o < static_cast<int>(space.orders.size()); ++o)
      for (int r : space.reflectors)
        for (int g : (space.kind == Kind::kM4 ? space.greeks : std::vector<int>{0}))
          for (int gc = 0; gc < greekCores; ++gc)
            for (int lc = 0; lc < 26; ++lc) units_.push_back({o, r, g, gc, lc});
  }

  void Run() {
    RunUnits(units_.size(), 676 * places_.size(), options_, control_,
             [this](std::size_t u) { return SearchUnit(units_[u]); });
  }

  std::size_t Units() const { return units_.size(); }

 private:
  std::vector<Candidate> SearchUnit(const BombeUnit& unit) {
    const int length = static_cast<int>(crib_.size());
    const MachineKind& m = KindOf(space_.kind);
    const std::vector<int>& order = space_.orders[unit.order];
    const Rotor& left = m.wheels[order[0]];
    const Rotor& middle = m.wheels[order[1]];
    const Rotor& right = m.wheels[order[2]];
    const Rotor* greek = space_.kind == Kind::kM4 ? &m.greek[unit.greek] : nullptr;
    const std::uint8_t* reflector = m.reflectors[unit.reflector].wiring;
    const int go = unit.greekCore;
    // Every scrambler of the unit: table[s][mo][r] is the permutation with
    // the left wheel s letters past its core (1 where the middle
    // double-steps inside the crib and takes it along), the middle at
    // offset mo and the right at offset r. Each crib letter's scrambler at
    // each rotor setting is one of them.
    thread_local std::vector<std::uint8_t> table;
    table.resize(2 * 26 * 26 * 26);
    auto scrambler = [&](int s, int mo, int r) {
      return &table[((static_cast<std::size_t>(s) * 26 + mo) * 26 + r) * 26];
    };
    for (int s = 0; s < 2; ++s) {
      const int lo = (unit.leftCore + s) % 26;
      for (int mo = 0; mo < 26; ++mo) {
        std::uint8_t inner[26];
        InnerPath(middle, left, greek, reflector, mo, lo, go, inner);
        for (int r = 0; r < 26; ++r) {
          std::uint8_t* p = scrambler(s, mo, r);
          const std::uint8_t *rf = right.forwardAt[r], *rb = right.backwardAt[r];
          for (int x = 0; x < 26; ++x) p[x] = rb[inner[rf[x]]];
        }
      }
    }
    // Right windows at the crib's start, grouped by where they step the
    // middle wheel inside the crib: the menu is tested once a group (the
    // windows that step it nowhere inside share one test), and a stop is
    // completed for every window of its group, as each places the steps
    // outside the crib differently.
    std::vector<std::vector<int>> windows;
    std::vector<std::uint64_t> seen;
    for (int w = 0; w < 26; ++w) {
      std::uint64_t pattern = 0;
      for (int j = 0; j < length && j < 64; ++j)
        if ((right.turnovers >> ((w + j) % 26)) & 1u) pattern |= std::uint64_t{1} << j;
      const auto at = std::find(seen.begin(), seen.end(), pattern);
      if (at != seen.end()) {
        windows[static_cast<std::size_t>(at - seen.begin())].push_back(w);
        continue;
      }
      seen.push_back(pattern);
      windows.push_back({w});
    }
    // The right wheel's offset at crib letter j is ro + j + 1: rowOf[ro][j]
    // is where its row starts in a table.
    std::vector<int> rowOf(static_cast<std::size_t>(26) * length);
    for (int ro = 0; ro < 26; ++ro)
      for (int j = 0; j < length; ++j) rowOf[ro * length + j] = (ro + j + 1) % 26 * 26;
    std::vector<const std::uint8_t*> base(length), edge(length);
    std::vector<Candidate> stops;
    for (int mo = 0; mo < 26; ++mo) {
      for (std::size_t g = 0; g < windows.size(); ++g) {
        const std::vector<int>& group = windows[g];
        const int w = group[0];
        const int rightSteps = __builtin_popcountll(seen[g]);
        // Each press steps the middle wheel when the right one shows a
        // turnover letter, or when the middle itself does (the double step,
        // which takes the left along); the letter then goes through the
        // wheels as they stand. The middle's ring is not known, so its
        // turnover may be any of the letters it shows: double is 0 where it
        // shows none inside the crib, d where it is the letter it comes to
        // with the right wheel's d-th step. (The middle at its turnover as
        // the crib begins is the machine one letter on at both left and
        // middle, a setting tested with double 0.) base[j]: the table of
        // crib letter j's left and middle offsets.
        for (int dbl = 0; dbl <= rightSteps; ++dbl) {
          int steps = 0, leftSteps = 0;
          for (int j = 0; j < length; ++j) {
            const bool middleTurns = dbl > 0 && leftSteps == 0 && steps == dbl;
            if (middleTurns) leftSteps = 1;
            if (middleTurns || ((right.turnovers >> ((w + j) % 26)) & 1u)) ++steps;
            base[j] = scrambler(leftSteps, (mo + steps) % 26, 0);
          }
          // A double step past the crib's end is the same test as none.
          if (dbl > 0 && leftSteps == 0) continue;
          for (int ro = 0; ro < 26; ++ro) {
            const int* row = &rowOf[ro * length];
            const auto edgeAt = [&](int j) { return base[j] + row[j]; };
            for (std::size_t k = 0; k < menus_.size(); ++k) {
              std::uint32_t untested = Loops(menus_[k], edgeAt);
              if (untested == 0) continue;
              for (int j = 0; j < length; ++j) edge[j] = edgeAt(j);
              std::uint8_t plug[26];
              std::uint32_t known = 0;
              while (untested != 0 && TestMenu(menus_[k], edge.data(), untested, plug, known)) {
                Candidate c;
                if (Complete(unit, places_[k], mo, steps, dbl, ro, group, plug, known, c))
                  stops.push_back(c);
              }
            }
          }
        }
      }
      control_.done += 26 * places_.size();
      if (control_.stop) break;
    }
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Candidate& x, const Candidate& y) { return x.score > y.score; });
    if (stops.size() > 4) stops.resize(4);
    return stops;
  }

  // The key of a stop at right window w: the windows at the message's
  // start found by stepping back from the crib; false where none leads to
  // the crib's windows or the key goes against what the options give.
  bool KeyAt(const BombeUnit& unit, int place, int mo, int steps, int dbl, int ro, int w,
             Key& key) const {
    const MachineKind& m = KindOf(space_.kind);
    const Rotor& right = m.wheels[space_.orders[unit.order][2]];
    int before = 0;
    for (int i = 1; i <= place; ++i)
      if ((right.turnovers >> Mod26(w - i)) & 1u) ++before;
    const int middleWindow = MiddleWindow(m.wheels[space_.orders[unit.order][1]], mo, before, steps,
                                          dbl, space_.ring[1]);
    if (middleWindow < 0) return false;
    key.kind = space_.kind;
    key.reflector = unit.reflector;
    key.greek = unit.greek;
    for (int i = 0; i < 3; ++i) key.wheel[i] = space_.orders[unit.order][i];
    key.ring[0] = key.ring[3] = 0;
    key.ring[1] = Mod26(middleWindow - mo);
    key.ring[2] = Mod26(w - ro);
    key.position[3] = unit.greekCore;
    // Windows at the crib: the left at its core (ring at A), the middle
    // where its stepping inside the crib puts it.
    const int target[3] = {unit.leftCore, middleWindow, w};
    bool found = false;
    for (int dl = 0; dl < 3 && !found; ++dl)
      for (int dm = 0; dm < 26 && !found; ++dm) {
        int pos[4] = {Mod26(target[0] - dl), Mod26(target[1] - dm), Mod26(w - place),
                      key.position[3]};
        key.position[0] = pos[0];
        key.position[1] = pos[1];
        key.position[2] = pos[2];
        for (int i = 0; i < place; ++i) StepWindows(m, key, pos);
        found = pos[0] == target[0] && pos[1] == target[1] && pos[2] == target[2];
      }
    if (!found) return false;
    for (int s = 1; s < 3; ++s) {
      if (space_.ring[s] >= 0 && space_.ring[s] != key.ring[s]) return false;
      if (space_.position[s] >= 0 && space_.position[s] != key.position[s]) return false;
    }
    // The left and greek wheels stand with their rings at A: what the
    // options give of them is their core at the message's start.
    for (int s = 0; s < 4; s += 3)
      if (space_.ring[s] >= 0 && space_.position[s] >= 0 &&
          Mod26(space_.position[s] - space_.ring[s]) != key.position[s])
        return false;
    return true;
  }

  // A stop as a key of the whole message: the deduced cables kept and the
  // rest found by climbing at the group's first window; then each window
  // of the group (they differ only where the middle wheel steps outside the
  // crib) scored with that plugboard, and the best climbed on.
  bool Complete(const BombeUnit& unit, int place, int mo, int steps, int dbl, int ro,
                const std::vector<int>& group, const std::uint8_t (&deduced)[26],
                std::uint32_t known, Candidate& out) {
    for (int x = 0; x < 26; ++x)
      if (((space_.fixedPlugs & known) >> x) & 1u && deduced[x] != space_.plug[x]) return false;
    std::vector<Key> keys;
    for (int w : group) {
      Key key;
      if (KeyAt(unit, place, mo, steps, dbl, ro, w, key)) keys.push_back(key);
    }
    if (keys.empty()) return false;
    // The deduced letters (cabled or left alone) stay as the stop says.
    const std::uint32_t fixed = space_.fixedPlugs | known;
    std::uint8_t plug[26];
    for (int x = 0; x < 26; ++x) plug[x] = ((known >> x) & 1u) ? deduced[x] : space_.plug[x];
    std::vector<std::uint8_t> perms;
    const int length = static_cast<int>(cipher_.size());
    ScramblerPerms(keys[0], length, perms);
    const Trial trial{cipher_.data(), perms.data(), length};
    Climb(trial, plug, *options_.model, Measure::kBigram, fixed);
    std::int64_t best = Climb(trial, plug, *options_.model, Measure::kTrigram, fixed);
    std::size_t chosen = 0;
    for (std::size_t k = 1; k < keys.size(); ++k) {
      ScramblerPerms(keys[k], length, perms);
      const std::int64_t s = Score(trial, plug, *options_.model, Measure::kTrigram);
      if (s > best) {
        best = s;
        chosen = k;
      }
    }
    if (chosen != 0) {
      ScramblerPerms(keys[chosen], length, perms);
      best = Climb(trial, plug, *options_.model, Measure::kTrigram, fixed);
    }
    out.key = keys[chosen];
    std::copy(plug, plug + 26, out.key.plug);
    out.score = best;
    return true;
  }

  const std::vector<std::uint8_t>& cipher_;
  const SearchSpace& space_;
  const SearchOptions& options_;
  SearchControl& control_;
  std::vector<std::uint8_t> crib_;
  std::vector<int> places_;  // 0-based letter of the message under the crib's first
  std::vector<Menu> menus_;
  std::vector<BombeUnit> units_;
};

}  // namespace

void RunBombe(const std::vector<std::uint8_t>& cipher, const SearchSpace& space,
              const SearchOptions& options, SearchControl& control) {
  Bombe(cipher, space, options, control).Run();
}

std::size_t BombeUnitCount(const std::vector<std::uint8_t>& cipher, const SearchSpace& space,
                           const SearchOptions& options) {
  SearchControl control;
  return Bombe(cipher, space, options, control).Units();
}

}  // namespace tromlex::breaking
