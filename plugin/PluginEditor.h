#pragma once

#include "editor/TorvoPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class TorvoProcessor;

// The window content: one fixed-size panel, scaled as a whole to the window.
class TorvoEditor : public juce::AudioProcessorEditor
{
public:
    explicit TorvoEditor (TorvoProcessor& p);
    ~TorvoEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The stored window scale, default 0.85, kept to 0.5..1.5.
    static float skala (const juce::ValueTree& state);

    TorvoPanel panel;
    bool ready = false;
};
