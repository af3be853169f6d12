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
    // Heard for every click inside the editor (it listens to its own children).
    void mouseDown (const juce::MouseEvent& e) override;
    void parentHierarchyChanged() override;

    // The stored window scale, kept to 0.5..1.5; without one, the start scale for the screen.
    static float skala (const juce::ValueTree& state, juce::Rectangle<int> skarm);
    // The largest scale at which the window, with room for a title bar and frame, fits the screen
    // area; 0.85 when there is no screen.
    static float startSkala (juce::Rectangle<int> skarm);
    // Bounds b, shrunk at the fixed aspect ratio until they fit the room; the edges not dragged stay.
    // The largest rectangle of the panel's shape inside given, at its top left.
    static juce::Rectangle<int> innanfor (juce::Rectangle<int> given);
    static juce::Rectangle<int> iRummet (juce::Rectangle<int> b, juce::Rectangle<int> previous,
                                         juce::Rectangle<int> room, bool top, bool left);

    TorvoPanel panel;
    bool ready = false;
    // The size a VST3 editor takes once its host has placed it; empty once taken.
    juce::Rectangle<int> egenStorlek;

private:
    // Keeps the corner's drag on the screen: the fixed aspect ratio would otherwise grow the window
    // past the bottom, where the corner can no longer be reached.
    struct Grans : juce::ComponentBoundsConstrainer
    {
        explicit Grans (juce::Component& e) : editor (e) {}
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                          const juce::Rectangle<int>& limits, bool top, bool left, bool bottom, bool right) override;
        juce::Component& editor;
    };
    Grans grans { *this };
};
