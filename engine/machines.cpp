#include "engine/machines.h"

#include <cstring>

namespace tromlex {

namespace {

// An entry wheel written the way the sheets write it: the key letter at
// place k is wired to contact k.
constexpr EntryWheel MakeEntryWheel(const char* keys) {
  EntryWheel wheel{};
  for (Word k = 0; k < 26; ++k) {
    const Word letter = static_cast<Word>(keys[k] - 'A');
    wheel.in[letter] = k;
    wheel.out[k] = letter;
  }
  return wheel;
}

constexpr EntryWheel kStraightEntry = MakeEntryWheel("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
constexpr EntryWheel kKeyboardEntry = MakeEntryWheel("QWERTZUIOASDFGHJKPYXCVBNML");
constexpr EntryWheel kTirpitzEntry = MakeEntryWheel("KZROUQHYAIGBLWVSTDXFPNMCJE");

// The wheels and reflectors several machines share.
constexpr const char* kCommercialI = "LPGSZMHAEOQKVXRFYBUTNICJDW";
constexpr const char* kCommercialII = "SLVGBTFXJQOHEWIRZYAMKPCNDU";
constexpr const char* kCommercialIII = "CJGDPSHKTURAWZXFMYNQOBVLIE";
constexpr const char* kCommercialReflector = "IMETCGFRAYSQBZXWLHKDVUPOJN";
// The cog wheels of the counter machines carry at 17, 15 and 11 letters.
constexpr const char* kCogI = "SUVWZABCEFGIKLOPQ";
constexpr const char* kCogII = "STVYZACDFGHKMNQ";
constexpr const char* kCogIII = "UWXAEFHKMNR";

// Model D, M3 and M4: what the option language and the engine read from
// the WheelSet is theirs; the record names their mechanisms.
constexpr MachineRecord kModelD{
    .modelChar = 'D',
    .name = "Modell D",
    .places = 4,
    .libraryWheels = true,
    .reflectorLetters = "",
    .defaultReflector = 'A',
    .entry = &kKeyboardEntry,
    .stepping = Stepping::kLever,
    .reflectorPlace = ReflectorPlace::kInert,
    .notchMovesWithRing = true,
    .defaultOrder = "123",
    .defaultOptions = "W123  UA RAAAA GAAAA",
};
constexpr MachineRecord kModelM3{
    .modelChar = '3',
    .name = "M3",
    .places = 3,
    .libraryWheels = true,
    .reflectorLetters = "",
    .defaultReflector = 'B',
    .entry = &kStraightEntry,
    .plugboard = true,
    .uhr = true,
    .ukwD = true,
    .defaultOrder = "123",
    .defaultOptions = "W123  UB RAAA  GAAA",
};
constexpr MachineRecord kModelM4{
    .modelChar = '4',
    .name = "M4",
    .places = 4,
    .libraryWheels = true,
    .greekWheel = true,
    .reflectorLetters = "",
    .defaultReflector = 'B',
    .entry = &kStraightEntry,
    .plugboard = true,
    .uhr = true,
    .ukwD = true,
    .defaultOrder = "123",
    .defaultOptions = "WB123 UB RAAAA GAAAA",
};

// The further machines, in the order of their type numbers 1-12.
constexpr MachineRecord kFurther[kFurtherMachines] = {
    {
        .modelChar = 'I',
        .name = "Enigma I",
        .places = 3,
        .wheels = {{},
                   {"EKMFLGDQVZNTOWYHXUSPAIBRCJ", "Q"},
                   {"AJDKSIRUXBLHWTMCQGZNPYFVOE", "E"},
                   {"BDFHJLCPRTXVZNYEIWGAKMUSQO", "V"},
                   {"ESOVPZJAYQUIRHXLNFTGKDCMWB", "J"},
                   {"VZBRGITYUPSDNHLXAWMJQOFECK", "Z"}},
        .reflectorLetters = "ABC",
        .reflectorWirings = {"EJMZALYXVBWFCRQUONTSPIKHGD", "YRUHQSLDPXNGOKMIEBFZCWVJAT",
                             "FVPJIAOYEDRZXWGCTKUQSBNMHL"},
        .defaultReflector = 'B',
        .entry = &kStraightEntry,
        .plugboard = true,
        .uhr = true,
        .ukwD = true,
        .defaultOrder = "123",
        .defaultOptions = "W123 UB RAAA GAAA",
    },
    {
        .modelChar = 'K',
        .name = "Enigma K",
        .places = 4,
        .wheels = {{}, {kCommercialI, "Y"}, {kCommercialII, "E"}, {kCommercialIII, "N"}},
        .reflectorLetters = "",
        .reflectorWirings = {kCommercialReflector},
        .defaultReflector = 'A',
        .entry = &kKeyboardEntry,
        .reflectorPlace = ReflectorPlace::kSettable,
        .defaultOrder = "123",
        .defaultOptions = "W123 UA RAAAA GAAAA",
    },
    {
        .modelChar = 'S',
        .name = "Schweizer K",
        .places = 4,
        .wheels = {{},
                   {"PEZUOHXSCVFMTBGLRINQJWAYDK", "Y"},
                   {"ZOUESYDKFWPCIQXHMVBLGNJRAT", "E"},
                   {"EHRVXGAOBQUSIMZFLYNWKTPDJC", "N"}},
        .reflectorLetters = "",
        .reflectorWirings = {kCommercialReflector},
        .defaultReflector = 'A',
        .entry = &kKeyboardEntry,
        .reflectorPlace = ReflectorPlace::kSettable,
        .defaultOrder = "123",
        .defaultOptions = "W123 UA RAAAA GAAAA",
    },
    {
        .modelChar = 'R',
        .name = "Reichsbahn",
        .places = 4,
        .wheels = {{},
                   {"JGDQOXUSCAMIFRVTPNEWKBLZYH", "N"},
                   {"NTZPSFBOKMWRCJDIVLAEYUXHGQ", "E"},
                   {"JVIUBHTCDYAKEQZPOSGXNRMWFL", "Y"}},
        .reflectorLetters = "",
        .reflectorWirings = {"QYHOGNECVPUZTFDJAXWMKISRBL"},
        .defaultReflector = 'A',
        .entry = &kKeyboardEntry,
        .reflectorPlace = ReflectorPlace::kSettable,
        .defaultOrder = "123",
        .defaultOptions = "W123 UA RAAAA GAAAA",
    },
    {
        .modelChar = 'T',
        .name = "Enigma T",
        .places = 4,
        .wheels = {{},
                   {"KPTYUELOCVGRFQDANJMBSWHZXI", "WZEKQ"},
                   {"UPHZLWEQMTDJXCAKSOIGVBYFNR", "WZFLR"},
                   {"QUDLYRFEKONVZAXWHMGPJBSICT", "WZEKQ"},
                   {"CIWTBKXNRESPFLYDAGVHQUOJZM", "WZFLR"},
                   {"UAXGISNJBVERDYLFZWTPCKOHMQ", "YCFKR"},
                   {"XFUZGALVHCNYSEWQTDMRBKPIOJ", "XEIMQ"},
                   {"BJVFTXPLNAYOZIKWGDQERUCHSM", "YCFKR"},
                   {"YMTPNZHWKODAJXELUQVGCBISFR", "XEIMQ"}},
        .reflectorLetters = "",
        .reflectorWirings = {"GEKPBTAUMOCNILJDXZYFHWVQSR"},
        .defaultReflector = 'A',
        .entry = &kTirpitzEntry,
        .reflectorPlace = ReflectorPlace::kSettable,
        .defaultOrder = "123",
        .defaultOptions = "W123 UA RAAAA GAAAA",
    },
    {
        .modelChar = 'G',
        .name = "G-312",
        .places = 4,
        .wheels = {{},
                   {"DMTWSILRUYQNKFEJCAZBPGXOHV", kCogI},
                   {"HQZGPJTMOBLNCIFDYAWVEUSRKX", kCogII},
                   {"UQNTLSZFMREHDPXKIBVYGJCWOA", kCogIII}},
        .reflectorLetters = "",
        .reflectorWirings = {"RULQMZJSYGOCETKWDAHNBXPVIF"},
        .defaultReflector = 'A',
        .entry = &kKeyboardEntry,
        .stepping = Stepping::kCog,
        .reflectorPlace = ReflectorPlace::kMoving,
        .defaultOrder = "123",
        .defaultOptions = "W123 UA RAAAA GAAAA",
    },
    {
        .modelChar = 'A',
        .name = "G-260",
        .places = 4,
        .wheels = {{},
                   {"RCSPBLKQAUMHWYTIFZVGOJNEXD", kCogI},
                   {"WCMIBVPJXAROSGNDLZKEYHUFQT", kCogII},
                   {"FVDHZELSQMAXOKYIWPGCBUJTNR", kCogIII}},
        .reflectorLetters = "",
        .reflectorWirings = {kCommercialReflector},
        .defaultReflector = 'A',
        .entry = &kKeyboardEntry,
        .stepping = Stepping::kCog,
        .reflectorPlace = ReflectorPlace::kMoving,
        .defaultOrder = "123",
        .defaultOptions = "W123 UA RAAAA GAAAA",
    },
    {
        // Only wheels I, II and V were found with the machine.
        .modelChar = 'U',
        .name = "G-111",
        .places = 4,
        .wheels = {{},
                   {"WLRHBQUNDKJCZSEXOTMAGYFPVI", kCogI},
                   {"TFJQAZWMHLCUIXRDYGOEVBNSKP", kCogII},
                   {},
                   {},
                   {"QTPIXWVDFRMUSLJOHCANEZKYBG", "SWZFHMQ"}},
        .reflectorLetters = "",
        .reflectorWirings = {kCommercialReflector},
        .defaultReflector = 'A',
        .entry = &kKeyboardEntry,
        .stepping = Stepping::kCog,
        .reflectorPlace = ReflectorPlace::kMoving,
        .defaultOrder = "125",
        .defaultOptions = "W125 UA RAAAA GAAAA",
    },
    {
        .modelChar = 'Z',
        .name = "G31 / A-865",
        .places = 4,
        .wheels = {{}, {kCommercialI, kCogI}, {kCommercialII, kCogII}, {kCommercialIII, kCogIII}},
        .reflectorLetters = "",
        .reflectorWirings = {kCommercialReflector},
        .defaultReflector = 'A',
        .entry = &kKeyboardEntry,
        .stepping = Stepping::kCog,
        .reflectorPlace = ReflectorPlace::kMoving,
        .defaultOrder = "123",
        .defaultOptions = "W123 UA RAAAA GAAAA",
    },
    {
        // Wheel IV as rewired with the others (see the README).
        .modelChar = 'N',
        .name = "Norwegen",
        .places = 3,
        .wheels = {{},
                   {"WTOKASUYVRBXJHQCPZEFMDINLG", "Q"},
                   {"GJLPUBSWEMCTQVHXAOFZDRKYNI", "E"},
                   {"JWFMHNBPUSDYTIXVZGRQLAOEKC", "V"},
                   {"FGZJMVXEPBWSHQTLIUDYKCNRAO", "J"},
                   {"HEJXQOTZBVFDASCILWPGYNMURK", "Z"}},
        .reflectorLetters = "",
        .reflectorWirings = {"MOWJYPUXNDSRAIBFVLKZGQCHET"},
        .defaultReflector = 'A',
        .entry = &kStraightEntry,
        .plugboard = true,
        .defaultOrder = "123",
        .defaultOptions = "W123 UA RAAA GAAA",
    },
    {
        // Wheel II ending in ...XIDNR (see the README).
        .modelChar = 'O',
        .name = "Sondermaschine",
        .places = 3,
        .wheels = {{},
                   {"VEOSIRZUJDQCKGWYPNXAFLTHMB", "Q"},
                   {"UEMOATQLSHPKCYFWJZBGVXIDNR", "E"},
                   {"TZHXMBSIPNURJFDKEQVCWGLAOY", "V"}},
        .reflectorLetters = "",
        .reflectorWirings = {"CIAGSNDRBYTPZFULVHEKOQXWJM"},
        .defaultReflector = 'A',
        .entry = &kStraightEntry,
        .plugboard = true,
        .defaultOrder = "123",
        .defaultOptions = "W123 UA RAAA GAAA",
    },
    {
        .modelChar = 'C',
        .name = "Enigma KD",
        .places = 3,
        .wheels = {{},
                   {"VEZIOJCXKYDUNTWAPLQGBHSFMR", "SUYAEHLNQ"},
                   {"HGRBSJZETDLVPMQYCXAOKINFUW", "SUYAEHLNQ"},
                   {"NWLHXGRBYOJSAZDVTPKFQMEUIC", "SUYAEHLNQ"}},
        .reflectorLetters = "",
        .defaultReflector = 'D',
        .entry = &kKeyboardEntry,
        .ukwDOnly = true,
        .defaultOrder = "123",
        .defaultOptions = "W123 UD RAAA GAAA",
    },
};

// The German label of every Bletchley contact; "-" marks the fixed pair.
constexpr char kGermanLabels[] = "A-ZXWVUTSRQPON-MLKIHGFEDCB";

Word BletchleyContact(char letter, bool bletchley) {
  const Word x = LetterIndex(letter);
  if (x >= 26 || bletchley) return x;
  for (Word c = 0; c < 26; ++c)
    if (kGermanLabels[c] == letter) return c;
  return kNoLetter;  // J or Y, which the German notation has not
}

// The Uhr's disc: a-contact -> b-contact, and its inverse, 40 contacts.
constexpr Word kUhrDisc[kUhrPositions] = {6,  31, 4,  29, 18, 39, 16, 25, 30, 23, 28, 1, 38, 11,
                                          36, 37, 26, 27, 24, 21, 14, 3,  12, 17, 2,  7, 0,  33,
                                          10, 35, 8,  5,  22, 19, 20, 13, 34, 15, 32, 9};
constexpr Word kUhrDiscBack[kUhrPositions] = {
    26, 11, 24, 21, 2,  31, 0,  25, 30, 39, 28, 13, 22, 35, 20, 37, 6,  23, 4,  33,
    34, 19, 32, 9,  18, 7,  16, 17, 10, 3,  8,  1,  38, 27, 36, 29, 14, 15, 12, 5};
// The b plugs (0-based) in the order of their places on the b side: 7b 1b 8b ...
constexpr Word kUhrPlugAtB[10] = {6, 0, 7, 5, 1, 8, 4, 2, 9, 3};
constexpr Word kUhrBOfPlug[10] = {1, 4, 7, 9, 6, 3, 0, 2, 5, 8};

}  // namespace

const MachineRecord& FurtherMachine(Word type) {
  return kFurther[type >= 1 && type <= kFurtherMachines ? type - 1 : 0];
}

const MachineRecord& SpecifiedMachine(Model model) {
  return model == Model::D ? kModelD : model == Model::M4 ? kModelM4 : kModelM3;
}

const MachineRecord& RecordOf(const MachineState& machine) {
  if (machine.machineType >= 1 && machine.machineType <= kFurtherMachines)
    return kFurther[machine.machineType - 1];
  return machine.isModelD ? kModelD : machine.isModelM4 ? kModelM4 : kModelM3;
}

Word FurtherMachineOf(char modelChar) {
  for (Word t = 1; t <= kFurtherMachines; ++t)
    if (kFurther[t - 1].modelChar == modelChar) return t;
  return 0;
}

void ChooseMachine(MachineState& machine, Word type, Model model) {
  machine.machineType = type <= kFurtherMachines ? type : 0;
  const bool specified = machine.machineType == 0;
  machine.isModelD = specified && model == Model::D;
  machine.isModelM4 = specified && model == Model::M4;
  machine.isModelM3 = specified && model == Model::M3;
  machine.wheelCount = RecordOf(machine).places;
}

bool ReflectorTakesPart(const MachineState& machine) {
  const ReflectorPlace place = RecordOf(machine).reflectorPlace;
  return place == ReflectorPlace::kSettable || place == ReflectorPlace::kMoving;
}

bool ReflectorMoves(const MachineState& machine) {
  return RecordOf(machine).reflectorPlace == ReflectorPlace::kMoving;
}

bool HasUkwD(const MachineState& machine) {
  const MachineRecord& record = RecordOf(machine);
  return machine.reflectorChoice == kUkwD && (record.ukwD || record.ukwDOnly);
}

bool SlotHoldsWheel(const MachineState& machine, int slot) {
  if (slot < 1 || slot > machine.wheelCount || slot > 4) return false;
  if (slot <= 3) return true;
  // A UKW-D in the naval machine takes the room of the greek wheel too.
  return RecordOf(machine).greekWheel && !HasUkwD(machine);
}

int WheelsInPath(const MachineState& machine) { return SlotHoldsWheel(machine, 4) ? 4 : 3; }

bool HasPlugboard(const MachineState& machine) { return RecordOf(machine).plugboard; }

bool UhrInUse(const MachineState& machine) { return machine.uhrActive && RecordOf(machine).uhr; }

bool TraceHasLeadingBlank(const MachineState& machine) { return WheelsInPath(machine) == 3; }

bool UsesSpecifiedMechanisms(const MachineState& machine) {
  return machine.machineType == 0 && !UhrInUse(machine) && !(machine.isModelM4 && HasUkwD(machine));
}

int TurnoverCount(const MachineState& machine, int slot) {
  int count = 0;
  for (std::uint32_t bits = machine.turnovers[slot] & 0x3FFFFFFu; bits != 0; bits &= bits - 1)
    ++count;
  return count;
}

const char* SlotWiring(const MachineState& machine, const WheelSet& wheels, int slot) {
  if (slot < 1 || slot > 4) return nullptr;
  const Word wheel = machine.wheelOrder[slot];
  const MachineRecord& record = RecordOf(machine);
  if (record.libraryWheels)
    return wheel >= 1 && wheel <= kLibraryWheels ? wheels.wheelWiring[wheel] : nullptr;
  return wheel >= 1 && wheel <= 8 ? record.wheels[wheel].wiring : nullptr;
}

const char* ReflectorWiring(const MachineState& machine, const WheelSet& wheels) {
  if (HasUkwD(machine)) return machine.ukwDWiring;
  const Word r = machine.reflectorChoice;
  const MachineRecord& record = RecordOf(machine);
  if (record.libraryWheels) return r < kLibraryReflectors ? wheels.reflectorWiring[r] : nullptr;
  return r < 3 ? record.reflectorWirings[r] : nullptr;
}

bool NamesWheel(const MachineState& machine, int digit) {
  const MachineRecord& record = RecordOf(machine);
  if (record.libraryWheels) {
    const int wheel = digit + (machine.isModelD ? 8 : 0);
    return wheel >= 1 && wheel <= kLibraryWheels;
  }
  return digit >= 1 && digit <= 8 && record.wheels[digit].wiring != nullptr;
}

std::size_t WireUkwD(const char* letters, std::size_t pairCount, char (&wiring)[26]) {
  bool bletchley = false;
  for (std::size_t k = 0; k < 2 * pairCount; ++k)
    if (letters[k] == 'J' || letters[k] == 'Y') bletchley = true;
  Word partner[26];
  for (Word& p : partner) p = kNoLetter;
  const Word b = LetterIndex('B'), o = LetterIndex('O');
  partner[b] = o;
  partner[o] = b;
  std::size_t taken = 0;
  for (std::size_t k = 0; k < pairCount; ++k) {
    const Word p = BletchleyContact(letters[2 * k], bletchley);
    const Word q = BletchleyContact(letters[2 * k + 1], bletchley);
    if (p >= 26 || q >= 26 || p == q || partner[p] < 26 || partner[q] < 26) continue;
    partner[p] = q;
    partner[q] = p;
    ++taken;
  }
  Word open = kNoLetter;
  for (Word x = 0; x < 26; ++x) {
    if (partner[x] < 26) continue;
    if (open >= 26) {
      open = x;
    } else {
      partner[open] = x;
      partner[x] = open;
      open = kNoLetter;
    }
  }
  for (Word x = 0; x < 26; ++x) wiring[x] = IndexLetter(partner[x]);
  return taken;
}

void DefaultUkwD(char (&wiring)[26]) { WireUkwD("AQBGCKDIELFXHZMWNVOTPURS", 12, wiring); }

void UkwDGermanPairs(const char (&wiring)[26], char (&pairs)[24]) {
  std::size_t k = 0;
  bool written[26] = {};
  for (char g = 'A'; g <= 'Z'; ++g) {
    if (g == 'J' || g == 'Y') continue;
    const Word c = BletchleyContact(g, false);
    const Word partner = LetterIndex(wiring[c]);
    const char h = partner < 26 ? kGermanLabels[partner] : '-';
    if (written[g - 'A'] || h == '-' || k + 2 > sizeof pairs) continue;
    pairs[k++] = g;
    pairs[k++] = h;
    written[g - 'A'] = written[h - 'A'] = true;
  }
  while (k < sizeof pairs) pairs[k++] = '-';
}

void FitUkwD(MachineState& machine, const char (&wiring)[26]) {
  std::memcpy(machine.ukwDWiring, wiring, sizeof machine.ukwDWiring);
  machine.reflectorChoice = kUkwD;
  for (Word x = 0; x < 26; ++x) {
    const Word y = LetterIndex(wiring[x]);
    machine.reflector[x] = y < 26 ? y : x;
  }
}

void CompleteUhrPairs(const char* letters, std::size_t pairCount, char (&pairs)[20]) {
  bool used[26] = {};
  std::size_t k = 0;
  for (std::size_t i = 0; i < pairCount && k < 20; ++i) {
    const Word p = LetterIndex(letters[2 * i]), q = LetterIndex(letters[2 * i + 1]);
    if (p >= 26 || q >= 26 || p == q || used[p] || used[q]) continue;
    used[p] = used[q] = true;
    pairs[k++] = IndexLetter(p);
    pairs[k++] = IndexLetter(q);
  }
  for (Word x = 0; x < 26 && k < 20; ++x) {
    if (used[x]) continue;
    used[x] = true;
    pairs[k++] = IndexLetter(x);
  }
}

void FitUhr(MachineState& machine, const char (&pairs)[20], Word position) {
  std::memcpy(machine.uhrPairs, pairs, sizeof machine.uhrPairs);
  const Word s = position % kUhrPositions;
  machine.uhrPosition = s;
  machine.uhrActive = true;
  for (Word x = 0; x < 26; ++x) machine.uhrIn[x] = machine.uhrOut[x] = x;
  auto letter = [&](int plug, int side) { return LetterIndex(pairs[2 * plug + side]) % 26; };
  for (int plug = 0; plug < 10; ++plug) {
    // Plug ka's large pin meets the disc at a-contact 4k; the disc leads it
    // to a small b pin 4i+2, where the b plug of place i sits.
    const Word y = (kUhrDisc[(4 * plug + s) % kUhrPositions] + kUhrPositions - s) % kUhrPositions;
    machine.uhrIn[letter(plug, 0)] = letter(kUhrPlugAtB[(y / 4) % 10], 1);
    const Word place = kUhrBOfPlug[plug];
    const Word x =
        (kUhrDiscBack[(4 * place + s) % kUhrPositions] + kUhrPositions - s) % kUhrPositions;
    machine.uhrIn[letter(plug, 1)] = letter((x / 4) % 10, 0);
  }
  for (Word x = 0; x < 26; ++x) machine.uhrOut[machine.uhrIn[x]] = x;
}

void RemoveUhr(MachineState& machine) { machine.uhrActive = false; }

}  // namespace tromlex
