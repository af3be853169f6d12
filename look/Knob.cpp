/*
 * Draws a rotary slider with its caption and value as text in a 26-pixel strip below it. Attaching
 * binds the slider to a parameter and stores the caption's key; after that each value change
 * repaints the whole component, since the slider has no text box and the value text is painted
 * here.
 */
#include "look/Knob.h"

#include "lang/Sprak.h"
#include "look/BalkLnF.h"

Knob::Knob()
{
    ratt.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    ratt.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The angles run from 225 to 495 degrees, a 270-degree sweep with the gap at the bottom.
    ratt.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    ratt.onValueChange = [this] { repaint(); };
    ratt.setDoubleClickReturnValue (false, 0.0, juce::ModifierKeys::altModifier);
    addAndMakeVisible (ratt);
}

Knob::~Knob()
{
    // The attachment still talks to the slider while it is torn down.
    koppling.reset();
}

void Knob::attach (juce::RangedAudioParameter* p, const juce::String& caption)
{
    // The old attachment goes first: still listening, it would write the new parameter's initial
    // value into the old parameter.
    koppling.reset();
    nyckel = caption;
    if (p != nullptr)
    {
        koppling = std::make_unique<juce::SliderParameterAttachment> (*p, ratt);
        // The default is stored as 0 to 1 but the slider works in the parameter's own units: on a
        // linear 0 to 200 range, 0.5 becomes 100.
        ratt.setDoubleClickReturnValue (true, (double) p->convertFrom0to1 (p->getDefaultValue()),
                                        juce::ModifierKeys::altModifier);
    }
    else // a rebind must not keep the old parameter's default
        ratt.setDoubleClickReturnValue (false, 0.0, juce::ModifierKeys::altModifier);
    repaint();
}

void Knob::resized()
{
    // The 26 must match the strip height in paint, or the slider and the texts overlap.
    ratt.setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - 26));
}

void Knob::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // The caption gets its 12 pixels first: at height 20 the value keeps 8, at height 10 none.
    const int l = juce::jmin (h, 26);
    const int n = juce::jmin (h, 12);

    const auto rubrik = sprak::tr (nyckel);
    const auto varde = ratt.getTextFromValue (ratt.getValue());
    g.setColour (BalkColours::muted);
    g.setFont (BalkLnF::passa (juce::Font (juce::FontOptions (11.0f, juce::Font::plain)), rubrik, (float) w));
    g.drawText (rubrik, juce::Rectangle<int> (0, h - l, w, n), juce::Justification::centred, true);

    // On a knob too small for it, the value is cut rather than drawn over the caption.
    const juce::Rectangle<int> strip (0, h - l + n, w, l - n);
    // The clip holds for the rest of the paint, so the caption has to be drawn before it.
    g.reduceClipRegion (strip);
    g.setColour (BalkColours::text);
    g.setFont (BalkLnF::passa (juce::Font (juce::FontOptions (12.0f, juce::Font::bold)), varde, (float) w));
    g.drawText (varde, strip, juce::Justification::centred, true);
}
