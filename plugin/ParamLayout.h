#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace torvo
{
// The parameters hosts see, in their order, built from the engine's settings.
std::vector<std::unique_ptr<juce::RangedAudioParameter>> layout();
} // namespace torvo
