#include "break/model.h"

#include "engine/machine_table.h"
#include "engine/mechanism.h"
#include "engine/settings.h"

namespace tromlex::breaking {

namespace {

Rotor MakeRotor(const char* wiring, std::uint32_t turnovers, int number, char name) {
  Rotor rotor;
  rotor.number = number;
  rotor.name = name;
  for (int x = 0; x < 26; ++x) {
    const auto y = static_cast<std::uint8_t>(wiring[x] - 'A');
    rotor.forward[x] = y;
    rotor.backward[y] = static_cast<std::uint8_t>(x);
  }
  for (int o = 0; o < 26; ++o)
    for (int x = 0; x < 26; ++x) {
      rotor.forwardAt[o][x] = static_cast<std::uint8_t>(Mod26(rotor.forward[(x + o) % 26] - o));
      rotor.backwardAt[o][x] = static_cast<std::uint8_t>(Mod26(rotor.backward[(x + o) % 26] - o));
    }
  rotor.turnovers = turnovers & 0x3FFFFFFu;
  return rotor;
}

Reflector MakeReflector(const char* wiring, char letter) {
  Reflector reflector;
  reflector.letter = letter;
  for (int x = 0; x < 26; ++x) reflector.wiring[x] = static_cast<std::uint8_t>(wiring[x] - 'A');
  return reflector;
}

char ModelChar(Kind kind) { return kind == Kind::kM4 ? '4' : kind == Kind::kM3 ? '3' : 'I'; }

// Whether a wiring read back from the engine is a whole permutation.
bool IsWiring(const char* wiring) {
  if (wiring == nullptr) return false;
  std::uint32_t seen = 0;
  for (int x = 0; x < 26; ++x) {
    if (wiring[x] < 'A' || wiring[x] > 'Z') return false;
    seen |= 1u << (wiring[x] - 'A');
  }
  return seen == 0x3FFFFFFu;
}

// The machine's parts, read from machines the engine builds from settings:
// each wheel in the right-hand slot (wiring and turnover letters), each
// reflector, and the M4's greek wheels in slot 4.
MachineKind MakeKind(Kind kind, const char* reflectorLetters) {
  const WheelSet& library = BuiltInWheelSet();
  MachineKind m;
  m.kind = kind;
  m.modelOption = std::string(1, ModelChar(kind));
  MachineState machine{};
  for (int digit = 1; digit <= 8; ++digit) {
    MachineSettings settings = DefaultSettings(ModelChar(kind));
    settings.wheels[1] = static_cast<Word>(digit);
    settings.wheels[2] = static_cast<Word>(digit == 1 ? 2 : 1);
    settings.wheels[3] = static_cast<Word>(digit == 3 ? 2 : 3);
    if (BuildMachine(settings, library, machine) != SettingsFault::kNone) continue;
    const char* wiring = SlotWiring(machine, library, 1);
    if (IsWiring(wiring)) m.wheels.push_back(MakeRotor(wiring, machine.turnovers[1], digit, 0));
  }
  for (const char* r = reflectorLetters; *r != '\0'; ++r) {
    MachineSettings settings = DefaultSettings(ModelChar(kind));
    settings.reflector = *r;
    if (BuildMachine(settings, library, machine) != SettingsFault::kNone) continue;
    const char* wiring = ReflectorWiring(machine, library);
    if (IsWiring(wiring)) m.reflectors.push_back(MakeReflector(wiring, *r));
  }
  if (kind == Kind::kM4) {
    for (char g : {'B', 'C'}) {
      MachineSettings settings = DefaultSettings('4');
      settings.greekWheel = g;
      if (BuildMachine(settings, library, machine) != SettingsFault::kNone) continue;
      const char* wiring = SlotWiring(machine, library, 4);
      if (IsWiring(wiring)) m.greek.push_back(MakeRotor(wiring, 0, 0, g));
    }
  }
  return m;
}

}  // namespace

const MachineKind& KindOf(Kind kind) {
  static const MachineKind kI = MakeKind(Kind::kEnigmaI, "ABC");
  static const MachineKind kM3 = MakeKind(Kind::kM3, "BC");
  static const MachineKind kM4 = MakeKind(Kind::kM4, "BC");
  return kind == Kind::kM4 ? kM4 : kind == Kind::kM3 ? kM3 : kI;
}

void ClearPlugs(std::uint8_t (&plug)[26]) {
  for (int x = 0; x < 26; ++x) plug[x] = static_cast<std::uint8_t>(x);
}

int PlugCount(const std::uint8_t (&plug)[26]) {
  int n = 0;
  for (int x = 0; x < 26; ++x) n += plug[x] > x ? 1 : 0;
  return n;
}

Key Canonical(const Key& key) {
  Key k = key;
  k.position[0] = Mod26(k.position[0] - k.ring[0]);
  k.ring[0] = 0;
  if (k.kind == Kind::kM4) {
    k.position[3] = Mod26(k.position[3] - k.ring[3]);
    k.ring[3] = 0;
  }
  return k;
}

std::string KeyOptions(const Key& key) {
  const MachineKind& m = KindOf(key.kind);
  const bool m4 = key.kind == Kind::kM4;
  std::string s = "-M" + m.modelOption + " -U" + m.reflectors[key.reflector].letter + " -W";
  if (m4) s += m.greek[key.greek].name;
  for (int i = 0; i < 3; ++i) s += static_cast<char>('0' + m.wheels[key.wheel[i]].number);
  s += " -R";
  if (m4) s += static_cast<char>('A' + key.ring[3]);
  for (int i = 0; i < 3; ++i) s += static_cast<char>('A' + key.ring[i]);
  if (PlugCount(key.plug) > 0) {
    s += " -S";
    for (int x = 0; x < 26; ++x)
      if (key.plug[x] > x) {
        s += static_cast<char>('A' + x);
        s += static_cast<char>('A' + key.plug[x]);
      }
  }
  s += " -G";
  if (m4) s += static_cast<char>('A' + key.position[3]);
  for (int i = 0; i < 3; ++i) s += static_cast<char>('A' + key.position[i]);
  return s;
}

void StepWindows(const MachineKind& machine, const Key& key, int (&position)[4]) {
  const Rotor& middle = machine.wheels[key.wheel[1]];
  const Rotor& right = machine.wheels[key.wheel[2]];
  const bool middleAtTurnover = ((middle.turnovers >> position[1]) & 1u) != 0;
  const bool rightAtTurnover = ((right.turnovers >> position[2]) & 1u) != 0;
  if (middleAtTurnover) {
    position[0] = (position[0] + 1) % 26;
    position[1] = (position[1] + 1) % 26;
  } else if (rightAtTurnover) {
    position[1] = (position[1] + 1) % 26;
  }
  position[2] = (position[2] + 1) % 26;
}

void InnerPath(const Rotor& middle, const Rotor& left, const Rotor* greek,
               const std::uint8_t* reflector, int mo, int lo, int go, std::uint8_t* out) {
  const std::uint8_t *mf = middle.forwardAt[mo], *mb = middle.backwardAt[mo];
  const std::uint8_t *lf = left.forwardAt[lo], *lb = left.backwardAt[lo];
  for (int x = 0; x < 26; ++x) {
    int y = lf[mf[x]];
    if (greek != nullptr) y = greek->forwardAt[go][y];
    y = reflector[y];
    if (greek != nullptr) y = greek->backwardAt[go][y];
    out[x] = mb[lb[y]];
  }
}

void ScramblerPerms(const Key& key, int count, std::vector<std::uint8_t>& perms) {
  const MachineKind& m = KindOf(key.kind);
  perms.resize(static_cast<std::size_t>(count) * 26);
  int position[4] = {key.position[0], key.position[1], key.position[2], key.position[3]};
  const Rotor& left = m.wheels[key.wheel[0]];
  const Rotor& middle = m.wheels[key.wheel[1]];
  const Rotor& right = m.wheels[key.wheel[2]];
  const Rotor* greek = key.kind == Kind::kM4 ? &m.greek[key.greek] : nullptr;
  const std::uint8_t* reflector = m.reflectors[key.reflector].wiring;
  // The path beyond the right wheel changes only where the middle or left
  // wheel steps.
  std::uint8_t inner[26];
  int innerAt = -1;
  for (int i = 0; i < count; ++i) {
    StepWindows(m, key, position);
    const int lo = Mod26(position[0] - key.ring[0]);
    const int mo = Mod26(position[1] - key.ring[1]);
    const int ro = Mod26(position[2] - key.ring[2]);
    const int go = Mod26(position[3] - key.ring[3]);
    const int at = (lo * 26 + mo) * 26 + go;
    if (at != innerAt) {
      InnerPath(middle, left, greek, reflector, mo, lo, go, inner);
      innerAt = at;
    }
    const std::uint8_t *rf = right.forwardAt[ro], *rb = right.backwardAt[ro];
    std::uint8_t* p = &perms[static_cast<std::size_t>(i) * 26];
    for (int x = 0; x < 26; ++x) p[x] = rb[inner[rf[x]]];
  }
}

std::vector<std::uint8_t> Encipher(const Key& key, const std::vector<std::uint8_t>& letters) {
  std::vector<std::uint8_t> perms;
  ScramblerPerms(key, static_cast<int>(letters.size()), perms);
  std::vector<std::uint8_t> out(letters.size());
  for (std::size_t i = 0; i < letters.size(); ++i)
    out[i] = key.plug[perms[i * 26 + key.plug[letters[i]]]];
  return out;
}

MachineSettings SettingsOf(const Key& key) {
  const MachineKind& m = KindOf(key.kind);
  MachineSettings settings = DefaultSettings(ModelChar(key.kind));
  for (int i = 0; i < 3; ++i) {
    // Settings count slots from the right: slot 1 is the right wheel.
    const int slot = 3 - i;
    settings.wheels[slot] = static_cast<Word>(m.wheels[key.wheel[i]].number);
    settings.rings[slot] = static_cast<Word>(key.ring[i]);
    settings.positions[slot] = static_cast<Word>(key.position[i]);
  }
  settings.reflector = m.reflectors[key.reflector].letter;
  if (key.kind == Kind::kM4) {
    settings.greekWheel = m.greek[key.greek].name;
    settings.rings[4] = static_cast<Word>(key.ring[3]);
    settings.positions[4] = static_cast<Word>(key.position[3]);
  }
  std::size_t n = 0;
  for (int x = 0; x < 26; ++x)
    if (key.plug[x] > x) {
      settings.plugs[n++] = static_cast<char>('A' + x);
      settings.plugs[n++] = static_cast<char>('A' + key.plug[x]);
    }
  settings.plugs[n] = '\0';
  return settings;
}

bool EngineDecipher(const Key& key, const std::vector<std::uint8_t>& letters,
                    std::vector<std::uint8_t>& out) {
  MachineState machine{};
  if (BuildMachine(SettingsOf(key), BuiltInWheelSet(), machine) != SettingsFault::kNone)
    return false;
  out.resize(letters.size());
  for (std::size_t i = 0; i < letters.size(); ++i)
    out[i] = static_cast<std::uint8_t>(PressKeyQuietly(machine, letters[i]));
  return true;
}

}  // namespace tromlex::breaking
