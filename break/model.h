// The machines a search runs over, with wirings and turnover letters read
// from machines the engine builds, and a key of one of them: what it
// enciphers letter by letter (the search's own fast model), how it is
// written as options of tromlex, and the engine's machine for it.
#pragma once

#include "engine/settings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tromlex::breaking {

using Perm = std::uint8_t[26];

struct Rotor {
  int number = 0;  // the digit of the W option (1-8); 0 for a greek wheel
  char name = 0;   // greek wheels: 'B' (beta) or 'C' (gamma)
  std::uint8_t forward[26] = {};
  std::uint8_t backward[26] = {};
  // The same with the core turned by offset o: [o][x] is
  // forward[(x + o) % 26] - o (modulo 26), and so for backward.
  std::uint8_t forwardAt[26][26] = {};
  std::uint8_t backwardAt[26][26] = {};
  std::uint32_t turnovers = 0;  // bit p: the wheel carries when its window shows p
};

struct Reflector {
  char letter = 0;  // as the U option names it
  std::uint8_t wiring[26] = {};
};

enum class Kind { kEnigmaI, kM3, kM4 };

struct MachineKind {
  Kind kind = Kind::kEnigmaI;
  std::string modelOption;  // "I", "3", "4"
  std::vector<Rotor> wheels;
  std::vector<Rotor> greek;  // M4 only
  std::vector<Reflector> reflectors;
};

// The machine of --machine (I, M3, M4), built from the engine's tables.
const MachineKind& KindOf(Kind kind);

// A key. Index 0 is the left wheel, 1 the middle, 2 the right, 3 the greek
// wheel (M4). Letters are 0-25.
struct Key {
  Kind kind = Kind::kEnigmaI;
  int reflector = 0;         // index into the kind's reflectors
  int greek = 0;             // index into the kind's greek wheels
  int wheel[3] = {0, 1, 2};  // indices into the kind's wheels
  int ring[4] = {};
  int position[4] = {};
  std::uint8_t plug[26] = {};  // an involution
};

void ClearPlugs(std::uint8_t (&plug)[26]);
int PlugCount(const std::uint8_t (&plug)[26]);

// The same key with left and greek rings at A (their windows turned with
// them, so every letter enciphers the same).
Key Canonical(const Key& key);

// The key as options: "-MI -UB -W245 -RBUL -SAVBSCGDLFUHZINKMOWRX -GBLA".
std::string KeyOptions(const Key& key);

// The wheel windows before each of count key presses are stepped on in
// turn; for each press, the scrambler (entry to entry, plugboard apart).
void ScramblerPerms(const Key& key, int count, std::vector<std::uint8_t>& perms);

// Letters 0-25 modulo 26, for negative x too.
inline int Mod26(int x) { return ((x % 26) + 26) % 26; }

// The path beyond the right wheel, there and back: middle, left and greek
// wheel (greek null where there is none) at the core offsets mo, lo and go,
// and the reflector between. out[x] is where a signal leaving the right
// wheel at contact x comes back to it.
void InnerPath(const Rotor& middle, const Rotor& left, const Rotor* greek,
               const std::uint8_t* reflector, int mo, int lo, int go, std::uint8_t* out);

// Deciphers (or enciphers) letters 0-25.
std::vector<std::uint8_t> Encipher(const Key& key, const std::vector<std::uint8_t>& letters);

// The key as the engine's settings value, and the letters as the machine
// the engine builds from it turns them (false when it builds none).
MachineSettings SettingsOf(const Key& key);
bool EngineDecipher(const Key& key, const std::vector<std::uint8_t>& letters,
                    std::vector<std::uint8_t>& out);

// Window letters after one key press (lever stepping with the double step).
void StepWindows(const MachineKind& machine, const Key& key, int (&position)[4]);

}  // namespace tromlex::breaking
