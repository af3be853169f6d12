#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TorvoProcessor;

// The DEEP view over the deep settings, memories and MIDI learn, with the library page.
class DeepPanel : public juce::Component
{
public:
    explicit DeepPanel (TorvoProcessor& p);
    ~DeepPanel() override;

    // Rebuilds page index (0..6 the tabs, 7 the library); anything else empties the view.
    void show (int index);

    int page = -1;
    int moduleOut[6] { 0, 0, 0, 0, 0, 0 };
    juce::Label* statusLabel = nullptr;

private:
    TorvoProcessor& processor;
};
