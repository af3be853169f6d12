/*
 * Connects the main panel's controls to the processor's parameters, lays them out at fixed design
 * coordinates and keeps drawn pictures so that a repaint does little work. The constructor
 * attaches knobs, buttons and boxes, gathers the tooltips, stacks the overlay views on top, and
 * only then installs the pictures and starts the timer. Buttons write a parameter through an
 * attachment or run a callback. On a repaint the panel's picture works out which areas changed and
 * redraws those, while a knob inside them copies its own picture unless it was invalidated or its
 * place on the pixel grid changed.
 */
#include "editor/TorvoPanel.h"

#include "plugin/PluginProcessor.h"
#include "presets/Presets.h"

#include <array>
#include <cmath>
#include <utility>

namespace
{
// Captions such as "VÄXEL B" and "×2 / V" are UTF-8 literals; the plain String constructor expects
// ASCII and would garble them.
juce::String u8 (const char* s)
{
    return juce::String::fromUTF8 (s);
}

// A knob's picture kept on the screen's pixel grid: at scales like 0.85 the framework's own
// buffer is resampled on every repaint, which costs more than drawing the knob.
class Rasterbild : public juce::CachedComponentImage
{
public:
    explicit Rasterbild (juce::Component& c) : agare (c) {}

    // rest is how far the knob's corner lies past a whole pixel. At scale 0.85 a knob at (24, 86)
    // lands on (20.4, 73.1), so rest is (0.4, 0.1). The picture is drawn with that offset inside
    // it, and can then be copied to whole pixels.
    void paint (juce::Graphics& g) override
    {
        const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
        // getPosition() is relative to the parent, so this gives the true pixel place only while
        // the parent's own corner lies on a whole pixel, as it does in the panel's picture.
        const auto pos = agare.getPosition().toFloat() * s;
        const juce::Point<float> rest (pos.x - std::floor (pos.x), pos.y - std::floor (pos.y));
        // A move by whole pixels leaves rest unchanged and reuses the picture; a new scale or
        // another fraction would blur it, so it is drawn again.
        if (! giltig || ! juce::approximatelyEqual (s, skala) || rest != forskjutning)
        {
            skala = s;
            forskjutning = rest;
            // The picture starts out transparent, so the panel shows through around the knob.
            // Rounding up after adding rest keeps the last partly covered pixel: a width of 100 at
            // 0.85 gives 85.4, hence 86. The minimum of 1 avoids an image without pixels.
            bild = juce::Image (juce::Image::ARGB,
                                juce::jmax (1, (int) std::ceil ((float) agare.getWidth() * s + rest.x)),
                                juce::jmax (1, (int) std::ceil ((float) agare.getHeight() * s + rest.y)), true);
            juce::Graphics b (bild);
            b.addTransform (juce::AffineTransform::scale (s).translated (rest.x, rest.y));
            agare.paintEntireComponent (b, true);
            giltig = true;
        }
        const juce::Graphics::ScopedSaveState sparad (g);
        // Nearest-pixel sampling: the picture already lies on the grid, so this is a plain copy.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        // Cancels the scale and fraction already present in g, so one picture pixel covers one
        // screen pixel. In the example above the corner at 20.4 moves back by 0.4, and the
        // picture's first column falls on pixel 20.
        g.addTransform (juce::AffineTransform::translation (-rest.x, -rest.y).scaled (1.0f / s));
        g.drawImageAt (bild, 0, 0);
    }

    // Returning true lets the repaint travel on to the parent. The panel's own picture learns of
    // the change that way; with false it would keep showing the old knob.
    bool invalidateAll() override
    {
        giltig = false;
        return true;
    }

    // The area is ignored because the knob is redrawn whole.
    bool invalidate (const juce::Rectangle<int>&) override
    {
        giltig = false;
        return true;
    }

    // Frees the pixels; clearing giltig makes the next paint() build the picture again instead of
    // copying an empty one.
    void releaseResources() override
    {
        bild = {};
        giltig = false;
    }

private:
    juce::Component& agare;
    juce::Image bild;
    float skala = 0.0f;
    juce::Point<float> forskjutning;
    bool giltig = false;
};
} // namespace

// A running frame copies this picture and redraws only what changed under it: the lights and the
// lamp that changed, the cables and switches when they moved, and whatever the children invalidated.
class TorvoPanel::Helbild : public juce::CachedComponentImage
{
public:
    explicit Helbild (TorvoPanel& p) : panel (p) {}

    // Collects the dirty areas in smuts, redraws them into bild, then copies bild to the screen.
    // Changes arrive two ways: repaints through invalidate(), and cables, switches and lights by
    // comparing the panel's present state with the state remembered from the last drawing.
    void paint (juce::Graphics& g) override
    {
        const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
        // The new image is not cleared, so its pixels are undefined until drawn; that is why the
        // whole panel is marked dirty. The same branch serves the first paint and the one after
        // releaseResources(). RGB without alpha is enough because the panel is opaque.
        if (! bild.isValid() || ! juce::approximatelyEqual (s, skala))
        {
            skala = s;
            bild = juce::Image (juce::Image::RGB, juce::jmax (1, juce::roundToInt ((float) kBredd * s)),
                                juce::jmax (1, juce::roundToInt ((float) kHojd * s)), false);
            smuts = panel.getLocalBounds();
        }
        // The remembered value starts at -1. Any difference marks both the clock and the rows
        // area.
        if (const auto m = panel.malat(); m != malat)
        {
            malat = m;
            smuts.add (panel.clockArea);
            smuts.add (panel.rowsArea);
        }
        // Exclusive or leaves a 1 for each light that changed: 0101 before and 0110 now gives
        // 0011, so only the areas of bits 0 and 1 are added. The loop includes kLampa, the last
        // bit.
        const auto andrade = panel.ljus() ^ ljus;
        for (int bit = 0; bit <= kLampa; ++bit)
            if (((andrade >> bit) & 1) != 0)
                smuts.add (panel.ljusRuta (bit));

        if (! smuts.isEmpty())
        {
            // A child may invalidate itself while it paints; that belongs to the next frame.
            const auto yta = std::exchange (smuts, {});
            {
                // Clipped in whole pixels before scaling: a scaled clip becomes an edge table that every
                // child's saved state would copy.
                juce::RectangleList<int> pixlar;
                // Rounds outwards so that edge pixels are not left stale: an area from 24 to 124
                // at scale 0.85 spans 20.4 to 105.4 and becomes pixels 20 to 106.
                for (const auto& r : yta)
                    pixlar.add (
                        r.toFloat().transformedBy (juce::AffineTransform::scale (s)).getSmallestIntegerContainer());
                juce::Graphics b (bild);
                b.reduceClipRegion (pixlar);
                b.addTransform (juce::AffineTransform::scale (s));
                // Draws the panel with its children, limited by the clip. Knobs answer from their
                // own pictures.
                panel.paintEntireComponent (b, true);
            }
            // Whatever was outside the redrawn areas still shows the lights as they were.
            ljus = (ljus & ~andrade) | (panel.maladLjus & andrade);
        }

        // Also runs when nothing was dirty, so merely uncovering the window costs a copy and no
        // drawing.
        kopiera (g, bild, s);
    }

    bool invalidateAll() override
    {
        smuts = panel.getLocalBounds();
        return true;
    }

    // Areas add up here, in panel coordinates, until the next paint() takes them all at once.
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        smuts.add (area);
        return true;
    }

    // smuts needs no change here, since an invalid image makes paint() mark the whole panel.
    void releaseResources() override { bild = {}; }

private:
    TorvoPanel& panel;
    juce::Image bild;
    float skala = 0.0f;
    juce::RectangleList<int> smuts;
    juce::int64 malat = -1;
    juce::uint64 ljus = 0;
};

// The order of the steps below matters: children must exist before their tooltips are gathered,
// the overlays must be added after the controls they cover, and the pictures come once the knobs
// are in place as children.
TorvoPanel::TorvoPanel (TorvoProcessor& p)
    : processor (p), deep (p), about ("TORVO", "TQ-77 STYLE ANALOG SEQUENCER"), tooltips (this, 600)
{
    auto& state = processor.parameters;
    auto raw = [this] (torvo::Param param) { return processor.raa (param); };
    raa.mode = raw (torvo::Param::mode);
    raa.vaxelB = raw (torvo::Param::vaxelB);
    raa.vaxelC = raw (torvo::Param::vaxelC);
    raa.reset = raw (torvo::Param::reset);
    raa.synk = raw (torvo::Param::synk);
    raa.range5 = raw (torvo::Param::range5);
    raa.panel = raw (torvo::deep (torvo::djup::utseende));
    raa.tra = raw (torvo::deep (torvo::djup::tra));
    for (int i = 0; i < 12; ++i)
    {
        // steg() counts steps from 1 while the arrays count from 0, so raa.k[0] belongs to step 1.
        raa.k[i] = raw (torvo::steg (torvo::StegFalt::k, i + 1));
        raa.on[i] = raw (torvo::steg (torvo::StegFalt::on, i + 1));
    }
    for (int j = 0; j < 6; ++j)
        raa.modulUt[j] = raw (torvo::deep (torvo::djup::modul (j).ut));

    sprak::starta();

    using namespace BalkColours;
    auto id = [] (torvo::StegFalt f, int step1) { return torvo::paramId (torvo::steg (f, step1)); };
    for (int i = 1; i <= 12; ++i)
    {
        const int j = i - 1;
        rowA[j].attach (state.getParameter (id (torvo::StegFalt::a, i)), {});
        rowB[j].attach (state.getParameter (id (torvo::StegFalt::b, i)), {});
        rowC[j].attach (state.getParameter (id (torvo::StegFalt::c, i)), {});
        rowSlap[j].attach (state.getParameter (id (torvo::StegFalt::slap, i)), {});
        rowTid[j].attach (state.getParameter (id (torvo::StegFalt::tid, i)), {});
        vardeText (rowA[j], torvo::steg (torvo::StegFalt::a, i));
        vardeText (rowB[j], torvo::steg (torvo::StegFalt::b, i));
        vardeText (rowC[j], torvo::steg (torvo::StegFalt::c, i));
        vardeText (rowSlap[j], torvo::steg (torvo::StegFalt::slap, i));
        vardeText (rowTid[j], torvo::steg (torvo::StegFalt::tid, i));
        // Each row has its own fill colour set here except row A, which keeps the default. The
        // VÄXEL and LÄNGD knobs further down use the same colours for B and C.
        rowB[j].ratt.setColour (juce::Slider::rotarySliderFillColourId, cold);
        rowC[j].ratt.setColour (juce::Slider::rotarySliderFillColourId, concrete);
        rowSlap[j].ratt.setColour (juce::Slider::rotarySliderFillColourId, sodiumDk);
        rowTid[j].ratt.setColour (juce::Slider::rotarySliderFillColourId, cold);
        for (auto* k : { &rowA[j], &rowB[j], &rowC[j], &rowSlap[j], &rowTid[j] })
            addAndMakeVisible (*k);

        trigButtons[j].setButtonText ("MIDI");
        // The attachment passes on the button's toggle state, so a click has to change that state
        // by itself.
        trigButtons[j].setClickingTogglesState (true);
        addAndMakeVisible (trigButtons[j]);
        trigAttachments[j] = state.koppla<ButtonAttachment> (id (torvo::StegFalt::t, i), trigButtons[j]);

        stepOnButtons[j].setButtonText (juce::String (i));
        stepOnButtons[j].setClickingTogglesState (true);
        addAndMakeVisible (stepOnButtons[j]);
        stepOnAttachments[j] = state.koppla<ButtonAttachment> (id (torvo::StegFalt::on, i), stepOnButtons[j]);
    }

    // One line per knob ties together the control, its parameter and its caption, and the loop
    // below does the rest. A knob added here also needs an entry in resized(), or it stays without
    // size and is not seen.
    const struct
    {
        Knob& knob;
        torvo::Param param;
        const char* caption;
    } knobs[] = {
        { speedKnob, torvo::Param::speed, "SPEED" },
        { modeKnob, torvo::Param::mode, "MODE" },
        { portAKnob, torvo::Param::portA, "PORT-A" },
        { portBKnob, torvo::Param::portB, "PORT-B" },
        { dutyKnob, torvo::Param::duty, "DUTY" },
        { linKnob, torvo::Param::lin, "LIN IN" },
        { x2Knob, torvo::Param::x2, "×2 / V" },
        { d2Knob, torvo::Param::d2, "×½ / V" },
        { grundKnob, torvo::Param::grund, "GRUNDTON" },
        { kanalKnob, torvo::Param::kanal, "KANAL" },
        { trigNoteKnob, torvo::Param::trignot, "TRIG-TON" },
        { trigKanalKnob, torvo::Param::trigkanal, "TRIG-KANAL" },
        { kallKnob, torvo::Param::kall, "KALLSTART" },
        { krypKnob, torvo::Param::kryp, "KRYP" },
        { vaxelBKnob, torvo::Param::vaxelB, "VÄXEL B" },
        { vaxelCKnob, torvo::Param::vaxelC, "VÄXEL C" },
        { langdBKnob, torvo::Param::langdB, "LÄNGD B" },
        { langdCKnob, torvo::Param::langdC, "LÄNGD C" },
        { ccKnobs[0], torvo::Param::ccA, "A CC" },
        { ccKnobs[1], torvo::Param::ccB, "B CC" },
        { ccKnobs[2], torvo::Param::ccC, "C CC" },
        { ccKnobs[3], torvo::Param::ccAB, "A+B CC" },
        { pulseNoteKnob, torvo::Param::pulseNote, "M.TRIG" },
        { clockDepthKnob, torvo::Param::clockDepth, "CV %" },
    };
    for (const auto& k : knobs)
    {
        k.knob.attach (state.getParameter (torvo::paramId (k.param)), u8 (k.caption));
        vardeText (k.knob, k.param);
        addAndMakeVisible (k.knob);
    }
    for (auto* k : { &vaxelBKnob, &langdBKnob })
        k->ratt.setColour (juce::Slider::rotarySliderFillColourId, cold);
    for (auto* k : { &vaxelCKnob, &langdCKnob })
        k->ratt.setColour (juce::Slider::rotarySliderFillColourId, concrete);

    // Adds most of the buttons and boxes as children, so it has to run before the loop that walks
    // through the children for tooltips.
    knappar();

    languageButton.setTooltip ("Svenska / English");
    languageButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The language is switched first, so that texter() writes the texts in the new one.
    languageButton.onClick = [this] {
        sprak::vaxla();
        texter();
    };
    addAndMakeVisible (languageButton);

    hjalpTexter();
    setLookAndFeel (&lookAndFeel);

    // Remembers each tooltip as hjalpTexter() set it, keyed by its control, before texter() runs
    // for the first time. It looks at the children and one level below them.
    for (auto* child : getChildren())
    {
        if (auto* c = dynamic_cast<juce::SettableTooltipClient*> (child); c != nullptr && c->getTooltip().isNotEmpty())
            sourceTips[c] = c->getTooltip();
        // A combo box hands its tooltip to a text box it rebuilds whenever its look
        // changes; keeping a pointer to that box would leave it dangling.
        if (dynamic_cast<juce::ComboBox*> (child) != nullptr)
            continue;
        for (auto* inner : child->getChildren())
            if (auto* c = dynamic_cast<juce::SettableTooltipClient*> (inner);
                c != nullptr && c->getTooltip().isNotEmpty())
                sourceTips[c] = c->getTooltip();
    }
    // The header's buttons join the panel later, above the DEEP view.
    for (auto* b : { &viewButton, &bankButton, &panicButton })
        sourceTips[b] = b->getTooltip();

    texter();
    // An attachment selects among the items the box already holds, so it must be made after the
    // boxes are filled.
    ctillAttachment = state.koppla<ComboBoxAttachment> (torvo::paramId (torvo::Param::ctill), ctillBox);
    clockSourceAttachment = state.koppla<ComboBoxAttachment> (torvo::paramId (torvo::Param::clockSource),
                                                              clockSourceBox);
    // The order has to match destBoxes and the captions of ccKnobs: A, B, C, A+B.
    const torvo::Param dest[4] = { torvo::Param::destA, torvo::Param::destB, torvo::Param::destC,
                                   torvo::Param::destAB };
    for (size_t k = 0; k < 4; ++k)
        destAttachments[k] = state.koppla<ComboBoxAttachment> (torvo::paramId (dest[k]), destBoxes[k]);

    // Later children lie on top of earlier ones: deep covers the controls, the three header
    // buttons lie above deep, and about lies above them all. The two views start hidden.
    addChildComponent (deep);
    addAndMakeVisible (viewButton);
    addAndMakeVisible (bankButton);
    panicButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff9b3320));
    panicButton.onClick = [this] { panik(); };
    addAndMakeVisible (panicButton);
    addChildComponent (about);

    // A knob keeps its picture, so the running lights' repaints only copy it.
    for (auto* child : getChildren())
        if (dynamic_cast<Knob*> (child) != nullptr)
            child->setCachedComponentImage (new Rasterbild (*child));
    // The component takes ownership of the picture, so nothing here deletes it.
    setCachedComponentImage (new Helbild (*this));

    setOpaque (true);
    // Setting the size calls resized(), which gives the controls their places.
    setBounds (getX(), getY(), kBredd, kHojd);
    // An interval of 33 ms makes about 30 ticks a second.
    startTimer (33);
}

// lookAndFeel is a member and is destroyed before the Component base, so the panel must let go of
// it here first.
TorvoPanel::~TorvoPanel()
{
    setLookAndFeel (nullptr);
    stopTimer();
}

// toggle binds a button to a parameter through an attachment, push gives it an action of its own;
// both set the text and make the button visible.
void TorvoPanel::knappar()
{
    auto& state = processor.parameters;
    auto toggle = [this, &state] (juce::TextButton& b, const char* text, torvo::Param param,
                                  std::unique_ptr<ButtonAttachment>& attachment) {
        b.setButtonText (u8 (text));
        b.setClickingTogglesState (true);
        addAndMakeVisible (b);
        attachment = state.koppla<ButtonAttachment> (torvo::paramId (param), b);
    };
    auto push = [this] (juce::TextButton& b, const char* text, std::function<void()> action) {
        b.setButtonText (u8 (text));
        b.onClick = std::move (action);
        addAndMakeVisible (b);
    };

    toggle (slapButton, "SLÄP", torvo::Param::slapPa, slapAttachment);
    toggle (tidButton, "TID", torvo::Param::tidPa, tidAttachment);
    toggle (lasButton, "LÅS", torvo::Param::tidLas, lasAttachment);
    // Only sets an atomic flag in the processor and returns, so pressing again while it is still
    // set changes nothing. RESET, START / STOP and STEP work the same way.
    push (homeButton, "HEM", [this] { processor.begaran.hem.exchange (true); });

    // Item ids are program numbers plus one, because id 0 means that nothing is selected: id 1
    // loads program 0.
    presetBox.onChange = [this] {
        if (const int id = presetBox.getSelectedId(); id > 0)
            processor.applyPreset (id - 1);
    };
    addAndMakeVisible (presetBox);
    push (prevButton, "<", [this] {
        const int i = processor.getCurrentProgram();
        (void) torvo::presets();
        // Adding the size less one steps back without going below zero: from program 0 the result
        // is the last program.
        processor.applyPreset ((i + torvo::kPresetBankSize - 1) % torvo::kPresetBankSize);
        // Notifying here would run onChange and load the same program a second time.
        presetBox.setSelectedId (processor.currentProgram.load() + 1, juce::dontSendNotification);
    });
    push (nextButton, ">", [this] {
        const int i = processor.currentProgram.load();
        (void) torvo::presets();
        // The remainder wraps the last program round to 0.
        processor.applyPreset ((i + 1) % torvo::kPresetBankSize);
        presetBox.setSelectedId (processor.currentProgram.load() + 1, juce::dontSendNotification);
    });

    const char* const slumpText[6] = { "A", "B", "C", "SLÄP", "TID", "ALLT" };
    // slumpa()'s numbers do not follow the order of the buttons: TID is the fifth button but sends
    // 5, and ALLT the sixth but sends 4. Both arrays must be changed together.
    const int slumpMal[6] = { 0, 1, 2, 3, 5, 4 };
    for (size_t k = 0; k < 6; ++k)
    {
        const int mal = slumpMal[k];
        push (slumpButtons[k], slumpText[k], [this, mal] { processor.slumpa (mal); });
    }
    slumpButtons[5].setColour (juce::TextButton::buttonColourId, BalkColours::sodiumDk);

    addAndMakeVisible (clockSourceBox);

    push (resetButton, "RESET", [this] { processor.begaran.nollstall.exchange (true); });
    push (startStopButton, "START / STOP", [this] { processor.begaran.startStopp.exchange (true); });
    push (stepButton, "STEP", [this] { processor.begaran.steg.exchange (true); });

    toggle (synkButton, "SYNK", torvo::Param::synk, synkAttachment);
    toggle (range5Button, "RANGE 5V", torvo::Param::range5, range5Attachment);
    toggle (followButton, "FÖLJ DAW", torvo::Param::vard, followAttachment);
    toggle (midiStepButton, "MIDI STEG", torvo::Param::midisteg, midiStepAttachment);
    toggle (navButton, "NAV", torvo::Param::nav, navAttachment);

    toggle (keyButton, "KEY", torvo::Param::keyboard, keyAttachment);
    toggle (multiButton, "M.TRIG", torvo::Param::multi, multiAttachment);
    toggle (gateCButton, "C DUTY", torvo::Param::gateC, gateCAttachment);
    toggle (fineButton, "A+B FINE", torvo::Param::fine, fineAttachment);

    addAndMakeVisible (ctillBox);
    for (auto& b : destBoxes)
        addAndMakeVisible (b);

    viewButton.setButtonText (u8 ("ENKEL / DJUP"));
    // -1 closes the view. When it opens, deep.page still holds the page shown last, and jmax turns
    // a negative page into 0.
    viewButton.onClick = [this] { visaDjup (deep.isVisible() ? -1 : juce::jmax (0, deep.page)); };
    bankButton.setButtonText ("BANK");
    // djupKnappar() compares with the same 7 to light this button, so the two must agree.
    bankButton.onClick = [this] { visaDjup (7); };
}

// A negative page hides the view and leaves deep.page alone, so the view button can return to it.
// Any other number shows that page.
void TorvoPanel::visaDjup (int page)
{
    if (page < 0)
    {
        deep.setVisible (false);
    }
    else
    {
        deep.setVisible (true);
        // Asking for the page that deep already has only makes it visible again, without another
        // show().
        if (deep.page != page)
            deep.show (page);
        // about lies above deep and covers the whole panel, so it would hide the page just opened.
        about.setVisible (false);
    }
    // Must follow the changes above, because it reads deep's visibility and page.
    djupKnappar();
    repaint();
}

void TorvoPanel::djupKnappar()
{
    const bool visas = deep.isVisible();
    viewButton.setToggleState (visas, juce::dontSendNotification);
    // The page number alone is not enough: it stays at 7 after the view has been hidden.
    bankButton.setToggleState (visas && deep.page == 7, juce::dontSendNotification);
}

namespace
{
// A control, or a run of them each dx to the right of the one before.
struct Ruta
{
    // Points to controls owned by the panel. Twelve places fit the longest run, one control per
    // step.
    std::array<juce::Component*, 12> delar {};
    size_t antal = 0;
    juce::Rectangle<int> yta;
    int dx = 0;

    juce::Rectangle<int>* omrade = nullptr; // a painted area, not a control

    Ruta (juce::Component& c, juce::Rectangle<int> r) : antal (1), yta (r) { delar[0] = &c; }
    // antal stays 0 here, so the loop over controls in resized() does nothing and only the
    // rectangle is written.
    Ruta (juce::Rectangle<int>& a, juce::Rectangle<int> r) : yta (r), omrade (&a) {}
    // n can stop a run early: four of the six slumpButtons stand at x 907, 959, 1011 and 1063, and
    // the last two get entries of their own on the next line.
    template <typename T, size_t N>
    Ruta (T (&c)[N], juce::Rectangle<int> r, int steg, size_t n = N) : antal (n), yta (r), dx (steg)
    {
        // A longer array would write past the end of delar, so it is refused when compiling.
        static_assert (N <= 12);
        for (size_t i = 0; i < n; ++i)
            delar[i] = &c[i];
    }
};
} // namespace

void TorvoPanel::resized()
{
    // Every control's and painted area's place in the design's 1290 x 780.
    const Ruta plan[] = {
        { headerArea, { 0, 0, 1290, 50 } },
        { titleArea, { 0, 0, 300, 50 } },
        { clockArea, { 12, 56, 238, 522 } },
        { rowsArea, { 260, 56, 1018, 522 } },
        { bottomArea, { 12, 588, 1266, 186 } },
        { clockInArea, { 12, 588, 320, 186 } },
        { midiOutArea, { 342, 588, 541, 186 } },
        { presetsArea, { 893, 588, 385, 186 } },
        { slumpArea, { 905, 654, 211, 92 } },

        { languageButton, { 1212, 15, 60, 20 } },
        { panicButton, { 904, 9, 150, 32 } },
        { viewButton, { 1062, 9, 88, 32 } },
        { bankButton, { 1154, 9, 50, 32 } },

        { speedKnob, { 24, 86, 100, 92 } },
        { modeKnob, { 138, 86, 100, 92 } },
        { synkButton, { 24, 208, 100, 24 } },
        { navButton, { 148, 208, 90, 24 } },
        { startStopButton, { 26, 242, 96, 40 } },
        { stepButton, { 126, 242, 48, 40 } },
        { resetButton, { 178, 242, 58, 40 } },
        { portAKnob, { 24, 292, 71, 80 } },
        { portBKnob, { 95, 292, 71, 80 } },
        { dutyKnob, { 166, 292, 72, 80 } },
        { vaxelBKnob, { 24, 378, 53, 70 } },
        { langdBKnob, { 77, 378, 53, 70 } },
        { vaxelCKnob, { 130, 378, 53, 70 } },
        { langdCKnob, { 183, 378, 55, 70 } },
        { clockDepthKnob, { 24, 460, 68, 76 } },
        { pulseNoteKnob, { 92, 460, 68, 76 } },
        { multiButton, { 162, 462, 74, 28 } },
        { gateCButton, { 162, 494, 74, 28 } },

        { stepOnButtons, { 346, 64, 30, 16 }, kStegSteg },
        { rowA, { 325, 82, 72, 82 }, kStegSteg },
        { rowB, { 325, 182, 72, 82 }, kStegSteg },
        { rowC, { 325, 268, 72, 82 }, kStegSteg },
        { rowSlap, { 329, 358, 64, 68 }, kStegSteg },
        { rowTid, { 331, 428, 60, 62 }, kStegSteg },
        { trigButtons, { 328, 549, 66, 20 }, kStegSteg },
        { slapButton, { 270, 400, 46, 18 } },
        { tidButton, { 270, 448, 46, 18 } },
        { lasButton, { 270, 469, 46, 18 } },

        { linKnob, { 24, 616, 98, 70 } },
        { x2Knob, { 122, 616, 98, 70 } },
        { d2Knob, { 220, 616, 100, 70 } },
        { clockSourceBox, { 24, 692, 110, 24 } },
        { ctillBox, { 137, 692, 180, 24 } },
        { range5Button, { 26, 722, 94, 24 } },
        { followButton, { 124, 722, 94, 24 } },
        { midiStepButton, { 222, 722, 96, 24 } },

        { destBoxes, { 356, 616, 60, 24 }, 64 },
        { ccKnobs, { 354, 646, 64, 66 }, 64 },
        { keyButton, { 614, 616, 120, 24 } },
        { fineButton, { 742, 616, 120, 24 } },
        { grundKnob, { 610, 646, 64, 66 } },
        { kanalKnob, { 674, 646, 64, 66 } },
        { trigNoteKnob, { 738, 646, 64, 66 } },
        { trigKanalKnob, { 802, 646, 64, 66 } },

        { prevButton, { 905, 616, 28, 26 } },
        { presetBox, { 937, 616, 297, 26 } },
        { nextButton, { 1238, 616, 28, 26 } },
        { slumpButtons, { 907, 668, 48, 30 }, 52, 4 },
        { slumpButtons[4], { 907, 704, 48, 30 } },
        { slumpButtons[5], { 959, 704, 155, 30 } },
        { krypKnob, { 1122, 654, 72, 70 } },
        { kallKnob, { 1194, 654, 72, 92 } },
        { homeButton, { 1132, 724, 52, 20 } },

        { about, { 0, 0, 1290, 780 } },
        { deep, { 0, 50, 1290, 730 } },
    };
    for (const auto& r : plan)
    {
        // These rectangles are kept for painting, and the picture's paint() also marks clockArea
        // and rowsArea dirty by them.
        if (r.omrade != nullptr)
            *r.omrade = r.yta;
        // Control i lies i times dx to the right: destBoxes start at x 356 with dx 64, so they
        // stand at 356, 420, 484 and 548.
        for (size_t i = 0; i < r.antal; ++i)
            r.delar[i]->setBounds (r.yta.translated (r.dx * (int) i, 0));
    }
}

// Repainting the panel alone would not be enough: each knob's picture would still count as valid
// and be copied unchanged. Repainting the children first invalidates those pictures.
void TorvoPanel::ritaOmAllt()
{
    for (auto* child : getChildren())
        child->repaint();
    repaint();
}

void TorvoPanel::skriv (torvo::Param p, int value)
{
    processor.skrivParam (p, (float) value);
}
