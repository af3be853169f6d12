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
    if (bild.las (history, kolumnerSomRyms()))
        repaint();
}

void DeepPanel::Drag::paintButton (juce::Graphics& g, bool over, bool down)
{
    auto& lnf = getLookAndFeel();
    lnf.drawButtonBackground (g, *this, findColour (getToggleState() ? buttonOnColourId : buttonColourId), over, down);
    if (bild.tom())
    {
        lnf.drawButtonText (g, *this, over, down);
        return;
    }

    // Whole bars across, at the width the longest history would fill; a semitone a row over
    // at least an octave, so that a single note does not fill the control.
    const auto yta = getLocalBounds().reduced (kKant).toFloat();
    const int ryms = juce::jmax (1, kolumnerSomRyms());
    const float bredd = yta.getWidth() / (float) ryms;
    const int span = juce::jmax (12, bild.hogst - bild.lagst + 1);
    const int botten = bild.lagst - (span - (bild.hogst - bild.lagst + 1)) / 2;
    const float hojd = yta.getHeight() / (float) span;

    // A dark window in the plate, like the panel's displays.
    g.setColour (BalkColours::ground);
    g.fillRoundedRectangle (yta.expanded (2.0f), 3.0f);
    g.setColour (BalkColours::line);
    for (int c = 0; c <= bild.kolumner; c += torvo::Miniatyr::kKolumnerPerTakt)
        g.fillRect (yta.getX() + bredd * (float) c, yta.getY(), 1.0f, yta.getHeight());
    g.setColour (BalkColours::sodium);
    for (int c = 0; c < bild.kolumner; ++c)
        for (int ton = bild.lagst; ton <= bild.hogst; ++ton)
            if (bild.lyser (c, ton))
                g.fillRect (yta.getX() + bredd * (float) c, yta.getBottom() - hojd * (float) (ton - botten + 1),
                            juce::jmax (1.0f, bredd - 1.0f), juce::jmax (1.0f, hojd - 0.5f));
}

void DeepPanel::exportMidi()
{
    const auto file = torvo::exportHistory (*processor.history, processor.ports.clockOutBpm.load(), exportFolder);
    if (file != juce::File() && dragFile)
        dragFile (file);
}
