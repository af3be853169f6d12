#pragma once

#include "engine/DeepNamn.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>

namespace torvo
{
constexpr int kStegAntal = 12;
constexpr int kDeepAntal = djup::antal;
// The steps' 96 and the panel's 43 (engine/ParamTabell.h holds both), then the deep settings.
constexpr int kParamAntal = 139 + kDeepAntal;

// A choice's texts in the panel's two languages.
struct Val
{
    const char* const* sv = nullptr;
    const char* const* en = nullptr;
    int antal = 0;
};

// The DEEP view's pages in the order of their tabs, with their names; the learn list files a deep
// setting under its page.
enum class Sida : int
{
    steg,
    mekanik,
    patch,
    skala,
    minne,
    midi,
    nav
};
constexpr int kSidAntal = 7;
inline constexpr const char* kSidNamn[kSidAntal][2] = {
    { "STEG", "STEPS" },   { "MEKANIK", "MECHANICS" }, { "PATCH", "PATCH" }, { "SKALA", "SCALE" },
    { "MINNE", "MEMORY" }, { "MIDI", "MIDI" },         { "NAV", "NAV" },
};

// One deep setting, or a run of them with one meaning: what hosts, the DEEP view, the learn list,
// presets and memories know of it. Its value reads as its number, or as its choice's text.
struct DeepPost
{
    djup::Grupp grupp { 0, 0 };
    const char* sv = "";
    const char* en = "";
    int min = 0, max = 0, def = 0;
    Val val;
    Sida sida = Sida::steg;
    bool behalls = false; // presets leave it alone: it belongs to the set-up
    bool minne = false;   // memories carry it, one value a step
    int defSteg = 0;      // along the run the default rises by this
};

namespace djupRad
{
constexpr djup::Grupp en (int m)
{
    return { m, 1 };
}
constexpr DeepPost tal (djup::Grupp g, Sida sida, const char* sv, const char* en, int min, int max, int def)
{
    DeepPost p;
    p.grupp = g;
    p.sida = sida;
    p.sv = sv;
    p.en = en;
    p.min = min;
    p.max = max;
    p.def = def;
    return p;
}
constexpr DeepPost brytare (djup::Grupp g, Sida sida, const char* sv, const char* en, int def)
{
    return tal (g, sida, sv, en, 0, 1, def);
}
template <std::size_t N>
constexpr DeepPost val (djup::Grupp g, Sida sida, const char* sv, const char* en, const char* const (&svVal)[N],
                        const char* const (&enVal)[N], int def)
{
    auto p = tal (g, sida, sv, en, 0, (int) N - 1, def);
    p.val = { svVal, enVal, (int) N };
    return p;
}
template <std::size_t N>
constexpr DeepPost val (djup::Grupp g, Sida sida, const char* sv, const char* en, const char* const (&texter)[N],
                        int def)
{
    return val (g, sida, sv, en, texter, texter, def);
}
constexpr DeepPost behalls (DeepPost p)
{
    p.behalls = true;
    return p;
}
constexpr DeepPost iMinnet (DeepPost p)
{
    p.minne = true;
    return p;
}

inline constexpr const char* kRiktningSv[] = { "Framåt", "Bakåt", "Pendel", "Slump", "Vandring" };
inline constexpr const char* kRiktningEn[] = { "Forward", "Reverse", "Pendulum", "Random", "Walk" };
inline constexpr const char* kSkalaSv[] = { "Kromatisk",  "Moll",      "Dur",   "Pentatonisk", "Frygisk", "Dorisk",
                                            "Harm. moll", "Hirajoshi", "Hijaz", "Helton",      "Egen" };
inline constexpr const char* kSkalaEn[] = { "Chromatic",    "Minor",     "Major", "Pentatonic", "Phrygian", "Dorian",
                                            "Harmonic min", "Hirajoshi", "Hijaz", "Whole tone", "Custom" };
inline constexpr const char* kTonart[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
inline constexpr const char* kAckordSv[] = { "Av", "Kvint", "Moll", "Dur", "Moll 7", "Dur maj7", "Sus 4" };
inline constexpr const char* kAckordEn[] = { "Off", "Fifth", "Minor", "Major", "Min 7", "Maj 7", "Sus 4" };
inline constexpr const char* kSpelaInSv[] = { "Av", "A", "B", "C" };
inline constexpr const char* kSpelaInEn[] = { "Off", "A", "B", "C" };
inline constexpr const char* kMinnen[] = { "Panel", "A", "B", "C", "D", "E", "F", "G", "H" };
inline constexpr const char* kUtseende[] = { "Original", "Verkstad", "Nattskift" };
inline constexpr const char* kCcFormat[] = { "CC 7", "CC 14", "NRPN" };
inline constexpr const char* kNavSv[] = { "Klassisk", "Spela", "Gles", "Bygg", "Studs", "Halvfart", "Tyst" };
inline constexpr const char* kNavEn[] = { "Classic", "Play", "Sparse", "Build", "Burst", "Half", "Mute" };
inline constexpr const char* kModulInSv[] = { "AV",    "A",    "B",    "C",    "A+B", "LFO 1",
                                              "LFO 2", "Brus", "Gate", "Udda", "Ramp" };
inline constexpr const char* kModulInEn[] = { "OFF",   "A",     "B",    "C",   "A+B", "LFO 1",
                                              "LFO 2", "Noise", "Gate", "Odd", "Ramp" };
inline constexpr const char* kModulSv[] = { "Dämpare",    "Mixer", "Invertera",    "Glid",  "Jämför",
                                            "OCH",        "ELLER", "XOR",          "S+H",   "Växel",
                                            "Kvantisera", "Dela",  "Multiplicera", "Chans", "Slump" };
inline constexpr const char* kModulEn[] = { "Attenuate", "Mixer",  "Invert",   "Slew",        "Compare",
                                            "AND",       "OR",     "XOR",      "S+H",         "Switch",
                                            "Quantize",  "Divide", "Multiply", "Probability", "Random" };
inline constexpr const char* kModulUtSv[] = { "AV",     "Ton",       "Anslag", "Chans", "Studs",
                                              "Klocka", "Pulsbredd", "CC A",   "CC B" };
inline constexpr const char* kModulUtEn[] = { "OFF",   "Pitch", "Velocity", "Chance", "Ratchet",
                                              "Clock", "Duty",  "CC A",     "CC B" };

// A module's field j of five, over the six modules.
constexpr djup::Grupp modulFalt (int j)
{
    return { djup::moduler.forsta + j, 6, djup::modulFalt };
}
} // namespace djupRad

// The 181 deep settings. A new one is a row here with its name in DeepNamn.h after baraANoter;
// the checks below refuse a setting without its row, a row without its names and a default or a
// choice list that does not fit its range.
namespace djupRad
{
using namespace djup;
using S = Sida;
inline constexpr DeepPost kRader[] = {
    val (en (riktning), S::mekanik, "Riktning", "Direction", kRiktningSv, kRiktningEn, 0),
    tal (en (tyngd), S::mekanik, "Tyngd", "Swing", 0, 100, 0),
    tal (en (flyttaA), S::mekanik, "Flytta A", "Shift A", -11, 11, 0),
    tal (en (flyttaB), S::mekanik, "Flytta B", "Shift B", -11, 11, 0),
    tal (en (flyttaC), S::mekanik, "Flytta C", "Shift C", -11, 11, 0),
    tal (en (mutation), S::mekanik, "Mutation", "Mutation", 0, 100, 0),
    tal (en (glapp), S::mekanik, "Glapp", "Contact", 0, 100, 0),
    tal (en (troghet), S::mekanik, "Tröghet", "Inertia", 0, 100, 0),
    tal (en (slitage), S::mekanik, "Slitage", "Wear", 0, 100, 0),
    tal (en (magnetism), S::mekanik, "Magnetism", "Magnet", 0, 100, 0),
    tal (en (smitta), S::mekanik, "Smitta", "Bleed", 0, 100, 0),
    tal (en (torvbrott), S::mekanik, "Torvbrott", "Fracture", 0, 100, 0),
    tal (en (svanghjul), S::mekanik, "Svänghjul", "Flywheel", 0, 100, 0),
    tal (en (minnesfel), S::mekanik, "Minnesfel", "Recall", 0, 100, 0),
    tal (en (aterfodelse), S::mekanik, "Återfödelse", "Rebirth", 0, 64, 0),
    tal (en (fro), S::mekanik, "Frö", "Seed", 1, 9999, 1),
    val (en (skala), S::skala, "Skala", "Scale", kSkalaSv, kSkalaEn, 0),
    val (en (tonart), S::skala, "Tonart", "Tonic", kTonart, 0),
    val (en (ackordA), S::skala, "Ackord A", "Chord A", kAckordSv, kAckordEn, 0),
    brytare (en (foljAckord), S::skala, "Följ ackord", "Held notes", 0),
    brytare (en (mikrotoner), S::skala, "Mikrotoner", "Microtuning", 0),
    tal (en (lfo1Steg), S::patch, "LFO 1 steg", "LFO 1 steps", 1, 128, 16),
    tal (en (lfo2Steg), S::patch, "LFO 2 steg", "LFO 2 steps", 1, 128, 23),
    behalls (brytare (en (klockaIn), S::midi, "Klocka in", "Clock in", 0)),
    behalls (brytare (en (klockaUt), S::midi, "Klocka ut", "Clock out", 0)),
    val (en (spelaIn), S::midi, "Spela in", "Record", kSpelaInSv, kSpelaInEn, 0),
    val (en (minne), S::minne, "Minne", "Memory", kMinnen, 0),
    val (en (mot), S::minne, "Mot", "Target", kMinnen, 0),
    tal (en (morph), S::minne, "Morph", "Morph", 0, 100, 0),
    tal (en (kedja), S::minne, "Kedja", "Chain", 0, 8, 0),
    tal (en (takter), S::minne, "Takter", "Bars", 1, 16, 1),
    tal (en (variation), S::minne, "Variation", "Variation", 0, 100, 0),
    behalls (val (en (utseende), S::mekanik, "Panel", "Panel", kUtseende, 0)),
    behalls (brytare (en (tra), S::mekanik, "Trä", "Wood", 0)),
    iMinnet (tal (chans, S::steg, "Chans", "Chance", 0, 100, 100)),
    iMinnet (tal (studs, S::steg, "Studs", "Ratchet", 1, 8, 1)),
    iMinnet (tal (vartVarv, S::steg, "Vart varv", "Every N", 1, 16, 1)),
    brytare (sparr, S::steg, "Spärr", "Lock", 0),
    iMinnet (tal (stegKanal, S::steg, "Kanal", "Channel", 0, 16, 0)),
    brytare (egenTon, S::skala, "Egen", "Custom", 1),
    tal (cent, S::skala, "Cent", "Cents", -100, 100, 0),
    behalls (tal (utKanal, S::midi, "Kanal", "Channel", 0, 16, 0)),
    behalls (tal (extraCc, S::midi, "Extra CC", "Extra CC", -1, 127, -1)),
    behalls (val (ccFormat, S::midi, "Format", "Format", kCcFormat, 0)),
    behalls (tal (nrpn, S::midi, "NRPN", "NRPN", 0, 16383, 0)),
    [] {
        auto p = val (kedjeplats, S::minne, "Kedja", "Chain", kMinnen, 1);
        p.defSteg = 1; // the slots play memories A..H in order
        return p;
    }(),
    behalls (val (navSektion, S::nav, "NAV", "NAV", kNavSv, kNavEn, 0)),
    val (modulFalt (0), S::patch, "In 1", "In 1", kModulInSv, kModulInEn, 0),
    val (modulFalt (1), S::patch, "In 2", "In 2", kModulInSv, kModulInEn, 0),
    val (modulFalt (2), S::patch, "Modul", "Module", kModulSv, kModulEn, 0),
    val (modulFalt (3), S::patch, "Ut", "Out", kModulUtSv, kModulUtEn, 0),
    tal (modulFalt (4), S::patch, "Djup", "Depth", -100, 100, 50),
    behalls (brytare (en (dawRutnat), S::midi, "DAW-rutnät", "DAW grid", 1)),
    behalls (tal (en (maxNot), S::midi, "Maxnot % steg", "Max note % step", 0, 100, 90)),
    behalls (brytare (en (baraANoter), S::midi, "Bara A-noter", "A notes only", 0)),
};
} // namespace djupRad
inline constexpr const auto& kDeep = djupRad::kRader;

// The row that describes each deep setting: -1 for none, -2 for more than one.
constexpr std::array<int, kDeepAntal> deepRader()
{
    std::array<int, kDeepAntal> t {};
    for (auto& r : t)
        r = -1;
    for (int r = 0; r < (int) std::size (kDeep); ++r)
        for (int i = 0; i < kDeep[r].grupp.antal; ++i)
            if (const int m = kDeep[r].grupp[i]; m >= 0 && m < kDeepAntal)
                t[(std::size_t) m] = t[(std::size_t) m] == -1 ? r : -2;
    return t;
}
inline constexpr std::array<int, kDeepAntal> kDeepRad = deepRader();

// Every one of n texts says something. (The lists themselves come from djupRad::val, which takes
// arrays; a sanitizer's build cannot compare their addresses at compile time.)
constexpr bool texter (const char* const* t, int n)
{
    for (int i = 0; i < n; ++i)
        if (t[i] == nullptr || *t[i] == 0)
            return false;
    return true;
}
constexpr bool deepKomplett()
{
    for (int r : kDeepRad)
        if (r < 0)
            return false;
    for (const auto& p : kDeep)
    {
        const int sista = p.def + p.defSteg * (p.grupp.antal - 1);
        if (*p.sv == 0 || *p.en == 0 || p.grupp.antal < 1 || p.grupp.sista() >= kDeepAntal || p.min > p.max
            || p.def < p.min || sista > p.max)
            return false;
        if (p.val.antal != 0
            && (p.min != 0 || p.val.antal != p.max + 1 || ! texter (p.val.sv, p.val.antal)
                || ! texter (p.val.en, p.val.antal)))
            return false;
    }
    return true;
}
static_assert (deepKomplett(), "every deep setting needs one row, with both names, a default in its range and, "
                               "for a choice, a text in each language for every value");

constexpr DeepPost spec (int m)
{
    if (m < 0 || m >= kDeepAntal)
        return {};
    auto p = kDeep[kDeepRad[(std::size_t) m]];
    p.def += p.defSteg * ((m - p.grupp.forsta) / p.grupp.avstand);
    return p;
}

// The deep settings that memories carry, one value a step each after the step's six panel values.
constexpr int kMinnesDjupAntal = [] {
    int n = 0;
    for (const auto& p : kDeep)
        n += p.minne ? 1 : 0;
    return n;
}();
constexpr std::array<DeepPost, kMinnesDjupAntal> minnesDjup()
{
    std::array<DeepPost, kMinnesDjupAntal> t {};
    std::size_t n = 0;
    for (const auto& p : kDeep)
        if (p.minne)
            t[n++] = p;
    return t;
}
inline constexpr std::array<DeepPost, kMinnesDjupAntal> kMinnesDjup = minnesDjup();
juce::String deepId (int m);

// The texts before, the number, the text after: one allocation, where adding Strings makes
// one for each part.
juce::String medTal (std::initializer_list<const char*> fore, int n, const char* efter = "");
} // namespace torvo
