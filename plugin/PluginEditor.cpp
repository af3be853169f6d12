#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <utility>

namespace
{
constexpr int kB = TorvoPanel::kBredd, kH = TorvoPanel::kHojd;
} // namespace

TorvoEditor::TorvoEditor (TorvoProcessor& p) : juce::AudioProcessorEditor (p), panel (p)
{
    addAndMakeVisible (panel);
    // Spares the host's window painting its background under the panel on every running frame.
    setOpaque (true);
    // What a host's frame shows around the panel where it keeps its shape: a face of the panel's
    // own, not a black hole.
    setColour (juce::ResizableWindow::backgroundColourId, BalkColours::panel);

    // The host's createEditor only constructs the editor, so the window set-up is done here.
    grans.setSizeLimits (kB / 2, kH / 2, kB * 3 / 2, kH * 3 / 2);
    grans.setFixedAspectRatio ((double) kB / (double) kH);
    setConstrainer (&grans);
    setResizable (true, true);
    DeepPanel::lamnaTangenter (*this);
    // Only a click puts the caret in a field: a window that gains the keyboard leaves it with the
    // host's keys rather than handing it to the first field.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    addMouseListener (this, true);

    const auto* skarm = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const float s = skala (p.parameters.tillstand(), skarm != nullptr ? skarm->userArea : juce::Rectangle<int>());
    const juce::Rectangle<int> storlek (getX(), getY(), (int) std::nearbyint ((float) kB * s),
                                        (int) std::nearbyint ((float) kH * s));
    if (p.wrapperType != juce::AudioProcessor::wrapperType_VST3)
    {
        setBounds (storlek);
        ready = true;
        return;
    }
    // A VST3 host may take the size it reads on placing the editor as its window's smallest: the
    // editor is placed at the smallest size and takes its own just after.
    egenStorlek = storlek;
    setBounds (storlek.withSize (kB / 2, kH / 2));
}

void TorvoEditor::parentHierarchyChanged()
{
    if (egenStorlek.isEmpty() || getPeer() == nullptr)
        return;
    juce::MessageManager::callAsync ([e = juce::Component::SafePointer<TorvoEditor> (this)] {
        if (e == nullptr || e->egenStorlek.isEmpty())
            return;
        e->setBounds (std::exchange (e->egenStorlek, {}));
        e->ready = true;
    });
}

TorvoEditor::~TorvoEditor() = default;

float TorvoEditor::skala (const juce::ValueTree& state, juce::Rectangle<int> skarm)
{
    if (! state.hasProperty ("skala"))
        return startSkala (skarm);
    const float s = (float) (double) state.getProperty ("skala");
    return std::isfinite (s) ? juce::jlimit (0.5f, 1.5f, s) : startSkala (skarm);
}

float TorvoEditor::startSkala (juce::Rectangle<int> skarm)
{
    if (skarm.isEmpty())
        return 0.85f;
    // A title bar and a window frame, as most desktops draw them.
    const float s = juce::jmin ((float) (skarm.getWidth() - 32) / (float) kB,
                                (float) (skarm.getHeight() - 64) / (float) kH);
    // Just below the fit, so that rounding to whole pixels never grows past it.
    return juce::jlimit (0.5f, 1.5f, std::floor (s * 100.0f) / 100.0f);
}

juce::Rectangle<int> TorvoEditor::iRummet (juce::Rectangle<int> b, juce::Rectangle<int> previous,
                                           juce::Rectangle<int> room, bool top, bool left)
{
    const double ratio = (double) kB / (double) kH;
    const int maxW = left ? b.getRight() - room.getX() : room.getRight() - b.getX();
    const int maxH = top ? b.getBottom() - room.getY() : room.getBottom() - b.getY();
    const int w = juce::jmax (kB / 2, juce::jmin (b.getWidth(), maxW, (int) std::floor ((double) maxH * ratio)));
    if (w >= b.getWidth())
        return b;
    const int h = (int) std::lround ((double) w / ratio);
    return { left ? previous.getRight() - w : b.getX(), top ? previous.getBottom() - h : b.getY(), w, h };
}

juce::Rectangle<int> TorvoEditor::innanfor (juce::Rectangle<int> given)
{
    const int w = juce::jmin (given.getWidth(), (int) std::floor ((double) given.getHeight() * kB / kH));
    return given.withSize (w, (int) std::floor ((double) w * kH / kB));
}

void TorvoEditor::Grans::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                      const juce::Rectangle<int>& limits, bool top, bool left, bool bottom, bool right)
{
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, top, left, bottom, right);

    // The window around the editor: a host's or the standalone's title bar, borders and frame.
    auto* parent = editor.getParentComponent();
    const auto here = parent != nullptr ? parent->localAreaToGlobal (previous) : previous;
    auto* window = editor.getTopLevelComponent();
    auto outer = window->getScreenBounds();
    if (auto* peer = window->getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            outer = frame->addedTo (outer);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (here);
    if (display == nullptr)
        return;
    const juce::BorderSize<int> around (here.getY() - outer.getY(), here.getX() - outer.getX(),
                                        outer.getBottom() - here.getBottom(), outer.getRight() - here.getRight());
    const auto room = around.subtractedFrom (display->userArea) - (here.getPosition() - previous.getPosition());
    bounds = iRummet (bounds, previous, room, top, left);
}

void TorvoEditor::mouseDown (const juce::MouseEvent& e)
{
    // A click anywhere but on what keys type into or step through gives the keyboard back.
    for (auto* c = e.eventComponent; c != nullptr && c != this; c = c->getParentComponent())
        if (c->getWantsKeyboardFocus())
            return;
    if (auto* fokus = juce::Component::getCurrentlyFocusedComponent(); fokus != nullptr && isParentOf (fokus))
        fokus->giveAwayKeyboardFocus();
}

void TorvoEditor::paint (juce::Graphics& g)
{
    // Only the sliver the scaled panel leaves at the right and bottom edges.
    g.excludeClipRegion (getLocalArea (&panel, panel.getLocalBounds().toFloat()).toNearestIntEdges().reduced (1));
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void TorvoEditor::resized()
{
    panel.setBounds (0, 0, kB, kH);
    // Whatever shape the host gives the window, the whole panel inside it.
    const float scale = (float) innanfor (getLocalBounds()).getWidth() / (float) kB;
    panel.setTransform (juce::AffineTransform::scale (scale));
    if (ready && getWidth() > 0)
        panel.processor.parameters.tillstand().setProperty ("skala", scale, nullptr);
}
