/*
 * Drives the plugin's editor without a host. The PanelUi fixture owns a processor and its editor;
 * tests press buttons, turn knobs or set parameters, then read back parameter values, texts,
 * bounds or the pixels of painted images. The helpers ahead of it replace the surroundings by
 * recording repaint requests, drawn text and host gestures. The panel picks up changes in the
 * running display when a test calls timerCallback, and many tests write the processor's atomics
 * directly because no audio block runs. Language is shared by the process, so the fixture starts
 * every test in Swedish.
 */
#include "editor/TorvoPanel.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "presets/Presets.h"
#include "tools/fixtures.h"

#include "pictures.h"
#include "sprak.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace djup = torvo::djup;

namespace
{
using namespace BalkColours;

// The literals hold letters such as Å and signs such as →, which a String built straight from a
// char pointer would not read as UTF-8.
juce::String u8 (const char* s)
{
    return juce::String::fromUTF8 (s);
}

// Records which parts of the panel were asked to repaint, in place of a screen.
struct Ritning : juce::CachedComponentImage
{
    // Counts repaints of the whole component. A child's repaint reaches its parent as an area, so
    // it lands in ytor even when the whole child was asked for.
    int hela = 0;
    std::vector<juce::Rectangle<int>> ytor;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        // Returning true lets the request travel on to the parent as it would without this
        // recorder.
        ++hela;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        ytor.push_back (area);
        return true;
    }
    void releaseResources() override {}
    void clear()
    {
        hela = 0;
        ytor.clear();
    }
    // Looks for exactly this rectangle; a larger one that covers it does not count, so a test
    // notices when too much is repainted.
    bool has (juce::Rectangle<int> r) const { return std::find (ytor.begin(), ytor.end(), r) != ytor.end(); }
};

// Stands in for the window: only what was asked to repaint since the last look is drawn again.
struct Fonster : juce::CachedComponentImage
{
    juce::Component& c;
    juce::Image bild;
    // The area waiting to be drawn. It starts as the whole component, so the first call to visa
    // paints everything.
    juce::RectangleList<int> smuts;

    explicit Fonster (juce::Component& comp)
        : c (comp), bild (juce::Image::RGB, comp.getWidth(), comp.getHeight(), true), smuts (comp.getLocalBounds())
    {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        smuts = c.getLocalBounds();
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        smuts.add (area);
        return true;
    }
    void releaseResources() override {}
    // The image is never cleared between calls. Pixels that nobody asked to repaint keep their old
    // colour, so a forgotten repaint request shows as a stale picture, as it would on a screen.
    const juce::Image& visa()
    {
        juce::Graphics g (bild);
        // The list is emptied before painting starts, so a request made while painting waits for
        // the next call.
        g.reduceClipRegion (std::exchange (smuts, {}));
        c.paintEntireComponent (g, true);
        return bild;
    }
};

// Records every run of text a paint draws: how tall it lands on the screen, whether it was squeezed
// sideways, cut short with an ellipsis, or asked the font for a glyph it does not have.
struct Skrift : juce::LowLevelGraphicsSoftwareRenderer
{
    struct Rad
    {
        // Height in image pixels, then the font's horizontal scale, where a value below 1 means
        // squeezed.
        float hojd, bredd;
        bool saknas, kortad;
        juce::String typsnitt;
    };
    std::vector<Rad> rader;

    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawGlyphs (juce::Span<const uint16_t> glyphs, juce::Span<const juce::Point<float>> positions,
                     const juce::AffineTransform& t) override
    {
        const auto& f = getFont();
        // The character for "…" may be absent from the font, hence the optional. Text that was
        // shortened is recognised by this glyph among those drawn.
        const auto ellips = f.getTypefacePtr()->getNominalGlyphForCodepoint ((juce::juce_wchar) 0x2026);
        // The square root of the determinant is the transform's mean scale: 0.85 both ways gives a
        // determinant of 0.7225 and so 0.85 again.
        const float s = getPhysicalPixelScaleFactor() * std::sqrt (std::abs (t.getDeterminant()));
        // Glyph number 0 is by convention the font's "missing glyph" box, so finding it means that
        // a character had no shape of its own.
        rader.push_back (
            { f.getHeight() * s, f.getHorizontalScale(),
              std::find (glyphs.begin(), glyphs.end(), (uint16_t) 0) != glyphs.end(),
              ellips.has_value() && std::find (glyphs.begin(), glyphs.end(), (uint16_t) *ellips) != glyphs.end(),
              f.getTypefaceName() });
        // The text is still drawn, so a paint runs exactly as it would without the recording.
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyphs (glyphs, positions, t);
    }
};

// The host's view of parameter writes: one gesture per write.
struct Gester : juce::AudioProcessorListener
{
    TorvoProcessor& proc;
    // In the order the gestures began and with repeats kept, so that tests can check the order of
    // writes.
    std::vector<juce::String> ids;

    // Gestures begun outside a writer's bracket.
    int utanfor = 0;

    // Listening lasts as long as the object does. Tests create it after setting up their
    // parameters, so that the record holds just what the action under test wrote.
    explicit Gester (TorvoProcessor& p) : proc (p) { proc.addListener (this); }
    ~Gester() override { proc.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (proc.getParameters()[index]))
            ids.push_back (p->paramID);
        // A writer makes presetSeq odd on entry and even again when done. A gesture that begins at
        // an even count was therefore not covered by a bracket.
        utanfor += proc.presetSeq.load() % 2 == 0 ? 1 : 0;
    }

    // Parameter IDs written, with their step numbers cut off.
    std::set<juce::String> prefixes() const
    {
        std::set<juce::String> s;
        for (const auto& id : ids)
            s.insert (id.trimCharactersAtEnd ("0123456789"));
        return s;
    }
};

struct PanelUi : ::testing::Test, test::SparatSprak
{
    // Declared first, so the message system exists before the processor and the editor are built
    // and outlives both.
    juce::ScopedJuceInitialiser_GUI gui;
    TorvoProcessor proc;
    std::unique_ptr<TorvoEditor> editor;

    // The settings file the language button writes lies in the test binary's sandbox home.
    PanelUi()
    {
        // The editor has to exist before language is called, since that re-texts its panel.
        open();
        language (false);
    }

    ~PanelUi() override { editor.reset(); }

    void open()
    {
        // The old editor goes first. Handing the new pointer straight to reset would build the
        // second one while the first was still alive.
        editor.reset();
        editor.reset (dynamic_cast<TorvoEditor*> (proc.createEditor()));
    }

    TorvoPanel& panel() { return editor->panel; }

    // Changing the stored language does not touch the texts already on show; texter is what
    // rewrites them.
    void language (bool english)
    {
        SparatSprak::language (english);
        panel().texter();
    }

    void set (const juce::String& id, float plain) { test::setPlain (proc, id, plain); }
    float get (const juce::String& id) { return test::plain (proc, id); }

    // Calls the panel's own mouseDown, without asking which component lies under the point. The
    // coordinates are those of the unscaled 1290 by 780 panel, whatever size the window has.
    void click (float x, float y, juce::ModifierKeys mods = {})
    {
        auto& p = panel();
        const juce::Point<float> pos (x, y);
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, &p, &p, juce::Time::getCurrentTime(), pos, juce::Time::getCurrentTime(), 1,
                                  false);
        p.mouseDown (e);
    }

    // A mouse press and release on a button, as the framework delivers them.
    static void press (juce::Button& b)
    {
        const juce::Point<float> pos (2.0f, 2.0f);
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), pos, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, &b, &b, now, pos, now, 1, false);
        // Button declares its mouse handlers protected, but they are public in Component, so the
        // call goes through the base class and still reaches the override.
        auto& c = static_cast<juce::Component&> (b);
        c.mouseDown (e);
        c.mouseUp (e);
    }

    juce::Image paintOver()
    {
        // The image starts fully transparent, so an alpha of 0 afterwards means that the overlay
        // drew nothing at that pixel.
        juce::Image img (juce::Image::ARGB, TorvoPanel::kBredd, TorvoPanel::kHojd, true);
        juce::Graphics g (img);
        panel().paintOverChildren (g);
        return img;
    }

    // Draws the panel's own background without its children, so lights and jack rings can be read
    // without a control on top.
    juce::Image paintPanel()
    {
        juce::Image img (juce::Image::ARGB, TorvoPanel::kBredd, TorvoPanel::kHojd, true);
        juce::Graphics g (img);
        panel().paint (g);
        return img;
    }
};

// The sum over the three colour channels, from 0 to 765; alpha is left out.
int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
           + std::abs (a.getBlue() - b.getBlue());
}

// The colour channels share one allowance of 3 * tol, so with the default a single channel may be
// 6 off if the others match; alpha may differ by tol.
bool near (juce::Colour a, juce::Colour b, int tol = 2)
{
    return distance (a, b) <= 3 * tol && std::abs (a.getAlpha() - b.getAlpha()) <= tol;
}

// For antialiased pixels, which seldom hold an exact colour. A tie answers false.
bool nearer (juce::Colour pixel, juce::Colour to, juce::Colour than)
{
    return distance (pixel, to) < distance (pixel, than);
}

void save (const juce::Image& img, const char* name)
{
    test::savePicture (img, "panel", name);
}

// The framework ignores X errors in its applications but leaves a test binary with Xlib's own
// handler, which exits at the first: a server without a window manager lacks names a menu's
// window asks for.
void toleratXFel()
{
    // A static's initialiser runs once, so later calls cost nothing. The library is opened by name
    // at run time and each lookup is checked, which lets machines without X11 pass through.
    static const bool klart = [] {
        if (void* x = dlopen ("libX11.so.6", RTLD_NOW))
            if (auto* satt = reinterpret_cast<void* (*) (int (*) (void*, void*))> (dlsym (x, "XSetErrorHandler")))
                satt ([] (void*, void*) { return 0; });
        return true;
    }();
    (void) klart;
}

TEST_F (PanelUi, ControlsLieInsideTheirSectionsAndNeverOverlap)
{
    auto& p = panel();
    const juce::Rectangle<int> sections[] = { p.headerArea,  p.clockArea,   p.rowsArea,
                                              p.clockInArea, p.midiOutArea, p.presetsArea };
    auto what = [] (const juce::Component* c) { return c->getName() + " " + c->getBounds().toString(); };
    std::vector<juce::Component*> controls;
    // The three overlays cover other components by design, so they are left out here and checked
    // at the end.
    for (auto* c : p.getChildren())
        if (c != &p.about && c != &p.deep && c != &p.tooltips)
            controls.push_back (c);
    ASSERT_GT (controls.size(), 100u);
    for (size_t i = 0; i < controls.size(); ++i)
    {
        const auto* c = controls[i];
        EXPECT_TRUE (c->isVisible() && c->isEnabled()) << what (c);
        EXPECT_FALSE (c->getBounds().isEmpty()) << what (c);
        // Exactly one section must hold the whole control. One that straddles a border is
        // contained in none and gives 0.
        EXPECT_EQ (std::count_if (std::begin (sections), std::end (sections),
                                  [c] (const auto& s) { return s.contains (c->getBounds()); }),
                   1)
            << what (c);
        // Starting at i + 1 compares each pair once and never a control with itself.
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE (c->getBounds().intersects (controls[j]->getBounds()))
                << what (c) << " and " << what (controls[j]);
    }
    for (const auto& b : p.slumpButtons)
        EXPECT_TRUE (p.slumpArea.contains (b.getBounds())) << what (&b);
    const juce::Component* header[] = { &p.viewButton, &p.bankButton, &p.panicButton, &p.languageButton };
    for (const auto* b : header)
        EXPECT_FALSE (b->getBounds().intersects (p.titleArea)) << what (b);

    // The overlays wait hidden: the about page over everything, DEEP over all below the header.
    EXPECT_FALSE (p.deep.isVisible());
    EXPECT_FALSE (p.about.isVisible());
    EXPECT_EQ (p.about.getBounds(), p.getLocalBounds());
    // DEEP starts at the header's lower edge, which keeps the view, bank, panic and language
    // buttons within reach while it is open.
    EXPECT_EQ (p.deep.getBounds(), p.getLocalBounds().withTrimmedTop (p.headerArea.getBottom()));
}

TEST_F (PanelUi, ControlsMoveTheirParameters)
{
    auto& p = panel();
    // Clicking a step switch mutes the step; a second click plays it again.
    ASSERT_EQ (get ("on3"), 1.0f);
    // Arrays count from 0 and parameter names from 1, so index 2 is step 3; the tables below pair
    // up the same way.
    press (p.stepOnButtons[2]);
    EXPECT_EQ (get ("on3"), 0.0f);
    EXPECT_FALSE (p.stepOnButtons[2].getToggleState());
    press (p.stepOnButtons[2]);
    EXPECT_EQ (get ("on3"), 1.0f);

    const struct
    {
        juce::Button* b;
        const char* id;
    } toggles[] = {
        { &p.trigButtons[6], "t7" },  { &p.slapButton, "slapPa" },       { &p.tidButton, "tidPa" },
        { &p.lasButton, "tidLas" },   { &p.synkButton, "synk" },         { &p.range5Button, "range5" },
        { &p.followButton, "vard" },  { &p.midiStepButton, "midisteg" }, { &p.navButton, "nav" },
        { &p.keyButton, "keyboard" }, { &p.multiButton, "multi" },       { &p.gateCButton, "gateC" },
        { &p.fineButton, "fine" },
    };
    for (const auto& t : toggles)
    {
        const bool was = get (t.id) > 0.5f;
        // Checked before the press: the button must already show its parameter, or the press could
        // turn the two opposite ways.
        EXPECT_EQ (t.b->getToggleState(), was) << t.id;
        press (*t.b);
        EXPECT_EQ (get (t.id) > 0.5f, ! was) << t.id;
    }

    // The values are in each knob's own units, not 0 to 1: mode 4 is a choice number and grund 60
    // a note number.
    const struct
    {
        Knob* k;
        const char* id;
        double value;
    } knobs[] = {
        { &p.rowA[3], "a4", 0.25 },
        { &p.rowB[11], "b12", 0.75 },
        { &p.rowC[0], "c1", 0.1 },
        { &p.rowSlap[4], "slap5", 0.5 },
        { &p.rowTid[8], "tid9", 0.9 },
        { &p.speedKnob, "speed", 0.3 },
        { &p.modeKnob, "mode", 4.0 },
        { &p.vaxelCKnob, "vaxelC", 3.0 },
        { &p.langdBKnob, "langdB", 5.0 },
        { &p.ccKnobs[3], "ccAB", 99.0 },
        { &p.grundKnob, "grund", 60.0 },
        { &p.trigKanalKnob, "trigkanal", 3.0 },
        { &p.kallKnob, "kall", 0.4 },
        { &p.krypKnob, "kryp", 0.6 },
        { &p.pulseNoteKnob, "pulseNote", 40.0 },
        { &p.clockDepthKnob, "clockDepth", 0.2 },
        { &p.x2Knob, "x2", 2.5 },
    };
    for (const auto& k : knobs)
    {
        // A synchronous notification makes the attached parameter change before setValue returns,
        // so it can be read on the next line.
        k.k->ratt.setValue (k.value, juce::sendNotificationSync);
        EXPECT_NEAR (get (k.id), k.value, 1e-4) << k.id;
    }

    const struct
    {
        juce::ComboBox* box;
        const char* id;
        int index;
    } combos[] = {
        { &p.clockSourceBox, "clockSource", 3 },
        { &p.ctillBox, "ctill", 2 },
        { &p.destBoxes[0], "destA", 4 },
        { &p.destBoxes[3], "destAB", 2 },
    };
    for (const auto& c : combos)
    {
        c.box->setSelectedItemIndex (c.index, juce::sendNotificationSync);
        EXPECT_EQ (get (c.id), (float) c.index) << c.id;
    }

    // A host change shows on the control at once.
    set ("on9", 0.0f);
    EXPECT_FALSE (p.stepOnButtons[8].getToggleState());
    set ("destC", 1.0f);
    EXPECT_EQ (p.destBoxes[2].getSelectedItemIndex(), 1);
}

TEST_F (PanelUi, WindowScaleIsStoredAndClamped)
{
    auto& state = proc.parameters.tillstand();
    // The first start takes the largest scale that fits the screen, and never writes it back.
    // Without a display (the sanitizer runs) there is no screen to fit: 0.85.
    const auto* skarm = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const float start = TorvoEditor::startSkala (skarm != nullptr ? skarm->userArea : juce::Rectangle<int>());
    // nearbyint rounds halves to the even number: 1290 * 0.85 = 1096.5 becomes 1096. The table
    // further down relies on this too.
    const int w0 = (int) std::nearbyint (1290.0f * start);
    EXPECT_EQ (editor->getWidth(), w0);
    EXPECT_EQ (editor->getHeight(), (int) std::nearbyint (780.0f * start));
    if (skarm != nullptr)
    {
        // Leaves 64 pixels of screen height for what surrounds the editor in its window.
        EXPECT_LE (editor->getHeight() + 64, skarm->userArea.getHeight());
    }
    EXPECT_FALSE (state.hasProperty ("skala"));
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (0, 0, 1290, 780));
    // The panel is laid out at 1290 by 780 at any size and scaled by a transform. The expected
    // scale uses the rounded width w0, not start, since the window's real width decides it.
    EXPECT_FLOAT_EQ (panel().getTransform().mat00, (float) w0 / 1290.0f);
    EXPECT_FLOAT_EQ (panel().getTransform().mat11, (float) w0 / 1290.0f);

    auto* c = editor->getConstrainer();
    ASSERT_NE (c, nullptr);
    // The limits below are half the panel's size and one and a half times it.
    EXPECT_DOUBLE_EQ (c->getFixedAspectRatio(), 1290.0 / 780.0);
    EXPECT_EQ (c->getMinimumWidth(), 645);
    EXPECT_EQ (c->getMinimumHeight(), 390);
    EXPECT_EQ (c->getMaximumWidth(), 1935);
    EXPECT_EQ (c->getMaximumHeight(), 1170);
    EXPECT_TRUE (editor->isResizable());

    editor->setSize (1290, 780);
    // Resizing writes the scale into the state, and the editor opened next reads it from there.
    EXPECT_FLOAT_EQ ((float) (double) state.getProperty ("skala"), 1.0f);
    open();
    EXPECT_EQ (editor->getWidth(), 1290);
    EXPECT_EQ (editor->getHeight(), 780);

    // Stored values are clamped to 0.5 and 1.5, and a number held as text is accepted. Halves go
    // to even here as well: 967.5 gives 968, but 1612.5 gives 1612.
    const struct
    {
        juce::var stored;
        int w, h;
    } table[] = {
        { 3.0, 1935, 1170 }, { 0.1, 645, 390 },  { 1.5, 1935, 1170 },
        { 0.5, 645, 390 },   { 0.75, 968, 585 }, { "1.25", 1612, 975 },
    };
    for (const auto& t : table)
    {
        // The editor reads the stored scale while it is being built, so the value has to be in
        // place before open.
        state.setProperty ("skala", t.stored, nullptr);
        open();
        EXPECT_EQ (editor->getWidth(), t.w) << t.stored.toString();
        EXPECT_EQ (editor->getHeight(), t.h) << t.stored.toString();
    }

    editor->setSize (645, 390);
    EXPECT_FLOAT_EQ ((float) (double) state.getProperty ("skala"), 0.5f);
}

TEST_F (PanelUi, FirstStartScaleIsTheLargestThatFitsTheScreen)
{
    // On a 1080-line screen 1080 - 64 = 1016 lines are left, and 1016 / 780 = 1.302 gives 1.30;
    // 768 lines give 704 / 780, so 0.90. The results stay within 0.5 and 1.5, and an empty
    // rectangle, meaning no screen, gives 0.85.
    const struct
    {
        juce::Rectangle<int> skarm;
        float skala;
    } table[] = {
        { { 0, 0, 1920, 1080 }, 1.30f },   { { 0, 0, 1280, 1024 }, 0.96f }, { { 0, 0, 1366, 768 }, 0.90f },
        { { 1920, 0, 3840, 2160 }, 1.5f }, { { 0, 0, 640, 480 }, 0.5f },    { {}, 0.85f },
    };
    for (const auto& t : table)
        EXPECT_FLOAT_EQ (TorvoEditor::startSkala (t.skarm), t.skala) << t.skarm.toString();
}

// The corner drags the window's size; it must stay on the screen with its aspect ratio.
TEST_F (PanelUi, CornerDragStaysOnTheScreen)
{
    const juce::Rectangle<int> room (0, 0, 1920, 1050);
    // The corner opposite the drag is fixed and the tighter side decides. From y = 195 in a room
    // 1050 high, 855 lines remain, and 855 * 1290 / 780 = 1414 is the width. From x = 1000, 920
    // columns remain and give a height of 556.
    const struct
    {
        juce::Rectangle<int> wanted, previous;
        bool top, left;
        juce::Rectangle<int> got;
    } table[] = {
        // The case that pushed the window off a 1080-pixel screen: grown from y = 195.
        { { 411, 195, 1556, 941 }, { 411, 195, 1096, 663 }, false, false, { 411, 195, 1414, 855 } },
        { { 411, 195, 1200, 726 }, { 411, 195, 1096, 663 }, false, false, { 411, 195, 1200, 726 } },
        { { 1000, 100, 1290, 780 }, { 1000, 100, 1096, 663 }, false, false, { 1000, 100, 920, 556 } },
        // Dragged by the top left: the bottom right stays put.
        { { 100, -200, 1488, 900 }, { 300, 37, 1288, 663 }, true, true, { 431, 0, 1157, 700 } },
        // No room at all: the smallest window, no smaller.
        { { 1900, 1040, 1290, 780 }, { 1900, 1040, 1096, 663 }, false, false, { 1900, 1040, 645, 390 } },
    };
    for (const auto& t : table)
        EXPECT_EQ (TorvoEditor::iRummet (t.wanted, t.previous, room, t.top, t.left), t.got) << t.wanted.toString();

    // Through the editor's own constrainer, as the corner drags it, where there is a screen.
    const auto* skarm = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (skarm == nullptr)
        return;
    auto* c = editor->getConstrainer();
    ASSERT_NE (c, nullptr);
    // Away from the screen's corner, so the space left to the right and below is smaller than the
    // screen itself.
    editor->setTopLeftPosition (skarm->userArea.getPosition() + juce::Point<int> (40, 60));
    // The four flags are top, left, bottom and right: this is a drag of the bottom right corner,
    // towards a size larger than most screens.
    c->setBoundsForComponent (editor.get(), editor->getBounds().withSize (3000, 1814), false, false, true, true);
    EXPECT_TRUE (skarm->userArea.contains (editor->getBounds())) << editor->getBounds().toString();
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1290.0 / 780.0, 0.01);
    // As large as the room allows.
    EXPECT_TRUE (editor->getRight() == skarm->userArea.getRight()
                 || editor->getBottom() == skarm->userArea.getBottom());
}

// A host's window of another shape than the panel's: the largest panel that fits inside it, so
// that nothing is cut off at any edge.
TEST_F (PanelUi, AHostsWindowHoldsTheLargestPanelThatFits)
{
    // For 1550 by 877 the height allows 877 * 1290 / 780 = 1450 columns, and that width gives back
    // a height of 876 after rounding down. The top left corner is kept; the panel is not centred
    // in the space left over.
    const struct
    {
        juce::Rectangle<int> given, got;
    } table[] = {
        { { 0, 0, 1550, 877 }, { 0, 0, 1450, 876 } }, // wider than the panel: the height decides
        { { 5, 7, 900, 700 }, { 5, 7, 900, 544 } },   // taller: the width decides
        { { 0, 0, 1290, 780 }, { 0, 0, 1290, 780 } },
    };
    for (const auto& t : table)
        EXPECT_EQ (TorvoEditor::innanfor (t.given), t.got) << t.given.toString();

    // A host that sets the window's size as it is: the panel is scaled to lie inside it.
    for (const auto& t : table)
    {
        editor->setSize (t.given.getWidth(), t.given.getHeight());
        // Carries the panel's bounds through its scaling transform into the editor's coordinates,
        // which is where it really lands.
        const auto drawn = editor->getLocalArea (&panel(), panel().getLocalBounds());
        EXPECT_TRUE (editor->getLocalBounds().contains (drawn)) << t.given.toString() << " " << drawn.toString();
        // One pixel of slack, because a scaled edge seldom falls on a whole pixel.
        EXPECT_NEAR (drawn.getWidth(), t.got.getWidth(), 1) << t.given.toString();
    }
}

// Every text of the panel and the DEEP view at the default window scale, in both languages: at least
// 9 pixels tall on the screen, never squeezed sideways or cut short, every glyph in the font.
// Legible at the smallest scale offered, and no caption cut short at any scale, in either language.
TEST_F (PanelUi, EveryTextIsLegibleAndWholeAtEveryScale)
{
    constexpr float minst = 9.0f;
    float skala = 1.0f;
    auto& p = panel();
    // Paints into an image of the scaled size and judges each run of text that was drawn. It
    // returns the number of runs, so that a caller can tell "no bad text" from "no text at all".
    auto check = [&] (const juce::String& what, const std::function<void (juce::Graphics&)>& paint) {
        juce::Image img (juce::Image::ARGB, juce::roundToInt (1290 * skala), juce::roundToInt (780 * skala), true);
        Skrift ctx (img);
        {
            juce::Graphics g (ctx);
            // The scale is put on the graphics context, so the heights the recorder measures are
            // those on the screen. At 0.85 a font must be at least 9 / 0.85 = 10.6 units tall to
            // pass.
            g.addTransform (juce::AffineTransform::scale (skala));
            paint (g);
        }
        for (const auto& r : ctx.rader)
        {
            EXPECT_GE (r.hojd, minst) << what;
            if (r.hojd < 20.0f) // the title plate's lettering is narrow by design
            {
                EXPECT_GE (r.bredd, 1.0f) << what << ": squeezed";
            }
            EXPECT_FALSE (r.kortad) << what << ": cut short";
            EXPECT_FALSE (r.saknas) << what << ": a glyph " << r.typsnitt << " lacks";
        }
        return ctx.rader.size();
    };
    for (const float provad : { 0.85f, 1.0f, 1.3f, 2.0f })
        for (const bool english : { false, true })
        {
            skala = provad;
            language (english);
            const juce::String sprak = (english ? "en " : "sv ") + juce::String (skala);
            for (int page = 0; page < 8; ++page)
            {
                // The pages are numbered 0 to 7. Opening one shows the DEEP view, which is then
                // painted alone.
                p.visaDjup (page);
                EXPECT_GT (check (sprak + " DEEP page " + juce::String (page),
                                  [&] (juce::Graphics& g) { p.deep.paintEntireComponent (g, true); }),
                           0u);
            }
            p.visaDjup (-1);
            // The mode is handed to malaGrund directly, so the plates of all six modes are drawn
            // without touching the parameter.
            for (int n = 0; n < 6; ++n)
                EXPECT_GT (check (sprak + " plates, mode " + juce::String (n),
                                  [&] (juce::Graphics& g) { p.malaGrund (g, n); }),
                           0u);
            // Controls are painted one at a time so that a failure can name the one at fault. The
            // number of runs is not checked, since a control may have no text.
            for (auto* c : p.getChildren())
            {
                if (! c->isVisible())
                    continue;
                juce::String name = c->getName();
                if (auto* k = dynamic_cast<Knob*> (c))
                    name = sprak::tr (k->rubrik()) + " = " + k->ratt.getTextFromValue (k->ratt.getValue());
                else if (auto* b = dynamic_cast<juce::Button*> (c))
                    name = b->getButtonText();
                else if (auto* box = dynamic_cast<juce::ComboBox*> (c))
                    name = box->getText();
                check (sprak + " " + name, [c] (juce::Graphics& g) { c->paintEntireComponent (g, true); });
            }
        }
}

TEST_F (PanelUi, KnobsShowTheirValueTexts)
{
    auto& p = panel();
    // SPEED runs exponentially from 0.25 to 30 Hz: 0.25 * 120^0.7 = 7.13. With SYNK it picks a
    // note value, and 0.125 is where 1/1 turns into 1/2. SLÄP shows "-" below 0.005 and otherwise
    // a share of 45 %: half gives 22.5, shown as 22. TID is 4^(v - 0.5), so 0.505 reads 1.01x,
    // while values that would round to 1.00 read 1x.
    const struct
    {
        Knob* k;
        double v;
        bool synk, range5;
        const char* text;
    } table[] = {
        { &p.rowA[0], 0.7, false, false, "+0.40 V" },
        { &p.rowA[0], 0.5, false, false, "0.00 V" },
        { &p.rowA[0], 0.2, false, false, "-0.60 V" },
        { &p.rowB[4], 0.7, false, true, "+2.0 V" },
        { &p.rowB[4], 0.0, false, true, "-5.0 V" },
        { &p.rowA[2], 1.0, false, false, "+1.00 V" },
        { &p.rowA[2], 0.503, false, false, "+0.01 V" },
        { &p.rowC[1], 0.7, false, false, "3.5 V" },
        { &p.rowC[1], 0.0, false, true, "0.0 V" },
        { &p.rowC[1], 1.0, false, false, "5.0 V" },
        { &p.rowSlap[3], 0.004, false, false, "-" },
        { &p.rowSlap[3], 0.005, false, false, "0 %" },
        { &p.rowSlap[3], 0.5, false, false, "22 %" },
        { &p.rowSlap[3], 1.0, false, false, "45 %" },
        { &p.rowTid[5], 0.502, false, false, "1x" },
        { &p.rowTid[5], 0.498, false, false, "1x" },
        { &p.rowTid[5], 0.505, false, false, "1.01x" },
        { &p.rowTid[5], 1.0, false, false, "2.00x" },
        { &p.rowTid[5], 0.0, false, false, "0.50x" },
        { &p.speedKnob, 0.7, false, false, "7.13 Hz" },
        { &p.speedKnob, 0.0, false, false, "0.25 Hz" },
        { &p.speedKnob, 1.0, false, false, "30.00 Hz" },
        { &p.speedKnob, 0.7, true, false, "1/16" },
        { &p.speedKnob, 1.0, true, false, "1/32" },
        { &p.speedKnob, 0.0, true, false, "1/1" },
        { &p.speedKnob, 0.124, true, false, "1/1" },
        { &p.speedKnob, 0.125, true, false, "1/2" },
        { &p.speedKnob, 0.5, true, false, "1/8T" },
        { &p.modeKnob, 5.0, false, false, "f" },
        { &p.modeKnob, 0.0, false, false, "a" },
        { &p.modeKnob, 2.4, false, false, "c" },
        { &p.linKnob, 2.5, false, false, "2.5 V" },
        { &p.x2Knob, 0.0, false, false, "0.0 V" },
        { &p.d2Knob, 5.0, false, false, "5.0 V" },
        { &p.grundKnob, 48.0, false, false, "C2" },
        { &p.grundKnob, 61.0, false, false, "C#3" },
        { &p.trigNoteKnob, 36.0, false, false, "C1" },
        { &p.vaxelBKnob, 0.0, false, false, "LÅST" },
        { &p.vaxelBKnob, 8.0, false, false, "2:1" },
        { &p.vaxelCKnob, 2.0, false, false, "3:4" },
        // Knobs without a text of their own keep the parameter's.
        { &p.dutyKnob, 0.5, false, false, "50" },
        { &p.kanalKnob, 10.0, false, false, "10" },
        { &p.langdBKnob, 7.0, false, false, "7" },
        { &p.krypKnob, 0.25, false, false, "25" },
    };
    for (const auto& t : table)
    {
        // The same knob position reads differently under SYNK and RANGE 5V, so both are set anew
        // for each row.
        set ("synk", t.synk ? 1.0f : 0.0f);
        set ("range5", t.range5 ? 1.0f : 0.0f);
        // Asks the knob how it would write a value, without turning it; the parameters stay where
        // they are.
        EXPECT_EQ (t.k->ratt.getTextFromValue (t.v), u8 (t.text)) << t.text << " at " << t.v;
    }

    language (true);
    EXPECT_EQ (p.vaxelBKnob.ratt.getTextFromValue (0.0), "LOCKED");
    EXPECT_EQ (p.vaxelCKnob.ratt.getTextFromValue (4.0), "1:2");
}

// In English every knob reads as its parameter does in the host, and every list holds the host's
// choices; the knob's parameter is found by turning the knob.
TEST_F (PanelUi, KnobsAndListsReadAsTheHostDoes)
{
    auto& p = panel();
    language (true);
    const auto& alla = proc.getParameters();
    int rattar = 0;
    for (auto* child : p.getChildren())
    {
        auto* k = dynamic_cast<Knob*> (child);
        if (k == nullptr)
            continue;
        // The values before the turn. Comparing them with those after it reveals which parameter
        // the knob drives, without relying on a list in this test.
        std::vector<float> fore;
        for (auto* q : alla)
            fore.push_back (q->getValue());
        const double v0 = k->ratt.getValue();
        // To the far end of the scale, or to the near end if the knob already stands at the far
        // one, so the value is sure to change.
        k->ratt.setValue (v0 >= k->ratt.getMaximum() ? k->ratt.getMinimum() : k->ratt.getMaximum(),
                          juce::sendNotificationSync);
        juce::RangedAudioParameter* param = nullptr;
        for (int i = 0; i < alla.size(); ++i)
            if (const float nu = alla[i]->getValue(); nu < fore[(size_t) i] || nu > fore[(size_t) i])
                param = dynamic_cast<juce::RangedAudioParameter*> (alla[i]);
        k->ratt.setValue (v0, juce::sendNotificationSync);
        ASSERT_NE (param, nullptr) << k->rubrik();
        ++rattar;
        // Each round flips range5 and synk in opposite directions, so both knob and parameter are
        // compared with each switch on and with it off.
        for (const bool fem : { false, true })
        {
            set ("range5", fem ? 1.0f : 0.0f);
            set ("synk", fem ? 0.0f : 1.0f);
            for (int n = 0; n <= 16; ++n)
            {
                // Seventeen evenly spaced positions including both ends. The knob takes the plain
                // value, but getText wants it normalised to 0 to 1.
                const double v = k->ratt.getMinimum() + (k->ratt.getMaximum() - k->ratt.getMinimum()) * n / 16.0;
                EXPECT_EQ (k->ratt.getTextFromValue (v), param->getText (param->convertTo0to1 ((float) v), 100))
                    << param->paramID << " at " << v;
            }
        }
    }
    // Five rows of twelve and 24 single knobs. The count shows that the loop really found them
    // all.
    EXPECT_EQ (rattar, 5 * 12 + 24);

    const std::pair<juce::ComboBox*, const char*> listor[] = {
        { &p.ctillBox, "ctill" },     { &p.clockSourceBox, "clockSource" }, { &p.destBoxes[0], "destA" },
        { &p.destBoxes[1], "destB" }, { &p.destBoxes[2], "destC" },         { &p.destBoxes[3], "destAB" },
    };
    for (const auto& [box, id] : listor)
    {
        auto* c = dynamic_cast<juce::AudioParameterChoice*> (proc.parameters.getParameter (id));
        ASSERT_NE (c, nullptr);
        ASSERT_EQ (box->getNumItems(), c->choices.size()) << id;
        for (int i = 0; i < box->getNumItems(); ++i)
            EXPECT_EQ (box->getItemText (i), c->choices[i]) << id;
    }
}

TEST_F (PanelUi, TextsFollowTheLanguage)
{
    auto& p = panel();
    proc.applyPreset (12);
    // Neither choice is the first of its list, so a selection lost when the lists are rebuilt
    // would show.
    set ("destB", 3.0f);
    set ("ctill", 2.0f);
    // The program was changed on the processor; the preset box follows at the panel's next tick.
    // Item IDs are one above the program number because 0 means nothing is selected.
    panel().timerCallback();
    ASSERT_EQ (p.presetBox.getSelectedId(), 13);

    const struct
    {
        juce::Button* b;
        const char* sv;
        const char* en;
    } buttons[] = {
        { &p.synkButton, "SYNK", "SYNC" },
        { &p.range5Button, "RANGE 5V", "RANGE 5V" },
        { &p.followButton, "FÖLJ DAW", "FOLLOW DAW" },
        { &p.midiStepButton, "MIDI STEG", "MIDI STEP" },
        { &p.navButton, "NAV", "NAV" },
        { &p.slapButton, "SLÄP", "DRAG" },
        { &p.tidButton, "TID", "TIME" },
        { &p.lasButton, "LÅS", "LOCK" },
        { &p.homeButton, "HEM", "HOME" },
        { &p.startStopButton, "START / STOP", "START / STOP" },
        { &p.stepButton, "STEP", "STEP" },
        { &p.resetButton, "RESET", "RESET" },
        { &p.keyButton, "KEY", "KEY" },
        { &p.multiButton, "M.TRIG", "M.TRIG" },
        { &p.gateCButton, "C DUTY", "C DUTY" },
        { &p.fineButton, "A+B FINE", "A+B FINE" },
        { &p.trigButtons[4], "MIDI", "MIDI" },
        { &p.stepOnButtons[9], "10", "10" },
        { &p.slumpButtons[0], "A", "A" },
        { &p.slumpButtons[3], "SLÄP", "DRAG" },
        { &p.slumpButtons[4], "TID", "TIME" },
        { &p.slumpButtons[5], "ALLT", "ALL" },
        { &p.prevButton, "<", "<" },
        { &p.nextButton, ">", ">" },
        { &p.panicButton, "PANIK", "PANIC" },
        { &p.viewButton, "ENKEL / DJUP", "SIMPLE / DEEP" },
        { &p.bankButton, "BANK", "BANK" },
    };
    const struct
    {
        juce::SettableTooltipClient* c;
        const char* sv;
        const char* en;
    } tips[] = {
        { &p.krypKnob.ratt,
          "KRYP: rattarna kryper lite för varje varv, som slitna potentiometrar. Mönstret lever utan att du rör det. "
          "HEM drar tillbaka allt.",
          "CREEP: the knobs creep a little every loop, like worn potentiometers. The pattern lives without you "
          "touching it. HOME pulls everything back." },
        { &p.vaxelCKnob.ratt,
          "VÄXEL: släpp rad C från A. LÅST = som originalet. Med ett annat förhållande och en egen LÄNGD rör sig "
          "mönstret mot takten.",
          "GEAR: release row C from A. LOCKED = like the original. With another ratio and its own LENGTH the "
          "pattern moves against the beat." },
        { &p.ctillBox, "Klockan styrs av vald utgång, begränsad till 0–5 V.",
          "The selected output drives the clock, limited to 0–5 V." },
        { &p.trigButtons[11],
          "TRIG OUT som MIDI: steget skickar en egen ton (TRIG-TON + steget) på TRIG-KANAL. Bra till en trummaskin.",
          "TRIG OUT as MIDI: the step sends its own note (TRIG NOTE + step) on TRIG CHANNEL. Great for a drum "
          "machine." },
        { &p.slumpButtons[5],
          "SLUMP: nytt mönster i alla rader. Tonerna tas ur en technoskala, så det låter musik direkt.",
          "RANDOM: a new pattern in every row. The notes come from a techno scale, so it sounds like music straight "
          "away." },
        { &p.lasButton,
          "LÅS TAKT: varvet blir lika långt som utan TID, bara stegen inuti skevas. Av = varvet glider mot takten.",
          "LOCK BAR: the loop stays as long as without TIME, only the steps inside get skewed. Off = the loop "
          "drifts against the bar." },
        { &p.languageButton, "Svenska / English", "Svenska / English" },
        { &p.speedKnob.ratt,
          "SPEED: klockans takt. Med SYNK väljer den notvärde, 1/1 till 1/32; utan SYNK går den fritt från 0,25 till "
          "30 Hz.",
          "SPEED: the clock rate. With SYNC it picks a note value, 1/1 to 1/32; without SYNC it runs free from 0.25 to "
          "30 Hz." },
        { &p.slumpButtons[0], "SLUMP A: nya spänningar i rad A, ur technoskalan.",
          "RANDOM A: new voltages in row A, from the techno scale." },
    };

    // The fixture starts in Swedish, so this goes to English, back and to English again, and a
    // text that changes in one direction only is caught.
    for (bool english : { true, false, true })
    {
        language (english);
        for (const auto& b : buttons)
            EXPECT_EQ (b.b->getButtonText(), u8 (english ? b.en : b.sv)) << b.sv;
        for (const auto& t : tips)
            EXPECT_EQ (t.c->getTooltip(), u8 (english ? t.en : t.sv)) << t.sv;
        EXPECT_EQ (p.ctillBox.getItemText (0), english ? "OFF" : "AV");
        EXPECT_EQ (p.ctillBox.getItemText (3), u8 ("→ ×½ / V"));
        EXPECT_EQ (p.destBoxes[1].getItemText (1), english ? "NOTE" : "TON");
        EXPECT_EQ (p.clockSourceBox.getItemText (3), "A+B OUT");
        // Selections survive the rebuilt item lists.
        EXPECT_EQ (p.destBoxes[1].getSelectedItemIndex(), 3);
        EXPECT_EQ (p.ctillBox.getSelectedItemIndex(), 2);
        EXPECT_EQ (p.presetBox.getSelectedId(), 13);
        EXPECT_EQ (get ("destB"), 3.0f);
        EXPECT_EQ (TorvoPanel::modeNamn (5), english ? "ONE-TIME" : u8 ("EN GÅNG"));
        EXPECT_EQ (TorvoPanel::modeTyp (5), u8 (english ? "1 × 24  ·  A + B IN SERIES" : "1 × 24  ·  A + B I SERIE"));
        EXPECT_EQ (TorvoPanel::modeTyp (1), u8 ("3 × 12"));
    }

    // The language button stores the choice and re-texts the panel at once.
    language (false);
    // Calls the button's handler directly, as the tests below do for buttons whose toggle state
    // does not matter.
    p.languageButton.onClick();
    EXPECT_TRUE (sprak::lage());
    EXPECT_EQ (p.synkButton.getButtonText(), "SYNC");
    EXPECT_EQ (
        juce::PropertiesFile (sprak::installningar().getDefaultFile(), sprak::installningar()).getValue ("sprak"),
        "en");
}

// Every knob, switch, box and jack says what it does, in the language on show.
TEST_F (PanelUi, EveryControlExplainsItselfInBothLanguages)
{
    auto& p = panel();
    std::vector<juce::SettableTooltipClient*> clients;
    // A knob's help text sits on the slider inside it, so that is what is collected; other
    // controls carry their own.
    for (auto* child : p.getChildren())
        if (auto* k = dynamic_cast<Knob*> (child))
            clients.push_back (&k->ratt);
        else if (auto* c = dynamic_cast<juce::SettableTooltipClient*> (child))
            clients.push_back (c);
    EXPECT_GT (clients.size(), 130u);

    std::map<juce::SettableTooltipClient*, juce::String> swedish;
    // Swedish has to come first: that pass fills the map the English pass compares with.
    for (bool english : { false, true })
    {
        language (english);
        for (auto* c : clients)
        {
            const auto tip = c->getTooltip();
            EXPECT_TRUE (tip.isNotEmpty()) << dynamic_cast<juce::Component*> (c)->getBounds().toString();
            if (! english)
            {
                swedish[c] = tip;
            }
            else if (c != &p.languageButton)
            {
                EXPECT_NE (tip, swedish[c]) << tip;
            }
        }
    }
    EXPECT_EQ (p.speedKnob.ratt.getTooltip(),
               "SPEED: the clock rate. With SYNC it picks a note value, 1/1 to 1/32; without SYNC it runs free from "
               "0.25 to 30 Hz.");
    EXPECT_TRUE (p.rowB[7].ratt.getTooltip().startsWith ("ROW B"));
    EXPECT_TRUE (p.destBoxes[3].getTooltip().startsWith ("A+B OUT"));
    EXPECT_TRUE (p.ccKnobs[2].ratt.getTooltip().startsWith ("C CC"));

    // The painted jacks answer for the spot under the mouse.
    const struct
    {
        float x, y;
        const char* start;
    } jacks[] = {
        { 361, 518, "TRIG OUT" },      { 1219, 518, "TRIG OUT" }, { 308, 500, "RESET IN" }, { 308, 523, "STEP IN" },
        { 308, 546, "START/STOP IN" }, { 343, 518, "" },          { 700, 300, "" },
    };
    for (const auto& j : jacks)
    {
        const auto tip = p.tipAt ({ j.x, j.y });
        EXPECT_EQ (tip.isEmpty(), juce::String (j.start).isEmpty()) << j.x << ", " << j.y;
        EXPECT_TRUE (tip.startsWith (j.start)) << tip;
    }
    EXPECT_TRUE (p.tipAt ({ 308, 500 }).contains ("Click to unplug"));
    language (false);
    EXPECT_TRUE (p.tipAt ({ 308, 500 }).contains (u8 ("Klicka för att dra ur")));
    p.visaDjup (0);
    EXPECT_TRUE (p.tipAt ({ 308, 500 }).isEmpty()) << "the DEEP view covers the jacks";
}

TEST_F (PanelUi, PresetMenuGroupsTheBankByCategory)
{
    auto& p = panel();
    const auto& bank = torvo::presets();
    // ID 0 is a box with nothing selected; INIT is its placeholder, not an item in the list.
    EXPECT_EQ (p.presetBox.getSelectedId(), 0);
    EXPECT_EQ (p.presetBox.getTextWhenNothingSelected(), "INIT");
    EXPECT_EQ (p.presetBox.getNumItems(), 1024);

    // One sub-menu per category, whatever the case of its letters in the bank; each holds its
    // programs in bank order, and the names hosts see keep the bank's own spelling.
    std::vector<juce::String> titles;
    std::set<int> listed;
    int respelled = 0;
    // The outer iterator walks the categories and the inner one the programs of each. Both start
    // before the first entry, so next is called ahead of each look.
    for (juce::PopupMenu::MenuItemIterator top (*p.presetBox.getRootMenu()); top.next();)
    {
        auto& g = top.getItem();
        ASSERT_NE (g.subMenu, nullptr);
        // Ignores case, so two spellings of one category that ended up as separate menus would
        // fail.
        for (const auto& t : titles)
            EXPECT_FALSE (t.equalsIgnoreCase (g.text)) << g.text;
        titles.push_back (g.text);
        int last = 0;
        for (juce::PopupMenu::MenuItemIterator it (*g.subMenu); it.next();)
        {
            const auto& item = it.getItem();
            const size_t i = (size_t) item.itemID - 1;
            ASSERT_LT (i, bank.size());
            // Rising IDs mean bank order within the category and rule out a program listed twice
            // in it.
            EXPECT_GT (item.itemID, last);
            last = item.itemID;
            listed.insert (item.itemID);
            const auto category = juce::String::fromUTF8 (bank[i].category);
            EXPECT_TRUE (category.equalsIgnoreCase (g.text)) << category;
            if (category != g.text)
            {
                // Counted so that the check at the end can show that the bank really holds such a
                // pair and this branch was taken.
                ++respelled;
                EXPECT_TRUE (proc.getProgramName ((int) i).startsWith (category + " "));
            }
            // Program number 0 reads "001", two spaces and then its name.
            EXPECT_EQ (item.text, juce::String ((int) i + 1).paddedLeft ('0', 3) + "  "
                                      + juce::String::fromUTF8 (bank[i].name.c_str()));
        }
    }
    // A set drops repeats, so equal sizes mean that every program of the bank appears somewhere in
    // the menu.
    EXPECT_EQ (listed.size(), bank.size());
    EXPECT_GT (titles.size(), 1u);
    EXPECT_GT (respelled, 0) << "the bank spells some category two ways";

    // Choosing from the box applies the preset.
    p.presetBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (proc.currentProgram.load(), 4);

    // Stepping wraps at both ends of the bank.
    const struct
    {
        int from;
        juce::Button* b;
        int to;
    } steps[] = {
        { 1023, &p.nextButton, 0 },
        { 0, &p.prevButton, 1023 },
        { 40, &p.nextButton, 41 },
        { 40, &p.prevButton, 39 },
    };
    for (const auto& s : steps)
    {
        proc.applyPreset (s.from);
        s.b->onClick();
        EXPECT_EQ (proc.currentProgram.load(), s.to) << s.from;
        EXPECT_EQ (p.presetBox.getSelectedId(), s.to + 1) << s.from;
    }
}

TEST_F (PanelUi, ChangesMarkTheProgramUntilAProgramOrBankEntryIsLoadedOrSaved)
{
    auto& p = panel();
    const auto folder = juce::File::createTempFile ("torvo-mark");
    // A temporary folder keeps the saving further down out of the user's own library.
    p.deep.bankFolder = folder;
    // Ticks the panel first, because the mark is drawn from there, then returns what the box
    // displays: the chosen item's text, or the placeholder while nothing is chosen.
    auto shown = [&] {
        p.timerCallback();
        return p.presetBox.getSelectedId() > 0 ? p.presetBox.getText() : p.presetBox.getTextWhenNothingSelected();
    };
    const auto plain = TorvoPanel::presetText (12);
    const auto marked = plain + "  *";

    EXPECT_EQ (shown(), "INIT");
    p.rowA[2].ratt.setValue (0.9, juce::sendNotificationSync);
    EXPECT_EQ (shown(), "INIT  *");

    proc.applyPreset (12);
    EXPECT_EQ (shown(), plain);
    // Nothing the panel does later in answer to the load counts as a change.
    juce::Timer::callAfterDelay (100, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
    EXPECT_EQ (shown(), plain);

    const std::pair<const char*, std::function<void()>> changes[] = {
        { "dice", [&] { press (p.slumpButtons[0]); } },
        { "knob", [&] { p.speedKnob.ratt.setValue (0.2, juce::sendNotificationSync); } },
        { "switch", [&] { press (p.stepOnButtons[4]); } },
        { "cable", [&] { click (361, 518); } },
    };
    for (const auto& [what, change] : changes)
    {
        // Loading the program again wipes the mark left by the round before, so each change is
        // judged alone.
        proc.applyPreset (12);
        ASSERT_EQ (shown(), plain) << what;
        change();
        EXPECT_EQ (shown(), marked) << what;
        // The mark is part of the item's text; the selection itself must not move.
        EXPECT_EQ (p.presetBox.getSelectedId(), 13) << what;
    }

    // The mark survives a language switch; the old one goes when another program is marked.
    language (true);
    EXPECT_EQ (shown(), marked);
    proc.applyPreset (40);
    set ("a1", 0.1f);
    EXPECT_EQ (shown(), TorvoPanel::presetText (40) + "  *");
    // The item that carried the mark earlier has its plain text back, so at most one of the two is
    // marked.
    EXPECT_EQ (p.presetBox.getItemText (p.presetBox.indexOfItemId (13)), plain);

    // Saving the whole state into the bank, and loading it back, clear it.
    p.visaDjup (7);
    // The name field and the list are used while page 7 is open. What is saved here has a1 at 0.1,
    // the value the load below must bring back.
    p.deep.nameField->setText ("Min bas", false);
    p.deep.saveNew();
    p.visaDjup (-1);
    EXPECT_EQ (shown(), TorvoPanel::presetText (40));
    set ("a1", 0.7f);
    EXPECT_EQ (shown(), TorvoPanel::presetText (40) + "  *");
    p.visaDjup (7);
    // Selects without a callback, so that it is the call to load that changes the state.
    p.deep.bankList->setSelectedItemIndex (0, juce::dontSendNotification);
    p.deep.load();
    p.visaDjup (-1);
    EXPECT_EQ (shown(), TorvoPanel::presetText (40));
    EXPECT_FLOAT_EQ (get ("a1"), 0.1f);
    folder.deleteRecursively();
}

TEST_F (PanelUi, PresetStepsFromNothingChosen)
{
    // -1 stands for no program chosen; from there a step forward gives the first program and a
    // step back the last.
    ASSERT_EQ (proc.currentProgram.load(), -1);
    panel().nextButton.onClick();
    EXPECT_EQ (proc.currentProgram.load(), 0);
    open();
    // A new editor does not change the processor's program, so the starting point has to be set
    // again by hand.
    proc.currentProgram = -1;
    panel().prevButton.onClick();
    EXPECT_EQ (proc.currentProgram.load(), 1023);
}

TEST_F (PanelUi, PushButtonsRaiseRequests)
{
    auto& p = panel();
    const struct
    {
        juce::Button* b;
        std::atomic<bool>* flag;
    } table[] = {
        { &p.resetButton, &proc.begaran.nollstall },
        { &p.startStopButton, &proc.begaran.startStopp },
        { &p.stepButton, &proc.begaran.steg },
        { &p.homeButton, &proc.begaran.hem },
    };
    for (const auto& t : table)
    {
        // Flags raised by earlier rows would otherwise linger, since no audio block runs here to
        // take them.
        for (const auto& o : table)
            o.flag->store (false);
        t.b->onClick();
        // Each row also checks that the other three flags stayed down.
        for (const auto& o : table)
            EXPECT_EQ (o.flag->load(), o.flag == t.flag);
    }
}

TEST_F (PanelUi, RandomiserButtonsRollTheirRows)
{
    auto& p = panel();
    using S = std::set<juce::String>;
    // The expected names are without step numbers. Rolling SLÄP or TID also writes the switch of
    // that row, but with ALLT the TID switch is not written: it decides whether the step lengths
    // are rolled.
    const struct
    {
        size_t button;
        bool tidPa;
        S written;
    } table[] = {
        { 0, false, { "a" } },
        { 1, true, { "b" } },
        { 2, false, { "c" } },
        { 3, false, { "slap", "slapPa" } },
        { 4, false, { "tid", "tidPa" } },
        { 5, false, { "a", "b", "c", "slap", "slapPa" } },
        // ALLT rolls the step lengths only while TID is on.
        { 5, true, { "a", "b", "c", "slap", "slapPa", "tid" } },
    };
    for (const auto& t : table)
    {
        set ("tidPa", t.tidPa ? 1.0f : 0.0f);
        // Begins to listen after tidPa has been set, so that this write is not counted as the
        // button's.
        Gester g (proc);
        p.slumpButtons[t.button].onClick();
        EXPECT_EQ (g.prefixes(), t.written) << t.button;
    }
    EXPECT_EQ (p.slumpButtons[5].findColour (juce::TextButton::buttonColourId), sodiumDk);
}

TEST_F (PanelUi, PanicClearsMechanicsAndPendingInput)
{
    auto& p = panel();
    using namespace djup;
    const int cleared[] = { mutation,  glapp,     troghet,   slitage,   magnetism, smitta,
                            torvbrott, svanghjul, minnesfel, variation, spelaIn };
    // The names in the order the panic button must write them: the mechanics in the order of the
    // array, then kall and kryp.
    std::vector<juce::String> order;
    for (int m : cleared)
    {
        set (torvo::deepId (m), 2.0f);
        order.push_back (torvo::deepId (m));
    }
    order.push_back ("kall");
    order.push_back ("kryp");
    // A mechanic that panic must leave alone; it is checked to be 3 after each press.
    set (torvo::deepId (djup::aterfodelse), 3.0f);
    set ("kall", 0.5f);
    set ("kryp", 0.5f);
    proc.inlarning.varde[3] = 64;
    // A learned assignment, unlike the pending values around it, and it has to survive the panic.
    proc.inlarning.karta[7] = 9;
    proc.inspelning.noter[35] = 60;
    proc.inlarning.mal = 4;
    proc.inspelning.raknare = 3;

    // The second press finds the parameters at 0 already and must still write every one and raise
    // its request again.
    for (int press = 0; press < 2; ++press)
    {
        Gester g (proc);
        const int seq = proc.presetSeq.load();
        p.panicButton.onClick();
        // exchange reads the request and clears it, so the second round cannot pass on the flag
        // from the first.
        EXPECT_TRUE (proc.begaran.panik.exchange (false));
        EXPECT_EQ (g.ids, order);
        EXPECT_EQ (g.utanfor, 0);
        // One step up on entry and one on exit, so the whole clearing is a single bracket and the
        // count is even again.
        EXPECT_EQ (proc.presetSeq.load(), seq + 2);
        for (const auto& id : order)
            EXPECT_EQ (get (id), 0.0f) << id;
        EXPECT_EQ (get (torvo::deepId (djup::aterfodelse)), 3.0f);
        EXPECT_EQ (proc.inlarning.varde[3].load(), -1);
        EXPECT_EQ (proc.inlarning.karta[7].load(), 9);
        EXPECT_EQ (proc.inspelning.noter[35].load(), -1);
        EXPECT_EQ (proc.inlarning.mal.load(), -1);
        EXPECT_EQ (proc.inspelning.raknare.load(), 0);
    }
}

TEST_F (PanelUi, ClicksPatchAndPullCables)
{
    using M = std::map<juce::String, float>;
    // A click on a TRIG OUT jack moves the RESET cable there and removes the step's own cable; on
    // the jack that already has RESET it pulls both. A click on an input pulls what ends there:
    // RESET, every k at 1 for STEP IN, or every k at 2 for START/STOP IN. The edge rows fix the
    // zones: a jack covers x from 344 up to but not including 378 and y from 501 to 535, and y =
    // 512 is still RESET IN while 513 is STEP IN.
    const struct
    {
        M before;
        float x, y;
        M after;
    } table[] = {
        { { { "reset", 3 } }, 361, 518, { { "reset", 1 }, { "k1", 0 } } },
        { { { "reset", 3 }, { "k3", 2 } }, 517, 518, { { "reset", 0 }, { "k3", 0 } } },
        { { { "reset", 0 }, { "k12", 1 } }, 1219, 518, { { "reset", 12 }, { "k12", 0 } } },
        { { { "reset", 4 } }, 308, 500, { { "reset", 0 } } },
        { { { "reset", 4 } }, 308, 512, { { "reset", 0 } } },
        { { { "reset", 4 } }, 295, 487, { { "reset", 0 } } },
        { { { "k1", 1 }, { "k2", 2 }, { "k5", 1 }, { "reset", 6 } },
          308,
          513,
          { { "k1", 0 }, { "k2", 2 }, { "k5", 0 }, { "reset", 6 } } },
        { { { "k1", 1 }, { "k2", 2 }, { "k5", 2 } }, 320.5f, 558.5f, { { "k1", 1 }, { "k2", 0 }, { "k5", 0 } } },
        // Just outside every zone nothing moves.
        { { { "reset", 4 }, { "k1", 1 }, { "k2", 2 } }, 308, 559, { { "reset", 4 }, { "k1", 1 }, { "k2", 2 } } },
        { { { "reset", 4 } }, 321, 500, { { "reset", 4 } } },
        { { { "reset", 4 } }, 294.5f, 500, { { "reset", 4 } } },
        { { { "reset", 4 } }, 343, 518, { { "reset", 4 } } },
        { { { "reset", 4 } }, 344, 518, { { "reset", 1 } } },
        { { { "reset", 4 } }, 361, 500, { { "reset", 4 } } },
        { { { "reset", 4 } }, 361, 501, { { "reset", 1 } } },
        { { { "reset", 4 } }, 361, 534.9f, { { "reset", 1 } } },
        { { { "reset", 4 } }, 361, 535, { { "reset", 4 } } },
        { { { "reset", 4 } }, 377.9f, 518, { { "reset", 1 } } },
        { { { "reset", 4 } }, 378, 518, { { "reset", 4 } } },
        { { { "reset", 4 } }, 422, 518, { { "reset", 2 } } },
    };
    for (const auto& t : table)
    {
        // Cables left from the row before would be pulled along with this row's, so the twelve are
        // cleared first.
        for (int i = 1; i <= 12; ++i)
            set ("k" + juce::String (i), 0.0f);
        for (const auto& [id, v] : t.before)
            set (id, v);
        click (t.x, t.y);
        for (const auto& [id, v] : t.after)
            EXPECT_EQ (get (id), v) << id << " after a click at " << t.x << ", " << t.y;
    }

    // Each write is a host gesture of its own.
    set ("reset", 3.0f);
    Gester g (proc);
    click (361, 518);
    // The step's own cable is written before RESET, and each is recorded as a gesture.
    EXPECT_EQ (g.ids, (std::vector<juce::String> { "k1", "reset" }));
    EXPECT_EQ (g.utanfor, 0); // one bracket: no block plays the cable half moved
}

TEST_F (PanelUi, CableMenuResultsWriteTheirCables)
{
    using M = std::map<juce::String, float>;
    // Here n is the step whose menu was opened, r the RESET step at that moment and result the
    // item chosen: 1 patches RESET, 2 sets k to 1, 3 sets k to 2, 4 removes the cable and 0 is a
    // dismissed menu. RESET is cleared along with 2, 3 or 4 only when n equals r, so with n = 5
    // and r = 7 it stays at 7.
    const struct
    {
        M before;
        int n, r, result;
        M after;
    } table[] = {
        { { { "reset", 5 } }, 5, 5, 2, { { "k5", 1 }, { "reset", 0 } } },
        { { { "reset", 7 } }, 5, 7, 2, { { "k5", 1 }, { "reset", 7 } } },
        { { { "reset", 9 }, { "k4", 2 } }, 4, 9, 1, { { "reset", 4 }, { "k4", 0 } } },
        { { { "reset", 0 }, { "k4", 1 } }, 4, 0, 1, { { "reset", 4 }, { "k4", 0 } } },
        { { { "reset", 2 } }, 2, 2, 3, { { "k2", 2 }, { "reset", 0 } } },
        { { { "reset", 2 }, { "k6", 1 } }, 6, 2, 3, { { "k6", 2 }, { "reset", 2 } } },
        { { { "reset", 8 }, { "k8", 0 } }, 8, 8, 4, { { "k8", 0 }, { "reset", 0 } } },
        { { { "reset", 3 }, { "k8", 2 } }, 8, 3, 4, { { "k8", 0 }, { "reset", 3 } } },
        // The RESET step seen when the menu opened decides, not the one at closing.
        { { { "reset", 6 } }, 5, 5, 2, { { "k5", 1 }, { "reset", 0 } } },
        { { { "reset", 5 }, { "k5", 1 } }, 5, 5, 0, { { "k5", 1 }, { "reset", 5 } } },
    };
    for (const auto& t : table)
    {
        for (int i = 1; i <= 12; ++i)
            set ("k" + juce::String (i), 0.0f);
        for (const auto& [id, v] : t.before)
            set (id, v);
        Gester g (proc);
        panel().kabelVal (t.n, t.r, t.result);
        EXPECT_EQ (g.utanfor, 0);
        for (const auto& [id, v] : t.after)
            EXPECT_EQ (get (id), v) << id << " after result " << t.result << " on step " << t.n;
    }
}

// The jack's menu, opened by a right click as a user does, in the panel's own colours.
TEST_F (PanelUi, CableMenuWearsThePanelsLook)
{
    toleratXFel();
    auto& desktop = juce::Desktop::getInstance();
    const int before = desktop.getNumComponents();
    // Four jacks to the right of the first, so this is step 5.
    click (361.0f + 78.0f * 4.0f, 518.0f, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    // The menu is a window of its own on the desktop, so one more component there means that it
    // opened; the last in the list is the one just added.
    ASSERT_EQ (desktop.getNumComponents(), before + 1);
    auto* menu = desktop.getComponent (desktop.getNumComponents() - 1);
    EXPECT_EQ (&menu->getLookAndFeel(), &panel().lookAndFeel);

    const auto img = menu->createComponentSnapshot (menu->getLocalBounds());
    int plate = 0;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            plate += img.getPixelAt (x, y) == BalkColours::panel ? 1 : 0;
    // More than half the pixels in the plate colour, exactly: text, ticks and borders take the
    // rest, and a menu in the framework's default colours would fail.
    EXPECT_GT (plate, img.getWidth() * img.getHeight() / 2);
    test::savePicture (img, "panel", "cable_menu.png");
    // Closes the menu before the fixture is taken down, since it still uses the panel's look.
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_F (PanelUi, DeepViewAndAboutTakeTheClicks)
{
    auto& p = panel();
    set ("reset", 4.0f);
    p.visaDjup (0);
    EXPECT_TRUE (p.deep.isVisible());
    EXPECT_TRUE (p.viewButton.getToggleState());
    // A jack, then the title. With the DEEP view open neither click may act.
    click (361, 518);
    click (100, 20);
    EXPECT_EQ (get ("reset"), 4.0f);
    EXPECT_FALSE (p.about.isVisible());

    p.viewButton.onClick();
    EXPECT_FALSE (p.deep.isVisible());
    EXPECT_FALSE (p.viewButton.getToggleState());
    // Just inside the far corner of the title; the two points below are just past its right edge
    // and its lower edge.
    click (299.0f, 49.0f);
    EXPECT_TRUE (p.about.isVisible());
    p.about.setVisible (false);
    for (auto pt : { juce::Point<float> (300.0f, 20.0f), juce::Point<float> (100.0f, 50.0f) })
    {
        click (pt.x, pt.y);
        EXPECT_FALSE (p.about.isVisible()) << pt.toString();
    }

    // BANK opens the library page; the view button then returns to the panel and back to it.
    p.bankButton.onClick();
    EXPECT_TRUE (p.deep.isVisible());
    EXPECT_EQ (p.deep.page, 7);
    EXPECT_TRUE (p.bankButton.getToggleState());
    p.viewButton.onClick();
    EXPECT_FALSE (p.deep.isVisible());
    // The button reopens the page that was last on show, 7, and not the first.
    p.viewButton.onClick();
    EXPECT_TRUE (p.deep.isVisible());
    EXPECT_EQ (p.deep.page, 7);
}

TEST_F (PanelUi, CablesAndShadingAreDrawnOverTheControls)
{
    auto& p = panel();
    set ("k3", 1.0f);
    set ("on3", 0.0f);
    // Step 3 now has a STEP cable and is muted, so both the cable and the shading of its column
    // appear in one image.
    auto img = paintOver();
    // The middle of the STEP IN cable from step 3 hangs 15.225 below the straight line.
    const auto path = TorvoPanel::kabel (TorvoPanel::trigJack (3), { 308.0f, 523.0f });
    // The path is a start point and one cubic curve. Both control points hang the same 15.225
    // below their own ends, and that makes the sag.
    juce::Path::Iterator it (path);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (juce::Point<float> (it.x1, it.y1), juce::Point<float> (517.0f, 518.0f));
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.elementType, juce::Path::Iterator::cubicTo);
    EXPECT_FLOAT_EQ (it.y1, 518.0f + 15.225f);
    EXPECT_FLOAT_EQ (it.x2, 308.0f);
    EXPECT_FLOAT_EQ (it.y2, 523.0f + 15.225f);
    EXPECT_EQ (juce::Point<float> (it.x3, it.y3), juce::Point<float> (308.0f, 523.0f));
    EXPECT_EQ (TorvoPanel::plugg (cold), juce::Colour (0xff8b9480));

    // A cubic's midpoint drops by three quarters of the sag: 520.5 + 0.75 * 15.225 = 531.9,
    // halfway between x = 308 and 517.
    EXPECT_TRUE (nearer (img.getPixelAt (412, 532), cold, juce::Colours::transparentBlack)) << "cable midpoint";
    EXPECT_EQ (img.getPixelAt (517, 518), juce::Colour (0xff111213)) << "plug hole";
    EXPECT_EQ (img.getPixelAt (513, 518), juce::Colour (0xff8b9480)) << "plug";
    // The shading is the ground colour at alpha 0x9e over x 480 to 553 and y 82 to 489. The lines
    // below probe two opposite corners and the first pixels outside.
    EXPECT_TRUE (near (img.getPixelAt (500, 300), ground.withAlpha ((juce::uint8) 0x9e))) << "shaded column";
    EXPECT_EQ (img.getPixelAt (480, 82).getAlpha(), 0x9e);
    EXPECT_EQ (img.getPixelAt (553, 489).getAlpha(), 0x9e);
    EXPECT_EQ (img.getPixelAt (479, 300).getAlpha(), 0) << "the step's neighbour";
    EXPECT_EQ (img.getPixelAt (554, 300).getAlpha(), 0);
    EXPECT_EQ (img.getPixelAt (500, 81).getAlpha(), 0) << "the step button stays clear";
    EXPECT_EQ (img.getPixelAt (500, 490).getAlpha(), 0);
    EXPECT_EQ (img.getPixelAt (700, 300).getAlpha(), 0);

    // The RESET cable is drawn last, on top.
    set ("reset", 3.0f);
    img = paintOver();
    EXPECT_EQ (img.getPixelAt (513, 518), TorvoPanel::plugg (sodium));

    // A help text over the shaded column and the cable stays clear of both; the rest keeps them.
    p.tooltips.setBounds (380, 280, 160, 260);
    p.tooltips.setVisible (true);
    img = paintOver();
    for (auto pt : { juce::Point<int> (500, 300), juce::Point<int> (412, 532), juce::Point<int> (380, 280) })
        EXPECT_EQ (img.getPixelAt (pt.x, pt.y).getAlpha(), 0) << pt.toString();
    EXPECT_EQ (img.getPixelAt (545, 300).getAlpha(), 0x9e);
    EXPECT_EQ (img.getPixelAt (500, 270).getAlpha(), 0x9e);
    p.tooltips.setVisible (false);

    // With the DEEP view open, and after it the about page, cables and shading must vanish, or
    // they would be painted over those views.
    p.visaDjup (2);
    img = paintOver();
    for (auto pt : { juce::Point<int> (412, 532), juce::Point<int> (513, 518), juce::Point<int> (500, 300) })
        EXPECT_EQ (img.getPixelAt (pt.x, pt.y).getAlpha(), 0);
    p.visaDjup (-1);
    p.about.setVisible (true);
    img = paintOver();
    EXPECT_EQ (img.getPixelAt (500, 300).getAlpha(), 0);
}

// A click on a control leaves the keyboard with the host; the text fields and the library's
// list, which keys type into or step through, still take it.
TEST_F (PanelUi, OnlyTextFieldsAndTheListTakeTheKeyboard)
{
    auto& p = panel();
    int controls = 0;
    // A std::function, so that the lambda can call itself for the children.
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        const bool typedInto = dynamic_cast<juce::TextEditor*> (&c) != nullptr
                               || dynamic_cast<juce::ListBox*> (&c) != nullptr;
        if (typedInto)
        {
            EXPECT_TRUE (c.getWantsKeyboardFocus());
            // Stops at the field; the parts inside it are not judged.
            return;
        }
        // Covers both ways to gain focus: being offered it and being clicked.
        EXPECT_FALSE (c.getWantsKeyboardFocus() || c.getMouseClickGrabsKeyboardFocus()) << typeid (c).name();
        controls += dynamic_cast<juce::Button*> (&c) != nullptr || dynamic_cast<juce::ComboBox*> (&c) != nullptr;
        for (auto* child : c.getChildren())
            walk (*child);
    };
    // A page's controls are examined while that page is open. The panel's own are walked again
    // each time, so the count at the end includes them eight times.
    for (int page = 0; page < 8; ++page)
    {
        p.visaDjup (page);
        walk (*editor);
    }
    EXPECT_GT (controls, 300);
    // The loop ended on page 7, the library, which is where the search field and the list live.
    ASSERT_NE (p.deep.search, nullptr);
    EXPECT_TRUE (p.deep.search->getWantsKeyboardFocus());
    EXPECT_TRUE (p.deep.programList->getWantsKeyboardFocus());
}

// A click in a field gives it the keyboard, also inside a host's window, where the window's own
// focus event arrives after the click; a click anywhere else gives the keyboard back, the keys
// then go on to the host, and a window that gains the focus puts the caret nowhere by itself.
TEST_F (PanelUi, AClickedFieldTakesTheKeyboardAndAClickElsewhereGivesItBack)
{
    toleratXFel();
    auto& p = panel();
    p.visaDjup (7);
    // The window a host wraps the editor in.
    juce::Component fonster;
    fonster.setSize (editor->getWidth(), editor->getHeight());
    fonster.addAndMakeVisible (*editor);
    fonster.addToDesktop (0);
    fonster.setVisible (true);
    // Events go in through the window's peer, so they take the same path through the framework as
    // real ones, focus handling included.
    auto* peer = fonster.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto klick = [&] (juce::Component& c, juce::Point<int> at) {
        // The peer expects window coordinates, so the point is converted through the editor's
        // scaling.
        const auto pos = fonster.getLocalPoint (&c, at).toFloat();
        // Two events: the button down, then no button, which is the release.
        for (const auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
    };
    const auto mitt = [] (juce::Component& c) { return c.getLocalBounds().getCentre(); };
    // Returns whether the window used the key; false means that a host would get it. With Ctrl
    // held no typed character is sent along, as with a real shortcut.
    const auto tangent = [&] (juce::juce_wchar c, juce::ModifierKeys mods = {}) {
        return peer->handleKeyPress (juce::KeyPress ((int) c, mods, mods.isCtrlDown() ? 0 : c));
    };
    auto& search = *p.deep.search;
    auto& name = *p.deep.nameField;
    const auto fokus = [] { return juce::Component::getCurrentlyFocusedComponent(); };

    klick (search, mitt (search));
    ASSERT_EQ (fokus(), &search);
    // The host took the keyboard; back in the window, the name field is clicked before the window
    // hears that it has the focus again.
    peer->handleFocusLoss();
    klick (name, mitt (name));
    peer->handleFocusGain();
    EXPECT_EQ (fokus(), &name);
    EXPECT_TRUE (tangent ('x'));
    EXPECT_EQ (name.getText(), "x");
    EXPECT_TRUE (search.isEmpty());

    // A bare spot on the page, away from any field.
    klick (p.deep, { 1200, 400 });
    EXPECT_EQ (fokus(), nullptr);
    EXPECT_FALSE (tangent (' '));
    // The window loses and regains focus with no field active; none may become active by itself.
    peer->handleFocusLoss();
    peer->handleFocusGain();
    EXPECT_EQ (fokus(), nullptr);

    // Ctrl+A selects a field's text.
    klick (search, mitt (search));
    tangent ('d');
    tangent ('j');
    EXPECT_TRUE (tangent ('a', juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (search.getHighlightedText(), "dj");
}

TEST_F (PanelUi, RunningLightsFollowTheShownSteps)
{
    const juce::Colour darkA (0xff3a2a1c), darkB (0xff1c3236), darkC (0xff2c2b28);
    // Steps count from 0. In modes 3 and 4 steps 0 to 11 light row A and 12 to 23 row B, so a = 14
    // lights B's light 2. Rows B and C follow stegA, folded into twelve, unless their gear is on:
    // 15 in mode 1 lights 3 everywhere. In mode 5 row B stays dark even with its gear on, and
    // stegA = -1 darkens all three rows.
    const struct
    {
        int mode, a, b, c;
        bool gearB, gearC;
        int litA, litB, litC; // -1 = every light of the row dark
    } table[] = {
        { 3, 14, 0, 0, false, false, -1, 2, 2 }, { 0, 3, 7, 9, true, false, 3, 7, 3 },
        { 0, 3, 7, 9, false, true, 3, 3, 9 },    { 0, -1, 4, 4, true, true, -1, -1, -1 },
        { 1, 15, 0, 0, false, false, 3, 3, 3 },  { 5, 11, 6, 6, true, false, 11, -1, 11 },
        { 4, 23, 0, 1, false, true, -1, 11, 1 },
    };
    for (const auto& t : table)
    {
        set ("mode", (float) t.mode);
        set ("vaxelB", t.gearB ? 2.0f : 0.0f);
        set ("vaxelC", t.gearC ? 3.0f : 0.0f);
        // Written directly in place of the engine, so any combination can be shown without running
        // audio.
        proc.visning.stegA = t.a;
        proc.visning.stegB = t.b;
        proc.visning.stegC = t.c;
        const auto img = paintPanel();
        for (int j = 0; j < 12; ++j)
        {
            // Three pixels in from the light's left edge, and three down in the lines below: well
            // inside the ellipse, where the colour is exact.
            const int x = 379 + 78 * j + 3;
            EXPECT_EQ (img.getPixelAt (x, 71), j == t.litA ? sodium : darkA) << "A " << j << " mode " << t.mode;
            EXPECT_EQ (img.getPixelAt (x, 168), j == t.litB ? cold : darkB) << "B " << j << " mode " << t.mode;
            EXPECT_EQ (img.getPixelAt (x, 268), j == t.litC ? concrete : darkC) << "C " << j << " mode " << t.mode;
        }
    }

    proc.visning.grind = true;
    EXPECT_EQ (paintPanel().getPixelAt (114, 92), sodium);
    proc.visning.grind = false;
    EXPECT_EQ (paintPanel().getPixelAt (114, 92), juce::Colour (0xff3a2a1c));
}

TEST_F (PanelUi, JackRingsShowTheirCables)
{
    // Eleven pixels left of the jack's centre at x = 361, which is on its ring.
    auto ringTrig = [] (const juce::Image& img, int i) { return img.getPixelAt (350 + 78 * (i - 1), 518); };
    // Eight pixels left of the centre at x = 308. The y passed in is the top of the input, so 492
    // probes the one centred on 500.
    auto ringIn = [] (const juce::Image& img, int y) { return img.getPixelAt (300, y + 8); };
    // A step's ring is lit by a RESET cable or by a cable of its own. Of the inputs, k = 1 lights
    // STEP IN and k = 2 START/STOP IN; step 12 with both lights two inputs but is one ring.
    const struct
    {
        int reset, kStep, k;
        std::set<int> lit;
        bool resetIn, stepIn, ssIn;
    } table[] = {
        { 5, 0, 0, { 5 }, true, false, false }, { 0, 9, 2, { 9 }, false, false, true },
        { 0, 1, 1, { 1 }, false, true, false }, { 12, 12, 1, { 12 }, true, true, false },
        { 0, 0, 0, {}, false, false, false },
    };
    for (const auto& t : table)
    {
        for (int i = 1; i <= 12; ++i)
            set ("k" + juce::String (i), 0.0f);
        set ("reset", (float) t.reset);
        if (t.kStep > 0)
            set ("k" + juce::String (t.kStep), (float) t.k);
        const auto img = paintPanel();
        for (int i = 1; i <= 12; ++i)
        {
            const bool lit = t.lit.count (i) > 0;
            // The thin ring is antialiased, so the test asks which of the two colours the pixel is
            // closer to.
            EXPECT_EQ (nearer (ringTrig (img, i), sodium, line2), lit) << "step " << i << " reset " << t.reset;
        }
        EXPECT_EQ (nearer (ringIn (img, 492), sodium, line2), t.resetIn);
        EXPECT_EQ (nearer (ringIn (img, 515), sodium, line2), t.stepIn);
        EXPECT_EQ (nearer (ringIn (img, 538), sodium, line2), t.ssIn);
    }
}

TEST_F (PanelUi, LiveDisplayRepaintsOnlyWhatChanged)
{
    auto& p = panel();
    // Kept as a reference, because the panel deletes the recorder when it is replaced at the end;
    // rit must not be used after that.
    auto& rit = *new Ritning;
    p.setCachedComponentImage (&rit); // the panel owns it from here
    const auto klocka = p.clockArea, rader = p.rowsArea;
    // Forgets earlier requests first, so that the checks after a tick see just what that tick
    // asked for.
    auto tick = [&] {
        rit.clear();
        p.timerCallback();
    };
    auto lights = [&] { return rit.has (klocka) && rit.has (rader); };
    // What a light or the gate lamp repaints: its ellipse and the antialiased pixels around it.
    auto light = [] (int j, int row) {
        const int y[3] = { 68, 165, 265 };
        // The light is 7 pixels wide with its left edge at 379; two more on each side give 11,
        // starting at 377.
        return juce::Rectangle<int> (377 + 78 * j, y[row] - 2, 11, 11);
    };
    const juce::Rectangle<int> lamp (108, 86, 12, 12);
    // Repaints other than the START / STOP button's own.
    auto others = [&] {
        return std::count_if (rit.ytor.begin(), rit.ytor.end(),
                              [&] (auto r) { return r != p.startStopButton.getBounds(); });
    };

    // The first tick repaints what differs from the start values: the look, every light and the lamp.
    tick();
    EXPECT_EQ (rit.hela, 1);
    EXPECT_TRUE (rit.has (lamp));
    EXPECT_TRUE (rit.has (light (11, 2)));
    tick();
    EXPECT_EQ (rit.hela, 0);
    EXPECT_TRUE (rit.ytor.empty());

    // A STEP press while stopped: the step's lights and the lamp, and the lamp again when the gate closes.
    proc.visning.grind = true;
    // The gears are locked, so one new step moves the lights of all three rows: three areas and
    // the lamp make four.
    proc.visning.stegA = 0;
    tick();
    EXPECT_TRUE (rit.has (lamp));
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE (rit.has (light (0, row))) << row;
    EXPECT_EQ (others(), 4);
    EXPECT_EQ (rit.hela, 0);
    tick();
    EXPECT_TRUE (rit.ytor.empty()) << "nothing changed while the gate is open";
    proc.visning.grind = false;
    tick();
    EXPECT_EQ (rit.ytor, std::vector<juce::Rectangle<int>> { lamp }) << "the lamp goes dark";
    tick();
    EXPECT_TRUE (rit.ytor.empty());

    // Running: a step repaints the lights it leaves and enters, nothing more; START / STOP lights.
    proc.visning.gar = true;
    // Each row leaves light 0 and enters light 1, so six areas are repainted. The lamp is not
    // among them, since the gate has not changed.
    proc.visning.stegA = 1;
    proc.visning.stegB = 1;
    proc.visning.stegC = 1;
    tick();
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE (rit.has (light (0, row)) && rit.has (light (1, row))) << row;
    EXPECT_EQ (others(), 6);
    EXPECT_TRUE (p.startStopButton.getToggleState());
    tick();
    EXPECT_TRUE (rit.ytor.empty()) << "between steps";
    proc.visning.gar = false;
    tick();
    EXPECT_FALSE (p.startStopButton.getToggleState());
    EXPECT_EQ (others(), 0);
    // Gear B on: row B's light follows its own step.
    set ("vaxelB", 3.0f);
    // Takes up the repaint that the gear change itself causes, so that the next tick shows the
    // step alone. Row B stands on light 1 and goes to 7.
    tick();
    proc.visning.stegB = 7;
    tick();
    EXPECT_TRUE (rit.has (light (1, 1)) && rit.has (light (7, 1)));
    EXPECT_EQ (others(), 2);
    set ("vaxelB", 0.0f);
    // Takes up row B's return to the common step before the next checks begin.
    tick();

    // Switches and cables changed while stopped show at the next tick, once.
    const std::pair<const char*, float> changes[] = {
        { "on4", 0.0f }, { "reset", 7.0f }, { "k2", 2.0f }, { "mode", 3.0f }, { "vaxelC", 4.0f }
    };
    for (const auto& [id, value] : changes)
    {
        // A value that was already set would cause no repaint and make the row meaningless.
        ASSERT_NE (get (id), value) << id;
        set (id, value);
        tick();
        EXPECT_TRUE (lights()) << id;
        tick();
        EXPECT_TRUE (rit.ytor.empty()) << id;
    }

    // SYNK from the host repaints everything once, and SPEED shows Hz.
    set ("speed", 0.7f);
    set ("synk", 0.0f);
    tick();
    // These settings change the texts on many knobs, which is why the whole panel is redrawn and
    // not a few areas.
    EXPECT_EQ (rit.hela, 1);
    EXPECT_EQ (p.speedKnob.ratt.getTextFromValue (p.speedKnob.ratt.getValue()), "7.13 Hz");
    tick();
    EXPECT_EQ (rit.hela, 0);
    set ("range5", 1.0f);
    tick();
    EXPECT_EQ (rit.hela, 1);

    // The panel's look from the host: one whole repaint.
    set (torvo::deepId (djup::utseende), 1.0f);
    tick();
    EXPECT_EQ (rit.hela, 1);
    EXPECT_EQ (p.lastLook, 1);
    // With tra on, the look becomes 4 although utseende is still 1.
    set (torvo::deepId (djup::tra), 1.0f);
    tick();
    EXPECT_EQ (p.lastLook, 4);
    tick();
    EXPECT_EQ (rit.hela, 0);

    // A host program change: the box follows without calling back into the processor.
    proc.setCurrentProgram (9);
    // Taken after the program has been loaded. If the box reported its new selection back, the
    // preset would be applied a second time and this count would move.
    const int seq = proc.presetSeq.load();
    tick();
    EXPECT_EQ (p.presetBox.getSelectedId(), 10);
    EXPECT_EQ (proc.presetSeq.load(), seq);
    EXPECT_EQ (proc.currentProgram.load(), 9);

    p.setCachedComponentImage (nullptr);
}

// The engine's gate, not a test double: STEP while stopped lights the lamp until the gate closes.
// In the stepped mode the shown step stays when the gate closes, so only the lamp changes.
TEST_F (PanelUi, GateLampGoesDarkOnTheScreenWhenTheGateCloses)
{
    set ("mode", 0.0f);
    // Full size, so the image's pixels match the panel's coordinates and the lamp lies at (114,
    // 92).
    editor->setSize (1290, 780);
    editor->setVisible (true); // as the host shows it; an editor never shown passes no repaint on
    proc.setPlayConfigDetails (0, 2, 48000.0, 512);
    proc.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    auto block = [&] {
        // processBlock leaves its output in the same buffer, so it is emptied before each call.
        midi.clear();
        proc.processBlock (audio, midi);
    };
    // Sits on the editor rather than the panel: a repaint has to travel all the way up to be seen,
    // as with a real window.
    auto& fonster = *new Fonster (*editor);
    editor->setCachedComponentImage (&fonster);
    // One timer tick, then a redraw of what was asked for. If the panel changes its state without
    // a repaint request, this returns the old colour.
    auto lampa = [&] {
        panel().timerCallback();
        return fonster.visa().getPixelAt (114, 92);
    };

    block();
    ASSERT_FALSE (proc.visning.gar.load());
    EXPECT_TRUE (nearer (lampa(), juce::Colour (0xff3a2a1c), sodium));
    for (int press = 0; press < 3; ++press)
    {
        // The press leaves a request that the next block takes up, so the gate opens during that
        // block.
        PanelUi::press (panel().stepButton);
        block();
        ASSERT_TRUE (proc.visning.grind.load());
        EXPECT_TRUE (nearer (lampa(), sodium, juce::Colour (0xff3a2a1c))) << press;
        // At most 400 blocks of 512 samples, about 4.3 seconds at 48 kHz, so a gate that never
        // closes fails the test instead of hanging it.
        for (int i = 0; i < 400 && proc.visning.grind.load(); ++i)
            block();
        ASSERT_FALSE (proc.visning.grind.load());
        EXPECT_TRUE (nearer (lampa(), juce::Colour (0xff3a2a1c), sodium)) << press;
        // A second look, in case a later tick lights the lamp again.
        EXPECT_TRUE (nearer (lampa(), juce::Colour (0xff3a2a1c), sodium)) << press << ", a tick later";
    }
    editor->setCachedComponentImage (nullptr);
}

TEST_F (PanelUi, LiveDisplayServesTheDeepView)
{
    auto& p = panel();
    auto& rit = *new Ritning;
    p.setCachedComponentImage (&rit);
    // Uses up the repaints of a newly opened panel, so that the later checks see fresh changes
    // alone.
    p.timerCallback();

    p.visaDjup (2);
    juce::Label status;
    // A label owned by the test takes the place of the page's own. The pointer is cleared before
    // the label goes out of scope.
    p.deep.statusLabel = &status;
    proc.inlarning.senasteCc = 74;
    proc.visatMinne() = 0;
    proc.visning.gar = true;
    set (torvo::deepId (djup::modul (1).ut), 4.0f);
    rit.clear();
    p.timerCallback();
    EXPECT_EQ (status.getText(), "LIVE  0     /     CC  74");
    EXPECT_EQ (p.deep.moduleOut[1], 4);
    EXPECT_TRUE (rit.has (p.deep.getBounds()));
    // Behind the DEEP view the lights and the START / STOP lamp wait.
    EXPECT_FALSE (rit.has (p.clockArea));
    // gar is already true, but the button must not follow until the panel is on show again.
    EXPECT_FALSE (p.startStopButton.getToggleState());

    proc.inlarning.senasteCc = -1;
    proc.visatMinne() = 3;
    rit.clear();
    p.timerCallback();
    EXPECT_EQ (status.getText(), juce::String ("LIVE  3     /     CC  -")); // a dash before anything is learned
    // New figures in the status line do not redraw the whole DEEP view; a changed module did
    // above.
    EXPECT_FALSE (rit.has (p.deep.getBounds())) << "nothing moved";

    // A step taken behind the DEEP view shows once it closes.
    proc.visning.stegA = 4;
    p.timerCallback();
    p.deep.statusLabel = nullptr;
    p.visaDjup (-1);
    rit.clear();
    p.timerCallback();
    // Row A's light for step index 4: 379 + 78 * 4 and 68, each less the margin of 2.
    EXPECT_TRUE (rit.has ({ 377 + 78 * 4, 66, 11, 11 }));
    EXPECT_TRUE (p.startStopButton.getToggleState());
    p.setCachedComponentImage (nullptr);
}

// The panel keeps pictures of its plates and knobs; after each change it must look like a new one.
TEST_F (PanelUi, KeptPicturesFollowEveryChange)
{
    bool english = false;
    // The tick comes first, so the panel has taken in the latest changes before it is drawn.
    auto shot = [] (TorvoEditor& e) {
        e.panel.timerCallback();
        return e.createComponentSnapshot (e.getLocalBounds());
    };
    // The reference: a new editor on the same processor, which has no kept pictures and must draw
    // everything from the current state.
    auto fresh = [&] {
        std::unique_ptr<TorvoEditor> other (dynamic_cast<TorvoEditor*> (proc.createEditor()));
        sprak::lage() = english; // a new panel reads the stored language
        sprak::laddat() = true;
        other->panel.texter();
        return shot (*other);
    };
    // The changes build on one another within a round, so each is checked on top of those before
    // it.
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "language", [&] { language (english = true); } },
        { "synk", [&] { set ("synk", 0.0f); } },
        { "range5", [&] { set ("range5", 1.0f); } },
        { "mode", [&] { set ("mode", 4.0f); } },
        { "cable and switch",
          [&] {
              set ("k6", 2.0f);
              set ("on2", 0.0f);
          } },
        { "knob", [&] { set ("a3", 0.9f); } },
        { "look", [&] { set (torvo::deepId (djup::utseende), 2.0f); } },
        { "language back", [&] { language (english = false); } },
    };
    // Two window scales, since the pictures are compared at the size they have on the screen, and
    // 0.85 brings uneven pixel sizes.
    for (float skala : { 1.0f, 0.85f })
    {
        proc.parameters.tillstand().setProperty ("skala", skala, nullptr);
        open();
        // The processor outlives the editor, so these are put back to their starting values for
        // the second scale.
        language (english = false);
        set ("synk", 1.0f);
        set ("range5", 0.0f);
        set ("mode", 0.0f);
        (void) shot (*editor);
        // The shot just taken has filled the kept pictures. From here on a picture that is out of
        // date would show, where a first drawing would not.
        for (const auto& [what, change] : changes)
        {
            change();
            const auto kept = shot (*editor);
            const auto wanted = fresh();
            ASSERT_EQ (kept.getBounds(), wanted.getBounds());
            int differ = 0;
            for (int y = 0; y < kept.getHeight(); ++y)
                for (int x = 0; x < kept.getWidth(); ++x)
                    differ += kept.getPixelAt (x, y) != wanted.getPixelAt (x, y) ? 1 : 0;
            // Exact equality, with no tolerance: both images come from the same drawing code at
            // the same size.
            EXPECT_EQ (differ, 0) << what << " at scale " << skala;
        }
    }
}

// A picture program (scripts/pictures.sh), not a test.
TEST_F (PanelUi, DISABLED_PicturesOfThePanel)
{
    auto& p = panel();
    set ("k3", 1.0f);
    set ("k7", 2.0f);
    set ("reset", 9.0f);
    set ("on5", 0.0f);
    set ("mode", 3.0f);
    // In mode 3 step index 14 lies in row B, so its third light is lit in the pictures.
    proc.visning.stegA = 14;
    proc.visning.grind = true;

    editor->setSize (1290, 780);
    for (bool english : { false, true })
    {
        language (english);
        p.timerCallback();
        save (editor->createComponentSnapshot (editor->getLocalBounds()), english ? "panel_en.png" : "panel_sv.png");
    }

    language (false);
    // The size that a scale of 0.85 gives: 1096.5 rounded to even, by 663.
    editor->setSize (1096, 663);
    save (editor->createComponentSnapshot (editor->getLocalBounds()), "panel_sv_085.png");

    editor->setSize (1290, 780);
    p.visaDjup (0);
    save (editor->createComponentSnapshot (editor->getLocalBounds()), "panel_deep.png");
    p.visaDjup (7);
    save (editor->createComponentSnapshot (editor->getLocalBounds()), "panel_bank.png");
}
} // namespace
