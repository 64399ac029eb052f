// The table of option letters. The usage lines are code page 437 bytes;
// those of models D, M3 and M4 stand again, in their fixed order, in the
// specified usage text (usage.cpp), and the usage tests hold the two
// together.
#include "options/option_letters.h"
#include "options/option_pass.h"

namespace tromlex {

namespace {

constexpr OptionLetter kLetters[] = {
    {
        .letter = 'A',
        .acts = kBatchMode,
        .normalise = &OptionPass::NormaliseMessageKey,
        .apply = &OptionPass::ApplyMessageKey,
        .listed = kBatchMode,
        .usage = " Av[=|[a]bcd] Auto-Schl\x81\xE1ler  v::=1/2  a,b,c,d::=A/.../Z",
    },
    {
        .letter = 'D',
        .apply = &OptionPass::ApplyDebug,
        .listed = kBatchMode,
        .usage = " D            Debug-Modus",
    },
    {
        .letter = 'G',
        .normalise = &OptionPass::NormaliseBasicSetting,
        .apply = &OptionPass::ApplyBasicSetting,
        .usage = " G(+|[a]bcd)  Grundstellung   a,b,c,d::=A/.../Z",
    },
    {
        .letter = 'H',
        .apply = &OptionPass::ApplyHelp,
        .listed = kBatchMode,
        .usage = " H            Hilfe",
    },
    {
        .letter = 'M',
        .choose = &OptionPass::ChooseModel,
        .usage = " Mm           Modell          m::=D/3/4",
        .furtherUsage = WriteFurtherModelLines,
    },
    {
        .letter = 'R',
        .normalise = &OptionPass::NormaliseLetters,
        .apply = &OptionPass::ApplyRingSetting,
        .usage = " R[a]bcd      Ringstellung    a,b,c,d::=A/.../Z",
    },
    {
        .letter = 'S',
        .normalise = &OptionPass::NormalisePlugboard,
        .apply = &OptionPass::ApplyPlugboard,
        .usage = " S[*]{pq}     Steckerbrett    p,q::=A/.../Z",
        .furtherUsage = WriteFurtherPlugboardLine,
    },
    {
        .letter = 'U',
        .normalise = &OptionPass::NormaliseReflector,
        .apply = &OptionPass::ApplyReflector,
        .usage = " Uu           Umkehrwalze     u::=0/B/C",
        .furtherUsage = WriteFurtherReflectorLine,
    },
    {
        .letter = 'V',
        .normalise = &OptionPass::NormaliseDelay,
        .apply = &OptionPass::ApplyDelay,
        .listed = kInteractiveMode,
        .usage = " Vt           Verz\x94gerung     t::=0/.../65535 (Def.: 500ms)",
    },
    {
        .letter = 'W',
        .normalise = &OptionPass::NormaliseWheelOrder,
        .apply = &OptionPass::ApplyWheelOrder,
        .usage = " W[w]xyz      Walzenlage      w::=B/C  x,y,z::=1/.../8",
        .furtherUsage = WriteFurtherWheelLine,
    },
    {
        .letter = 'Z',
        .normalise = &OptionPass::NormaliseTarget,
        .normaliseWritesLetter = true,
        .usage = " Z[d]         Zieldatei       d::=<Dateiname>",
        .batchUsage = " Z[d|z]       Zieldatei       d::=<Dateiname>  z::=<Anzahl>",
    },
};

}  // namespace

std::span<const OptionLetter> OptionLetters() { return kLetters; }

const OptionLetter* FindOptionLetter(char ch) {
  for (const OptionLetter& row : kLetters)
    if (row.letter == ch) return &row;
  return nullptr;
}

}  // namespace tromlex
