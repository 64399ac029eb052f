#include "options/options.h"

#include "engine/machine_table.h"
#include "engine/settings.h"
#include "engine/uhr.h"
#include "engine/ukw_d.h"
#include "options/option_pass.h"
#include "runtime/directory.h"
#include "runtime/messages.h"
#include "runtime/names.h"
#include "runtime/services.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace tromlex {

namespace {

// A name typed at the keyboard is code page 437; the file it names is made
// with the UTF-8 name. A name whose UTF-8 form does not fit is refused
// before any file is created, never cut.
template <typename BeforeRefusal>
void KeyboardNameToUtf8(char (&name)[kNameSize], BeforeRefusal beforeRefusal) {
  // No code page 437 character takes more than 3 bytes.
  std::string utf8(3 * kNameSize + 1, '\0');
  if (!Cp437NameToUtf8(name, utf8.data(), utf8.size()) || !NameFits(utf8.c_str())) {
    beforeRefusal();
    RefuseName(Msg::kTargetNameUtf8TooLong, utf8.c_str());
  }
  std::memcpy(name, utf8.c_str(), std::strlen(utf8.c_str()) + 1);
}

bool IsLetter(char ch) { return ch >= 'A' && ch <= 'Z'; }
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool AboveBlank(char ch) { return static_cast<unsigned char>(ch) > ' '; }

// Letter pairs for as long as two letters stand in a row, at most maxPairs:
// written on into the canonical text, or taken into letters (room for
// 2 * maxPairs); returns the number of pairs.
std::size_t PutPairs(OptionReader& in, CanonicalText& out, std::size_t maxPairs) {
  std::size_t pairs = 0;
  for (; pairs < maxPairs && IsLetter(in.Peek()) && IsLetter(in.Peek(1)); ++pairs) {
    out.Put(in.Take());
    out.Put(in.Take());
  }
  return pairs;
}

std::size_t TakePairs(OptionReader& in, char* letters, std::size_t maxPairs) {
  std::size_t pairs = 0;
  for (; pairs < maxPairs && IsLetter(in.Peek()) && IsLetter(in.Peek(1)); ++pairs) {
    letters[2 * pairs] = in.Take();
    letters[2 * pairs + 1] = in.Take();
  }
  return pairs;
}

}  // namespace

bool OptionPass::Acts(const OptionLetter& row) const {
  return (row.acts & ModeOf(context_.run.interactive)) != 0;
}

void OptionPass::ChooseModel(char m) {
  MachineState& mc = machine();
  ChooseMachine(mc, ModelOptionMachine(m));
  const MachineRecord& record = RecordOf(mc);
  ApplyOptions(context_, record.defaultOptions);
  run().firstWheelColumn = mc.wheelCount == 3 ? 31 : 29;
  if (context_.plugboardWindow != kNoWindow) {
    if (!record.plugboard) {
      context_.console.HideWindow(context_.plugboardWindow);
    } else if (run().statusShown) {
      context_.console.RaiseWindow(context_.plugboardWindow);
    }
  }
  ClearStepHistory(mc);
  redraw_.redrawFrames = redraw_.rebuildTables = redraw_.redrawLetters = true;
}

void OptionPass::RunFirstPass(const char* source, FirstPassText& out) {
  // Every blank marks the next place as the start of a word, however many
  // blanks stand in a row and wherever they stand: "  M4" and "M3  M4" both
  // choose the model the user wrote.
  bool wordStart = true;
  std::size_t i = 0;
  // The text ends at its first character below the blank.
  auto at = [&](std::size_t k) -> char {
    return static_cast<unsigned char>(source[k]) >= ' ' ? source[k] : '\0';
  };
  auto upper = [](char ch) -> char {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
  };
  while (at(i) != '\0') {
    const char ch = upper(at(i));
    const char next = upper(at(i + 1));
    const OptionLetter* row = FindOptionLetter(ch);
    if (row != nullptr && row->choose != nullptr && Acts(*row) && wordStart && AboveBlank(next)) {
      (this->*row->choose)(next);
      i += 2;
      wordStart = true;
      continue;
    }
    out.upper.push_back(ch);
    out.typed.push_back(at(i));
    wordStart = ch == ' ';
    ++i;
  }
}

void OptionPass::Normalise(const FirstPassText& in, CanonicalText& out) {
  first_ = &in;
  OptionReader r{in.upper.data(), in.upper.size()};
  while (!r.AtEnd()) {
    const char ch = r.Take();
    const OptionLetter* row = FindOptionLetter(ch);
    const bool acts = row != nullptr && row->normalise != nullptr && Acts(*row);
    if (!acts || !row->normaliseWritesLetter) out.Put(ch);
    if (acts) (this->*row->normalise)(r, out);
  }
}

void OptionPass::NormaliseWheelOrder(OptionReader& in, CanonicalText& out) {
  if (RecordOf(machine()).greekWheel) {
    const char g = in.Peek();
    if (g == 'B' || g == 'C') {
      out.Put(in.Take());
    } else {
      out.Put('B');
      if (!in.AtEnd() && !IsDigit(g)) in.Take();
    }
  }
  // A missing digit is the number of its place; where the machine has no
  // wheel of that number (the G-111 has I, II and V), its default's digit.
  const char* defaults = RecordOf(machine()).defaultOrder;
  auto missing = [&](int k) {
    return NamesWheel(machine(), k) ? static_cast<char>('0' + k) : defaults[k - 1];
  };
  for (int k = 1; k <= 3; ++k) {
    const char d = in.Peek();
    if (!IsDigit(d)) {
      for (; k <= 3; ++k) out.Put(missing(k));
      return;
    }
    in.Take();
    // A digit that names no wheel is completed like a missing one, so the
    // machine never holds a wheel the library does not have.
    out.Put(NamesWheel(machine(), d - '0') ? d : missing(k));
  }
}

void OptionPass::NormaliseReflector(OptionReader& in, CanonicalText& out) {
  const MachineRecord& record = RecordOf(machine());
  const bool ends = in.AtEnd();
  const char u = in.Take();
  const bool fitsUkwD = record.ukwD || record.ukwDOnly;
  if (fitsUkwD && !ends && u == 'D') {
    out.Put('D');
    // The pairs end where two letters no longer stand in a row; the blank
    // keeps an option written right after them from being read as a pair.
    PutPairs(in, out, 13);
    out.Put(' ');
    return;
  }
  if (record.ukwDOnly) {
    out.Put('D');
    out.Put(' ');
  } else {
    const bool named = !ends && u != '\0' && std::strchr(record.reflectorLetters, u) != nullptr;
    out.Put(named ? u : record.defaultReflector);
  }
}

void OptionPass::NormaliseLetters(OptionReader& in, CanonicalText& out) {
  int k = 0;
  for (; k < SettingPlaces(machine()) && IsLetter(in.Peek()); ++k) out.Put(in.Take());
  for (; k < SettingPlaces(machine()); ++k) out.Put('A');
}

// "G+" draws the letters; the "+" stays in the text and means nothing more.
void OptionPass::NormaliseBasicSetting(OptionReader& in, CanonicalText& out) {
  run().basicSettingDrawn = in.Peek() == '+';
  if (in.Peek() == '+') {
    NormaliseRandomLetters(out);
  } else {
    NormaliseLetters(in, out);
  }
}

void OptionPass::NormaliseRandomLetters(CanonicalText& out) {
  SeedRandom();
  for (int k = 0; k < SettingPlaces(machine()); ++k)
    out.Put(IndexLetter(static_cast<Word>(RandomBelow(26))));
}

void OptionPass::NormalisePlugboard(OptionReader& in, CanonicalText& out) {
  if (in.Peek() == '*') {
    in.Take();
    for (int x = 0; x < 26; ++x) machine().plugboard[x] = IndexLetter(static_cast<Word>(x));
    RemoveUhr(machine());
  }
  if (RecordOf(machine()).uhr && IsDigit(in.Peek())) {
    // The Uhr: its position in two digits, then up to ten pairs, ended by a
    // blank of the canonical text as the UKW-D's are.
    unsigned position = static_cast<unsigned>(in.Take() - '0');
    if (IsDigit(in.Peek())) position = position * 10 + static_cast<unsigned>(in.Take() - '0');
    position %= kUhrPositions;
    out.Put(static_cast<char>('0' + position / 10));
    out.Put(static_cast<char>('0' + position % 10));
    PutPairs(in, out, 10);
    out.Put(' ');
    return;
  }
  // A leftover letter is not consumed: it begins the next option here, while
  // the applying pass, taking pairs for as long as two letters stand in a
  // row, reads that option's completed letters as further pairs. So the pairs
  // must be ended by a blank or another non-letter.
  PutPairs(in, out, SIZE_MAX);
}

void OptionPass::NormaliseDelay(OptionReader& in, CanonicalText& out) {
  while (IsDigit(in.Peek())) out.Put(in.Take());
}

void OptionPass::NormaliseTarget(OptionReader& in, CanonicalText& out) {
  const FirstPassText& text = *first_;
  RunOptions& ro = run();
  // The open target is closed at its position once it is known that the
  // option names another one.
  const auto closeOpenTarget = [&ro] {
    if (!IsOpen(ro.targetFile)) return;
    TruncateAtPosition(ro.targetFile);
    CloseFile(ro.targetFile);
  };
  ro.toTarget = true;
  ro.singleTarget = false;
  ro.targetCount = 0;
  if (Batch()) {
    while (IsDigit(in.Peek())) {
      ro.targetCount =
          static_cast<std::uint16_t>(ro.targetCount * 10u + static_cast<unsigned>(in.Take() - '0'));
    }
  }
  if (ro.targetCount != 0) {
    closeOpenTarget();
    ro.groups.Restart();
    out.Put('Z');
    return;
  }
  // The "Z" and its name are removed without a trace: what stood before them
  // and what follows the name meet in the canonical text.

  // Only the name part of a path has the three-letter extension: the dots of
  // "../" or of a directory name do not cut the name, not even when the
  // directory's own extension is three characters long.
  std::size_t length = 0;
  int afterDot = -1;
  while (AboveBlank(in.Peek())) {
    const char ch = in.Peek();
    if (afterDot == 3 && ch != '/') break;
    // The name holds what the system takes: a longer one is refused,
    // never cut into another name.
    if (length + 1 >= sizeof ro.targetName) {
      std::string whole;
      for (std::size_t k = 0; AboveBlank(in.Peek(k)); ++k) whole.push_back(text.typed[in.pos + k]);
      closeOpenTarget();
      RefuseName(Msg::kTargetNameTooLong, (std::string(ro.targetName, length) + whole).c_str());
    }
    if (ch == '/') {
      afterDot = -1;
    } else if (afterDot >= 0) {
      ++afterDot;
    } else if (ch == '.') {
      afterDot = 0;
    }
    ro.targetName[length++] = text.typed[in.pos];
    in.Take();
  }
  ro.targetName[length] = '\0';
  if (length > 0 && source_ == OptionSource::kKeyboard)
    KeyboardNameToUtf8(ro.targetName, closeOpenTarget);
  if (!NameFits(ro.targetName)) {
    closeOpenTarget();
    RefuseName(Msg::kTargetNameTooLong, ro.targetName);
  }
  // The name ends after three characters of extension, as the option
  // language says; what follows is read as options. A longer extension
  // typed in a batch run is most likely a slip: it is told on stderr.
  if (Batch() && afterDot == 3 && AboveBlank(in.Peek())) {
    std::size_t rest = 0;
    while (AboveBlank(in.Peek(rest))) ++rest;
    const std::string options(text.typed.data() + in.pos, rest);
    Report(Msg::kNoticeTargetNameCut,
           {MessageArgument::Name(ro.targetName), MessageArgument::Name(options.c_str())});
  }

  // A name that the cut of the option string shortened is not the name the
  // user gave: creating it would write another file.
  if (length > 0 && textCut_ && in.AtEnd()) {
    closeOpenTarget();
    RefusePath(Msg::kTargetNameOverOptions, ro.targetName);
  }
  // The target that is open already (a setting line typed again to change
  // the plugs names it once more) is written on: creating it anew would
  // empty it of the session's letters.
  std::uint64_t device = 0, inode = 0;
  if (length > 0 && IsOpen(ro.targetFile) && !IsStream(ro.targetFile) &&
      FileIdentity(ro.targetName, device, inode) && device == ro.targetFile.device &&
      inode == ro.targetFile.inode) {
    ro.singleTarget = true;
    return;
  }
  closeOpenTarget();
  // A new target (or none) starts its groups afresh.
  ro.groups.Restart();
  if (length > 0) {
    if (Batch() && context_.checkTarget != nullptr) context_.checkTarget(ro.targetName);
    CreateFile(ro.targetFile, ro.targetName);
    AssignBuffer(ro.targetFile);
    ro.singleTarget = true;
  } else if (!Batch()) {
    ro.toTarget = false;
  }
}

void OptionPass::NormaliseMessageKey(OptionReader& in, CanonicalText& out) {
  RunOptions& ro = run();
  ro.autoKeyMode = 1;
  if (in.Peek() == '1' || in.Peek() == '2')
    ro.autoKeyMode = static_cast<std::uint16_t>(in.Take() - '0');
  KeyForm form = KeyForm::kChosen;
  if (in.Peek() == '=') {
    in.Take();
    ro.sameLetterKeys = true;
    form = KeyForm::kSameLetters;
  } else if (IsLetter(in.Peek())) {
    NormaliseLetters(in, out);
    ro.explicitKey = true;
    form = KeyForm::kGiven;
  }
  keyForms_.push_back(form);
}

// The applying pass fills the settings value with what the options name and
// sets those parts on the machine in one place, at its end (and before the
// help option ends a batch run). The plugs and the Uhr, which the options
// change step by step, start from the machine as the normalising pass left
// it (S* has freed the sockets and taken the Uhr out there).
void OptionPass::Apply(const CanonicalText& canonical) {
  const MachineState& mc = machine();
  settings_.machine = RecordOf(mc).modelChar;
  settings_.reflector = HasUkwD(mc) ? 'D' : '\0';
  std::memcpy(board_, mc.plugboard, sizeof board_);
  settings_.uhr = mc.uhrActive;
  settings_.uhrPosition = mc.uhrPosition;
  std::memcpy(settings_.uhrPairs, mc.uhrPairs, sizeof mc.uhrPairs);
  settings_.uhrPairs[sizeof mc.uhrPairs] = '\0';
  OptionReader r{canonical.text.data(), canonical.text.size()};
  while (!r.AtEnd()) {
    const OptionLetter* row = FindOptionLetter(r.Take());
    if (row != nullptr && row->apply != nullptr && Acts(*row)) (this->*row->apply)(r);
  }
  CommitSettings();
}

void OptionPass::CommitSettings() {
  if ((parts_ & kPlugPart) != 0) {
    // The cables as pairs, each by its earlier letter; a socket whose entry
    // is no letter of a pair counts as free.
    std::size_t length = 0;
    for (Word p = 0; p < 26; ++p) {
      const Word q = LetterIndex(board_[p]);
      if (q >= 26 || q <= p || LetterIndex(board_[q]) != p) continue;
      settings_.plugs[length++] = IndexLetter(p);
      settings_.plugs[length++] = IndexLetter(q);
    }
    settings_.plugs[length] = '\0';
  }
  ApplySettings(settings_, parts_, context_.wheels, machine());
  parts_ = 0;
}

// Whether the settings value has a UKW-D in the greek wheel's room.
bool OptionPass::GreekWheelOut() const {
  const MachineRecord& record = RecordOf(context_.machine);
  return record.greekWheel && settings_.reflector == 'D' && (record.ukwD || record.ukwDOnly);
}

void OptionPass::ApplyRingSetting(OptionReader& in) {
  ApplyLetters(in, settings_.rings);
  parts_ |= kRingPart;
  redraw_.rebuildTables = true;
}

void OptionPass::ApplyBasicSetting(OptionReader& in) {
  ApplyLetters(in, settings_.positions);
  parts_ |= kPositionPart;
  redraw_.redrawLetters = true;
}

void OptionPass::ApplyDebug(OptionReader&) { run().debug = true; }

void OptionPass::ApplyHelp(OptionReader&) {
  ShowUsage(context_.console, run().interactive, machine());
  if (context_.longHelp) ShowPosixAdditions(context_.console);
  if (Batch()) {
    CommitSettings();
    Halt();
  }
}

void OptionPass::ApplyWheelOrder(OptionReader& in) {
  const MachineState& mc = machine();
  const MachineRecord& record = RecordOf(mc);
  if (record.greekWheel) settings_.greekWheel = in.Take() == 'C' ? 'C' : 'B';
  for (int slot = 3; slot >= 1; --slot) {
    const char d = in.Take();
    // The canonical text always holds a digit naming a wheel here; the
    // position number (or the machine's default) stands in should it not.
    const int position = 4 - slot;
    const int digit = IsDigit(d) ? d - '0' : -1;
    bool names = false;
    if (record.libraryWheels) {
      const int wheel = digit + static_cast<int>(record.wheelNumberBase);
      names = digit >= 0 && wheel >= 1 && wheel <= kLibraryWheels;
    } else {
      names = digit >= 0 && NamesWheel(mc, digit);
    }
    const int fallback = record.libraryWheels ? position : record.defaultOrder[position - 1] - '0';
    settings_.wheels[slot] = static_cast<Word>(names ? digit : fallback);
  }
  parts_ |= kWheelPart;
  redraw_.rebuildTables = redraw_.redrawLetters = true;
}

void OptionPass::ApplyReflector(OptionReader& in) {
  // A UKW-D in the M4 takes the greek wheel's room, so its window comes and
  // goes with it.
  const bool greekWasOut = GreekWheelOut();
  const char u = in.Take();
  settings_.reflector = u;
  const std::size_t pairs = u == 'D' ? TakePairs(in, settings_.ukwDPairs, 13) : 0;
  settings_.ukwDPairs[2 * pairs] = '\0';
  parts_ |= kReflectorPart;
  if (greekWasOut != GreekWheelOut()) redraw_.redrawFrames = redraw_.redrawLetters = true;
}

void OptionPass::ApplyLetters(OptionReader& in, Word* settings) {
  const int n = SettingPlaces(machine());
  for (int slot = n; slot >= 1; --slot) {
    const Word x = LetterIndex(in.Peek());
    if (x < 26) in.Take();
    settings[slot] = x < 26 ? x : 0;
  }
}

void OptionPass::ApplyPlugboard(OptionReader& in) {
  const MachineRecord& record = RecordOf(machine());
  parts_ |= kPlugPart;
  if (record.uhr && IsDigit(in.Peek())) {
    ApplyUhr(in);
    return;
  }
  // While the Uhr is in, its plugs hold the sockets; cable pairs are passed
  // over (S* takes the Uhr out).
  const bool uhr = settings_.uhr && record.uhr;
  char* board = board_;
  while (IsLetter(in.Peek()) && IsLetter(in.Peek(1))) {
    const Word p = LetterIndex(in.Take());
    const Word q = LetterIndex(in.Take());
    if (uhr) continue;
    const bool pFree = board[p] == IndexLetter(p);
    const bool qFree = board[q] == IndexLetter(q);
    if (pFree && qFree) {
      board[p] = IndexLetter(q);
      board[q] = IndexLetter(p);
    } else if (board[p] == IndexLetter(q) && board[q] == IndexLetter(p)) {
      board[p] = IndexLetter(p);
      board[q] = IndexLetter(q);
    }
  }
}

void OptionPass::ApplyUhr(OptionReader& in) {
  Word position = static_cast<Word>(in.Take() - '0');
  if (IsDigit(in.Peek())) position = static_cast<Word>(position * 10 + (in.Take() - '0'));
  char letters[20];
  const std::size_t given = TakePairs(in, letters, 10);
  // Only the position: the plugs stay where they are.
  if (given != 0 || !settings_.uhr) {
    char pairs[20];
    CompleteUhrPairs(letters, given, pairs);
    std::memcpy(settings_.uhrPairs, pairs, sizeof pairs);
    settings_.uhrPairs[sizeof pairs] = '\0';
  }
  // The Uhr takes the place of the cables.
  for (Word x = 0; x < 26; ++x) board_[x] = IndexLetter(x);
  settings_.uhr = true;
  settings_.uhrPosition = static_cast<Word>(position % kUhrPositions);
}

void OptionPass::ApplyDelay(OptionReader& in) {
  unsigned value = 0;
  while (IsDigit(in.Peek()))
    value = (value * 10u + static_cast<unsigned>(in.Take() - '0')) % 65536u;
  run().delayMs = static_cast<std::uint16_t>(value);
}

// Each A option acts by its own form: its key letters are always its key and
// never read as options, and an A without letters takes nothing after it.
void OptionPass::ApplyMessageKey(OptionReader& in) {
  RunOptions& ro = run();
  // An "A" that the normalising pass did not read as an option (a letter
  // the plugboard pairs left over) follows what the earlier ones set.
  const KeyForm form = keyFormNext_ < keyForms_.size() ? keyForms_[keyFormNext_++]
                       : ro.sameLetterKeys             ? KeyForm::kSameLetters
                       : ro.explicitKey                ? KeyForm::kGiven
                                                       : KeyForm::kChosen;
  if (form == KeyForm::kSameLetters) {
    ro.targetCount = 26;
    ro.toTarget = true;
    ro.singleTarget = false;
    return;
  }
  if (form != KeyForm::kGiven || !IsLetter(in.Peek())) return;
  ApplyLetters(in, ro.messageKey);
}

RedrawSet ApplyOptions(OptionContext& context, const char* text, OptionSource source) {
  // Only this text was cut; the defaults a model option applies were not.
  OptionPass pass{context, source, context.textCut};
  context.textCut = false;
  // Only this text's model counts, not one its model defaults pass through.
  const std::function<void()> modelChosen = std::move(context.modelChosen);
  context.modelChosen = nullptr;
  FirstPassText first;
  pass.RunFirstPass(text != nullptr ? text : "", first);
  if (modelChosen != nullptr) modelChosen();
  CanonicalText canonical;
  pass.Normalise(first, canonical);
  pass.Apply(canonical);
  return pass.Redraw();
}

}  // namespace tromlex
