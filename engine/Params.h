#pragma once

#include "engine/DeepNamn.h"

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace torvo
{
constexpr int kStegAntal = 12;
constexpr int kDeepAntal = 181;
static_assert (djup::antal == kDeepAntal);
constexpr int kParamAntal = 320;

// One deep setting as the DEEP view and the parameter list describe it.
struct DeepSpec
{
    const char* sv;
    const char* en;
    int min;
    int max;
    int def;
    const char* choices; // '|'-separated English names, or nullptr
};

inline constexpr DeepSpec kDeepFast[djup::fastAntal] = {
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
    { "Skala", "Scale", 0, 10, 0,
      "Chromatic|Minor|Major|Pentatonic|Phrygian|Dorian|Harmonic min|Hirajoshi|Hijaz|Whole tone|Custom" },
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

inline constexpr DeepRad kDeepRader[] = {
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

inline constexpr DeepSpec kModulRad[djup::modulFalt] = {
    { "In 1", "In 1", 0, 10, 0, "OFF|A|B|C|A+B|LFO 1|LFO 2|Noise|Gate|Odd|Ramp" },
    { "In 2", "In 2", 0, 10, 0, "OFF|A|B|C|A+B|LFO 1|LFO 2|Noise|Gate|Odd|Ramp" },
    { "Modul", "Module", 0, 14, 0,
      "Attenuate|Mixer|Invert|Slew|Compare|AND|OR|XOR|S+H|Switch|Quantize|Divide|Multiply|Probability|Random" },
    { "Ut", "Out", 0, 8, 0, "OFF|Pitch|Velocity|Chance|Ratchet|Clock|Duty|CC A|CC B" },
    { "Djup", "Depth", -100, 100, 50, nullptr },
};

constexpr DeepSpec spec (int m)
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

juce::String deepId (int m);

// The texts before, the number, the text after: one allocation, where adding Strings makes
// one for each part.
juce::String medTal (std::initializer_list<const char*> fore, int n, const char* efter = "");
} // namespace torvo
