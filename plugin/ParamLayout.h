#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace torvo
{
// The parameters hosts see, built from the engine's settings.
juce::AudioProcessorValueTreeState::ParameterLayout layout();
} // namespace torvo
