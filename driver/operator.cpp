#include "driver/operator.h"

#include "engine/machine_table.h"
#include "runtime/messages.h"
#include "runtime/secure_random.h"
#include "runtime/services.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace tromlex {

namespace {

[[noreturn]] void Refuse(const char* word, Msg allowed) {
  ReportAndEnd(2, Msg::kOperatorBadValue,
               {MessageArgument::Name(word), MessageArgument::Plain(Text(allowed))});
}

// A number from low to high written in digits only, or -1.
int NumberIn(const char* value, int low, int high) {
  int number = 0;
  std::size_t k = 0;
  for (; value[k] >= '0' && value[k] <= '9' && k < 4; ++k) number = number * 10 + (value[k] - '0');
  if (k == 0 || value[k] != '\0' || number < low || number > high) return -1;
  return number;
}

}  // namespace

void TakeOperatorOption(LongOption option, const char* word, const char* value,
                        OperatorTools& tools) {
  switch (option) {
    case LongOption::kGroups: {
      // Five letters to a group, the standard of the traffic, unless told.
      const int size = value == nullptr ? 5 : NumberIn(value, 1, kMaxGroupSize);
      if (size < 0) Refuse(word, Msg::kOperatorAllowedGroups);
      tools.groupSize = static_cast<std::uint8_t>(size);
      break;
    }
    case LongOption::kLine: {
      const int groups = value == nullptr ? -1 : NumberIn(value, 1, kMaxGroupsPerLine);
      if (groups < 0) Refuse(word, Msg::kOperatorAllowedLine);
      tools.groupsPerLine = static_cast<std::uint8_t>(groups);
      tools.lineGiven = true;
      break;
    }
    case LongOption::kPrepare:
      if (value == nullptr || std::strcmp(value, "de") == 0) {
        tools.prepare = PrepareRules::kGerman;
      } else if (std::strcmp(value, "en") == 0) {
        tools.prepare = PrepareRules::kEnglish;
      } else {
        Refuse(word, Msg::kOperatorAllowedPrepare);
      }
      break;
    case LongOption::kNewKey: {
      const int days = value == nullptr ? 0 : NumberIn(value, 1, kMaxSheetDays);
      if (days < 0) Refuse(word, Msg::kOperatorAllowedNewKey);
      tools.newKeyDays = days;
      break;
    }
    default:
      break;
  }
}

void CheckOperatorTools(const OperatorTools& tools, bool interactive) {
  if (tools.lineGiven && tools.groupSize == 0) {
    ReportAndEnd(2, Msg::kOperatorLineWithoutGroups);
  } else if (interactive && tools.prepare != PrepareRules::kNone && tools.newKeyDays == kNoNewKey) {
    ReportAndEnd(2, Msg::kOperatorPrepareInteractive);
  }
}

// ---------------------------------------------------------------------------
// Preparing the plaintext.

namespace {

const char* const kGermanDigits[10] = {"NULL",  "EINS",  "ZWO",    "DREI", "VIER",
                                       "FUENF", "SECHS", "SIEBEN", "ACHT", "NEUN"};
const char* const kEnglishDigits[10] = {"ZERO", "ONE", "TWO",   "THREE", "FOUR",
                                        "FIVE", "SIX", "SEVEN", "EIGHT", "NINE"};

// The umlauts and the sharp s by code point, and what they are written as.
const char* Spelling(std::uint32_t c) {
  switch (c) {
    case 0xC4:
    case 0xE4:
      return "AE";
    case 0xD6:
    case 0xF6:
      return "OE";
    case 0xDC:
    case 0xFC:
      return "UE";
    case 0xDF:
    case 0x1E9E:
      return "SS";
    default:
      return nullptr;
  }
}

}  // namespace

std::size_t Preparer::Feed(const unsigned char* text, std::size_t count, char* out) {
  out_ = out;
  written_ = 0;
  for (std::size_t i = 0; i < count; ++i) Byte(text[i]);
  return written_;
}

std::size_t Preparer::Finish(char* out) {
  out_ = out;
  written_ = 0;
  ReleaseHeld();
  return written_;
}

void Preparer::Byte(unsigned char b) {
  if (heldCount_ > 0) {
    if ((b & 0xC0) == 0x80) {
      held_[heldCount_++] = b;
      if (heldCount_ < heldNeed_) return;
      std::uint32_t c = held_[0] & (0x7F >> heldNeed_);
      for (int k = 1; k < heldCount_; ++k) c = (c << 6) | (held_[k] & 0x3F);
      heldCount_ = 0;
      CodePoint(c);
      return;
    }
    // Not UTF-8 after all: the bytes held stand for themselves.
    ReleaseHeld();
  }
  if (b < 0x80) {
    Ascii(b);
  } else if (b >= 0xC2 && b <= 0xF4) {
    held_[0] = b;
    heldCount_ = 1;
    heldNeed_ = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  } else {
    SingleByte(b);
  }
}

void Preparer::ReleaseHeld() {
  const int count = heldCount_;
  heldCount_ = 0;
  for (int k = 0; k < count; ++k) SingleByte(held_[k]);
}

// A byte from 0x80 up that is not part of a UTF-8 character: the umlauts of
// code page 437 (all in 0x80-0x9F, where Latin-1 has no characters, and its
// sharp s 0xE1) and of Latin-1 (0xC4-0xFC, box and sign characters in code
// page 437 that no text has between letters).
void Preparer::SingleByte(unsigned char b) {
  switch (b) {
    case 0x84:
    case 0x8E:
      Word("AE");
      return;
    case 0x94:
    case 0x99:
      Word("OE");
      return;
    case 0x81:
    case 0x9A:
      Word("UE");
      return;
    case 0xE1:
      Word("SS");
      return;
    default:
      CodePoint(b);
  }
}

// Every other letter and sign beyond ASCII is dropped, as the machine drops
// it without these rules: it neither ends a word nor begins one.
void Preparer::CodePoint(std::uint32_t c) {
  if (const char* spelling = Spelling(c)) Word(spelling);
}

void Preparer::Ascii(unsigned char b) {
  if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
  if (b >= 'A' && b <= 'Z') {
    const char letter[2] = {static_cast<char>(b), '\0'};
    Word(letter);
  } else if (b >= '0' && b <= '9') {
    // Numbers digit by digit, the digits of one number run together.
    Word((rules_ == PrepareRules::kEnglish ? kEnglishDigits : kGermanDigits)[b - '0']);
  } else {
    Gap();
  }
}

void Preparer::Word(const char* letters) {
  if (gap_) out_[written_++] = 'X';
  gap_ = false;
  wordSeen_ = true;
  for (; *letters != '\0'; ++letters) out_[written_++] = *letters;
}

// ---------------------------------------------------------------------------
// Keys.

namespace {

// Uniform draws from the random source, a pool of bytes at a time.
class Draw {
 public:
  explicit Draw(RandomBytes random) : random_(random != nullptr ? random : ReadSecureRandom) {}

  unsigned Below(unsigned bound) {
    // Bytes from the largest multiple of bound on are drawn again, so every
    // result is equally likely.
    const unsigned limit = 256 - 256 % bound;
    for (;;) {
      const unsigned b = NextByte();
      if (b < limit) return b % bound;
    }
  }
  void Shuffle(std::string& items) {
    for (std::size_t i = items.size(); i > 1; --i)
      std::swap(items[i - 1], items[Below(static_cast<unsigned>(i))]);
  }

 private:
  unsigned NextByte() {
    if (used_ == sizeof pool_) {
      if (!random_(pool_, sizeof pool_)) {
        const int error = errno;
        ReportAndEnd(
            1, Msg::kOperatorNoRandom,
            {MessageArgument::Plain(std::strerror(error)), MessageArgument::Number(error)});
      }
      used_ = 0;
    }
    return pool_[used_++];
  }

  RandomBytes random_;
  unsigned char pool_[64] = {};
  std::size_t used_ = sizeof pool_;
};

// count pairs out of letters, each written alphabetically and in the order
// of their first letters, as key sheets list them.
void DrawPairs(Draw& draw, std::string letters, std::size_t count, char* pairs) {
  draw.Shuffle(letters);
  std::vector<std::string> drawn;
  for (std::size_t k = 0; k < count; ++k) {
    std::string pair = letters.substr(2 * k, 2);
    if (pair[1] < pair[0]) std::swap(pair[0], pair[1]);
    drawn.push_back(pair);
  }
  std::sort(drawn.begin(), drawn.end());
  for (const std::string& pair : drawn) pairs = std::copy(pair.begin(), pair.end(), pairs);
  *pairs = '\0';
}

// The wheels a key chooses from: the machine's own. On M3 and M4 those are
// I-VIII (digit 9 is model D's wheel I), on model D its three.
bool KeyWheel(const MachineRecord& record, int digit) { return OwnWheel(record, digit); }

MachineSettings DrawKey(Draw& draw, const MachineRecord& record) {
  MachineSettings key = DefaultSettings(record.modelChar);
  if (record.ukwDOnly) {
    // The rewirable reflector's twelve pairs, in the notation of its sheets.
    key.reflector = 'D';
    DrawPairs(draw, "ABCDEFGHIKLMNOPQRSTUVWXZ", 12, key.ukwDPairs);
  } else if (record.reflectorLetters[0] != '\0') {
    key.reflector = record.reflectorLetters[draw.Below(
        static_cast<unsigned>(std::strlen(record.reflectorLetters)))];
  }
  if (record.greekWheel) key.greekWheel = "BC"[draw.Below(2)];
  std::string wheels;
  for (int d = 1; d <= 8; ++d)
    if (KeyWheel(record, d)) wheels += static_cast<char>('0' + d);
  draw.Shuffle(wheels);
  for (int slot = 1; slot <= 3; ++slot)
    key.wheels[slot] = static_cast<Word>(wheels[static_cast<std::size_t>(slot - 1)] - '0');
  for (int slot = 1; slot <= record.places; ++slot) {
    key.rings[slot] = static_cast<Word>(draw.Below(26));
    key.positions[slot] = static_cast<Word>(draw.Below(26));
  }
  if (record.plugboard) DrawPairs(draw, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 10, key.plugs);
  return key;
}

void AppendLetters(std::string& line, const Word* slots, int places) {
  for (int slot = places; slot >= 1; --slot) line += IndexLetter(slots[slot]);
}

}  // namespace

MachineSettings DrawKey(const MachineRecord& record, RandomBytes random) {
  Draw draw(random);
  return DrawKey(draw, record);
}

std::string KeyOptionLine(const MachineSettings& key) {
  const MachineRecord& record = ModelOptionMachine(key.machine);
  std::string line = "-M";
  line += record.modelChar;
  if (record.ukwDOnly || record.reflectorLetters[0] != '\0') {
    line += " -U";
    line += key.reflector;
    if (key.reflector == 'D') line += key.ukwDPairs;
  }
  line += " -W";
  if (record.greekWheel) line += key.greekWheel;
  for (int slot = 3; slot >= 1; --slot) line += static_cast<char>('0' + key.wheels[slot]);
  line += " -R";
  AppendLetters(line, key.rings, record.places);
  if (key.plugs[0] != '\0') line += std::string(" -S") + key.plugs;
  line += " -G";
  AppendLetters(line, key.positions, record.places);
  return line;
}

void WriteNewKeys(Console& console, const MachineRecord& record, int days, RandomBytes random) {
  Draw draw(random);
  std::vector<std::string> lines;
  std::set<std::string> keys;
  if (days == 0) lines.push_back(KeyOptionLine(DrawKey(draw, record)));
  for (int day = days; day >= 1; --day) {
    std::string key = KeyOptionLine(DrawKey(draw, record));
    while (!keys.insert(key).second) key = KeyOptionLine(DrawKey(draw, record));
    // The day is an option word of its own that sets nothing, so the whole
    // line can be handed to the program.
    char dayWord[16];
    std::snprintf(dayWord, sizeof dayWord, "-%02d ", day);
    lines.push_back(dayWord + key);
  }
  for (const std::string& line : lines) {
    console.WriteString(line.c_str());
    console.WriteLine();
  }
}

char ModelCharacterOf(const char* options) {
  char model = '3';
  bool wordStart = true;
  for (std::size_t i = 0; options[i] != '\0'; ++i) {
    const char ch = options[i];
    if ((ch == 'M' || ch == 'm') && wordStart && static_cast<unsigned char>(options[i + 1]) > ' ') {
      const char next = options[++i];
      model = next >= 'a' && next <= 'z' ? static_cast<char>(next - 'a' + 'A') : next;
      continue;
    }
    wordStart = ch == ' ';
  }
  return model;
}

void ReportDrawnBasicSetting(const MachineState& machine) {
  const int places = machine.wheelCount == 4 ? 4 : 3;
  char letters[5] = {};
  for (int k = 0; k < places; ++k) letters[k] = IndexLetter(machine.basicSetting[places - k]);
  Report(Msg::kOperatorDrawnBasicSetting, {MessageArgument::Plain(letters)});
}

}  // namespace tromlex
