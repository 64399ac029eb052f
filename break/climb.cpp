#include "break/climb.h"

namespace tromlex::breaking {

void Decipher(const Trial& trial, const std::uint8_t (&plug)[26], std::uint8_t* out) {
  const std::uint8_t* p = trial.perms;
  for (int i = 0; i < trial.length; ++i, p += 26) out[i] = plug[p[plug[trial.cipher[i]]]];
}

std::int64_t IocScore(const Trial& trial, const std::uint8_t (&plug)[26]) {
  int counts[26] = {};
  const std::uint8_t* p = trial.perms;
  for (int i = 0; i < trial.length; ++i, p += 26) ++counts[plug[p[plug[trial.cipher[i]]]]];
  std::int64_t sum = 0;
  for (int n : counts) sum += n * (n - 1);
  return sum;
}

std::int64_t NgramScore(const Trial& trial, const std::uint8_t (&plug)[26],
                        const LanguageModel& model, Measure measure) {
  const std::uint8_t* p = trial.perms;
  const std::uint8_t* c = trial.cipher;
  std::int64_t sum = 0;
  if (trial.length < 2) return 0;
  int a = plug[p[plug[c[0]]]];
  int b = plug[p[26 + plug[c[1]]]];
  if (measure == Measure::kUnigram) {
    for (int i = 0; i < trial.length; ++i) sum += model.unigramScore[plug[p[i * 26 + plug[c[i]]]]];
    return sum;
  }
  if (measure == Measure::kBigram) {
    const std::int32_t* bi = model.bigram.data();
    sum += bi[a * 26 + b];
    for (int i = 2; i < trial.length; ++i) {
      const int x = plug[p[i * 26 + plug[c[i]]]];
      sum += bi[b * 26 + x];
      b = x;
    }
    return sum;
  }
  const std::int32_t* tri = model.trigram.data();
  int ab = a * 26 + b;
  for (int i = 2; i < trial.length; ++i) {
    const int x = plug[p[i * 26 + plug[c[i]]]];
    sum += tri[ab * 26 + x];
    ab = (ab % 26) * 26 + x;
  }
  return sum;
}

std::int64_t Score(const Trial& trial, const std::uint8_t (&plug)[26], const LanguageModel& model,
                   Measure measure) {
  return measure == Measure::kIoc ? IocScore(trial, plug) : NgramScore(trial, plug, model, measure);
}

namespace {

inline void Unplug(std::uint8_t (&plug)[26], int x) {
  const int y = plug[x];
  plug[x] = static_cast<std::uint8_t>(x);
  plug[y] = static_cast<std::uint8_t>(y);
}

inline void Connect(std::uint8_t (&plug)[26], int x, int y) {
  plug[x] = static_cast<std::uint8_t>(y);
  plug[y] = static_cast<std::uint8_t>(x);
}

}  // namespace

std::int64_t Climb(const Trial& trial, std::uint8_t (&plug)[26], const LanguageModel& model,
                   Measure measure, std::uint32_t fixed) {
  std::int64_t best = Score(trial, plug, model, measure);
  std::uint8_t trialPlug[26];
  bool improved = true;
  while (improved) {
    improved = false;
    for (int a = 0; a < 26; ++a) {
      if ((fixed >> a) & 1u) continue;
      for (int b = a + 1; b < 26; ++b) {
        if ((fixed >> b) & 1u) continue;
        const int pa = plug[a], pb = plug[b];
        if (((fixed >> pa) & 1u) || ((fixed >> pb) & 1u)) continue;
        for (int variant = 0; variant < 2; ++variant) {
          std::copy(plug, plug + 26, trialPlug);
          if (pa == b) {
            if (variant == 1) break;
            Unplug(trialPlug, a);
          } else {
            Unplug(trialPlug, a);
            Unplug(trialPlug, b);
            Connect(trialPlug, a, b);
            if (variant == 1) {
              // The partners a and b leave take each other.
              if (pa == a || pb == b) break;
              Connect(trialPlug, pa, pb);
            }
          }
          const std::int64_t s = Score(trial, trialPlug, model, measure);
          if (s > best) {
            best = s;
            std::copy(trialPlug, trialPlug + 26, plug);
            improved = true;
            break;
          }
        }
      }
    }
  }
  return best;
}

std::int64_t ClimbAllWays(const Trial& trial, std::uint8_t (&plug)[26],
                          const std::uint8_t (&base)[26], const LanguageModel& model,
                          std::uint32_t fixed) {
  std::uint8_t best[26];
  std::copy(plug, plug + 26, best);
  Climb(trial, best, model, Measure::kBigram, fixed);
  std::int64_t bestScore = Climb(trial, best, model, Measure::kTrigram, fixed);
  for (int way = 0; way < 2; ++way) {
    std::uint8_t board[26];
    std::copy(base, base + 26, board);
    if (way == 0) Climb(trial, board, model, Measure::kUnigram, fixed);
    Climb(trial, board, model, Measure::kBigram, fixed);
    const std::int64_t s = Climb(trial, board, model, Measure::kTrigram, fixed);
    if (s > bestScore) {
      bestScore = s;
      std::copy(board, board + 26, best);
    }
  }
  // Restarts: each cable of the best board taken out in turn and the
  // bigram and trigram climbs run again; a wrong early cable is often what
  // holds the climb below the true board.
  bool better = true;
  while (better) {
    better = false;
    for (int x = 0; x < 26 && !better; ++x) {
      if (best[x] <= x || ((fixed >> x) & 1u) || ((fixed >> best[x]) & 1u)) continue;
      std::uint8_t board[26];
      std::copy(best, best + 26, board);
      Unplug(board, x);
      Climb(trial, board, model, Measure::kBigram, fixed);
      const std::int64_t s = Climb(trial, board, model, Measure::kTrigram, fixed);
      if (s > bestScore) {
        bestScore = s;
        std::copy(board, board + 26, best);
        better = true;
      }
    }
  }
  std::copy(best, best + 26, plug);
  return bestScore;
}

}  // namespace tromlex::breaking
