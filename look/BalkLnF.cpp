/*
 * Paints buttons, combo boxes, rotary sliders and framed panel sections as vector shapes. The
 * constructor fills the colour table; button, label and slider drawing read it through findColour,
 * so a component's own colour wins, while combo box faces and panels take BalkColours directly.
 * Button and combo box texts start from a font method and go through passa, which shrinks them to
 * fit. Slider drawing turns the position into an angle and leaves the rest to tele::dial, and
 * drawPanel builds a section from tele::metal, two tele::screw heads and translated titles.
 */
#include "look/BalkLnF.h"

#include "lang/Sprak.h"

#include <cmath>

namespace
{
juce::Rectangle<float> insetFace (float w, float h)
{
    // A one-pixel outline is centred on its path, so half a pixel of inset makes it cover whole
    // pixels: width 100 gives 0.5 to 99.5. The jmax keeps an empty component from getting a
    // negative size.
    return { 0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f) };
}

juce::Point<float> polar (float cx, float cy, float rho, float theta)
{
    // Angle 0 points up and grows clockwise, as the slider's rotary angles do; y is subtracted
    // because it grows downwards. A quarter turn gives (cx + rho, cy).
    return { cx + rho * std::sin (theta), cy - rho * std::cos (theta) };
}

void fillLitCircle (juce::Graphics& g, float cx, float cy, float radius, juce::uint32 light, juce::uint32 dark)
{
    // Light from the upper left, as on the rest of the panel.
    g.setGradientFill (juce::ColourGradient (juce::Colour (light), cx - 0.47f * radius, cy - 0.72f * radius,
                                             juce::Colour (dark), cx + 0.5f * radius, cy + 0.72f * radius, false));
    g.fillEllipse (cx - radius, cy - radius, radius * 2.0f, radius * 2.0f);
}
} // namespace

BalkLnF::BalkLnF()
{
    using namespace BalkColours;
    setColour (juce::ResizableWindow::backgroundColourId, ground);
    setColour (juce::TextButton::buttonColourId, raised);
    setColour (juce::TextButton::buttonOnColourId, sodium);
    setColour (juce::TextButton::textColourOffId, text);
    setColour (juce::TextButton::textColourOnId, ground);
    setColour (juce::ComboBox::backgroundColourId, raised);
    setColour (juce::ComboBox::textColourId, text);
    setColour (juce::ComboBox::outlineColourId, line2);
    setColour (juce::ComboBox::arrowColourId, sodium);
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, sodium);
    setColour (juce::PopupMenu::highlightedTextColourId, ground);
    setColour (juce::PopupMenu::headerTextColourId, muted);
    setColour (juce::Slider::rotarySliderFillColourId, sodium);
    setColour (juce::Slider::textBoxTextColourId, text);
    setColour (juce::Slider::textBoxBackgroundColourId, raised);
    setColour (juce::Slider::textBoxOutlineColourId, line2);
    setColour (juce::Label::textColourId, text);
    setColour (juce::ListBox::backgroundColourId, panel);
    setColour (juce::ScrollBar::thumbColourId, line2);
    setColour (juce::ToggleButton::textColourId, text);
    setColour (juce::ToggleButton::tickColourId, sodium);
}

void BalkLnF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                    bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto face = insetFace ((float) button.getWidth(), (float) button.getHeight());
    const bool on = button.getToggleState();

    // Only the unlit colour comes from the caller; a lit button looks up its own. Pressed is
    // tested before highlighted, since both can be true at once and the press must show.
    auto c = on ? button.findColour (juce::TextButton::buttonOnColourId) : backgroundColour;
    if (shouldDrawButtonAsDown)
        c = c.brighter (0.15f);
    else if (shouldDrawButtonAsHighlighted)
        c = c.brighter (0.06f);

    g.setColour (c);
    g.fillRoundedRectangle (face, 2.0f);

    // A lit button keeps one solid colour so it reads as a lamp, not a frame.
    if (on)
        g.setColour (c);
    else
        g.setColour (shouldDrawButtonAsHighlighted ? BalkColours::sodium.withAlpha ((juce::uint8) 0x99)
                                                   : BalkColours::line2);
    g.drawRoundedRectangle (face, 2.0f, 1.0f);
}

juce::Font BalkLnF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Half the button's height, within kMinsta and 13: a height of 24 gives 12, 20 gives 10.6 and
    // 40 gives 13.
    return juce::Font (
        juce::FontOptions (juce::jlimit (kMinsta, 13.0f, (float) buttonHeight * 0.5f), juce::Font::bold));
}

juce::Font BalkLnF::passa (juce::Font font, const juce::String& text, float width)
{
    // No glyph is wider than the font is tall, so short texts need no measuring.
    if ((float) text.length() * font.getHeight() <= width)
        return font;
    const float w = juce::GlyphArrangement::getStringWidth (font, text);
    // An empty text measures 0 and must leave here, before the division below.
    if (w <= width || w <= 0.0f)
        return font;
    // Text width grows in step with font height, so one division finds the fit: 13 high and 120
    // wide in a space of 100 gives about 10.8. In a space of 90 it would be 9.75, so kMinsta holds
    // and the text stays too wide; the callers' drawText then ends it with an ellipsis.
    return font.withHeight (juce::jmax (kMinsta, font.getHeight() * width / w));
}

void BalkLnF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The faces have small corners, so the text may come close to the edges.
    const auto area = button.getLocalBounds().reduced (3, 0);
    const auto text = button.getButtonText();
    g.setFont (passa (getTextButtonFont (button, button.getHeight()), text, (float) area.getWidth()));
    g.setColour (
        button
            .findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
            .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.drawText (text, area, juce::Justification::centred, true);
}

// No background is filled here, because drawComboBox has already painted the face behind the
// label. A label without a parent fails the cast and takes the framework's path too.
void BalkLnF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Only a combo box's text; other labels keep the framework's drawing.
    if (dynamic_cast<juce::ComboBox*> (label.getParentComponent()) == nullptr || label.isBeingEdited())
    {
        juce::LookAndFeel_V4::drawLabel (g, label);
        return;
    }
    // The border is the one positionComboBoxText sets, so passa measures against the same width
    // that the text is drawn in.
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
    g.setFont (passa (getLabelFont (label), label.getText(), (float) area.getWidth()));
    g.drawText (label.getText(), area, label.getJustificationType(), true);
}

juce::Font BalkLnF::getPopupMenuFont()
{
    return juce::Font (juce::FontOptions (14.0f, juce::Font::plain));
}

// The button rectangle passed in is ignored: the arrow's place follows from the width alone and
// must agree with the label bounds in positionComboBoxText.
void BalkLnF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto face = insetFace ((float) width, (float) height);
    g.setColour (BalkColours::raised);
    g.fillRoundedRectangle (face, 4.0f);

    // The label child takes the focus while editing; the box must still look focused.
    g.setColour (box.hasKeyboardFocus (true) ? BalkColours::sodium : BalkColours::line2);
    g.drawRoundedRectangle (face, 4.0f, 1.0f);

    // The arrow is 8 wide and centred 14 from the right edge: in a box 100 wide it spans 82 to 90.
    const float x = (float) width - 14.0f;
    const float y = (float) height * 0.5f;
    juce::Path arrow;
    arrow.addTriangle (x - 4.0f, y - 2.0f, x + 4.0f, y - 2.0f, x, y + 3.0f);
    g.setColour (BalkColours::sodium);
    g.fillPath (arrow);
}

juce::Font BalkLnF::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (juce::FontOptions (13.0f, juce::Font::bold));
}

void BalkLnF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label starts at 6 and is 24 narrower than the box, so at width 100 it ends at 82, just
    // where the arrow begins. Changing either number means checking the other method.
    label.setBounds (6, 1, box.getWidth() - 24, box.getHeight() - 2);
    // The framework's five-pixel margins would leave a narrow box no room for its text.
    if (label.getBorderSize() != juce::BorderSize<int> (1, 1, 1, 3))
        label.setBorderSize (juce::BorderSize<int> (1, 1, 1, 3));
    const auto f = getComboBoxFont (box);
    // setFont repaints even when nothing changes.
    if (label.getFont() != f)
        label.setFont (f);
}

void BalkLnF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The smaller side sets the radius, so the dial stays round in an oblong area; 0.47 instead of
    // 0.5 leaves a margin for the thickness of the scale lines. The position runs from 0 to 1
    // between the two angles: with Knob's 1.25 pi and 2.75 pi, 0.5 gives 2 pi, straight up.
    tele::dial (g, (float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f,
                (float) juce::jmin (width, height) * 0.47f,
                rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle), rotaryStartAngle, rotaryEndAngle,
                slider.findColour (juce::Slider::rotarySliderFillColourId));
}

namespace tele
{
// Layers go from back to front: the shaded plate, its dark edge, then a light line inside the top
// edge. The gradient runs corner to corner, with the plain base colour a little before the middle.
void metal (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour base, float cornerSize)
{
    juce::ColourGradient grad (base.brighter (0.11f), area.getTopLeft(), base.darker (0.24f), area.getBottomRight(),
                               false);
    grad.addColour (0.46, base);
    g.setGradientFill (grad);
    g.fillRoundedRectangle (area, cornerSize);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xd1));
    g.drawRoundedRectangle ({ area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f),
                              juce::jmax (0.0f, area.getHeight() - 1.0f) },
                            cornerSize, 1.0f);

    const float left = area.getX() + cornerSize;
    const float right = area.getRight() - cornerSize;
    // The light line spans only the straight part between the rounded corners; a plate no wider
    // than two corner radii has none.
    if (right > left)
    {
        g.setColour (juce::Colour (0x66ede0bbu));
        // The row is the one below the dark edge: a plate at y 10 has its edge in row 10 and this
        // line in row 11. Floor keeps that true for negative positions, where a bare cast would
        // round towards zero.
        g.drawHorizontalLine ((int) std::floor (area.getY() + 1.0f), left, right);
    }
}

// The slot angle is in radians from the horizontal, unlike the dial's angles, and positive values
// tilt the right end down. The shadow is drawn first, one pixel lower, so the head covers all but
// its lower rim.
void screw (juce::Graphics& g, float cx, float cy, float slotAngle)
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x90));
    g.fillEllipse (cx - 4.0f, cy - 3.0f, 8.0f, 8.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfffce7b4u), cx - 2.0f, cy - 3.0f,
                                             juce::Colour (0xff55412bu), cx + 2.0f, cy + 3.0f, false));
    g.fillEllipse (cx - 4.0f, cy - 4.0f, 8.0f, 8.0f);

    const float dx = 3.0f * std::cos (slotAngle);
    const float dy = 3.0f * std::sin (slotAngle);
    g.setColour (juce::Colour (0xff362719u));
    g.drawLine (cx - dx, cy - dy, cx + dx, cy + dy, 1.2f);
}

// Drawn from back to front, each layer smaller than what it must leave visible. Only the pointer
// depends on angle; the scale, grip and shading stay still, so the light keeps its direction as
// the knob turns.
void dial (juce::Graphics& g, float cx, float cy, float radius, float angle, float startAngle, float endAngle,
           juce::Colour scaleColour)
{
    const float r = radius;
    g.setColour (scaleColour);
    // Twenty intervals need 21 lines, so both end stops get one. Every fifth is longer and
    // thicker, which puts major lines at 0, 5, 10, 15 and 20.
    for (int i = 0; i <= 20; ++i)
    {
        const float a = startAngle + (float) i * (endAngle - startAngle) / 20.0f;
        const bool major = i % 5 == 0;
        g.drawLine ({ polar (cx, cy, 0.84f * r, a), polar (cx, cy, (major ? 1.0f : 0.91f) * r, a) },
                    major ? 1.55f : 0.85f);
    }

    // The knob body ends at 0.79 of the radius, inside the scale lines that start at 0.84.
    const float big = 0.79f * r;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillEllipse (cx + 1.0f - big, cy + 3.0f - big, big * 2.0f, big * 2.0f);

    fillLitCircle (g, cx, cy, big, 0xffc7af84u, 0xff16130fu);
    fillLitCircle (g, cx, cy, 0.93f * big, 0xff615b51u, 0xff100f0eu);

    juce::Path grip;
    for (int k = 0; k < 80; ++k)
    {
        const float phi = (float) k * juce::MathConstants<float>::twoPi / 80.0f;
        // The cosine makes ten ridges around the edge, eight points to each, with the radius
        // swinging between 0.775 and 0.865 of the body. The cap drawn later has radius 0.69, so
        // the ridges stay uncovered.
        const auto p = polar (cx, cy, (0.82f + 0.045f * std::cos (10.0f * phi)) * big, phi);
        if (k == 0)
            grip.startNewSubPath (p);
        else
            grip.lineTo (p);
    }
    grip.closeSubPath();
    g.setColour (juce::Colour (0xff201d18u));
    g.fillPath (grip);
    g.setColour (juce::Colour (0xff796d5du));
    g.strokePath (grip, juce::PathStrokeType (0.9f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    fillLitCircle (g, cx, cy, 0.69f * big, 0xff554f46u, 0xff161411u);

    g.setColour (juce::Colour (0xfff6e8c6u));
    g.drawLine ({ polar (cx, cy, 0.23f * big, angle), polar (cx, cy, 0.95f * big, angle) },
                juce::jlimit (1.3f, 3.5f, 0.11f * big));
}
} // namespace tele

void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, const juce::String& subtitle)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    tele::metal (g, area.toFloat(), BalkColours::panel, 5.0f);
    tele::screw (g, (float) (x + 9), (float) (y + 9), 0.8f);
    tele::screw (g, (float) (x + w - 9), (float) (y + 9), -0.6f);

    // The plate and screws are drawn even without a title, but a subtitle shows only together with
    // one.
    if (title.isEmpty())
        return;

    // The strip starts 22 in from each side, clear of the screw heads, which reach 13. Its height
    // is 16 from a panel height of 32 upwards and shrinks below that: a height of 20 leaves 4.
    const juce::Rectangle<int> strip (x + 22, y + 8, juce::jmax (0, w - 44), juce::jmin (16, juce::jmax (0, h - 16)));
    g.setColour (BalkColours::sodium);
    g.setFont (juce::Font (juce::FontOptions (13.0f, juce::Font::bold)));
    g.drawText (sprak::tr (title), strip, juce::Justification::centredLeft, true);

    if (subtitle.isEmpty())
        return;
    g.setColour (BalkColours::muted);
    g.setFont (juce::Font (juce::FontOptions (BalkLnF::kMinsta, juce::Font::plain)));
    g.drawText (sprak::tr (subtitle), strip, juce::Justification::centredRight, true);
}
