#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TorvoProcessor;

class TorvoEditor : public juce::AudioProcessorEditor
{
public:
    explicit TorvoEditor (TorvoProcessor& p);
    void paint (juce::Graphics& g) override;

private:
    TorvoProcessor& processor;
};
