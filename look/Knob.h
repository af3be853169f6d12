#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Knob : public juce::Component
{
public:
    Knob();
    ~Knob() override;

    // Rebinding is allowed; the caption is a Swedish key.
    // None for a null parameter.
    void attach (juce::RangedAudioParameter* parameter, const juce::String& caption);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Open so owners can set its value text and scale colour.
    juce::Slider ratt;

    const juce::String& rubrik() const noexcept { return nyckel; }

private:
    juce::String nyckel;
    std::unique_ptr<juce::SliderParameterAttachment> koppling;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
