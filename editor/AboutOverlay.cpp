/*
 * Draws a card centred on a dimmed background, with a heading, a story in coloured runs and a
 * footer, and hides it at a click anywhere on the component. Most texts come from a shared word
 * list by number, and they pass through the translation call at each paint, so no translated text
 * is kept here. berattelse() builds the story, lagUt() lays it out and restores the run colours,
 * and paint() calls both in that order. The card has a fixed size, so a smaller component cuts it
 * off at the edges.
 */
#include "editor/AboutOverlay.h"

#include "lang/Sprak.h"
#include "look/BalkColours.h"

namespace
{
// The club's name reads the same in both languages.
const char* const kKlubb = "SLIPEN";

juce::Font plain (float h)
{
    return juce::Font (juce::FontOptions (h, juce::Font::plain));
}

juce::Font bold (float h)
{
    return juce::Font (juce::FontOptions (h, juce::Font::bold));
}

// Numbers count from 1, so ord (37) reads kOrdlista[36]; nummer has to lie between 1 and the
// list's length. It returns the Swedish entry, the form in which this file hands texts to
// sprak::tr().
const char* ord (int nummer)
{
    return sprak::kOrdlista[nummer - 1].sv;
}
} // namespace

AboutOverlay::AboutOverlay (const juce::String& name, const juce::String& subtitle) : namn (name), undertitel (subtitle)
{}

void AboutOverlay::mouseDown (const juce::MouseEvent&)
{
    setVisible (false);
}

juce::AttributedString AboutOverlay::berattelse()
{
    using namespace BalkColours;
    juce::AttributedString s;
    s.setLineSpacing (5.0f);
    s.setJustification (juce::Justification::left);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (sprak::tr (ord (37)), plain (14.5f), text);
    s.append (sprak::tr (kKlubb), bold (14.5f), sodium);
    s.append (sprak::tr (ord (38)), plain (14.5f), text);
    s.append (sprak::tr (ord (39)), bold (14.5f), sodium);
    s.append (sprak::tr (ord (40)), plain (14.5f), text);
    return s;
}

void AboutOverlay::lagUt (juce::TextLayout& layout, const juce::AttributedString& story)
{
    layout.createLayout (story, (float) kSpalt);
    // JUCE 8.0.6 hands out colours by glyph index, so each ligature ("fl", "fi") before a run
    // shifts its colour; the runs' character ranges are right and give it back.
    for (int i = 0; i < layout.getNumLines(); ++i)
        for (auto* run : layout.getLine (i).runs)
            for (int a = 0; a < story.getNumAttributes(); ++a)
                if (story.getAttribute (a).range.contains (run->stringRange.getStart()))
                    run->colour = story.getAttribute (a).colour;
}

void AboutOverlay::paint (juce::Graphics& g)
{
    using namespace BalkColours;
    const int w = getWidth(), h = getHeight();
    const int x0 = (w - kKortB) / 2;
    const int y0 = (h - kKortH) / 2;
    const int left = x0 + 44;

    g.fillAll (ground.withAlpha ((juce::uint8) 0xe6));

    g.setColour (panel);
    g.fillRoundedRectangle (juce::Rectangle<int> (x0, y0, kKortB, kKortH).toFloat(), 8.0f);
    g.setColour (sodium);
    // The half-pixel inset puts the outline's centre line on pixel centres, just inside the card's
    // edge.
    g.drawRoundedRectangle ((float) x0 + 0.5f, (float) y0 + 0.5f, (float) kKortB - 1.0f, (float) kKortH - 1.0f, 8.0f,
                            1.2f);

    {
        const juce::Graphics::ScopedSaveState keep (g);
        g.reduceClipRegion (x0 + 1, y0, kKortB - 2, 10);
        g.setColour (sodium);
        const auto top = (float) y0, foot = (float) y0 + 10.0f;
        // Starts one 20-pixel period before the clip's left edge, so the pattern is whole from the
        // very first pixel. Each stripe is 10 wide and leans 10 to the right over the strip's
        // height, leaving a gap of the same width; the clip trims both ends inside the outline.
        for (int x = x0 + 1 - 20; x < x0 + kKortB - 1; x += 20)
        {
            const auto fx = (float) x;
            juce::Path stripe;
            stripe.startNewSubPath (fx, foot);
            stripe.lineTo (fx + 10.0f, top);
            stripe.lineTo (fx + 20.0f, top);
            stripe.lineTo (fx + 10.0f, foot);
            stripe.closeSubPath();
            g.fillPath (stripe);
        }
    }

    g.setColour (sodium);
    g.setFont (juce::Font (juce::FontOptions (46.0f, juce::Font::bold).withHorizontalScale (0.8f)));
    g.drawText (sprak::tr ("SMEDJEBORG"), juce::Rectangle<int> (left, y0 + 38, kSpalt, 48),
                juce::Justification::centredLeft, true);

    g.setColour (muted);
    g.setFont (plain (10.5f));
    g.drawText (sprak::tr ("VINTERLJUS AUDIO"), juce::Rectangle<int> (left, y0 + 86, kSpalt, 16),
                juce::Justification::centredLeft, false);

    g.setColour (text);
    g.setFont (bold (24.0f));
    g.drawText (sprak::tr (ord (70)), juce::Rectangle<int> (left, y0 + 128, kSpalt, 30),
                juce::Justification::centredLeft, false);

    juce::TextLayout layout;
    lagUt (layout, berattelse());
    // The clip is as tall as the story up to kTextH, plus 4: a layout 200.6 high gives 204, one of
    // 500 gives 322.
    const int storyH = juce::jmin ((int) layout.getHeight(), kTextH) + 4;
    {
        // Layouts draw every line; the clip is what cuts an over-long story.
        const juce::Graphics::ScopedSaveState keep (g);
        const juce::Rectangle<int> area (left, y0 + 170, kSpalt, storyH);
        g.reduceClipRegion (area);
        layout.draw (g, area.toFloat());
    }

    g.setColour (muted);
    g.setFont (plain (10.5f));
    const juce::Rectangle<int> foot (left, y0 + 480, kSpalt, 18);
    g.drawText (sprak::tr (namn) + sprak::tr ("  ·  ") + sprak::tr (undertitel), foot, juce::Justification::centredLeft,
                true);
    g.drawText (sprak::tr (ord (71)), foot, juce::Justification::centredRight, false);
}
