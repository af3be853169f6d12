#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <cmath>

namespace
{
constexpr int kB = TorvoPanel::kBredd, kH = TorvoPanel::kHojd;
} // namespace

TorvoEditor::TorvoEditor (TorvoProcessor& p) : juce::AudioProcessorEditor (p), panel (p)
{
    addAndMakeVisible (panel);
    // Spares the host's window painting its background under the panel on every running frame.
    setOpaque (true);

    // The host's createEditor only constructs the editor, so the window set-up is done here.
    setResizable (true, true);
    setResizeLimits (kB / 2, kH / 2, kB * 3 / 2, kH * 3 / 2);
    if (auto* c = getConstrainer())
        c->setFixedAspectRatio ((double) kB / (double) kH);

    const float s = skala (p.parameters.state);
    setBounds (getX(), getY(), (int) std::nearbyint ((float) kB * s), (int) std::nearbyint ((float) kH * s));
    ready = true;
}

TorvoEditor::~TorvoEditor() = default;

float TorvoEditor::skala (const juce::ValueTree& state)
{
    const float s = (float) (double) state.getProperty ("skala", 0.85);
    return std::isfinite (s) ? juce::jlimit (0.5f, 1.5f, s) : 0.85f;
}

void TorvoEditor::paint (juce::Graphics& g)
{
    // Only the sliver the scaled panel leaves at the right and bottom edges.
    g.excludeClipRegion (getLocalArea (&panel, panel.getLocalBounds().toFloat()).toNearestIntEdges()
                             .reduced (1));
    g.fillAll (BalkColours::ground);
}

void TorvoEditor::resized()
{
    panel.setBounds (0, 0, kB, kH);
    const float scale = (float) getWidth() / (float) kB;
    panel.setTransform (juce::AffineTransform::scale (scale));
    if (ready && getWidth() > 0)
        panel.processor.parameters.state.setProperty ("skala", scale, nullptr);
}
