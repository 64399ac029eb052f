#include "engine/machine_table.h"
#include "engine/ukw_d.h"
#include "options/options.h"
#include "runtime/messages.h"

#include <cstring>

namespace tromlex {

namespace {

// The labels line up in every language: 13 characters and ": " (the
// plugboard's and the target's without the blank), so that the values
// stand in one column, also in the 19 columns of the status window.
constexpr unsigned kLabelColumns = 15;
static_assert(SameColumnsEverywhere(Msg::kReportModel, kLabelColumns) &&
              SameColumnsEverywhere(Msg::kReportMessageKey, kLabelColumns) &&
              SameColumnsEverywhere(Msg::kReportBasicSetting, kLabelColumns) &&
              SameColumnsEverywhere(Msg::kReportReflector, kLabelColumns) &&
              SameColumnsEverywhere(Msg::kReportWheelOrder, kLabelColumns) &&
              SameColumnsEverywhere(Msg::kReportRingSetting, kLabelColumns) &&
              SameColumnsEverywhere(Msg::kReportTurnovers, kLabelColumns) &&
              SameColumnsEverywhere(Msg::kReportPlugboard, kLabelColumns - 1) &&
              SameColumnsEverywhere(Msg::kReportTarget, kLabelColumns - 1) &&
              SameColumnsEverywhere(Msg::kReportSource, kLabelColumns + 2));
static_assert(MaxColumns(Msg::kReportNoTarget) <= 19, "the status window's width");

// The plugboard pairs in the order of their earlier letter, each once. The
// scratch copy passes over the partner of a pair already written; an entry
// that is no letter (a machine never set up) counts as a free socket.
template <typename Emit>
int ForEachPair(const MachineState& machine, Emit emit) {
  char scratch[26];
  for (int x = 0; x < 26; ++x) scratch[x] = machine.plugboard[x];
  int pairs = 0;
  for (Word p = 0; p < 26; ++p) {
    const Word q = LetterIndex(scratch[p]);
    if (q >= 26 || q == p) continue;
    emit(p < q ? p : q, p < q ? q : p);
    scratch[q] = IndexLetter(q);
    ++pairs;
  }
  return pairs;
}

void WriteLetters(Console& console, const Word* settings, int n) {
  for (int slot = n; slot >= 1; --slot) console.WriteChar(IndexLetter(settings[slot] % 26));
}

char NotchMark(const Word* notch) {
  if (notch[1] >= 26) return '-';
  if (notch[2] >= 26) return IndexLetter(notch[1]);
  return '2';
}

// The further machines carry at up to 17 letters: one character a wheel
// still, its letter for one, the count for two to nine, "+" for more (the
// wiring view marks every one).
char TurnoverMark(const MachineState& machine, int slot) {
  const int count = TurnoverCount(machine, slot);
  if (count == 0) return '-';
  if (count == 1) {
    for (Word p = 0; p < 26; ++p)
      if (AtTurnover(machine, slot, p)) return IndexLetter(p);
  }
  return count <= 9 ? static_cast<char>('0' + count) : '+';
}

char ModelMark(const MachineState& machine) { return RecordOf(machine).modelChar; }

char ReflectorMark(const MachineState& machine) {
  if (HasUkwD(machine)) return 'D';
  const MachineRecord& record = RecordOf(machine);
  // A machine with one reflector shows it as model D does.
  const std::size_t letters = std::strlen(record.reflectorLetters);
  const std::size_t k = static_cast<std::size_t>(machine.reflectorChoice - record.firstReflector);
  return machine.reflectorChoice >= record.firstReflector && k < letters
             ? record.reflectorLetters[k]
             : '0';
}

void WriteWheelMark(Console& console, const MachineState& machine, int slot) {
  const Word wheel = machine.wheelOrder[slot];
  const MachineRecord& record = RecordOf(machine);
  if (slot == 4 && record.greekWheel) {
    // A UKW-D stands where the greek wheel stood.
    console.WriteChar(HasUkwD(machine) ? '-' : IndexLetter(static_cast<Word>(wheel - 11) % 26));
  } else if (slot == 4 && !SlotHoldsWheel(machine, 4)) {
    console.WriteChar(' ');  // the reflector's place
  } else {
    console.WriteNumber(static_cast<long>(wheel) - record.wheelNumberBase, 1);
  }
}

}  // namespace

void WriteSettingsReport(Console& console, const MachineState& machine, const RunOptions& run) {
  const int n = SettingPlaces(machine);
  const bool further = RecordOf(machine).turnoverMarks;

  WriteMessage(console, Msg::kReportModel);
  console.WriteChar(ModelMark(machine));
  console.WriteLine();

  if (run.explicitKey) {
    WriteMessage(console, Msg::kReportMessageKey);
    WriteLetters(console, run.messageKey, n);
    console.WriteLine();
  }

  WriteMessage(console, Msg::kReportBasicSetting);
  WriteLetters(console, machine.basicSetting, n);
  console.WriteLine();

  WriteMessage(console, Msg::kReportReflector);
  console.WriteChar(ReflectorMark(machine));
  if (!run.interactive && HasUkwD(machine)) {
    // The twelve plugged pairs as the key sheet lists them; the status
    // window has no room for them, the wiring view shows the wiring.
    char pairs[24];
    UkwDGermanPairs(machine.ukwDWiring, pairs);
    for (std::size_t k = 0; k + 1 < sizeof pairs; k += 2) {
      console.WriteChar(' ');
      console.WriteChar(pairs[k]);
      console.WriteChar(pairs[k + 1]);
    }
  }
  console.WriteLine();

  WriteMessage(console, Msg::kReportWheelOrder);
  for (int slot = n; slot >= 1; --slot) WriteWheelMark(console, machine, slot);
  console.WriteLine();

  WriteMessage(console, Msg::kReportRingSetting);
  WriteLetters(console, machine.ringSetting, n);
  console.WriteLine();

  WriteMessage(console, Msg::kReportTurnovers);
  for (int slot = n; slot >= 1; --slot)
    console.WriteChar(further ? TurnoverMark(machine, slot) : NotchMark(machine.notch[slot]));
  console.WriteLine();

  if (!run.interactive && HasPlugboard(machine)) {
    WriteMessage(console, Msg::kReportPlugboard);
    if (UhrInUse(machine)) {
      // The Uhr's plugs in their order: 1a with 1b, 2a with 2b, ...
      console.WriteString(" Uhr ");
      console.WriteNumber(machine.uhrPosition / 10, 1);
      console.WriteNumber(machine.uhrPosition % 10, 1);
      for (int k = 0; k < 10; ++k) {
        console.WriteString(" (");
        console.WriteChar(machine.uhrPairs[2 * k]);
        console.WriteChar(machine.uhrPairs[2 * k + 1]);
        console.WriteChar(')');
      }
    } else {
      ForEachPair(machine, [&](Word a, Word b) {
        console.WriteString(" (");
        console.WriteChar(IndexLetter(a));
        console.WriteChar(IndexLetter(b));
        console.WriteChar(')');
      });
    }
    console.WriteLine();
  }

  WriteMessage(console, Msg::kReportTarget);
  if (run.interactive) console.WriteLine();
  if (run.singleTarget) {
    console.WriteString(" <");
    console.WriteName(run.targetName, sizeof run.targetName);
    console.WriteChar('>');
  } else if (run.toTarget) {
    console.WriteString(" <MULTI>");
  } else {
    WriteMessage(console, Msg::kReportNoTarget);
  }
}

void WritePlugboardPairs(Console& console, const MachineState& machine) {
  if (UhrInUse(machine)) {
    // The Uhr's ten pairs in plug order and its position fill eleven of the
    // thirteen entries.
    for (int k = 0; k < 10; ++k) {
      console.WriteChar(' ');
      console.WriteChar(machine.uhrPairs[2 * k]);
      console.WriteString(":=:");
      console.WriteChar(machine.uhrPairs[2 * k + 1]);
      console.WriteChar(' ');
    }
    console.WriteString(" Uhr ");
    console.WriteNumber(machine.uhrPosition / 10, 1);
    console.WriteNumber(machine.uhrPosition % 10, 1);
    for (int k = 11; k < 13; ++k) console.WriteString("  :=:  ");
    return;
  }
  const int pairs = ForEachPair(machine, [&](Word a, Word b) {
    console.WriteChar(' ');
    console.WriteChar(IndexLetter(a));
    console.WriteString(":=:");
    console.WriteChar(IndexLetter(b));
    console.WriteChar(' ');
  });
  for (int k = pairs; k < 13; ++k) console.WriteString("  :=:  ");
}

}  // namespace tromlex
