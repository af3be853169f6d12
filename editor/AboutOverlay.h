#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AboutOverlay : public juce::Component
{
public:
    AboutOverlay (const juce::String& name, const juce::String& subtitle);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // The story in the current language, as it is laid out on the card.
    static juce::AttributedString berattelse();
    // Lays the story out at the column's width, each run in its own colour.
    static void lagUt (juce::TextLayout& layout, const juce::AttributedString& story);

    static constexpr int kKortB = 680, kKortH = 520, kSpalt = 592, kTextH = 318;

private:
    juce::String namn, undertitel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};
