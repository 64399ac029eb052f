#include "options/options.h"

#include "engine/machine_table.h"
#include "engine/uhr.h"
#include "engine/ukw_d.h"
#include "runtime/directory.h"
#include "runtime/names.h"
#include "runtime/services.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace tromlex {

namespace {

constexpr std::size_t kMaxOptionChars = kTextSize - 1;

// Normalising writes every option's argument in full: a W or an A can grow
// from one character to five, G+ from two to six. No character of the input
// yields more than five in the canonical text, so five times the longest input
// always fits; the writer still refuses to pass the end.
constexpr std::size_t kCanonicalSize = 5 * kMaxOptionChars + 1;

// A name typed at the keyboard is code page 437; the file it names is made
// with the UTF-8 name. A name whose UTF-8 form does not fit is refused
// before any file is created, never cut.
template <typename BeforeRefusal>
void KeyboardNameToUtf8(char (&name)[kTextSize], BeforeRefusal beforeRefusal) {
  char utf8[3 * kTextSize + 1];  // no code page 437 character takes more than 3 bytes
  if (!Cp437NameToUtf8(name, utf8, sizeof utf8) || std::strlen(utf8) > kTextSize - 1) {
    beforeRefusal();
    RefusePath("Der Name der Zieldatei ist in UTF-8 l\xC3\xA4nger als 81 Bytes:", utf8);
  }
  std::memcpy(name, utf8, std::strlen(utf8) + 1);
}

bool IsLetter(char ch) { return ch >= 'A' && ch <= 'Z'; }
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool AboveBlank(char ch) { return static_cast<unsigned char>(ch) > ' '; }

// A text read from the left, with a NUL past its end.
struct Reader {
  const char* text;
  std::size_t length;
  std::size_t pos = 0;

  char Peek(std::size_t ahead = 0) const { return pos + ahead < length ? text[pos + ahead] : '\0'; }
  bool AtEnd() const { return pos >= length; }
  char Take() { return pos < length ? text[pos++] : '\0'; }
};

struct CanonicalText {
  char text[kCanonicalSize] = {};
  std::size_t length = 0;

  void Put(char ch) {
    if (length + 1 < kCanonicalSize) text[length++] = ch;
  }
};

// The first pass: upper case and the model options. The text as typed is
// kept beside it, character for character, because a POSIX file name keeps
// its case.
struct FirstPassText {
  char upper[kTextSize] = {};
  char typed[kTextSize] = {};
  std::size_t length = 0;
};

// The form each A option was written in, in the order of the text: the
// applying pass acts on an option's own form, while its "=" is consumed as
// the option language says, so letters after it read on as before.
enum class KeyForm : unsigned char { kChosen, kSameLetters, kGiven };

struct Applier {
  OptionContext& context;
  OptionSource source = OptionSource::kCommandLine;
  RedrawSet redraw{};
  bool textCut = false;  // the text lost characters at its end
  KeyForm keyForms[kMaxOptionChars] = {};
  std::size_t keyFormCount = 0, keyFormNext = 0;

  MachineState& machine() { return context.machine; }
  RunOptions& run() { return context.run; }
  int SlotCount() const { return SettingPlaces(context.machine); }
  bool Batch() const { return !context.run.interactive; }

  void ApplyModel(char m);
  void RunFirstPass(const char* source, FirstPassText& out);
  void Normalise(const FirstPassText& in, CanonicalText& out);
  void Apply(const CanonicalText& canonical);

  // Normalising handlers.
  void NormaliseWheelOrder(Reader& in, CanonicalText& out);
  void NormaliseReflector(Reader& in, CanonicalText& out);
  void NormaliseLetters(Reader& in, CanonicalText& out);
  void NormaliseRandomLetters(CanonicalText& out);
  void NormalisePlugboard(Reader& in, CanonicalText& out);
  void NormaliseDelay(Reader& in, CanonicalText& out);
  void NormaliseTarget(Reader& in, const FirstPassText& text, CanonicalText& out);
  void NormaliseMessageKey(Reader& in, CanonicalText& out);

  // Applying handlers.
  void ApplyWheelOrder(Reader& in);
  void ApplyReflector(Reader& in);
  void ApplyLetters(Reader& in, Word* settings);
  void ApplyPlugboard(Reader& in);
  void ApplyUhr(Reader& in);
  void ApplyDelay(Reader& in);
  void ApplyMessageKey(Reader& in);
};

void Applier::ApplyModel(char m) {
  MachineState& mc = machine();
  ChooseMachine(mc, ModelOptionMachine(m));
  const MachineRecord& record = RecordOf(mc);
  ApplyOptions(context, record.defaultOptions);
  run().firstWheelColumn = mc.wheelCount == 3 ? 31 : 29;
  if (context.plugboardWindow != kNoWindow) {
    if (!record.plugboard) {
      context.console.HideWindow(context.plugboardWindow);
    } else if (run().statusShown) {
      context.console.RaiseWindow(context.plugboardWindow);
    }
  }
  ClearStepHistory(mc);
  redraw.redrawFrames = redraw.rebuildTables = redraw.redrawLetters = true;
}

void Applier::RunFirstPass(const char* source, FirstPassText& out) {
  // Every blank marks the next place as the start of a word, however many
  // blanks stand in a row and wherever they stand: "  M4" and "M3  M4" both
  // choose the model the user wrote.
  bool wordStart = true;
  std::size_t i = 0;
  // The text ends at its first character below the blank, or where its
  // storage of 81 characters ends.
  auto at = [&](std::size_t k) -> char {
    return k < kMaxOptionChars && static_cast<unsigned char>(source[k]) >= ' ' ? source[k] : '\0';
  };
  auto upper = [](char ch) -> char {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
  };
  while (at(i) != '\0') {
    const char ch = upper(at(i));
    const char next = upper(at(i + 1));
    if (ch == 'M' && wordStart && AboveBlank(next)) {
      ApplyModel(next);
      i += 2;
      wordStart = true;
      continue;
    }
    out.upper[out.length] = ch;
    out.typed[out.length] = at(i);
    ++out.length;
    wordStart = ch == ' ';
    ++i;
  }
}

void Applier::Normalise(const FirstPassText& in, CanonicalText& out) {
  Reader r{in.upper, in.length};
  while (!r.AtEnd()) {
    const char ch = r.Take();
    if (ch == 'Z') {
      NormaliseTarget(r, in, out);
      continue;
    }
    out.Put(ch);
    switch (ch) {
      case 'W':
        NormaliseWheelOrder(r, out);
        break;
      case 'V':
        NormaliseDelay(r, out);
        break;
      case 'U':
        NormaliseReflector(r, out);
        break;
      case 'S':
        NormalisePlugboard(r, out);
        break;
      case 'R':
        NormaliseLetters(r, out);
        break;
      case 'G':
        if (r.Peek() == '+') {
          NormaliseRandomLetters(out);
        } else {
          NormaliseLetters(r, out);
        }
        break;
      case 'A':
        if (Batch()) NormaliseMessageKey(r, out);
        break;
      default:
        break;
    }
  }
}

void Applier::NormaliseWheelOrder(Reader& in, CanonicalText& out) {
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

void Applier::NormaliseReflector(Reader& in, CanonicalText& out) {
  const MachineRecord& record = RecordOf(machine());
  const bool ends = in.AtEnd();
  const char u = in.Take();
  const bool fitsUkwD = record.ukwD || record.ukwDOnly;
  if (fitsUkwD && !ends && u == 'D') {
    out.Put('D');
    // The pairs end where two letters no longer stand in a row; the blank
    // keeps an option written right after them from being read as a pair.
    for (int pairs = 0; pairs < 13 && IsLetter(in.Peek()) && IsLetter(in.Peek(1)); ++pairs) {
      out.Put(in.Take());
      out.Put(in.Take());
    }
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

void Applier::NormaliseLetters(Reader& in, CanonicalText& out) {
  int k = 0;
  for (; k < SlotCount() && IsLetter(in.Peek()); ++k) out.Put(in.Take());
  for (; k < SlotCount(); ++k) out.Put('A');
}

void Applier::NormaliseRandomLetters(CanonicalText& out) {
  SeedRandom();
  for (int k = 0; k < SlotCount(); ++k) out.Put(IndexLetter(static_cast<Word>(RandomBelow(26))));
}

void Applier::NormalisePlugboard(Reader& in, CanonicalText& out) {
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
    for (int pairs = 0; pairs < 10 && IsLetter(in.Peek()) && IsLetter(in.Peek(1)); ++pairs) {
      out.Put(in.Take());
      out.Put(in.Take());
    }
    out.Put(' ');
    return;
  }
  // A leftover letter is not consumed: it begins the next option here, while
  // the applying pass, taking pairs for as long as two letters stand in a
  // row, reads that option's completed letters as further pairs. So the pairs
  // must be ended by a blank or another non-letter.
  while (IsLetter(in.Peek()) && IsLetter(in.Peek(1))) {
    out.Put(in.Take());
    out.Put(in.Take());
  }
}

void Applier::NormaliseDelay(Reader& in, CanonicalText& out) {
  while (IsDigit(in.Peek())) out.Put(in.Take());
}

void Applier::NormaliseTarget(Reader& in, const FirstPassText& text, CanonicalText& out) {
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
  if (length > 0 && source == OptionSource::kKeyboard)
    KeyboardNameToUtf8(ro.targetName, closeOpenTarget);
  // The name ends after three characters of extension, as the option
  // language says; what follows is read as options. A longer extension
  // typed in a batch run is most likely a slip: it is told on stderr.
  if (Batch() && afterDot == 3 && AboveBlank(in.Peek())) {
    std::size_t rest = 0;
    while (AboveBlank(in.Peek(rest))) ++rest;
    const std::string options(text.typed + in.pos, rest);
    std::fprintf(stderr, "%s: Hinweis: Die Zieldatei ist \"", ProgramName());
    WriteEscaped(stderr, ro.targetName);
    std::fprintf(stderr, "\" (drei Zeichen nach dem Punkt); \"");
    WriteEscaped(stderr, options.c_str());
    std::fprintf(stderr, "\" wird als Optionen gelesen\n");
  }

  // A name that the cut of the option string shortened is not the name the
  // user gave: creating it would write another file.
  if (length > 0 && textCut && in.AtEnd()) {
    closeOpenTarget();
    RefusePath("Der Name der Zieldatei ist l\xC3\xA4nger, als die Optionen fassen:", ro.targetName);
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
  if (length > 0) {
    if (Batch() && context.checkTarget != nullptr) context.checkTarget(ro.targetName);
    CreateFile(ro.targetFile, ro.targetName);
    AssignBuffer(ro.targetFile);
    ro.singleTarget = true;
  } else if (!Batch()) {
    ro.toTarget = false;
  }
}

void Applier::NormaliseMessageKey(Reader& in, CanonicalText& out) {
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
  if (keyFormCount < kMaxOptionChars) keyForms[keyFormCount++] = form;
}

void Applier::Apply(const CanonicalText& canonical) {
  Reader r{canonical.text, canonical.length};
  while (!r.AtEnd()) {
    switch (r.Take()) {
      case 'W':
        ApplyWheelOrder(r);
        break;
      case 'U':
        ApplyReflector(r);
        break;
      case 'R':
        ApplyLetters(r, machine().ringSetting);
        redraw.rebuildTables = true;
        break;
      case 'G':
        ApplyLetters(r, machine().basicSetting);
        for (int i = 1; i <= SlotCount(); ++i) machine().position[i] = machine().basicSetting[i];
        redraw.redrawLetters = true;
        break;
      case 'S':
        ApplyPlugboard(r);
        break;
      case 'V':
        ApplyDelay(r);
        break;
      case 'D':
        run().debug = true;
        break;
      case 'H':
        ShowUsage(context.console, run().interactive, machine());
        if (context.longHelp) ShowPosixAdditions(context.console);
        if (Batch()) Halt();
        break;
      case 'A':
        if (Batch()) ApplyMessageKey(r);
        break;
      default:
        break;
    }
  }
}

void Applier::ApplyWheelOrder(Reader& in) {
  MachineState& mc = machine();
  const MachineRecord& record = RecordOf(mc);
  if (record.greekWheel) mc.wheelOrder[4] = in.Take() == 'C' ? 13 : 12;
  for (int slot = 3; slot >= 1; --slot) {
    const char d = in.Take();
    // The canonical text always holds a digit naming a wheel here; the
    // position number (or the machine's default) stands in should it not.
    const int position = 4 - slot;
    if (!record.libraryWheels) {
      const int digit = IsDigit(d) ? d - '0' : 0;
      mc.wheelOrder[slot] = static_cast<Word>(
          NamesWheel(mc, digit) ? digit : record.defaultOrder[position - 1] - '0');
      continue;
    }
    int wheel = IsDigit(d) ? (d - '0') + record.wheelNumberBase : 0;
    if (wheel < 1 || wheel > kLibraryWheels) wheel = position + record.wheelNumberBase;
    mc.wheelOrder[slot] = static_cast<Word>(wheel);
  }
  AssignNotches(mc, context.wheels);
  redraw.rebuildTables = redraw.redrawLetters = true;
}

void Applier::ApplyReflector(Reader& in) {
  MachineState& mc = machine();
  const MachineRecord& record = RecordOf(mc);
  // A UKW-D in the M4 takes the greek wheel's room, so its window comes and
  // goes with it.
  const bool greekWasOut = record.greekWheel && HasUkwD(mc);
  const char u = in.Take();
  if (u == 'D' && (record.ukwD || record.ukwDOnly)) {
    char letters[26];
    std::size_t pairs = 0;
    while (pairs < 13 && IsLetter(in.Peek()) && IsLetter(in.Peek(1))) {
      letters[2 * pairs] = in.Take();
      letters[2 * pairs + 1] = in.Take();
      ++pairs;
    }
    char wiring[26];
    if (pairs == 0) {
      DefaultUkwD(wiring);
    } else {
      WireUkwD(letters, pairs, wiring);
    }
    FitUkwD(mc, wiring);
  } else {
    const char* letter = u != '\0' ? std::strchr(record.reflectorLetters, u) : nullptr;
    const Word k = letter != nullptr ? static_cast<Word>(letter - record.reflectorLetters) : 0;
    SelectReflector(mc, context.wheels, static_cast<Word>(record.firstReflector + k));
  }
  if (greekWasOut != (record.greekWheel && HasUkwD(mc)))
    redraw.redrawFrames = redraw.redrawLetters = true;
}

void Applier::ApplyLetters(Reader& in, Word* settings) {
  const int n = SlotCount();
  for (int slot = n; slot >= 1; --slot) {
    const Word x = LetterIndex(in.Peek());
    if (x < 26) in.Take();
    settings[slot] = x < 26 ? x : 0;
  }
}

void Applier::ApplyPlugboard(Reader& in) {
  MachineState& mc = machine();
  if (RecordOf(mc).uhr && IsDigit(in.Peek())) {
    ApplyUhr(in);
    return;
  }
  // While the Uhr is in, its plugs hold the sockets; cable pairs are passed
  // over (S* takes the Uhr out).
  const bool uhr = UhrInUse(mc);
  char* board = mc.plugboard;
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

void Applier::ApplyUhr(Reader& in) {
  MachineState& mc = machine();
  Word position = static_cast<Word>(in.Take() - '0');
  if (IsDigit(in.Peek())) position = static_cast<Word>(position * 10 + (in.Take() - '0'));
  char letters[20];
  std::size_t given = 0;
  while (given < 10 && IsLetter(in.Peek()) && IsLetter(in.Peek(1))) {
    letters[2 * given] = in.Take();
    letters[2 * given + 1] = in.Take();
    ++given;
  }
  char pairs[20];
  if (given == 0 && mc.uhrActive) {
    // Only the position: the plugs stay where they are.
    std::memcpy(pairs, mc.uhrPairs, sizeof pairs);
  } else {
    CompleteUhrPairs(letters, given, pairs);
  }
  // The Uhr takes the place of the cables.
  for (int x = 0; x < 26; ++x) mc.plugboard[x] = IndexLetter(static_cast<Word>(x));
  FitUhr(mc, pairs, static_cast<Word>(position % kUhrPositions));
}

void Applier::ApplyDelay(Reader& in) {
  unsigned value = 0;
  while (IsDigit(in.Peek()))
    value = (value * 10u + static_cast<unsigned>(in.Take() - '0')) % 65536u;
  run().delayMs = static_cast<std::uint16_t>(value);
}

// Each A option acts by its own form: its key letters are always its key and
// never read as options, and an A without letters takes nothing after it.
void Applier::ApplyMessageKey(Reader& in) {
  RunOptions& ro = run();
  // An "A" that the normalising pass did not read as an option (a letter
  // the plugboard pairs left over) follows what the earlier ones set.
  const KeyForm form = keyFormNext < keyFormCount ? keyForms[keyFormNext++]
                       : ro.sameLetterKeys        ? KeyForm::kSameLetters
                       : ro.explicitKey           ? KeyForm::kGiven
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

}  // namespace

RedrawSet ApplyOptions(OptionContext& context, const char* text, OptionSource source) {
  Applier applier{context, source};
  // Only this text was cut; the defaults a model option applies were not.
  applier.textCut = context.textCut;
  context.textCut = false;
  FirstPassText first;
  static_assert(sizeof first.upper == kTextSize);
  applier.RunFirstPass(text != nullptr ? text : "", first);
  CanonicalText canonical;
  applier.Normalise(first, canonical);
  applier.Apply(canonical);
  return applier.redraw;
}

}  // namespace tromlex
