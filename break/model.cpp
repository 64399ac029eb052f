#include "break/model.h"

#include "engine/machine.h"
#include "engine/machines.h"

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
  rotor.turnovers = turnovers;
  return rotor;
}

std::uint32_t LetterBits(const char* letters, int count) {
  std::uint32_t bits = 0;
  for (int i = 0; i < count && letters[i] != '\0'; ++i)
    if (letters[i] >= 'A' && letters[i] <= 'Z') bits |= 1u << (letters[i] - 'A');
  return bits;
}

Reflector MakeReflector(const char* wiring, char letter) {
  Reflector reflector;
  reflector.letter = letter;
  for (int x = 0; x < 26; ++x) reflector.wiring[x] = static_cast<std::uint8_t>(wiring[x] - 'A');
  return reflector;
}

MachineKind MakeEnigmaI() {
  MachineKind m;
  m.kind = Kind::kEnigmaI;
  m.modelOption = "I";
  const MachineRecord& record = FurtherMachine(FurtherMachineOf('I'));
  for (int w = 1; w <= 8; ++w)
    if (record.wheels[w].wiring != nullptr)
      m.wheels.push_back(
          MakeRotor(record.wheels[w].wiring, LetterBits(record.wheels[w].turnovers, 26), w, 0));
  for (int r = 0; record.reflectorLetters[r] != '\0' && r < 3; ++r)
    m.reflectors.push_back(MakeReflector(record.reflectorWirings[r], record.reflectorLetters[r]));
  return m;
}

// M3 and M4 read the built-in wheel library: wheels 1-8, the greek wheels
// at 12 and 13, reflectors B and C at 1 and 2, the thin ones at 3 and 4.
MachineKind MakeLibraryKind(Kind kind) {
  const WheelSet& set = BuiltInWheelSet();
  MachineKind m;
  m.kind = kind;
  m.modelOption = kind == Kind::kM4 ? "4" : "3";
  for (int w = 1; w <= 8; ++w)
    m.wheels.push_back(
        MakeRotor(set.wheelWiring[w], LetterBits(&set.notchLetters[2 * w - 2], 2), w, 0));
  const int first = kind == Kind::kM4 ? 3 : 1;
  m.reflectors.push_back(MakeReflector(set.reflectorWiring[first], 'B'));
  m.reflectors.push_back(MakeReflector(set.reflectorWiring[first + 1], 'C'));
  if (kind == Kind::kM4) {
    m.greek.push_back(MakeRotor(set.wheelWiring[12], 0, 0, 'B'));
    m.greek.push_back(MakeRotor(set.wheelWiring[13], 0, 0, 'C'));
  }
  return m;
}

int Mod26(int x) { return ((x % 26) + 26) % 26; }

}  // namespace

const MachineKind& KindOf(Kind kind) {
  static const MachineKind kI = MakeEnigmaI();
  static const MachineKind kM3 = MakeLibraryKind(Kind::kM3);
  static const MachineKind kM4 = MakeLibraryKind(Kind::kM4);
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

void ScramblerPerms(const Key& key, int count, std::vector<std::uint8_t>& perms) {
  const MachineKind& m = KindOf(key.kind);
  perms.resize(static_cast<std::size_t>(count) * 26);
  int position[4] = {key.position[0], key.position[1], key.position[2], key.position[3]};
  const Rotor* rotors[4] = {&m.wheels[key.wheel[0]], &m.wheels[key.wheel[1]],
                            &m.wheels[key.wheel[2]],
                            key.kind == Kind::kM4 ? &m.greek[key.greek] : nullptr};
  const std::uint8_t* reflector = m.reflectors[key.reflector].wiring;
  for (int i = 0; i < count; ++i) {
    StepWindows(m, key, position);
    int offset[4];
    for (int s = 0; s < 4; ++s) offset[s] = Mod26(position[s] - key.ring[s]);
    for (int x = 0; x < 26; ++x) {
      int y = x;
      for (int s : {2, 1, 0, 3}) {
        if (rotors[s] == nullptr) continue;
        y = Mod26(rotors[s]->forward[(y + offset[s]) % 26] - offset[s]);
      }
      y = reflector[y];
      for (int s : {3, 0, 1, 2}) {
        if (rotors[s] == nullptr) continue;
        y = Mod26(rotors[s]->backward[(y + offset[s]) % 26] - offset[s]);
      }
      perms[static_cast<std::size_t>(i) * 26 + x] = static_cast<std::uint8_t>(y);
    }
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

}  // namespace tromlex::breaking
