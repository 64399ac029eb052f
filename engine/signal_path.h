// The pieces of one key press's signal path, defined once: PressKey walks
// them letter by letter (with its trace), and the batch fast path builds its
// tables from them, so both give the same letters whatever the tables hold
// (wirings from a configuration file need not be permutations, positions
// need not lie in 0-25).
#pragma once

#include "engine/machine_table.h"

namespace tromlex {

// Indices derived from outside data (configuration file, option strings) are
// folded into 0-25 before they touch a table, so no setting can make the
// machine read or write outside one.
inline Word Mod26(unsigned value) { return static_cast<Word>(value % 26); }

// A wiring character as a contact: a letter gives its index; anything else
// (the file may hold blanks, digits, NUL) leaves the contact unwired, and the
// signal passes straight through it.
inline Word WiredContact(char ch, Word contact) {
  Word index = LetterIndex(ch);
  return index < 26 ? index : contact;
}

// Through a wheel (or a reflector with a setting) at position, by its
// offsets: stator contact v in; the contact counted on the wheel itself,
// which the trace shows.
inline Word WheelContact(const Word* offsets, Word position, Word v) {
  Word y = Mod26(v + position);
  return Mod26(y + offsets[y]);
}

// The wheel's contact z back on the stator.
inline Word StatorContact(Word z, Word position) { return Mod26(z + 26 - Mod26(position)); }

inline Word Passage(const Word* offsets, Word position, Word v) {
  return StatorContact(WheelContact(offsets, position, v), position);
}

// What one key press of the machine passes through, read from its record.
struct PathShape {
  bool cog;
  int lastCog;  // 4 when the left wheel carries the reflector on
  bool reflectorTakesPart;
  int wheels;
  bool uhr, plugboard;
  const EntryWheel* entry;
};

PathShape ShapeOf(const MachineState& machine);

// Key letter x (0-25) through the plugboard, or the Uhr in its place.
inline Word PlugIn(const MachineState& machine, const PathShape& shape, Word x) {
  if (shape.uhr) return Mod26(machine.uhrIn[x]);
  return shape.plugboard ? WiredContact(machine.plugboard[x], x) : x;
}

// Key letter (0-25) after the entry wheel, back to the lamp: the Uhr passes
// it the other way.
inline Word PlugOut(const MachineState& machine, const PathShape& shape, Word key) {
  if (shape.uhr) return Mod26(machine.uhrOut[key]);
  return shape.plugboard ? WiredContact(machine.plugboard[key], key) : key;
}

// The reflector, with the setting in slot 4 where it takes part: stator
// contact v in, stator contact out; the contact the trace shows into shown.
inline Word Reflect(const MachineState& machine, const PathShape& shape, Word v, Word& shown) {
  if (shape.reflectorTakesPart) {
    const Word p = machine.position[4];
    shown = WheelContact(machine.forwardOffset[4], p, v);
    return StatorContact(shown, p);
  }
  shown = Mod26(machine.reflector[v]);
  return shown;
}

}  // namespace tromlex
