#pragma once

#include "look/BalkColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

class BalkLnF : public juce::LookAndFeel_V4
{
public:
    BalkLnF();

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawLabel (juce::Graphics& g, juce::Label& label) override;

    // The smallest text height on the panel: 9 pixels on the screen at the window's default scale 0.85.
    static constexpr float kMinsta = 10.6f;
    // The font at most as tall as given, made smaller (never below kMinsta) until text fits the width:
    // smaller text reads, text squeezed sideways does not.
    static juce::Font passa (juce::Font font, const juce::String& text, float width);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BalkLnF)
};

namespace tele
{
void metal (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour base, float cornerSize);
void screw (juce::Graphics& g, float cx, float cy, float slotAngle);
void dial (juce::Graphics& g, float cx, float cy, float radius, float angle, float startAngle, float endAngle,
           juce::Colour scaleColour);
} // namespace tele

// Title and subtitle are Swedish keys, translated at paint time.
void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, const juce::String& subtitle);
