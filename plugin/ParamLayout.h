#pragma once

#include "engine/ParamTabell.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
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

// A parameter's value in plain units, as the processor reads it: each of the layout's parameters
// holds one and sets it with its own value, before anyone hears of the change. A value that
// rounds to the one held is not taken, and what moved is marked for the tree of values
// (Parametrar), as the framework's tree of parameters keeps them.
struct RaaVarde
{
    std::atomic<float> varde { 0.0f };
    std::atomic<bool> flyttad { true }, tagen { false };

    void ta (float v)
    {
        if (tagen.load() && juce::approximatelyEqual (varde.load(), v))
            return;
        varde.store (v);
        tagen.store (true);
        flyttad.store (true);
    }
};

// Null for a parameter not made by the layout.
inline RaaVarde* raaVarde (juce::AudioProcessorParameter* p)
{
    return dynamic_cast<RaaVarde*> (p);
}

// The parameters hosts see, in their order, built from the engine's settings; their texts are the
// panel's in English. The sources outlive the parameters (the processor holds both); without
// them the texts read the defaults.
std::vector<std::unique_ptr<juce::RangedAudioParameter>> layout (const TextKallor* kallor = nullptr);
} // namespace torvo
