#include "engine/Params.h"

#include <cmath>

namespace torvo
{
namespace
{
const DeepSpec kDeepFast[djup::fastAntal] = {
    { "Riktning", "Direction", 0, 4, 0, "Forward|Reverse|Pendulum|Random|Walk" },
    { "Tyngd", "Swing", 0, 100, 0, nullptr },
    { "Flytta A", "Shift A", -11, 11, 0, nullptr },
    { "Flytta B", "Shift B", -11, 11, 0, nullptr },
    { "Flytta C", "Shift C", -11, 11, 0, nullptr },
    { "Mutation", "Mutation", 0, 100, 0, nullptr },
    { "Glapp", "Contact", 0, 100, 0, nullptr },
    { "Tröghet", "Inertia", 0, 100, 0, nullptr },
    { "Slitage", "Wear", 0, 100, 0, nullptr },
    { "Magnetism", "Magnet", 0, 100, 0, nullptr },
    { "Smitta", "Bleed", 0, 100, 0, nullptr },
    { "Torvbrott", "Fracture", 0, 100, 0, nullptr },
    { "Svänghjul", "Flywheel", 0, 100, 0, nullptr },
    { "Minnesfel", "Recall", 0, 100, 0, nullptr },
    { "Återfödelse", "Rebirth", 0, 64, 0, nullptr },
    { "Frö", "Seed", 1, 9999, 1, nullptr },
    { "Skala", "Scale", 0, 10, 0, "Chromatic|Minor|Major|Pentatonic|Phrygian|Dorian|Harmonic min|Hirajoshi|Hijaz|Whole tone|Custom" },
    { "Tonart", "Tonic", 0, 11, 0, "C|C#|D|D#|E|F|F#|G|G#|A|A#|B" },
    { "Ackord A", "Chord A", 0, 6, 0, "Off|Fifth|Minor|Major|Min 7|Maj 7|Sus 4" },
    { "Följ ackord", "Held notes", 0, 1, 0, nullptr },
    { "Mikrotoner", "Microtuning", 0, 1, 0, nullptr },
    { "LFO 1 steg", "LFO 1 steps", 1, 128, 16, nullptr },
    { "LFO 2 steg", "LFO 2 steps", 1, 128, 23, nullptr },
    { "Klocka in", "Clock in", 0, 1, 0, nullptr },
    { "Klocka ut", "Clock out", 0, 1, 0, nullptr },
    { "Spela in", "Record", 0, 3, 0, "Off|A|B|C" },
    { "Minne", "Memory", 0, 8, 0, "Panel|A|B|C|D|E|F|G|H" },
    { "Mot", "Target", 0, 8, 0, "Panel|A|B|C|D|E|F|G|H" },
    { "Morph", "Morph", 0, 100, 0, nullptr },
    { "Kedja", "Chain", 0, 8, 0, nullptr },
    { "Takter", "Bars", 1, 16, 1, nullptr },
    { "Variation", "Variation", 0, 100, 0, nullptr },
    { "Panel", "Panel", 0, 2, 0, "Original|Verkstad|Nattskift" },
    { "Trä", "Wood", 0, 1, 0, nullptr },
};

// Computed entries: one row per run of m with the same meaning.
struct DeepRad
{
    djup::Grupp grupp;
    DeepSpec spec;
};

const DeepRad kDeepRader[] = {
    { djup::chans, { "Chans", "Chance", 0, 100, 100, nullptr } },
    { djup::studs, { "Studs", "Ratchet", 1, 8, 1, nullptr } },
    { djup::vartVarv, { "Vart varv", "Every N", 1, 16, 1, nullptr } },
    { djup::sparr, { "Spärr", "Lock", 0, 1, 0, nullptr } },
    { djup::stegKanal, { "Kanal", "Channel", 0, 16, 0, nullptr } },
    { djup::egenTon, { "Egen", "Custom", 0, 1, 1, nullptr } },
    { djup::cent, { "Cent", "Cents", -100, 100, 0, nullptr } },
    { djup::utKanal, { "Kanal", "Channel", 0, 16, 0, nullptr } },
    { djup::extraCc, { "Extra CC", "Extra CC", -1, 127, -1, nullptr } },
    { djup::ccFormat, { "Format", "Format", 0, 2, 0, "CC 7|CC 14|NRPN" } },
    { djup::nrpn, { "NRPN", "NRPN", 0, 16383, 0, nullptr } },
    { djup::kedjeplats, { "Kedja", "Chain", 0, 8, 0, "Panel|A|B|C|D|E|F|G|H" } },
    { djup::navSektion, { "NAV", "NAV", 0, 6, 0, "Classic|Play|Sparse|Build|Burst|Half|Mute" } },
    { { djup::dawRutnat, 1 }, { "DAW-rutnät", "DAW grid", 0, 1, 1, nullptr } },
    { { djup::maxNot, 1 }, { "Maxnot % steg", "Max note % step", 0, 100, 90, nullptr } },
    { { djup::baraANoter, 1 }, { "Bara A-noter", "A notes only", 0, 1, 0, nullptr } },
};

const DeepSpec kModulRad[djup::modulFalt] = {
    { "In 1", "In 1", 0, 10, 0, "OFF|A|B|C|A+B|LFO 1|LFO 2|Noise|Gate|Odd|Ramp" },
    { "In 2", "In 2", 0, 10, 0, "OFF|A|B|C|A+B|LFO 1|LFO 2|Noise|Gate|Odd|Ramp" },
    { "Modul", "Module", 0, 14, 0,
      "Attenuate|Mixer|Invert|Slew|Compare|AND|OR|XOR|S+H|Switch|Quantize|Divide|Multiply|Probability|Random" },
    { "Ut", "Out", 0, 8, 0, "OFF|Pitch|Velocity|Chance|Ratchet|Clock|Duty|CC A|CC B" },
    { "Djup", "Depth", -100, 100, 50, nullptr },
};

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

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using FloatAttr = juce::AudioParameterFloatAttributes;

enum class Text
{
    plain,
    percent,
    factor
};

void addFloat (Layout& l, const juce::String& id, const juce::String& name, float max, float def, Text text = Text::plain)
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
    l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (0.0f, max, 0.0f, 1.0f), def, attr));
}

void addBool (Layout& l, const juce::String& id, const juce::String& name, bool def)
{
    l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, def));
}

void addInt (Layout& l, const juce::String& id, const juce::String& name, int min, int max, int def)
{
    l.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 1 }, name, min, max, def));
}

void addChoice (Layout& l, const juce::String& id, const juce::String& name, const juce::StringArray& val, int def)
{
    l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, val, def));
}
} // namespace

const StegParam kStegParam[8] = {
    { "a", "A ", "" }, { "b", "B ", "" }, { "c", "C ", "" }, { "t", "TRIG ", "" },
    { "slap", "SLAP ", "" }, { "on", "STEG ", " PA" }, { "tid", "TID ", "" }, { "k", "KABEL ", "" },
};

DeepSpec spec (int m)
{
    if (m >= 0 && m < djup::fastAntal)
        return kDeepFast[m];
    if (djup::moduler.har (m))
        return kModulRad[(m - djup::moduler.forsta) % djup::modulFalt];
    for (const auto& rad : kDeepRader)
    {
        if (rad.grupp.har (m))
        {
            auto s = rad.spec;
            if (rad.grupp.forsta == djup::kedjeplats.forsta)
                s.def = m - djup::kedjeplats.forsta + 1; // chain slots default to memories A..H in order
            return s;
        }
    }
    return { "", "", 0, 0, 0, nullptr };
}

juce::String deepId (int m) { return "tv2_" + juce::String (m); }

juce::String stegId (const char* prefix, int step1) { return juce::String (prefix) + juce::String (step1); }

Layout layout()
{
    Layout l;
    for (int i = 1; i <= kStegAntal; ++i)
    {
        auto namn = [i] (int p) {
            return juce::String (kStegParam[p].name) + juce::String (i) + kStegParam[p].suffix;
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

    for (int m = 0; m < kDeepAntal; ++m)
    {
        const auto s = spec (m);
        l.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { deepId (m), 2 },
                                                          juce::String (s.en) + " " + juce::String (m), s.min, s.max, s.def));
    }
    return l;
}
} // namespace torvo
