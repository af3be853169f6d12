/*
 * Draws the look-and-feel, the panel primitives, the knob and the About overlay into in-memory
 * images and checks chosen pixels or regions of them. draw() and snapshot() make the images,
 * near(), EXPECT_COLOUR and sameArea() judge them, and save() hands some on as pictures. Where an
 * exact shade would be hard to predict, a test draws the same thing twice with one detail changed
 * and compares the two. The language is shared state, so a test that depends on words calls
 * language() before it draws. Components that borrow the fixture's look give it back with
 * setLookAndFeel (nullptr) at the end of the test.
 */
#include "editor/AboutOverlay.h"
#include "lang/Sprak.h"
#include "look/BalkLnF.h"
#include "look/Knob.h"

#include "mus.h"
#include "pictures.h"
#include "sprak.h"
#include "stub.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using namespace BalkColours;

// JUCE measures rotary angles clockwise from twelve o'clock, so 0 is up, kPi / 2 is right and kPi
// is down. The angles below are all given that way.
constexpr float kPi = juce::MathConstants<float>::pi;

// Both languages are drawn; each test starts and ends in the state it found.
struct LookTest : ::testing::Test, test::SparatSprak
{
    // Declared before lnf on purpose: members are built in order and destroyed in reverse, so JUCE
    // is running for the whole life of the look-and-feel.
    juce::ScopedJuceInitialiser_GUI gui;
    BalkLnF lnf;
};

// The image starts fully transparent. With {} as the background it stays so under the painting,
// which lets a test check the alpha of an edge; with an opaque background the result is the
// finished blend.
juce::Image draw (int w, int h, juce::Colour bg, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    juce::Graphics g (img);
    if (! bg.isTransparent())
        g.fillAll (bg);
    paint (g);
    // juce::Image is a reference-counted handle, so this hands out the pixels just drawn and does
    // not copy them.
    return img;
}

// Paints the component and its children at their present size without a window, so the size must
// be set first. Passing false keeps the component's own alpha in force.
juce::Image snapshot (juce::Component& c, juce::Colour bg)
{
    return draw (c.getWidth(), c.getHeight(), bg, [&c] (juce::Graphics& g) { c.paintEntireComponent (g, false); });
}

void save (const juce::Image& img, const char* name)
{
    test::savePicture (img, "look", name);
}

// Sources are UTF-8; a bare literal would reach juce::String as Latin-1.
juce::String u8 (const char* s)
{
    return juce::String::fromUTF8 (s);
}

// Compares channel by channel, alpha included, and the limit itself still passes: with tol 3 a
// green of 100 matches 103 but not 104. The channels are promoted to int before the subtraction,
// so a negative difference survives until std::abs.
bool near (juce::Colour a, juce::Colour b, int tol = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tol && std::abs (a.getGreen() - b.getGreen()) <= tol
           && std::abs (a.getBlue() - b.getBlue()) <= tol && std::abs (a.getAlpha() - b.getAlpha()) <= tol;
}

juce::String hex (juce::Colour c)
{
    return c.toDisplayString (true);
}

// A macro and not a function, so a failure is reported at the calling line and the caller can
// append its own text with <<. The arguments are evaluated several times and must have no side
// effects.
#define EXPECT_COLOUR(img, x, y, want, tol)                                                                            \
    EXPECT_TRUE (near ((img).getPixelAt ((x), (y)), (want), (tol)))                                                    \
        << "(" << (x) << "," << (y) << ") is " << hex ((img).getPixelAt ((x), (y))) << ", want " << hex (want)

// Exact comparison, with the right and bottom edges of r excluded. JUCE returns transparent black
// for a pixel outside an image, so a rectangle that lies outside both images counts as equal; keep
// r within the picture.
bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> r)
{
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// What a translucent colour gives over an opaque one: the share of top is its alpha. For alpha
// 0xe6, 230 / 255 is about 0.9, so a tenth of under remains. It does not hold for a translucent
// under, whose own alpha would also count.
juce::Colour over (juce::Colour top, juce::Colour under)
{
    return under.interpolatedWith (top.withAlpha (1.0f), top.getFloatAlpha());
}

juce::MouseEvent click (juce::Component& c, juce::ModifierKeys mods, int clicks, juce::Point<float> at = { 5, 5 })
{
    return test::musHandelse (c, at, at, mods, clicks);
}

// The knobs' own two parameters.
juce::AudioProcessorValueTreeState::ParameterLayout stubLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout l;
    // The interval 0 makes the value continuous, and the skew 0.3 gives the low end more of the
    // travel: 440 lies only 2 % up the plain range but at about 0.31 of the normalised one. The
    // default 440 and the ends 20 and 20000 are repeated as expected values in the knob test.
    l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("ton", 1), "Ton",
                                                        juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.3f),
                                                        440.0f));
    // Whole steps with a range and default unlike those of "ton", so that a knob bound to the
    // wrong parameter shows in its maximum or its default.
    l.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID ("steg", 1), "Steg", 1, 16, 12));
    return l;
}

struct Stub : test::Stub
{
    Stub() : test::Stub ("STUB", stubLayout()) {}
};

// Reads the parameter itself and not the slider, which proves that a move reached the state.
// Parameters hold 0 to 1, hence the conversion. The id must be one from stubLayout(), since the
// lookup gives null for others.
float plainValue (Stub& s, const char* id)
{
    auto* p = s.state.getParameter (id);
    return p->convertFrom0to1 (p->getValue());
}
} // namespace

// ---------------------------------------------------------------- look-and-feel

TEST_F (LookTest, LookAndFeelSetsTheFrameworkColours)
{
    struct Fall
    {
        int id;
        juce::Colour colour;
    };
    const Fall fall[] = {
        { juce::ResizableWindow::backgroundColourId, ground },
        { juce::TextButton::buttonColourId, raised },
        { juce::TextButton::buttonOnColourId, sodium },
        { juce::TextButton::textColourOffId, text },
        { juce::TextButton::textColourOnId, ground },
        { juce::ComboBox::backgroundColourId, raised },
        { juce::ComboBox::textColourId, text },
        { juce::ComboBox::outlineColourId, line2 },
        { juce::ComboBox::arrowColourId, sodium },
        { juce::PopupMenu::backgroundColourId, panel },
        { juce::PopupMenu::textColourId, text },
        { juce::PopupMenu::highlightedBackgroundColourId, sodium },
        { juce::PopupMenu::highlightedTextColourId, ground },
        { juce::PopupMenu::headerTextColourId, muted },
        { juce::Slider::rotarySliderFillColourId, sodium },
        { juce::Slider::textBoxTextColourId, text },
        { juce::Slider::textBoxBackgroundColourId, raised },
        { juce::Slider::textBoxOutlineColourId, line2 },
        { juce::Label::textColourId, text },
        { juce::ListBox::backgroundColourId, panel },
        { juce::ScrollBar::thumbColourId, line2 },
        { juce::ToggleButton::textColourId, text },
        { juce::ToggleButton::tickColourId, sodium },
    };
    // The id is printed in hex because that is how JUCE's headers write their colour ids, so a
    // failing row can be searched for there.
    for (const auto& f : fall)
        EXPECT_EQ (lnf.findColour (f.id), f.colour) << std::hex << f.id;
}

TEST_F (LookTest, LookFontsFollowTheirHeights)
{
    juce::TextButton b;
    struct Fall
    {
        juce::Font font;
        float height;
        bool bold;
    };
    // The button height is passed as an argument, so b needs no size of its own. Heights 26 and 60
    // expect the same 13, which pins the ceiling, and height 10 pins the floor at kMinsta.
    const Fall fall[] = {
        { lnf.getTextButtonFont (b, 10), BalkLnF::kMinsta, true },
        { lnf.getTextButtonFont (b, 26), 13.0f, true },
        { lnf.getTextButtonFont (b, 60), 13.0f, true },
        { lnf.getPopupMenuFont(), 14.0f, false },
    };
    for (const auto& f : fall)
    {
        EXPECT_FLOAT_EQ (f.font.getHeight(), f.height);
        EXPECT_EQ (f.font.isBold(), f.bold);
    }
}

TEST_F (LookTest, LookButtonOutlineOfALitButtonIsItsOwnFace)
{
    juce::TextButton b;
    b.setLookAndFeel (&lnf);
    b.setSize (80, 24);
    struct Fall
    {
        bool on, highlighted, down;
        juce::Colour face;
    };
    // Pressed wins over highlighted: the lit row with both flags expects the same 0.15 as the lit
    // row that is only pressed, not a sum of the two.
    const Fall fall[] = {
        { true, false, false, sodium },
        { true, true, false, sodium.brighter (0.06f) },
        { true, false, true, sodium.brighter (0.15f) },
        { true, true, true, sodium.brighter (0.15f) },
        { false, false, false, raised },
        { false, true, false, raised.brighter (0.06f) },
        { false, false, true, raised.brighter (0.15f) },
    };
    for (const auto& f : fall)
    {
        // The state goes in twice, as the button's toggle state and as the matching background
        // colour below. JUCE's TextButton picks the colour from its state in the same way, so the
        // two must agree here as well.
        b.setToggleState (f.on, juce::dontSendNotification);
        const auto bg = b.findColour (f.on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
        // Drawn on a transparent image, so that the half-covered edge column keeps an alpha that
        // can be checked.
        const auto img = draw (80, 24, {},
                               [&] (juce::Graphics& g) { lnf.drawButtonBackground (g, b, bg, f.highlighted, f.down); });
        const auto why = ::testing::Message() << f.on << f.highlighted << f.down;
        EXPECT_COLOUR (img, 40, 12, f.face, 1) << why;
        // The left edge: the outline fully covers column 0, the face only half of it.
        juce::Colour edge = f.on ? f.face : line2;
        // The numbers follow from blending sodium at alpha 0.6 over a face that covers half the
        // column. The total alpha is 0.6 + 0.4 * 0.5 = 0.8, which is 204 of 255, and sodium's
        // share of the colour is 0.6 / 0.8 = 0.75. Change the outline's alpha and both numbers
        // move.
        if (! f.on && f.highlighted)
            edge = f.face.interpolatedWith (sodium, 0.75f).withAlpha ((juce::uint8) 204);
        EXPECT_COLOUR (img, 0, 12, edge, 3) << why;
    }
    b.setLookAndFeel (nullptr);
}

TEST_F (LookTest, LookComboBoxDrawsItsArrowAndPlacesItsText)
{
    juce::ComboBox box;
    box.setLookAndFeel (&lnf);
    box.setSize (120, 24);
    const auto img = draw (120, 24, {},
                           [&] (juce::Graphics& g) { lnf.drawComboBox (g, 120, 24, false, 0, 0, 0, 0, box); });
    // Five probes: the bare face, the outline on the top row, the inside of the arrow, and then
    // one pixel to the left of the arrow and one below it. The last two limit how large the arrow
    // may be.
    EXPECT_COLOUR (img, 60, 12, raised, 0);
    EXPECT_COLOUR (img, 60, 0, line2, 2);
    EXPECT_COLOUR (img, 106, 11, sodium, 2);
    EXPECT_COLOUR (img, 101, 11, raised, 0);
    EXPECT_COLOUR (img, 106, 16, raised, 0);

    juce::Label* label = nullptr;
    // The text label is a child that the combo box makes for itself and offers no accessor for, so
    // it is looked up by type.
    for (auto* c : box.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (c))
            label = l;
    ASSERT_NE (label, nullptr);
    lnf.positionComboBoxText (box, *label);
    // The label ends at x = 6 + 96 = 102, short of the arrow probed at 106, so a long text cannot
    // run under it. One pixel is left free above and below for the outline: 24 - 2 = 22.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (6, 1, 96, 22));
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 13.0f);
    EXPECT_TRUE (label->getFont().isBold());
    box.setLookAndFeel (nullptr);
}

// ---------------------------------------------------------------- primitives

TEST_F (LookTest, LookMetalShadesFromTopLeftAndCatchesLightOnTop)
{
    const auto img = draw (200, 100, {}, [] (juce::Graphics& g) { tele::metal (g, { 0, 0, 200, 100 }, panel, 5.0f); });
    // Three points along the diagonal, well inside the plate: (8, 8) is clear of the outline, the
    // highlight row and the 5-pixel corner, so the gradient alone decides the brightness.
    const auto topLeft = img.getPixelAt (8, 8), middle = img.getPixelAt (100, 50),
               bottomRight = img.getPixelAt (190, 90);
    EXPECT_GT (topLeft.getBrightness(), middle.getBrightness() + 0.02f);
    EXPECT_GT (middle.getBrightness(), bottomRight.getBrightness() + 0.04f);
    EXPECT_COLOUR (img, 100, 50, panel, 4);
    // Black at 0xd1 over the plate leaves a fifth of it.
    for (auto [edge, inside] : { std::pair { juce::Point<int> (0, 50), juce::Point<int> (2, 50) },
                                 std::pair { juce::Point<int> (100, 99), juce::Point<int> (100, 97) } })
    {
        const auto e = img.getPixelAt (edge.x, edge.y), i = img.getPixelAt (inside.x, inside.y);
        EXPECT_EQ (e.getAlpha(), 255);
        // The plate under the edge can no longer be read, so the pixel two steps further in stands
        // for it. The edge keeps 1 - 209 / 255 = 0.18 of that: an inner green of 50 should give
        // about 9.
        EXPECT_NEAR ((float) e.getGreen(), (float) i.getGreen() * (1.0f - 209.0f / 255.0f), 3.0f) << edge.x;
    }
    // The highlight row stands out against the plate below it, and stops short of the corners.
    EXPECT_GT (img.getPixelAt (100, 1).getBrightness(), img.getPixelAt (100, 2).getBrightness() + 0.08f);
    EXPECT_LT (img.getPixelAt (3, 1).getBrightness(), img.getPixelAt (100, 1).getBrightness() - 0.08f);

    // A plate no wider than its two corners gets no highlight.
    const auto narrow = draw (10, 40, {}, [] (juce::Graphics& g) { tele::metal (g, { 0, 0, 10, 40 }, panel, 5.0f); });
    EXPECT_LT (narrow.getPixelAt (5, 1).getBrightness(), narrow.getPixelAt (5, 3).getBrightness() + 0.04f);
}

TEST_F (LookTest, LookScrewSlotFollowsItsAngle)
{
    // inSlot holds pixels the slot must cover at that angle and offSlot pixels it must miss. A
    // quarter turn swaps the two sets, so a screw that ignored its angle would fail one of the
    // rows.
    struct Fall
    {
        float angle;
        juce::Point<int> inSlot[2], offSlot[2];
    };
    // Centre (10.5, 10.5): the slot crosses pixel centres.
    const Fall fall[] = {
        { 0.0f, { { 8, 10 }, { 12, 10 } }, { { 10, 8 }, { 10, 12 } } },
        { kPi / 2.0f, { { 10, 8 }, { 10, 12 } }, { { 8, 10 }, { 12, 10 } } },
    };
    const juce::Colour slot (0xff362719u);
    for (const auto& f : fall)
    {
        // In a 21-pixel image, 10.5 is the middle of pixel 10. The slot is then symmetric around a
        // pixel row or column and its centre line is not split between two.
        const auto img = draw (21, 21, panel, [&] (juce::Graphics& g) { tele::screw (g, 10.5f, 10.5f, f.angle); });
        for (auto p : f.inSlot)
            EXPECT_COLOUR (img, p.x, p.y, slot, 12) << f.angle;
        // The two limits are far apart: within 12 counts as slot, and a pixel beside it must be
        // more than 40 away in some channel. A half-covered pixel cannot pass for both.
        for (auto p : f.offSlot)
            EXPECT_FALSE (near (img.getPixelAt (p.x, p.y), slot, 40)) << f.angle << " " << p.x << "," << p.y;
        // Brass lit from the upper left, with its shadow one pixel under the head.
        EXPECT_GT (img.getPixelAt (8, 8).getBrightness(), img.getPixelAt (13, 13).getBrightness() + 0.25f);
        EXPECT_GT (img.getPixelAt (8, 8).getRed(), 200);
        EXPECT_LT (img.getPixelAt (10, 15).getBrightness(), panel.getBrightness() - 0.05f);
        // Eight pixels above the centre the plate must be untouched, with no tolerance, so neither
        // the head nor its shadow may spread that far up.
        EXPECT_COLOUR (img, 10, 2, panel, 0);
    }
}

namespace
{
// How thick the pointer is, measured across it where it crosses the cap: the dial drawn
// pointing the other way shows what lies under it.
float pointerThickness (float radius)
{
    const float cx = 60.0f, cy = 60.0f, start = 1.25f * kPi, end = 2.75f * kPi;
    // Draws the same dial with nothing changed but the pointer angle, so that two results can be
    // subtracted pixel by pixel.
    auto dial = [&] (float angle) {
        return draw (120, 120, {},
                     [&] (juce::Graphics& g) { tele::dial (g, cx, cy, radius, angle, start, end, sodium); });
    };
    const auto right = dial (kPi / 2.0f), left = dial (1.5f * kPi);
    // The column lies halfway out on the cap, whose radius is 0.79 of the dial's: for radius 20
    // that is 60 + 7.9, so column 67. There the pointer runs horizontally and a vertical cut
    // measures its true thickness.
    const int x = (int) (cx + 0.5f * 0.79f * radius);
    const float pointer = (float) juce::Colour (0xfff6e8c6u).getGreen();
    float sum = 0.0f;
    // Sixteen rows around the centre line, which must be more than the thickest pointer. cy is a
    // whole number, so the pointer straddles rows 59 and 60.
    for (int y = (int) cy - 8; y < (int) cy + 8; ++y)
    {
        const float under = (float) left.getPixelAt (x, y).getGreen();
        // Each row adds how much of it the pointer covers, from 0 for the bare cap to 1 for the
        // full pointer colour, so partly covered rows count as fractions. A 1.3-pixel pointer
        // centred between two rows adds 0.65 twice.
        sum += ((float) right.getPixelAt (x, y).getGreen() - under) / (pointer - under);
    }
    return sum;
}
} // namespace

TEST_F (LookTest, LookDialPointerThicknessIsClamped)
{
    struct Fall
    {
        float radius, thickness;
    };
    // The middle rows follow the proportional rule, 0.11 * 0.79 * 20 = 1.74 and 2.61 for radius
    // 30, both inside the limits 1.3 and 3.5. The outer rows would come out at 0.87 and 4.35
    // without the clamp.
    const Fall fall[] = {
        { 10.0f, 1.3f }, // 0.11 R = 0.87, raised to the floor
        { 20.0f, 0.11f * 0.79f * 20.0f },
        { 30.0f, 0.11f * 0.79f * 30.0f },
        { 50.0f, 3.5f }, // 0.11 R = 4.35, held at the ceiling
    };
    // The tolerance must stay well below what the clamp changes, 0.43 at radius 10 and 0.85 at
    // radius 50, or those rows would pass without it.
    for (const auto& f : fall)
        EXPECT_NEAR (pointerThickness (f.radius), f.thickness, 0.12f) << f.radius;
}

TEST_F (LookTest, LookDialMajorTicksReachTheRim)
{
    const float cx = 100.5f, cy = 100.5f, r = 80.0f, start = 1.25f * kPi, end = 2.75f * kPi;
    // Takes the brightest of the 3 by 3 pixels around the point, because the computed position is
    // cut to whole pixels and a thin tick may fall just beside it.
    auto brightest = [] (const juce::Image& img, juce::Point<float> p) {
        float best = 0.0f;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                best = juce::jmax (best, img.getPixelAt ((int) p.x + dx, (int) p.y + dy).getBrightness());
        return best;
    };
    // From polar to image coordinates, with 0 straight up and angles growing clockwise. Image y
    // grows downwards, hence the minus: kPi / 2 gives a point to the right of the centre.
    auto at = [&] (float rho, float a) {
        return juce::Point<float> (cx + rho * std::sin (a), cy - rho * std::cos (a));
    };

    // White on black turns brightness into a direct measure of how much of a pixel the scale
    // covers.
    const auto img = draw (201, 201, juce::Colours::black, [&] (juce::Graphics& g) {
        tele::dial (g, cx, cy, r, start, start, end, juce::Colours::white);
    });
    // Twenty-one ticks, 270 / 20 = 13.5 degrees apart, with 0, 5, 10, 15 and 20 as the major ones.
    // All of them must pass 0.875 r, 70 pixels out, but only the major ones may reach 0.96 r,
    // about 77 pixels out.
    for (int i = 0; i <= 20; ++i)
    {
        const float a = start + (float) i * (end - start) / 20.0f;
        EXPECT_GT (brightest (img, at (0.875f * r, a)), 0.4f) << i;
        if (i % 5 == 0)
            EXPECT_GT (brightest (img, at (0.96f * r, a)), 0.8f) << i;
        else
            EXPECT_LT (brightest (img, at (0.96f * r, a)), 0.05f) << i;
    }
    // Nothing of the scale lies between two ticks or below the sweep.
    EXPECT_LT (brightest (img, at (0.95f * r, start + 0.5f * (end - start) / 20.0f)), 0.05f);
    // kPi points straight down, into the 90-degree gap between the end of the sweep and its start.
    EXPECT_LT (brightest (img, at (0.95f * r, kPi)), 0.05f);

    // With no sweep every tick lands on one line, the major ones longest.
    const auto one = draw (201, 201, juce::Colours::black, [&] (juce::Graphics& g) {
        tele::dial (g, cx, cy, r, 0.0f, 0.0f, 0.0f, juce::Colours::white);
    });
    EXPECT_GT (brightest (one, at (0.96f * r, 0.0f)), 0.8f);
    // 0.3 radians at this radius is about 23 pixels to the side, far outside the 3 by 3 search, so
    // a tick found there would be a separate one.
    EXPECT_LT (brightest (one, at (0.96f * r, 0.3f)), 0.05f);
    EXPECT_LT (brightest (one, at (0.96f * r, -0.3f)), 0.05f);
}

TEST_F (LookTest, LookPanelCaptionGoesThroughTheWordList)
{
    const juce::Rectangle<int> area (10, 10, 220, 90);
    auto panelImage = [&] (const char* title, const char* subtitle, juce::Rectangle<int> a) {
        return draw (240, 110, ground, [&] (juce::Graphics& g) {
            drawPanel (g, a, juce::String::fromUTF8 (title), juce::String::fromUTF8 (subtitle));
        });
    };
    language (false);
    const auto bare = panelImage ("", "", area);
    const auto klocka = panelImage ("KLOCKA", "", area);
    // The English word is drawn while Swedish is selected, as a reference that owes nothing to the
    // translation. Further down, KLOCKA under English must give exactly this picture.
    const auto clock = panelImage ("CLOCK", "", area);
    const auto withSub = panelImage ("KLOCKA", "MIDI UT", area);
    EXPECT_FALSE (sameArea (bare, klocka, { 0, 0, 240, 110 }));
    EXPECT_FALSE (sameArea (klocka, clock, { 0, 0, 240, 110 }));
    // The subtitle sits at the right end of the strip and leaves the title alone.
    EXPECT_TRUE (sameArea (klocka, withSub, { 0, 0, 130, 110 }));
    EXPECT_FALSE (sameArea (klocka, withSub, { 130, 18, 100, 16 }));

    // Without a title nothing is written, not even the subtitle.
    EXPECT_TRUE (sameArea (bare, panelImage ("", "MIDI UT", area), { 0, 0, 240, 110 }));
    // Too low for a caption strip.
    const juce::Rectangle<int> low (10, 10, 220, 16);
    EXPECT_TRUE (sameArea (panelImage ("", "", low), panelImage ("KLOCKA", "MIDI UT", low), { 0, 0, 240, 110 }));

    language (true);
    EXPECT_TRUE (sameArea (clock, panelImage ("KLOCKA", "", area), { 0, 0, 240, 110 }));

    // Both screws: bright brass where the plate is dull.
    for (auto p : { juce::Point<int> (16, 18), juce::Point<int> (218, 18) })
    {
        // The first probe lies on a screw, and the second is moved 6 right and 14 down onto the
        // plate beside it. Both are needed to show a bright spot and not a plate that is bright
        // all over.
        EXPECT_GT (bare.getPixelAt (p.x, p.y).getRed(), 160) << p.x;
        EXPECT_LT (bare.getPixelAt (p.x + 6, p.y + 14).getRed(), 100) << p.x;
    }
}

// ---------------------------------------------------------------- knob

TEST_F (LookTest, LookKnobLayoutLeavesRoomForItsTexts)
{
    struct Fall
    {
        int w, h, sliderH;
    };
    // The slider gets the height less 26 rows for the texts, never below zero: 98 - 26 = 72, 27 -
    // 26 = 1, and a height of 20 gives 0 and not -6.
    const Fall fall[] = { { 60, 20, 0 }, { 60, 26, 0 }, { 60, 27, 1 }, { 72, 98, 72 } };
    for (const auto& f : fall)
    {
        Knob k;
        k.setSize (f.w, f.h);
        EXPECT_EQ (k.ratt.getBounds(), juce::Rectangle<int> (0, 0, f.w, f.sliderH)) << f.h;
    }

    // A 20-pixel knob: caption in rows 0 to 11, value text in rows 12 to 19.
    language (false);
    // Declared before the knob, so the knob and its binding are destroyed while the parameters
    // still exist.
    Stub stub;
    Knob k;
    k.setLookAndFeel (&lnf);
    k.setSize (60, 20);
    auto image = [&] (const char* caption, const char* value) {
        k.attach (stub.state.getParameter ("steg"), juce::String::fromUTF8 (caption));
        const auto v = juce::String::fromUTF8 (value);
        // Set after attach(), because a JUCE slider attachment installs a text function of its own
        // and would replace this one. The text is captured by value, since the function outlives
        // this call.
        k.ratt.textFromValueFunction = [v] (double) { return v; };
        return snapshot (k, ground);
    };
    // Each picture with one text is compared with the one that has none, so a text must change its
    // own band and leave the other band untouched to the pixel.
    const auto none = image ("", "");
    const auto caption = image ("KLOCKA", "");
    const auto value = image ("", "88");
    EXPECT_TRUE (sameArea (none, caption, { 0, 12, 60, 8 }));
    EXPECT_FALSE (sameArea (none, caption, { 0, 0, 60, 12 }));
    EXPECT_TRUE (sameArea (none, value, { 0, 0, 60, 12 }));
    EXPECT_FALSE (sameArea (none, value, { 0, 12, 60, 8 }));

    // Drawn under English and then compared with CLOCK drawn under Swedish, the same reference
    // trick as for the panel caption.
    language (true);
    const auto english = image ("KLOCKA", "");
    language (false);
    EXPECT_TRUE (sameArea (english, image ("CLOCK", ""), { 0, 0, 60, 20 }));
    k.setLookAndFeel (nullptr);
}

TEST_F (LookTest, LookKnobAttachesAndReturnsToTheDefault)
{
    Stub stub;
    Knob k;
    k.setSize (72, 98);
    // Before anything is bound there is no default to return to, so a double click must do
    // nothing.
    EXPECT_FALSE (k.ratt.isDoubleClickReturnEnabled());
    EXPECT_EQ (k.ratt.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (k.ratt.getTextBoxPosition(), juce::Slider::NoTextBox);
    const auto rot = k.ratt.getRotaryParameters();
    EXPECT_FLOAT_EQ (rot.startAngleRadians, 1.25f * kPi);
    EXPECT_FLOAT_EQ (rot.endAngleRadians, 2.75f * kPi);
    EXPECT_TRUE (rot.stopAtEnd);

    k.attach (stub.state.getParameter ("ton"), "GRUNDTON");
    EXPECT_EQ (k.rubrik(), juce::String ("GRUNDTON"));
    EXPECT_TRUE (k.ratt.isDoubleClickReturnEnabled());
    EXPECT_NEAR (k.ratt.getDoubleClickReturnValue(), 440.0, 1e-3);
    EXPECT_NEAR (k.ratt.getValue(), 440.0, 1e-3);
    EXPECT_DOUBLE_EQ (k.ratt.getMinimum(), 20.0);
    EXPECT_DOUBLE_EQ (k.ratt.getMaximum(), 20000.0);

    struct Fall
    {
        juce::ModifierKeys mods;
        int clicks;
        bool doubleClick;
    };
    // Two gestures lead back to the default: a double click, which has its own callback, and a
    // single click with alt held, which the slider deals with in its ordinary mouse handling. The
    // handlers are called directly, as no window delivers the events.
    const Fall fall[] = {
        { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 2, true },
        { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier), 1, false },
    };
    for (const auto& f : fall)
    {
        // Moved off the default first, or the return would prove nothing. The synchronous
        // notification makes the bound parameter follow before the next line reads it.
        k.ratt.setValue (9000.0, juce::sendNotificationSync);
        ASSERT_NEAR (plainValue (stub, "ton"), 9000.0f, 1.0f);
        const auto e = click (k.ratt, f.mods, f.clicks);
        if (f.doubleClick)
            k.ratt.mouseDoubleClick (e);
        else
        {
            k.ratt.mouseDown (e);
            k.ratt.mouseUp (e);
        }
        EXPECT_NEAR (k.ratt.getValue(), 440.0, 1e-2) << f.doubleClick;
        EXPECT_NEAR (plainValue (stub, "ton"), 440.0f, 1e-2f) << f.doubleClick;
    }

    // A plain click is not a return to the default.
    k.ratt.setValue (9000.0, juce::sendNotificationSync);
    // The same press and release as the alt row above but without alt, so the modifier is what
    // makes the difference.
    const auto e = click (k.ratt, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1);
    k.ratt.mouseDown (e);
    k.ratt.mouseUp (e);
    EXPECT_NEAR (plainValue (stub, "ton"), 9000.0f, 1.0f);

    // Rebinding lets go of the first parameter.
    k.attach (stub.state.getParameter ("steg"), "TRIG-TON");
    EXPECT_EQ (k.rubrik(), juce::String ("TRIG-TON"));
    EXPECT_DOUBLE_EQ (k.ratt.getMaximum(), 16.0);
    EXPECT_NEAR (k.ratt.getDoubleClickReturnValue(), 12.0, 1e-9);
    // The slider now writes to "steg", while "ton" must stay at the 9000 it was left with. If the
    // old binding were still alive, it would follow the slider.
    k.ratt.setValue (3.0, juce::sendNotificationSync);
    EXPECT_NEAR (plainValue (stub, "steg"), 3.0f, 1e-4f);
    EXPECT_NEAR (plainValue (stub, "ton"), 9000.0f, 1.0f);
    // The other direction: the parameter changes and the slider follows. The call takes a
    // normalised value, and 7 in the range 1 to 16 is 6 / 15 = 0.4. It runs on the message thread,
    // so no messages need dispatching before the slider is read.
    stub.state.getParameter ("steg")->setValueNotifyingHost (stub.state.getParameter ("steg")->convertTo0to1 (7.0f));
    EXPECT_NEAR (k.ratt.getValue(), 7.0, 1e-9);

    // An unknown parameter binds nothing and leaves no default behind.
    k.attach (stub.state.getParameter ("saknas"), "KANAL");
    EXPECT_EQ (k.rubrik(), juce::String ("KANAL"));
    EXPECT_FALSE (k.ratt.isDoubleClickReturnEnabled());
    // With nothing bound the slider may still move, but the parameter it was bound to before must
    // keep its 7.
    k.ratt.setValue (5.0, juce::sendNotificationSync);
    EXPECT_NEAR (plainValue (stub, "steg"), 7.0f, 1e-4f);
}

namespace
{
struct KnobRow : juce::Component
{
    Knob knobs[3];

    KnobRow()
    {
        for (auto& k : knobs)
            addAndMakeVisible (k);
    }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (ground);
        drawPanel (g, getLocalBounds().reduced (6), u8 ("VÄXEL"), u8 ("3 KANALER × 12 STEG"));
    }
    void resized() override
    {
        // The height 107 less the 26 text rows leaves 81, so each slider is square, and the odd
        // size puts its centre in the middle of a pixel. The step of 90 leaves 9 pixels between
        // neighbours.
        for (int i = 0; i < 3; ++i)
            knobs[i].setBounds (26 + i * 90, 38, 81, 107);
    }
};
} // namespace

TEST_F (LookTest, LookKnobRowInTheThreeScaleColours)
{
    Stub stub;
    KnobRow row;
    row.setLookAndFeel (&lnf);
    row.setSize (322, 160);
    const juce::Colour colours[] = { sodiumDk, cold, concrete };
    const char* captions[] = { "VÄXEL B", "LÄNGD C", "KRYP" };
    const char* values[] = { "3:2", "7 STEG", "40 %" };
    const double at[] = { 0.0, 0.5, 1.0 };
    for (int i = 0; i < 3; ++i)
    {
        auto& k = row.knobs[i];
        // All three share one parameter, which is there to give them a binding; their texts,
        // angles and colours are set by hand.
        k.attach (stub.state.getParameter ("ton"), juce::String::fromUTF8 (captions[i]));
        k.ratt.setColour (juce::Slider::rotarySliderFillColourId, colours[i]);
        const auto v = juce::String::fromUTF8 (values[i]);
        k.ratt.textFromValueFunction = [v] (double) { return v; };
    }

    for (bool english : { false, true })
    {
        language (english);
        for (int i = 0; i < 3; ++i)
        {
            auto& k = row.knobs[i];
            // Detach the value from the parameter so each dial can sit at its own angle.
            k.ratt.setNormalisableRange ({ 0.0, 1.0 });
            // Silent, so that three knobs posed at different angles do not write to the parameter
            // they share.
            k.ratt.setValue (at[i], juce::dontSendNotification);
        }
        const auto img = row.createComponentSnapshot (row.getLocalBounds());
        // The saved picture is drawn at twice the size for the eye. The probes below use the
        // plain-size image, because their coordinates are in component pixels.
        save (row.createComponentSnapshot (row.getLocalBounds(), true, 2.0f), english ? "knobs_en.png" : "knobs.png");

        for (int i = 0; i < 3; ++i)
        {
            const int x0 = 26 + i * 90, y0 = 38;
            // The centre is half of 81. The dial's radius is 0.47 of the width, about 38.1, and
            // the cap is 0.79 of that, about 30.1. If the knob's proportions change, these factors
            // must change too.
            const float cx = (float) x0 + 40.5f, cy = (float) y0 + 40.5f, big = 0.79f * 81.0f * 0.47f;
            // The top tick in the knob's own colour, centred on the slider.
            EXPECT_COLOUR (img, x0 + 40, y0 + 4, colours[i], 2) << i;
            // The pointer points where the value puts it along the 270-degree sweep.
            const float a = 1.25f * kPi + (float) at[i] * 1.5f * kPi;
            // A point 0.6 of the way out on the cap, 18 pixels from the centre. A value of 0.5
            // gives 1.25 + 0.75 = 2 pi, straight up; 0 lands at the lower left and 1 at the lower
            // right.
            const int px = (int) (cx + 0.6f * big * std::sin (a)), py = (int) (cy - 0.6f * big * std::cos (a));
            EXPECT_COLOUR (img, px, py, juce::Colour (0xfff6e8c6u), 40) << i;
            // The mirror point across the centre must stay dark, which rules out a pointer drawn
            // backwards or as a line through the whole cap.
            const int qx = (int) (cx - 0.6f * big * std::sin (a)), qy = (int) (cy + 0.6f * big * std::cos (a));
            EXPECT_LT (img.getPixelAt (qx, qy).getBrightness(), 0.4f) << i;
        }
    }
    row.setLookAndFeel (nullptr);
}

// ---------------------------------------------------------------- About overlay

namespace
{
// Something for the overlay to dim: the pictures show it over a panel.
struct PanelBehind : juce::Component
{
    Knob knobs[6];

    PanelBehind()
    {
        for (auto& k : knobs)
            addAndMakeVisible (k);
    }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (ground);
        drawPanel (g, { 12, 60, 620, 360 }, "SEKVENS", u8 ("3 KANALER × 12 STEG"));
        drawPanel (g, { 644, 60, 634, 360 }, "KLOCKA", "MIDI UT");
        drawPanel (g, { 12, 432, 1266, 336 }, "KALLSTART", "");
    }
    void resized() override
    {
        // A height of 98 leaves a square 72-pixel slider. The last knob ends at 540 + 72 = 612,
        // inside the first panel, whose right edge is at 632.
        for (int i = 0; i < 6; ++i)
            knobs[i].setBounds (40 + i * 100, 100, 72, 98);
    }
};

// Opaque, because over() is only right for an opaque lower colour.
const juce::Colour kBehind (0xff808080u);
} // namespace

TEST_F (LookTest, AboutCardSitsInTheMiddle)
{
    language (false);
    AboutOverlay about ("TORVO", "TQ-77 STYLE ANALOG SEQUENCER");
    about.setLookAndFeel (&lnf);
    // The card measures 680 by 520 and is centred, so its corner is at ((1290 - 680) / 2, (780 -
    // 520) / 2) = (305, 130). The fixed coordinates in the About tests depend on this size.
    about.setSize (1290, 780);
    const auto img = snapshot (about, kBehind);
    const auto dim = over (ground.withAlpha ((juce::uint8) 0xe6), kBehind);

    // Card (305, 130) to (985, 650): its outline on every side, the dimmed view just outside.
    EXPECT_COLOUR (img, 303, 400, dim, 3);
    EXPECT_COLOUR (img, 305, 400, sodium, 3);
    EXPECT_COLOUR (img, 308, 400, panel, 0);
    // The card's right edge, 985, is exclusive, so its last column is 984. The bottom row is 649
    // for the same reason.
    EXPECT_COLOUR (img, 984, 400, sodium, 3);
    EXPECT_COLOUR (img, 986, 400, dim, 3);
    EXPECT_COLOUR (img, 600, 649, sodium, 3);
    EXPECT_COLOUR (img, 600, 651, dim, 3);
    EXPECT_COLOUR (img, 600, 128, dim, 3);
    // The corner itself is rounded off.
    EXPECT_FALSE (near (img.getPixelAt (305, 130), sodium, 40));
    EXPECT_FALSE (near (img.getPixelAt (305, 130), panel, 10));

    // Warning stripes, ten pixels on and ten off, only along the top edge.
    for (int x = 315; x < 975; x += 20)
    {
        // 315 falls in a coloured band and 325 in a bare one, and so on up to 955 and 965. The
        // loop stops short of the right end of the card.
        EXPECT_COLOUR (img, x, 135, sodium, 2) << x;
        EXPECT_COLOUR (img, x + 10, 135, panel, 0) << x + 10;
    }
    // Column 315 is striped at row 135 and bare here, so the band must end between the two rows.
    EXPECT_COLOUR (img, 315, 141, panel, 0);
    EXPECT_COLOUR (img, 310, 141, panel, 0);

    // The text column starts at x0 + 44: nothing is drawn in the card's left margin.
    for (int y = 150; y < 640; y += 7)
        EXPECT_COLOUR (img, 340, y, panel, 0) << y;

    about.setLookAndFeel (nullptr);
}

TEST_F (LookTest, AboutStoryFitsItsAreaInBothLanguages)
{
    for (bool english : { false, true })
    {
        language (english);
        const auto story = AboutOverlay::berattelse();
        juce::TextLayout layout;
        AboutOverlay::lagUt (layout, story);
        // 318 is the height the card gives the story and 592 its width, 680 less a margin of 44 on
        // both sides. The lower limit of 150 catches a story that has lost most of its text.
        EXPECT_LE (layout.getHeight(), 318.0f) << english;
        EXPECT_GT (layout.getHeight(), 150.0f) << english;
        EXPECT_LE (layout.getWidth(), 592.0f);

        // Every drawn run lies inside one of the five pieces and wears its colour.
        int runs = 0;
        for (int l = 0; l < layout.getNumLines(); ++l)
            for (auto* run : layout.getLine (l).runs)
            {
                ++runs;
                // Stays at -1 if the run starts in none of the coloured ranges, and the assertion
                // then stops the test before the value is used as an index.
                int piece = -1;
                for (int a = 0; a < story.getNumAttributes(); ++a)
                    if (story.getAttribute (a).range.contains (run->stringRange.getStart()))
                        piece = a;
                ASSERT_GE (piece, 0);
                const auto& a = story.getAttribute (piece);
                // A run that went past the end of its piece would carry one colour into text that
                // belongs to the next.
                EXPECT_LE (run->stringRange.getEnd(), a.range.getEnd()) << english << " line " << l;
                EXPECT_EQ (run->colour, a.colour)
                    << english << " line " << l << ": "
                    << story.getText().substring (run->stringRange.getStart(), run->stringRange.getEnd());
            }
        EXPECT_GE (runs, 5);

        // An assertion and not an expectation, because the loop below indexes the story and both
        // tables by these five.
        ASSERT_EQ (story.getNumAttributes(), 5) << english;
        const juce::Colour want[] = { text, sodium, text, sodium, text };
        // Entry numbers count from 1, so 37 is element 36 of the word list. 0 marks a piece whose
        // text is not compared with the list; its colour, weight and size are still checked.
        const int entry[] = { 37, 0, 38, 39, 40 };
        for (int i = 0; i < 5; ++i)
        {
            const auto& a = story.getAttribute (i);
            EXPECT_EQ (a.colour, want[i]) << i;
            EXPECT_EQ (a.font.isBold(), want[i] == sodium) << i;
            EXPECT_FLOAT_EQ (a.font.getHeight(), 14.5f) << i;
            const auto run = story.getText().substring (a.range.getStart(), a.range.getEnd());
            if (entry[i] > 0)
            {
                const auto& o = sprak::kOrdlista[entry[i] - 1];
                EXPECT_EQ (run, juce::String::fromUTF8 (english ? o.en : o.sv)) << i;
            }
        }
    }
}

TEST_F (LookTest, AboutFollowsTheLanguageWhereItHasWords)
{
    AboutOverlay about ("TORVO", "TQ-77 STYLE ANALOG SEQUENCER");
    about.setSize (1290, 780);
    const int x0 = 305, y0 = 130, left = x0 + 44;

    // One overlay is drawn twice with just the language changed in between, so a text fixed when
    // the overlay was built would show as two equal pictures.
    language (false);
    const auto sv = snapshot (about, kBehind);
    language (true);
    const auto en = snapshot (about, kBehind);

    // Title, maker line and the footer's name and subtitle have no word-list entry.
    EXPECT_TRUE (sameArea (sv, en, { left, y0 + 38, 592, 48 }));
    EXPECT_TRUE (sameArea (sv, en, { left, y0 + 86, 592, 16 }));
    EXPECT_TRUE (sameArea (sv, en, { left, y0 + 480, 360, 18 }));
    // The strips that must differ hold translated words. The footer is split at left + 400: its
    // left part stays the same and its right part changes.
    EXPECT_FALSE (sameArea (sv, en, { left, y0 + 128, 592, 30 }));
    EXPECT_FALSE (sameArea (sv, en, { left + 400, y0 + 480, 192, 18 }));
    EXPECT_FALSE (sameArea (sv, en, { left, y0 + 170, 592, 320 }));

    // Between the end of the story and the footer the card stays bare.
    for (auto* img : { &sv, &en })
    {
        // The layout must be made in the language of the picture being checked, as the two stories
        // may differ in height.
        language (img == &en);
        juce::TextLayout layout;
        AboutOverlay::lagUt (layout, AboutOverlay::berattelse());
        // The first row after the story: 170 below the top of the card, plus the height, capped at
        // the area's 318, plus 4 to spare. A story 200 pixels high gives 504, and rows 506 to 607
        // are then searched.
        const int end = y0 + 170 + juce::jmin ((int) layout.getHeight(), 318) + 4;
        for (int y = end + 2; y < y0 + 478; ++y)
            for (int x = left; x < left + 592; x += 3)
                ASSERT_TRUE (near (img->getPixelAt (x, y), panel, 0)) << x << "," << y;
    }
}

TEST_F (LookTest, AboutClickAnywhereCloses)
{
    AboutOverlay about ("TORVO", "TQ-77 STYLE ANALOG SEQUENCER");
    about.setSize (1290, 780);
    // The middle of the card, the dimmed view near two opposite corners, and the card's own
    // rounded corner, where no card is drawn.
    for (auto p : { juce::Point<int> (645, 390), juce::Point<int> (10, 10), juce::Point<int> (305, 130),
                    juce::Point<int> (1280, 770) })
    {
        // Shown again for each point, since the click before it hid the overlay.
        about.setVisible (true);
        // The overlay must claim points outside the card too, or those clicks would go to the
        // panel behind and leave it open.
        EXPECT_TRUE (about.hitTest (p.x, p.y));
        about.mouseDown (click (about, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1, p.toFloat()));
        EXPECT_FALSE (about.isVisible()) << p.x << "," << p.y;
    }
}

TEST_F (LookTest, AboutPicturesOverThePanel)
{
    PanelBehind behind;
    // Set on the parent alone: a JUCE component without a look of its own uses its parent's, so
    // the knobs and the overlay follow.
    behind.setLookAndFeel (&lnf);
    behind.setSize (1290, 780);
    const juce::Colour scale[] = { sodium, sodiumDk, cold, concrete, sodium, cold };
    for (int i = 0; i < 6; ++i)
    {
        behind.knobs[i].ratt.setColour (juce::Slider::rotarySliderFillColourId, scale[i]);
        // These knobs are bound to no parameter, so they need a range of their own. It comes
        // before the value, because a slider limits its value to its range.
        behind.knobs[i].ratt.setRange (0.0, 1.0);
        behind.knobs[i].ratt.setValue ((double) i / 5.0, juce::dontSendNotification);
        behind.knobs[i].ratt.textFromValueFunction = [] (double v) {
            return juce::String (juce::roundToInt (v * 100.0)) + " %";
        };
    }
    // Declared after its parent, so it is destroyed first and takes itself out. A JUCE parent does
    // not own children added by reference.
    AboutOverlay about ("TORVO", "TQ-77 STYLE ANALOG SEQUENCER");
    behind.addChildComponent (about);
    about.setBounds (behind.getLocalBounds());
    about.setVisible (true);

    for (bool english : { false, true })
    {
        language (english);
        const auto img = behind.createComponentSnapshot (behind.getLocalBounds());
        save (img, english ? "about_en.png" : "about_sv.png");
        // A probe on the card's bottom outline, the same as in the stand-alone test, shows that
        // the overlay lands in the same place as a child.
        EXPECT_COLOUR (img, 600, 649, sodium, 3);
    }

    about.setVisible (false);
    save (behind.createComponentSnapshot (behind.getLocalBounds()), "panel.png");
    behind.setLookAndFeel (nullptr);
}

// A picture program (scripts/pictures.sh), not a test.
TEST_F (LookTest, DISABLED_LookPrimitivesSheet)
{
    // One picture of every primitive, drawn at twice the size so the detail can be judged.
    const auto img = draw (1040, 720, ground, [&] (juce::Graphics& g) {
        // From here on, coordinates span 520 by 360 and fill the 1040 by 720 image.
        g.addTransform (juce::AffineTransform::scale (2.0f));
        tele::metal (g, { 10, 10, 150, 60 }, panel, 5.0f);
        tele::metal (g, { 170, 10, 150, 60 }, raised, 3.0f);
        tele::metal (g, { 330, 10, 150, 60 }, juce::Colour (0xff6b5a44u), 8.0f);
        for (int i = 0; i < 8; ++i)
            tele::screw (g, 20.0f + (float) i * 20.0f, 90.0f, (float) i * 0.45f);

        const float radii[] = { 10.0f, 16.0f, 24.0f, 32.0f };
        const juce::Colour scales[] = { sodium, sodiumDk, cold, concrete };
        float x = 200.0f;
        for (int i = 0; i < 4; ++i)
        {
            tele::dial (g, x, 125.0f, radii[i], 1.25f * kPi + 0.4f * (float) i * kPi, 1.25f * kPi, 2.75f * kPi,
                        scales[i]);
            // Moves on by this radius, the next one and a gap of 14, so the dials sit evenly
            // despite their sizes: the centres are 200, 240, 294 and 364. The modulo keeps the
            // index valid on the last round.
            x += radii[i] + radii[(i + 1) % 4] + 14.0f;
        }

        drawPanel (g, { 10, 170, 240, 110 }, "KLOCKA", "MIDI UT");
        drawPanel (g, { 260, 170, 100, 110 }, "TRIG-KANAL", "");
        drawPanel (g, { 370, 170, 130, 110 }, "", "");

        juce::TextButton b ("HEM");
        b.setLookAndFeel (&lnf);
        b.setSize (60, 22);
        struct State
        {
            bool on, hi, down;
        };
        const State states[] = { { false, false, false },
                                 { false, true, false },
                                 { false, false, true },
                                 { true, false, false },
                                 { true, true, false } };
        for (int i = 0; i < 5; ++i)
        {
            // setOrigin adds to the origin already in force, so it is undone after each button;
            // otherwise the offsets would pile up.
            const juce::Graphics::ScopedSaveState keep (g);
            g.setOrigin (10 + i * 70, 296);
            b.setToggleState (states[i].on, juce::dontSendNotification);
            // The look is called directly because it takes hover and press as arguments, which
            // lets all five states be shown without a mouse.
            lnf.drawButtonBackground (g, b,
                                      b.findColour (states[i].on ? juce::TextButton::buttonOnColourId
                                                                 : juce::TextButton::buttonColourId),
                                      states[i].hi, states[i].down);
            lnf.drawButtonText (g, b, states[i].hi, states[i].down);
        }
        b.setLookAndFeel (nullptr);

        juce::ComboBox box;
        box.setLookAndFeel (&lnf);
        box.addItem (sprak::tr ("KONTINUERLIGT"), 1);
        box.setSelectedId (1, juce::dontSendNotification);
        box.setSize (150, 22);
        {
            const juce::Graphics::ScopedSaveState keep (g);
            g.setOrigin (360, 296);
            box.paintEntireComponent (g, false);
        }
        box.setLookAndFeel (nullptr);

        for (int i = 0; i < 2; ++i)
        {
            // Set before the button is made and painted, so the two copies show one language each.
            // The fixture puts the old language back.
            language (i == 1);
            sprak::Knapp k;
            k.setSize (60, 20);
            const juce::Graphics::ScopedSaveState keep (g);
            g.setOrigin (10 + i * 70, 332);
            k.paintButton (g, false, false);
        }
    });
    save (img, "primitives.png");
}
