#pragma once

#include "engine/ParamTabell.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace torvo
{
// Where the hosts' texts read RANGE 5V and SYNK: set by the processor once its parameters exist,
// before any host asks; until then, and for a layout without a processor, the defaults.
struct TextKallor
{
    Raw range5 = nullptr, synk = nullptr;

    TextLage lage() const;
};

// The parameters hosts see, in their order, built from the engine's settings; their texts are the
// panel's in English. The sources outlive the parameters (the processor holds both); without
// them the texts read the defaults.
std::vector<std::unique_ptr<juce::RangedAudioParameter>> layout (const TextKallor* kallor = nullptr);
} // namespace torvo
