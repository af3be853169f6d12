/*
 * Turns parameter values into the text that the panel and hosts show, and reads such text back
 * into values. Both directions look up the parameter's row in kParamTabell, whose kind and text
 * style choose the format, and need the same TextLage to agree. The scales in vardeText and
 * franEnhet mirror each other, so a change to one needs the matching change in the other.
 * Parameter IDs come from strings built once from the same table.
 */
#include "engine/Params.h"

#include "engine/Motor.h"
#include "engine/ParamTabell.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace torvo
{
const juce::String& paramId (Param p)
{
    // Built on the first call, which C++ makes thread-safe for a local static; the references
    // handed out stay valid until the process shuts down.
    static const auto ids = [] {
        std::array<juce::String, kParamAntal> t;
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = juce::String::fromUTF8 (kParamTabell[i].id.text);
        return t;
    }();
    return ids[(size_t) nr (p)];
}

namespace
{
juce::String fix (double x, int d)
{
    return juce::String (x, d);
}

juce::String valText (const Val& v, int i, bool engelska)
{
    i = juce::jlimit (0, v.antal - 1, i);
    return juce::String::fromUTF8 (engelska ? v.en[i] : v.sv[i]);
}

// A note's name as the framework writes it, middle C as C3.
std::optional<int> tonFranNamn (const juce::String& t)
{
    static const char* const namn[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Runs downwards so that a sharp is tried before its natural: "C#3" must meet "C#" before "C".
    for (int k = 11; k >= 0; --k)
    {
        const juce::String n (namn[k]);
        if (t.startsWithIgnoreCase (n) && (n.length() == 2 || t[1] != '#'))
        {
            const auto oktav = t.substring (n.length());
            if (! oktav.containsOnly ("-0123456789") || oktav.isEmpty())
                return std::nullopt;
            // "C3" gives (3 + 2) * 12 + 0 = 60, and "C-2" gives 0.
            return (oktav.getIntValue() + 2) * 12 + k;
        }
    }
    return std::nullopt;
}

std::optional<double> tal (const juce::String& t)
{
    const auto s = t.trim();
    if (s.isEmpty() || ! s.containsOnly ("+-.0123456789"))
        return std::nullopt;
    return s.getDoubleValue();
}
} // namespace

juce::String vardeText (Param p, float v, const TextLage& lage)
{
    const ParamPost& post = kParamTabell[(size_t) nr (p)];
    if (post.slag == Slag::val)
        return valText (post.val, juce::roundToInt (v), lage.engelska);
    // A deep switch has the kind heltal in the table, so only its text style marks it as on or
    // off.
    if (post.slag == Slag::brytare || post.text == Text::paAv)
        return v > 0.5f ? (lage.engelska ? "ON" : juce::String::fromUTF8 ("PÅ")) : (lage.engelska ? "OFF" : "AV");
    const double u = juce::jlimit (0.0, 1.0, (double) v);
    switch (post.text)
    {
        case Text::percent: return juce::String ((int) std::nearbyint (v * 100.0f)); // ties to even
        case Text::factor:
            // The middle is 1x and the ends are 0.50x and 2.00x. The narrow band around the middle
            // takes in what would otherwise read "1.00x".
            return std::abs (u - 0.5) < 0.004 ? juce::String ("1x") : fix (std::pow (2.0, (u - 0.5) * 2.0), 2) + "x";
        case Text::volt:
        {
            // 0.75 reads "+0.50 V", or "+2.5 V" with RANGE 5V on.
            const double volts = (2.0 * u - 1.0) * (lage.range5 ? 5.0 : 1.0);
            return juce::String (volts > 0.004 ? "+" : "") + fix (volts, lage.range5 ? 1 : 2) + " V";
        }
        case Text::voltC: return fix (u * 5.0, 1) + " V";
        case Text::voltIn: return fix (v, 1) + " V";
        case Text::slap: return v < 0.005f ? juce::String ("-") : juce::String ((int) std::nearbyint (v * 45.0)) + " %";
        case Text::speed:
            // Eight equal bands: 0.7 * 8 = 5.6 picks name 5. A value of 1 gives 8, which the limit
            // brings back to 7.
            if (lage.synk)
                return kSynkNamn[juce::jlimit (0, 7, (int) std::floor (u * 8.0))];
            // Exponential from 0.25 Hz at 0 to 30 Hz at 1.
            return fix (0.25 * std::pow (120.0, u), 2) + " Hz";
        case Text::ton: return juce::MidiMessage::getMidiNoteName (juce::roundToInt (v), true, true, 3);
        case Text::plain:
        case Text::paAv: break;
    }
    return juce::String (juce::roundToInt (v));
}

namespace
{
// A text of one of the kinds that carry a unit, read as vardeText writes it.
std::optional<double> franEnhet (Text kind, const juce::String& t, const TextLage& lage)
{
    // The unit is optional, so "50" and "50 %" read alike; tal trims the space left behind.
    const auto utan = [&t] (const char* enhet) {
        return t.endsWithIgnoreCase (enhet) ? t.dropLastCharacters ((int) strlen (enhet)) : t;
    };
    switch (kind)
    {
        case Text::factor:
            if (const auto f = tal (utan ("x")); f && *f > 0.0)
                return 0.5 + std::log2 (*f) / 2.0;
            break;
        case Text::volt:
            if (const auto u = tal (utan ("V")))
                return (*u / (lage.range5 ? 5.0 : 1.0) + 1.0) / 2.0;
            break;
        case Text::voltC:
            if (const auto u = tal (utan ("V")))
                return *u / 5.0;
            break;
        case Text::voltIn: return tal (utan ("V"));
        case Text::slap:
            // Must come before tal, which accepts a lone minus sign as a number.
            if (t == "-")
                return 0.0;
            if (const auto n = tal (utan ("%")))
                return std::max (*n / 45.0, 0.005); // "0 %" is a little, not none
            break;
        case Text::percent:
            if (const auto n = tal (utan ("%")))
                return *n / 100.0;
            break;
        case Text::speed:
            // Returns the middle of the name's band, so that rounding cannot tip it into a
            // neighbour: name 5 gives 5.5 / 8 = 0.6875.
            for (int i = 0; i < 8; ++i)
                if (t == kSynkNamn[i])
                    return (i + 0.5) / 8.0;
            if (const auto hz = tal (utan ("Hz")); hz && *hz > 0.0)
                return std::log (*hz / 0.25) / std::log (120.0);
            break;
        case Text::ton:
            if (const auto n = tonFranNamn (t))
                return *n;
            break;
        case Text::plain:
        case Text::paAv: break;
    }
    return std::nullopt;
}
} // namespace

std::optional<float> vardeFranText (Param p, const juce::String& text, const TextLage& lage)
{
    const ParamPost& post = kParamTabell[(size_t) nr (p)];
    const auto t = text.trim();
    // Texts go before numbers, as a choice's text may itself be a number; a number that matches no
    // text is taken as the choice's index.
    if (post.slag == Slag::val)
        for (int i = 0; i < post.val.antal; ++i)
            if (t.equalsIgnoreCase (juce::String::fromUTF8 (post.val.en[i]))
                || t.equalsIgnoreCase (juce::String::fromUTF8 (post.val.sv[i])))
                return (float) i;
    if (post.slag == Slag::brytare || post.text == Text::paAv)
    {
        if (t.equalsIgnoreCase ("ON") || t.equalsIgnoreCase (juce::String::fromUTF8 ("PÅ")))
            return 1.0f;
        if (t.equalsIgnoreCase ("OFF") || t.equalsIgnoreCase ("AV"))
            return 0.0f;
    }
    // The unit reader goes first because its scale matters: "50" for a percentage must become 0.5,
    // not 50. The bare number then serves styles without a unit, and a note given as "60".
    auto x = franEnhet (post.text, t, lage);
    if (! x)
        x = tal (t);
    // Checked before the limit, since NaN fails both of its comparisons and would pass through.
    if (! x || ! std::isfinite (*x))
        return std::nullopt;
    // Out-of-range input lands on the nearest end, so "200 %" gives 1. Fractions are kept even for
    // whole-number parameters; vardeText rounds them when shown.
    return juce::jlimit (post.min, post.max, (float) *x);
}

juce::String deepId (int m)
{
    // The range check keeps paramId from indexing outside its array; other numbers still get a
    // text, such as "tv2_-1" for -1.
    return m >= 0 && m < kDeepAntal ? paramId (deep (m)) : medTal ({ "tv2_" }, m);
}

juce::String medTal (std::initializer_list<const char*> fore, int n, const char* efter)
{
    char text[128];
    char* const slut = text + sizeof text;
    char* p = text;
    auto lagg = [&] (const char* s) {
        while (*s != 0 && p < slut)
            *p++ = *s++;
    };
    for (const char* s : fore)
        lagg (s);
    p = std::to_chars (p, slut, n).ptr;
    lagg (efter);
    // The length is passed because neither lagg nor to_chars writes a terminating zero.
    return juce::String::fromUTF8 (text, (int) (p - text));
}
} // namespace torvo
