// The option letters: one row a letter, with the handlers of both passes of
// the option language, the modes it acts in and its lines of the usage text.
// The passes (options.cpp) and the usage text (usage.cpp) both read this
// table; a letter without a row is skipped.
#pragma once

#include "engine/machine_table.h"
#include "runtime/console.h"
#include "runtime/messages.h"

#include <cstddef>
#include <optional>
#include <span>

namespace tromlex {

// The modes a letter acts in or is listed in, as a set.
using ModeSet = unsigned char;
inline constexpr ModeSet kInteractiveMode = 1;
inline constexpr ModeSet kBatchMode = 2;
inline constexpr ModeSet kBothModes = kInteractiveMode | kBatchMode;

inline ModeSet ModeOf(bool interactive) { return interactive ? kInteractiveMode : kBatchMode; }

// The passes over one option string and the texts they read and write
// (option_pass.h).
class OptionPass;
struct OptionReader;
struct CanonicalText;

// Writes the usage text line by line. The interactive form leaves its last
// line open, so that in the ten rows of the help window the option list
// stays in view; the batch form ends every line.
class UsageWriter {
 public:
  UsageWriter(Console& console, bool interactive) : console_(console), interactive_(interactive) {}
  bool Interactive() const { return interactive_; }
  // A whole line, UTF-8.
  void Line(const char* text);
  void Line(Msg text) { Line(Text(text)); }
  // Begins a line to be written in parts.
  Console& Begin();
  // Ends the text: the last line stays open in the interactive form.
  void Finish();

 private:
  Console& console_;
  bool interactive_;
  bool lineOpen_ = false;
};

// A further machine's usage line(s) of an option whose arguments differ from
// machine to machine; it may write none (no plugboard, no S line).
using FurtherUsage = void (*)(UsageWriter& out, const MachineRecord& record);

struct OptionLetter {
  char letter = 0;
  ModeSet acts = kBothModes;  // where its handlers run; elsewhere it takes no argument
  // The first pass: the letter at the start of a word and followed by a
  // character above the blank takes that character, before any other option
  // of the string acts; both leave the text (the model option).
  void (OptionPass::*choose)(char argument) = nullptr;
  // The normalising pass writes the letter and then calls this to write its
  // argument in full; nullptr: the letter alone.
  void (OptionPass::*normalise)(OptionReader& in, CanonicalText& out) = nullptr;
  // The normaliser writes the letter itself, or drops it (the target name).
  bool normaliseWritesLetter = false;
  // The applying pass: acts on the canonical argument after the letter.
  void (OptionPass::*apply)(OptionReader& in) = nullptr;
  // Where the usage text lists the letter, and its line there.
  ModeSet listed = kBothModes;
  Msg usage{};
  std::optional<Msg> batchUsage = std::nullopt;  // the batch form's line, where it differs
  FurtherUsage furtherUsage = nullptr;
};

// Every option letter, in the order of the usage text.
std::span<const OptionLetter> OptionLetters();
// The row of letter ch, or nullptr.
const OptionLetter* FindOptionLetter(char ch);

// The line a letter has in the usage text of a mode.
inline Msg UsageLine(const OptionLetter& row, bool interactive) {
  return !interactive && row.batchUsage ? *row.batchUsage : row.usage;
}

// The option lines of the fixed usage text of models D, M3 and M4, in the
// form of the mode (the interactive form writes an empty line before them).
std::span<const Msg> FixedOptionLines(bool interactive);

// The lines of the further machines' usage text that depend on the machine
// (usage.cpp).
void WriteFurtherModelLines(UsageWriter& out, const MachineRecord& record);
void WriteFurtherPlugboardLine(UsageWriter& out, const MachineRecord& record);
void WriteFurtherReflectorLine(UsageWriter& out, const MachineRecord& record);
void WriteFurtherWheelLine(UsageWriter& out, const MachineRecord& record);

}  // namespace tromlex
