#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

TorvoEditor::TorvoEditor (TorvoProcessor& p) : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (1290, 780);
}

void TorvoEditor::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2b2d30), 0.0f, 0.0f, juce::Colour (0xff17181a), 0.0f,
                                             r.getBottom(), false));
    g.fillAll();
    g.setColour (juce::Colour (0xffe6c997));
    g.setFont (juce::FontOptions (44.0f, juce::Font::bold));
    g.drawText ("TORVO", r.withHeight (90.0f), juce::Justification::centred);
    g.setFont (juce::FontOptions (18.0f));
    g.drawText (juce::String (processor.getNumPrograms()) + " programs", r.withTrimmedTop (90.0f).withHeight (30.0f),
                juce::Justification::centred);
}
