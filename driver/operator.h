// The operator's tools: the long options that shape a message as traffic
// was sent (letters in groups, the plaintext written by the operators'
// rules) and that give out keys (one key, or a month's key sheet).
#pragma once

#include "engine/machine_table.h"
#include "engine/mechanism.h"
#include "engine/settings.h"
#include "options/long_options.h"
#include "runtime/console.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tromlex {

enum class PrepareRules : std::uint8_t { kNone, kGerman, kEnglish };

inline constexpr int kMaxGroupSize = 10;
inline constexpr int kMaxGroupsPerLine = 99;
inline constexpr int kMaxSheetDays = 31;
inline constexpr int kNoNewKey = -1;

struct OperatorTools {
  std::uint8_t groupSize = 0;  // --groups=N: letters per group, 0 none
  std::uint8_t groupsPerLine = 10;
  bool lineGiven = false;  // --line=K stood on the command line
  PrepareRules prepare = PrepareRules::kNone;
  // --new-key: 0 for one key, N for a sheet of N days; kNoNewKey without it.
  int newKeyDays = kNoNewKey;

  bool ShapeText() const { return groupSize > 0 || prepare != PrepareRules::kNone; }
};

// Takes the value of one of the tools' long options into tools: value is
// the text after "=" of word, nullptr when it has none. A value out of its
// range stops the run with a message naming word, status 2.
void TakeOperatorOption(LongOption option, const char* word, const char* value,
                        OperatorTools& tools);
// What only the whole command line tells: --line without --groups, and
// --prepare at the interactive machine, whose keys are letters already.
// Stops the run with a message and status 2.
void CheckOperatorTools(const OperatorTools& tools, bool interactive);

// The plaintext as the operators wrote it, letters A-Z only: umlauts
// written out, the gap between two words one X, digits spelled out. Reads
// the system's bytes: UTF-8, and single bytes of code page 437 or Latin-1
// where they are umlauts. Keeps what a piece of text leaves open (a
// character cut by the end of a buffer, a gap after a word) for the next.
class Preparer {
 public:
  explicit Preparer(PrepareRules rules) : rules_(rules) {}
  // Room Feed needs for count bytes.
  static constexpr std::size_t Room(std::size_t count) { return 7 * count + 21; }
  // Prepares count bytes into out (Room(count) characters); returns how
  // many letters it wrote.
  std::size_t Feed(const unsigned char* text, std::size_t count, char* out);
  // The end of the text: a character it cut off is read byte by byte; a
  // gap at the end gives no X. out holds Room(0) characters.
  std::size_t Finish(char* out);

 private:
  void Byte(unsigned char b);
  void SingleByte(unsigned char b);
  void CodePoint(std::uint32_t c);
  void Ascii(unsigned char b);
  void Word(const char* letters);
  void Gap() { gap_ = wordSeen_; }
  void ReleaseHeld();

  PrepareRules rules_;
  char* out_ = nullptr;
  std::size_t written_ = 0;
  unsigned char held_[4] = {};  // a UTF-8 character begun, not yet complete
  int heldCount_ = 0, heldNeed_ = 0;
  bool wordSeen_ = false;  // a word was written: a gap after it counts
  bool gap_ = false;       // blanks or punctuation since the last word
};

// Where keys get their randomness from; nullptr is ReadSecureRandom.
using RandomBytes = bool (*)(void* buffer, std::size_t size);

// One random complete key for the machine: the reflector where it has a
// choice (twelve UKW-D pairs on the KD), three different wheels of its own
// (and the greek wheel), rings, ten plug pairs where it has a plugboard,
// the basic setting. When the random source fails the run stops with a
// message and status 1.
MachineSettings DrawKey(const MachineRecord& record, RandomBytes random = nullptr);
// The key as a line of option words of the program: "-M4 -UB -WB253 ...".
std::string KeyOptionLine(const MachineSettings& key);

// Writes one key (days 0) or a key sheet of that many days, one line each,
// the last day first as on the printed sheets, with the day as the first
// word. No two lines of a sheet are the same. Nothing is written unless
// every key was drawn.
void WriteNewKeys(Console& console, const MachineRecord& record, int days,
                  RandomBytes random = nullptr);

// The model a command line's option string chooses: the character of its
// last model option, '3' when it has none.
char ModelCharacterOf(const char* options);

// "G+" drew the basic setting in force, and nothing on standard output will
// show it: it is written to standard error, since the text can never be
// deciphered without it.
void ReportDrawnBasicSetting(const MachineState& machine);

}  // namespace tromlex
