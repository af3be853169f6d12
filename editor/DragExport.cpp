#include "editor/DeepPanel.h"

#include "look/BalkColours.h"
#include "plugin/PluginProcessor.h"

void DeepPanel::Drag::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    juce::TextButton::mouseDown (e);
}

void DeepPanel::Drag::mouseDrag (const juce::MouseEvent& e)
{
    // The button's own drag handling is left out on purpose: the press belongs to the export.
    if (dragging || e.getDistanceFromDragStart() < 6)
        return;
    dragging = true;
    if (onDragOut)
        onDragOut();
}

DeepPanel::Drag::Drag()
{
    rulle.setInterceptsMouseClicks (false, false);
    addChildComponent (rulle);
}

void DeepPanel::Drag::resized()
{
    rulle.setBounds (getLocalBounds().reduced (kKant));
}

int DeepPanel::Drag::kolumnerSomRyms() const
{
    const float bredd = (float) (getWidth() - 2 * kKant);
    const int takter = (int) (bredd / (kMinstaKolumn * torvo::Miniatyr::kKolumnerPerTakt));
    return takter * torvo::Miniatyr::kKolumnerPerTakt;
}

void DeepPanel::Drag::folj (const torvo::MidiHistory& history)
{
    // While nothing plays the picture stands: the ring is read only after new output.
    if (history.writeIndex.load() == bild.last)
        return;
    const auto fore = bild.tand;
    const int kolumner = bild.kolumner;
    if (! bild.las (history, kolumnerSomRyms()) || (kolumner == bild.kolumner && fore == bild.tand))
        return;
    if (bild.tom() == rulle.isVisible())
    {
        rulle.setVisible (! bild.tom());
        repaint();
    }
    else
        rulle.repaint();
}

void DeepPanel::Drag::paintButton (juce::Graphics& g, bool over, bool down)
{
    auto& lnf = getLookAndFeel();
    lnf.drawButtonBackground (g, *this, findColour (getToggleState() ? buttonOnColourId : buttonColourId), over, down);
    if (bild.tom())
        lnf.drawButtonText (g, *this, over, down);
}

void DeepPanel::Drag::Rulle::paint (juce::Graphics& g)
{
    // Whole bars across, at the width the longest history would fill; a semitone a row over
    // at least an octave, so that a single note does not fill the control.
    const auto& bild = drag.bild;
    g.fillAll (BalkColours::ground);
    const int ryms = juce::jmax (1, drag.kolumnerSomRyms());
    const float bredd = (float) getWidth() / (float) ryms;
    const int span = juce::jmax (12, bild.hogst - bild.lagst + 1);
    const int botten = bild.lagst - (span - (bild.hogst - bild.lagst + 1)) / 2;
    const float hojd = (float) getHeight() / (float) span;
    auto x = [bredd] (int c) { return juce::roundToInt (bredd * (float) c); };

    g.setColour (BalkColours::line);
    for (int c = 0; c <= bild.kolumner; c += torvo::Miniatyr::kKolumnerPerTakt)
        g.fillRect (x (c), 0, 1, getHeight());
    // One rectangle for each run of lit sixteenths of a note, on whole pixels.
    g.setColour (BalkColours::sodium);
    for (int ton = bild.lagst; ton <= bild.hogst; ++ton)
    {
        const int y0 = getHeight() - juce::roundToInt (hojd * (float) (ton - botten + 1));
        const int h = juce::jmax (1, getHeight() - juce::roundToInt (hojd * (float) (ton - botten)) - y0);
        for (int c = 0; c < bild.kolumner; ++c)
        {
            if (! bild.lyser (c, ton))
                continue;
            const int fran = c;
            while (c + 1 < bild.kolumner && bild.lyser (c + 1, ton))
                ++c;
            g.fillRect (x (fran), y0, juce::jmax (1, x (c + 1) - x (fran) - 1), h);
        }
    }
}

void DeepPanel::exportMidi()
{
    const auto file = torvo::exportHistory (*processor.history, processor.ports.clockOutBpm.load(), exportFolder);
    if (file != juce::File() && dragFile)
        dragFile (file);
}
