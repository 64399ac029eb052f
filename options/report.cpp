#include "options/options.h"

namespace tromlex {

namespace {

int SlotCount(const MachineState& machine) { return machine.wheelCount == 4 ? 4 : 3; }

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

}  // namespace

void WriteSettingsReport(Console& console, const MachineState& machine, const RunOptions& run) {
  const int n = SlotCount(machine);

  console.WriteString("Modell       : ");
  console.WriteChar(machine.isModelD ? 'D' : machine.isModelM4 ? '4' : '3');
  console.WriteLine();

  if (run.explicitKey) {
    console.WriteString("Startstellung: ");
    WriteLetters(console, run.messageKey, n);
    console.WriteLine();
  }

  console.WriteString("Grundstellung: ");
  WriteLetters(console, machine.basicSetting, n);
  console.WriteLine();

  console.WriteString("Umkehrwalze  : ");
  if (machine.isModelD) {
    console.WriteChar('0');
  } else {
    const Word r = machine.isModelM4 ? static_cast<Word>(machine.reflectorChoice - 2)
                                     : machine.reflectorChoice;
    console.WriteChar(IndexLetter(r % 26));
  }
  console.WriteLine();

  console.WriteString("Walzenlage   : ");
  for (int slot = n; slot >= 1; --slot) {
    const Word wheel = machine.wheelOrder[slot];
    if (slot == 4 && machine.isModelM4) {
      console.WriteChar(IndexLetter(static_cast<Word>(wheel - 11) % 26));
    } else if (slot == 4 && machine.isModelD) {
      console.WriteChar(' ');
    } else if (machine.isModelD) {
      console.WriteNumber(static_cast<long>(wheel) - 8, 1);
    } else {
      console.WriteNumber(wheel, 1);
    }
  }
  console.WriteLine();

  console.WriteString("Ringstellung : ");
  WriteLetters(console, machine.ringSetting, n);
  console.WriteLine();

  console.WriteString("Kerben       : ");
  for (int slot = n; slot >= 1; --slot) console.WriteChar(NotchMark(machine.notch[slot]));
  console.WriteLine();

  if (!run.interactive && !machine.isModelD) {
    console.WriteString("Steckerbrett :");
    ForEachPair(machine, [&](Word a, Word b) {
      console.WriteString(" (");
      console.WriteChar(IndexLetter(a));
      console.WriteChar(IndexLetter(b));
      console.WriteChar(')');
    });
    console.WriteLine();
  }

  console.WriteString("Zieldatei    :");
  if (run.interactive) console.WriteLine();
  if (run.singleTarget) {
    console.WriteString(" <");
    console.WriteName(run.targetName, sizeof run.targetName);
    console.WriteChar('>');
  } else if (run.toTarget) {
    console.WriteString(" <MULTI>");
  } else {
    console.WriteString(" <KEINE>");
  }
}

void WritePlugboardPairs(Console& console, const MachineState& machine) {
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
