#include "plugin/ParamLayout.h"

#include "engine/Params.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace torvo
{
namespace
{
const char* const kModeVal[] = { "a 3x12 STEGAT", "b 3x12 KONTINUERLIGT", "c 3x12 EN GANG",
                                 "d 1x24 STEGAT", "e 1x24 KONTINUERLIGT", "f 1x24 EN GANG" };
const char* const kVaxelVal[] = { "LÅST", "1:1", "3:4", "2:3", "1:2", "5:4", "4:3", "3:2", "2:1" };
const char* const kUtVal[] = { "Av", "Ton", "CC", "Pitchbend", "Velocity" };

template <size_t N>
juce::StringArray lista (const char* const (&texter)[N])
{
    juce::StringArray s;
    for (auto* t : texter)
        s.add (juce::String::fromUTF8 (t));
    return s;
}

using Lista = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;
using FloatAttr = juce::AudioParameterFloatAttributes;

enum class Text
{
    plain,
    percent,
    factor
};

void addFloat (Lista& l, const juce::String& id, const juce::String& name, float max, float def, Text text = Text::plain)
{
    FloatAttr attr;
    if (text == Text::percent)
        attr = attr.withStringFromValueFunction ([] (float v, int) {
            return juce::String ((int) std::nearbyint (v * 100.0f)); // ties to even
        });
    else if (text == Text::factor)
        attr = attr.withStringFromValueFunction ([] (float v, int) {
            return juce::String (std::pow (2.0f, (v - 0.5f) * 2.0f), 2) + "x";
        });
    l.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (0.0f, max, 0.0f, 1.0f), def, attr));
}

void addBool (Lista& l, const juce::String& id, const juce::String& name, bool def)
{
    l.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, def));
}

void addInt (Lista& l, const juce::String& id, const juce::String& name, int min, int max, int def)
{
    l.push_back (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 1 }, name, min, max, def));
}

void addChoice (Lista& l, const juce::String& id, const juce::String& name, const juce::StringArray& val, int def)
{
    l.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, val, def));
}
} // namespace

Lista layout()
{
    Lista l;
    l.reserve (kParamAntal);
    for (int i = 1; i <= kStegAntal; ++i)
    {
        auto namn = [i] (int p) {
            return medTal ({ kStegParam[p].name }, i, kStegParam[p].suffix);
        };
        addFloat (l, stegId ("a", i), namn (0), 1.0f, 0.5f);
        addFloat (l, stegId ("b", i), namn (1), 1.0f, 0.5f);
        addFloat (l, stegId ("c", i), namn (2), 1.0f, 0.7f);
        addBool (l, stegId ("t", i), namn (3), false);
        addFloat (l, stegId ("slap", i), namn (4), 1.0f, 0.0f, Text::percent);
        addBool (l, stegId ("on", i), namn (5), true);
        addFloat (l, stegId ("tid", i), namn (6), 1.0f, 0.5f, Text::factor);
        addChoice (l, stegId ("k", i), namn (7), juce::StringArray { "-", "STEP IN", "START/STOP IN" }, 0);
    }

    juce::StringArray resetVal { "-" };
    for (int i = 1; i <= 12; ++i)
        resetVal.add (juce::String (i));

    addChoice (l, "mode", "MODE", lista (kModeVal), 1);
    addChoice (l, "reset", "RESET", resetVal, 0);
    addFloat (l, "speed", "SPEED", 1.0f, 0.7f);
    addBool (l, "synk", "SYNK", true);
    addFloat (l, "lin", "LINEAR IN", 5.0f, 0.0f);
    addFloat (l, "x2", "x2-VOLT", 5.0f, 0.0f);
    addFloat (l, "d2", "/2-VOLT", 5.0f, 0.0f);
    addChoice (l, "ctill", "C OUT TILL", juce::StringArray { "-", "LIN IN", "x2-VOLT", "/2-VOLT" }, 0);
    addFloat (l, "duty", "DUTY", 1.0f, 0.5f, Text::percent);
    addFloat (l, "portA", "PORT-A", 1.0f, 0.0f, Text::percent);
    addFloat (l, "portB", "PORT-B", 1.0f, 0.0f, Text::percent);
    addBool (l, "range5", "RANGE 5V", false);
    addBool (l, "vard", "FOLJ DAW", true);
    addBool (l, "midisteg", "MIDI STEG", false);
    addBool (l, "slapPa", "SLAP PA", false);
    addChoice (l, "vaxelB", "VAXEL B", lista (kVaxelVal), 0);
    addChoice (l, "vaxelC", "VAXEL C", lista (kVaxelVal), 0);
    addInt (l, "langdB", "LANGD B", 1, 12, 12);
    addInt (l, "langdC", "LANGD C", 1, 12, 12);
    addBool (l, "nav", "NAV", false);
    addBool (l, "tidPa", "TID PA", false);
    addBool (l, "tidLas", "LAS TAKT", true);
    addFloat (l, "kryp", "KRYP", 1.0f, 0.0f, Text::percent);
    addFloat (l, "kall", "KALLSTART", 1.0f, 0.0f, Text::percent);
    addChoice (l, "destA", "A UT", lista (kUtVal), 1);
    addInt (l, "ccA", "A CC", 0, 127, 1);
    addChoice (l, "destB", "B UT", lista (kUtVal), 2);
    addInt (l, "ccB", "B CC", 0, 127, 74);
    addChoice (l, "destC", "C UT", lista (kUtVal), 4);
    addInt (l, "ccC", "C CC", 0, 127, 71);
    addChoice (l, "destAB", "AB UT", lista (kUtVal), 0);
    addInt (l, "ccAB", "AB CC", 0, 127, 16);
    addInt (l, "grund", "GRUNDTON", 24, 96, 48);
    addInt (l, "kanal", "MIDI-KANAL", 1, 16, 1);
    addInt (l, "trignot", "TRIG-TON", 0, 115, 36);
    addInt (l, "trigkanal", "TRIG-KANAL", 1, 16, 10);
    addChoice (l, "clockSource", "CLOCK SOURCE", juce::StringArray { "C", "A", "B", "A+B" }, 0);
    addBool (l, "keyboard", "KEY TRANSPOSE", false);
    addBool (l, "multi", "MULTIPLE TRIG", false);
    addInt (l, "pulseNote", "MULTIPLE TRIG NOTE", 0, 127, 60);
    addBool (l, "gateC", "C DUTY", false);
    addBool (l, "fine", "A+B FINE", false);
    addFloat (l, "clockDepth", "CLOCK DEPTH", 1.0f, 1.0f, Text::percent);

    // The names are the same for every instance: made once.
    static const auto deepNamn = [] {
        std::array<juce::String, kDeepAntal> t;
        for (int m = 0; m < kDeepAntal; ++m)
            t[(size_t) m] = medTal ({ spec (m).en, " " }, m);
        return t;
    }();
    for (int m = 0; m < kDeepAntal; ++m)
    {
        const auto s = spec (m);
        l.push_back (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { deepId (m), 2 }, deepNamn[(size_t) m], s.min,
                                                                s.max, s.def));
    }
    return l;
}
} // namespace torvo
