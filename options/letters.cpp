// The table of option letters. The usage lines are messages of the
// catalogue; those of models D, M3 and M4 stand again, in their fixed order,
// in the fixed usage text (usage.cpp), and the usage tests hold the two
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
        .usage = Msg::kUsageA,
    },
    {
        .letter = 'D',
        .apply = &OptionPass::ApplyDebug,
        .listed = kBatchMode,
        .usage = Msg::kUsageD,
    },
    {
        .letter = 'G',
        .normalise = &OptionPass::NormaliseBasicSetting,
        .apply = &OptionPass::ApplyBasicSetting,
        .usage = Msg::kUsageG,
    },
    {
        .letter = 'H',
        .apply = &OptionPass::ApplyHelp,
        .listed = kBatchMode,
        .usage = Msg::kUsageH,
    },
    {
        .letter = 'M',
        .choose = &OptionPass::ChooseModel,
        .usage = Msg::kUsageM,
        .furtherUsage = WriteFurtherModelLines,
    },
    {
        .letter = 'R',
        .normalise = &OptionPass::NormaliseLetters,
        .apply = &OptionPass::ApplyRingSetting,
        .usage = Msg::kUsageR,
    },
    {
        .letter = 'S',
        .normalise = &OptionPass::NormalisePlugboard,
        .apply = &OptionPass::ApplyPlugboard,
        .usage = Msg::kUsageS,
        .furtherUsage = WriteFurtherPlugboardLine,
    },
    {
        .letter = 'U',
        .normalise = &OptionPass::NormaliseReflector,
        .apply = &OptionPass::ApplyReflector,
        .usage = Msg::kUsageU,
        .furtherUsage = WriteFurtherReflectorLine,
    },
    {
        .letter = 'V',
        .normalise = &OptionPass::NormaliseDelay,
        .apply = &OptionPass::ApplyDelay,
        .listed = kInteractiveMode,
        .usage = Msg::kUsageV,
    },
    {
        .letter = 'W',
        .normalise = &OptionPass::NormaliseWheelOrder,
        .apply = &OptionPass::ApplyWheelOrder,
        .usage = Msg::kUsageW,
        .furtherUsage = WriteFurtherWheelLine,
    },
    {
        .letter = 'Z',
        .normalise = &OptionPass::NormaliseTarget,
        .normaliseWritesLetter = true,
        .usage = Msg::kUsageZInteractive,
        .batchUsage = Msg::kUsageZBatch,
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
