// The passes over one option string: the first pass (upper case and the
// model options), the normalising pass that writes every option's argument
// in full, and the applying pass. Each letter's handlers are members here;
// the table of option letters (letters.cpp) names them.
#pragma once

#include "engine/settings.h"
#include "options/option_letters.h"
#include "options/options.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tromlex {

// Normalising writes every option's argument in full: a W or an A can grow
// from one character to five, G+ from two to six. The canonical text grows
// as it is written; an option string has no length limit of its own (the
// Setup line is bounded by its screen line).

// A text read from the left, with a NUL past its end.
struct OptionReader {
  const char* text;
  std::size_t length;
  std::size_t pos = 0;

  char Peek(std::size_t ahead = 0) const { return pos + ahead < length ? text[pos + ahead] : '\0'; }
  bool AtEnd() const { return pos >= length; }
  char Take() { return pos < length ? text[pos++] : '\0'; }
};

struct CanonicalText {
  std::string text;

  void Put(char ch) { text.push_back(ch); }
};

// The first pass: upper case and the model options. The text as typed is
// kept beside it, character for character, because a POSIX file name keeps
// its case.
struct FirstPassText {
  std::string upper;
  std::string typed;
};

// The form each A option was written in, in the order of the text: the
// applying pass acts on an option's own form, while its "=" is consumed as
// the option language says, so letters after it read on as before.
enum class KeyForm : unsigned char { kChosen, kSameLetters, kGiven };

class OptionPass {
 public:
  OptionPass(OptionContext& context, OptionSource source, bool textCut)
      : context_(context), source_(source), textCut_(textCut) {}

  void RunFirstPass(const char* source, FirstPassText& out);
  void Normalise(const FirstPassText& in, CanonicalText& out);
  void Apply(const CanonicalText& canonical);
  const RedrawSet& Redraw() const { return redraw_; }

  // The first pass.
  void ChooseModel(char m);

  // Normalising handlers.
  void NormaliseWheelOrder(OptionReader& in, CanonicalText& out);
  void NormaliseReflector(OptionReader& in, CanonicalText& out);
  void NormaliseLetters(OptionReader& in, CanonicalText& out);
  void NormaliseBasicSetting(OptionReader& in, CanonicalText& out);
  void NormalisePlugboard(OptionReader& in, CanonicalText& out);
  void NormaliseDelay(OptionReader& in, CanonicalText& out);
  void NormaliseTarget(OptionReader& in, CanonicalText& out);
  void NormaliseMessageKey(OptionReader& in, CanonicalText& out);

  // Applying handlers.
  void ApplyWheelOrder(OptionReader& in);
  void ApplyReflector(OptionReader& in);
  void ApplyRingSetting(OptionReader& in);
  void ApplyBasicSetting(OptionReader& in);
  void ApplyPlugboard(OptionReader& in);
  void ApplyDelay(OptionReader& in);
  void ApplyDebug(OptionReader& in);
  void ApplyHelp(OptionReader& in);
  void ApplyMessageKey(OptionReader& in);

 private:
  MachineState& machine() { return context_.machine; }
  RunOptions& run() { return context_.run; }
  bool Batch() const { return !context_.run.interactive; }
  // Whether the row's handlers run in the current mode.
  bool Acts(const OptionLetter& row) const;

  void CommitSettings();
  bool GreekWheelOut() const;
  void NormaliseRandomLetters(CanonicalText& out);
  void ApplyLetters(OptionReader& in, Word* settings);
  void ApplyUhr(OptionReader& in);

  OptionContext& context_;
  OptionSource source_;
  RedrawSet redraw_{};
  bool textCut_;                          // the text lost characters at its end
  const FirstPassText* first_ = nullptr;  // the text the normalising pass reads
  // What the applying pass sets on the machine, and which of its parts.
  MachineSettings settings_{};
  SettingParts parts_ = 0;
  char board_[26] = {};  // the plug cables as they stand, for S to change
  std::vector<KeyForm> keyForms_;
  std::size_t keyFormNext_ = 0;
};

}  // namespace tromlex
