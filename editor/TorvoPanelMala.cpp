/*
 * Draws the panel in two layers around its child controls. Below them, paint copies a cached
 * backdrop made by malaGrund, then adds the lights and jacks from current values; above them,
 * paintOverChildren lays the shades of switched-off steps and the hanging cables. Both layers take
 * jack positions from trigJack and the kInX family, so cables end where the jacks are drawn. The
 * backdrop is rebuilt when its key or pixel scale no longer matches, which ties malaGrund to
 * content that depends on nothing else that changes.
 */
#include "editor/TorvoPanel.h"

#include "engine/Begrepp.h"
#include "plugin/PluginProcessor.h"

namespace
{
using namespace BalkColours;

juce::Font font (float h, bool fet)
{
    return juce::Font (juce::FontOptions (h, fet ? juce::Font::bold : juce::Font::plain));
}

// One row caption: offset counts down from y 64 and height is the box the text is centred in, so
// CH-B fills y 164 to 264.
struct RadRubrik
{
    const char* text;
    int offset, height;
    juce::Colour colour;
};

const RadRubrik kRadRubrik[5] = {
    { "CH-A", 0, 100, sodium },    { "CH-B", 100, 100, cold }, { "CH-C", 200, 86, concrete },
    { "SLÄP", 286, 76, sodiumDk }, { "", 362, 64, cold },
};

// Lit and dark colours of the lights of rows A, B and C; the gate lamp looks like row A's.
const struct
{
    juce::Colour pa, av;
} kLjus[3] = { { sodium, juce::Colour (0xff3a2a1c) },
               { cold, juce::Colour (0xff1c3236) },
               { concrete, juce::Colour (0xff2c2b28) } };

// The wood grain of a side cheek.
void kind (juce::Graphics& g, float x0)
{
    // A quarter-opaque tint, so the cheek's own shading shows through the three one-pixel lines.
    g.setColour (juce::Colour (0x40ffca89));
    for (float x : { 2.0f, 4.0f, 7.0f })
        g.fillRect (x0 + x, 2.0f, 1.0f, 776.0f);
}

// Takes the top left corner, not the centre, so callers subtract half the size; patched only
// changes the ring's colour.
void jack (juce::Graphics& g, float x, float y, float size, float hole, bool patched)
{
    // The ring's 1.6 stroke runs on an ellipse inset by 0.5, so it reaches 0.3 outside the given
    // square; the one-pixel margin covers that.
    if (! g.clipRegionIntersects (
            juce::Rectangle<float> (x, y, size, size).expanded (1.0f).getSmallestIntegerContainer()))
        return;
    g.setColour (juce::Colour (0xff0b0c0d));
    g.fillEllipse (x, y, size, size);
    g.setColour (patched ? sodium : line2);
    g.drawEllipse (x + 0.5f, y + 0.5f, size - 1.0f, size - 1.0f, 1.6f);
    g.setColour (juce::Colour (0xff2a2d30));
    // Centres the hole: a 22 wide jack with a hole of 10 gets a margin of 6 on each side.
    const float o = (size - hole) * 0.5f;
    g.fillEllipse (x + o, y + o, hole, hole);
}
} // namespace

void TorvoPanel::paint (juce::Graphics& g)
{
    // The plates and captions cost more than the 33 ms timer can afford, so they are kept as a picture.
    const int n = juce::jlimit (0, 5, heltal (raa.mode));
    const float skala = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Swedish takes keys 0 to 5 and English 6 to 11, so no two pictures share a key, and the
    // initial -1 matches none.
    const int nyckel = n + 6 * (sprak::engelska() ? 1 : 0);
    if (! grund.isValid() || nyckel != grundNyckel || ! juce::approximatelyEqual (skala, grundSkala))
    {
        // At scale 1.5 the picture is 1935 x 1170 pixels. It is created without clearing, which
        // works because malaGrund starts by filling everything; the lower bound of 1 keeps the
        // size valid at tiny scales.
        grund = juce::Image (juce::Image::RGB, juce::jmax (1, juce::roundToInt ((float) kBredd * skala)),
                             juce::jmax (1, juce::roundToInt ((float) kHojd * skala)), false);
        juce::Graphics gg (grund);
        gg.addTransform (juce::AffineTransform::scale (skala));
        malaGrund (gg, n);
        grundNyckel = nyckel;
        grundSkala = skala;
    }
    kopiera (g, grund, skala);

    // One snapshot serves the whole loop, so a step change in the middle of painting cannot mix
    // old and new lights.
    maladLjus = ljus();
    for (int bit = 0; bit <= kLampa; ++bit)
    {
        const auto yta = ljusYta (bit);
        if (! g.clipRegionIntersects (yta.expanded (1.0f).getSmallestIntegerContainer()))
            continue;
        // Bit 7, for example, is row 7 % 3 = 1, the B light, of the third step.
        const int rad = bit == kLampa ? 0 : bit % 3;
        const bool tand = ((maladLjus >> bit) & 1) != 0;
        g.setColour (tand ? kLjus[rad].pa : kLjus[rad].av);
        g.fillEllipse (yta);
    }

    const int reset = heltal (raa.reset);
    bool stegIn = false, startStopIn = false;
    for (int i = 1; i <= 12; ++i)
    {
        const int k = heltal (raa.k[i - 1]);
        // Each input needs one ring however many steps lead to it, so the loop gathers whether at
        // least one does.
        stegIn = stegIn || k == torvo::kabelStegIn;
        startStopIn = startStopIn || k == torvo::kabelStartStoppIn;
        const auto at = trigJack (i);
        jack (g, at.x - 11.0f, at.y - 11.0f, 22.0f, 10.0f, reset == i || k != 0);
    }
    // The cables end at the jacks' centres.
    jack (g, kInX - 8.0f, kResetInY - 8.0f, 16.0f, 4.0f, raa.reset != nullptr && raa.reset->load() > 0.0f);
    jack (g, kInX - 8.0f, kStepInY - 8.0f, 16.0f, 4.0f, stegIn);
    jack (g, kInX - 8.0f, kStartStopInY - 8.0f, 16.0f, 4.0f, startStopIn);
}

void TorvoPanel::kopiera (juce::Graphics& g, const juce::Image& bild, float skala)
{
    // Only as far as the clip reaches: the renderer would otherwise clip the whole picture line by line.
    const auto yta =
        (g.getClipBounds().toFloat() * skala).getSmallestIntegerContainer().getIntersection (bild.getBounds());
    // Nothing of the picture lies inside the clip.
    if (yta.isEmpty())
        return;
    const juce::Graphics::ScopedSaveState sparad (g);
    // The picture lies on the screen's pixel grid, so this is a plain copy.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Cancels the scale already in the context, so one picture pixel lands on one screen pixel. At
    // scale 2, a clip at (10, 20) of 30 x 40 becomes the cut-out at (20, 40) of 60 x 80.
    g.addTransform (juce::AffineTransform::scale (1.0f / skala));
    g.drawImageAt (bild.getClippedImage (yta), yta.getX(), yta.getY());
}

// Reads no live parameter: the mode comes in as n, and a value fetched here would stay frozen in
// the picture until the next rebuild.
void TorvoPanel::malaGrund (juce::Graphics& g, int n)
{
    g.fillAll (ground);

    tele::metal (g, { 0.0f, 0.0f, 9.0f, 780.0f }, juce::Colour (0xff714731), 3.0f);
    kind (g, 0.0f);
    tele::metal (g, { 1281.0f, 0.0f, 9.0f, 780.0f }, juce::Colour (0xff714731), 3.0f);
    kind (g, 1281.0f);

    tele::metal (g, { 18.0f, 8.0f, 200.0f, 36.0f }, juce::Colour (0xffcca96d), 4.0f);
    g.setColour (juce::Colour (0xff28251e));
    g.setFont (font (28.44f, true).withHorizontalScale (0.84f));
    g.drawFittedText ("TORVO", { 32, 9, 172, 34 }, juce::Justification::centred, 1);
    tele::screw (g, 26.0f, 26.0f, -0.6f);
    tele::screw (g, 210.0f, 26.0f, 0.7f);

    g.setColour (muted);
    g.setFont (font (11.0f, true));
    g.drawText (sprak::tr ("SEKVENSER · TQ-77 STIL · SMEDJEBORG") + "  /  VINTERLJUS AUDIO",
                juce::Rectangle<int> (234, 0, 560, 50), juce::Justification::centredLeft, true);

    drawPanel (g, clockArea, "KLOCKA", "TQ-77");
    drawPanel (g, rowsArea, {}, {});
    drawPanel (g, clockInArea, "KLOCKA IN", {});
    drawPanel (g, midiOutArea, "MIDI UT", {});
    drawPanel (g, presetsArea, "PRESETS", {});

    g.setColour (muted);
    g.setFont (font (BalkLnF::kMinsta, true));
    g.drawText (sprak::tr ("SLUMP"), juce::Rectangle<int> (907, 654, 211, 12), juce::Justification::centredLeft, true);

    g.setColour (text);
    g.setFont (font (12.0f, true));
    g.drawText (modeNamn (n), juce::Rectangle<int> (24, 180, 214, 14), juce::Justification::centredRight, true);
    g.setColour (muted);
    g.setFont (font (BalkLnF::kMinsta, false));
    g.drawText (modeTyp (n), juce::Rectangle<int> (24, 194, 214, 12), juce::Justification::centredRight, true);

    g.setFont (font (12.0f, true));
    for (const auto& r : kRadRubrik)
    {
        g.setColour (r.colour);
        g.drawText (sprak::tr (r.text), juce::Rectangle<int> (270, 64 + r.offset, 52, r.height),
                    juce::Justification::centredLeft, true);
    }

    g.setColour (muted);
    g.setFont (font (BalkLnF::kMinsta, false));
    // These three boxes are centred on the input jacks: 492 + 8 = 500 is kResetInY, and 523 and
    // 546 follow in the same way.
    g.drawText ("RST", juce::Rectangle<int> (270, 492, 28, 16), juce::Justification::centredLeft, true);
    g.drawText ("STEP", juce::Rectangle<int> (270, 515, 28, 16), juce::Justification::centredLeft, true);
    g.drawText ("S/S", juce::Rectangle<int> (270, 538, 28, 16), juce::Justification::centredLeft, true);
}

void TorvoPanel::paintOverChildren (juce::Graphics& g)
{
    // This runs after the children have painted, so without the test shades and cables would lie
    // on top of the open view.
    if (deep.isVisible() || about.isVisible())
        return;
    // The help text is a child too, and stays above the shades and the cables.
    if (tooltips.isVisible())
        g.excludeClipRegion (tooltips.getBounds());

    g.setColour (ground.withAlpha ((juce::uint8) 0x9e));
    // Each shade is 74 wide in a 78 column, leaving a gap of 4, and ends at y 490, above the step
    // jacks. A missing parameter counts as switched on.
    for (int i = 0; i < 12; ++i)
        if (raa.on[i] != nullptr && raa.on[i]->load() < 0.5f)
            g.fillRect (324 + kStegSteg * i, 82, 74, 408);

    auto dra = [&g] (juce::Point<float> a, juce::Point<float> b, juce::Colour col) {
        // The margin of 6 used below comes from the shadow, 3 down plus half its width of 5, and
        // the plug's radius, both 5.5.
        const auto path = kabel (a, b);
        // The plugs, the stroke and its shadow stay within this.
        if (! g.clipRegionIntersects (path.getBounds().expanded (6.0f).getSmallestIntegerContainer()))
            return;
        const juce::PathStrokeType tjock (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
        // The shadow goes first, wider and 3 lower, so the coloured stroke covers all but its
        // edge.
        g.strokePath (path, tjock, juce::AffineTransform::translation (0.0f, 3.0f));
        g.setColour (col);
        g.strokePath (path, juce::PathStrokeType (3.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        for (auto p : { a, b })
        {
            g.setColour (plugg (col));
            g.fillEllipse (p.x - 5.5f, p.y - 5.5f, 11.0f, 11.0f);
            g.setColour (juce::Colour (0xff111213));
            g.fillEllipse (p.x - 2.0f, p.y - 2.0f, 4.0f, 4.0f);
        }
    };
    for (int i = 1; i <= 12; ++i)
    {
        const int k = heltal (raa.k[i - 1]);
        if (k == torvo::kabelStegIn)
            dra (trigJack (i), { kInX, kStepInY }, cold);
        else if (k == torvo::kabelStartStoppIn)
            dra (trigJack (i), { kInX, kStartStopInY }, concrete);
    }
    // Drawn last, the RESET cable lies over the others. The range test keeps 0 and stray values
    // from producing a jack position off the row.
    if (const int r = heltal (raa.reset); r >= 1 && r <= 12)
        dra (trigJack (r), { kInX, kResetInY }, sodium);
}

juce::String TorvoPanel::modeNamn (int n)
{
    return sprak::tr (kModeNamn[juce::jlimit (0, 5, n)]);
}

juce::String TorvoPanel::modeTyp (int n)
{
    // Clamped before use, so the suffix test and the table index agree for an out-of-range mode.
    n = juce::jlimit (0, 5, n);
    return sprak::tr (kModeTyp[n]) + (n >= 3 ? sprak::tr ("  ·  A + B I SERIE") : juce::String());
}

juce::Path TorvoPanel::kabel (juce::Point<float> a, juce::Point<float> b)
{
    // The cable hangs below both jacks, deeper the farther it spans.
    const float sag = 10.0f + 0.025f * std::abs (b.x - a.x);
    juce::Path p;
    p.startNewSubPath (a);
    p.cubicTo (a.x, a.y + sag, b.x, b.y + sag, b.x, b.y);
    return p;
}

juce::Colour TorvoPanel::plugg (juce::Colour c)
{
    // Darkens by a fixed factor and drops the fraction, so 255 becomes 188; the alpha is passed on
    // untouched.
    auto m = [] (juce::uint8 v) { return (juce::uint8) ((float) v * 0.7407407f); };
    return juce::Colour (m (c.getRed()), m (c.getGreen()), m (c.getBlue()), c.getAlpha());
}
