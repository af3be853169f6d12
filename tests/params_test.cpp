/*
 * Holds the plugin's parameters to tables written out by hand: their order and IDs, types, ranges,
 * defaults and texts, and the numbering of the deep settings. An index into getParameters() is
 * also the number of a torvo::Param, so several tests walk both with the same counter. The later
 * tests hold the processor's own state tree against one the framework makes in a test::Stub from a
 * second layout: both get the same moves or the same given tree, and their XML must then be equal.
 * Hosts and saved sessions find parameters by these IDs and ranges, so a failure here can mean
 * that old sessions load wrongly.
 */
#include "host.h"
#include "plugin/ParamLayout.h"
#include "stub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace djup = torvo::djup;

namespace
{
// Looks a parameter up by ID for the table tests. The ID must be one the layout has, since the
// result is a reference; the expectation names the ID that was not found.
juce::RangedAudioParameter& param (TorvoProcessor& p, const juce::String& id)
{
    auto* r = p.parameters.getParameter (id);
    EXPECT_NE (r, nullptr) << id;
    return *r;
}

// One row of expected facts about a parameter. The three numbers are plain values, not normalised
// ones: an index for a choice, 0 or 1 for an on/off.
struct Kind
{
    const char* id;
    const char* name;
    const char* type;
    float min, max, def;
};

// Tells the parameter classes apart by trying a cast to each. The four JUCE classes are siblings,
// none derived from another, so the order of the tests does not matter.
const char* typeOf (juce::AudioProcessorParameter* p)
{
    if (dynamic_cast<juce::AudioParameterBool*> (p))
        return "bool";
    if (dynamic_cast<juce::AudioParameterChoice*> (p))
        return "choice";
    if (dynamic_cast<juce::AudioParameterInt*> (p))
        return "int";
    if (dynamic_cast<juce::AudioParameterFloat*> (p))
        return "float";
    return "?";
}
} // namespace

TEST (Params, OrderAndIdsOfAllThreeGroups)
{
    test::Host h;
    const auto& all = h.proc.getParameters();
    // Must stop the test on a mismatch, since the loop below indexes the list up to kParamAntal.
    ASSERT_EQ (all.size(), torvo::kParamAntal);

    // The steps are the outer loop, so the eight names of one step lie together: a1 is index 0, k1
    // is 7 and a2 is 8. Twelve steps fill indexes 0 to 95.
    std::vector<juce::String> want;
    const char* const step[] = { "a", "b", "c", "t", "slap", "on", "tid", "k" };
    for (int i = 1; i <= 12; ++i)
        for (auto* s : step)
            want.push_back (juce::String (s) + juce::String (i));
    // These 43 follow at indexes 96 to 138, in this very order.
    for (auto* id :
         { "mode",        "reset",    "speed",  "synk",      "lin",      "x2",     "d2",        "ctill",   "duty",
           "portA",       "portB",    "range5", "vard",      "midisteg", "slapPa", "vaxelB",    "vaxelC",  "langdB",
           "langdC",      "nav",      "tidPa",  "tidLas",    "kryp",     "kall",   "destA",     "ccA",     "destB",
           "ccB",         "destC",    "ccC",    "destAB",    "ccAB",     "grund",  "kanal",     "trignot", "trigkanal",
           "clockSource", "keyboard", "multi",  "pulseNote", "gateC",    "fine",   "clockDepth" })
        want.push_back (id);
    // The 181 deep settings end the list: tv2_0 is index 139 and tv2_180 is 319, which makes 320
    // in all.
    for (int m = 0; m <= 180; ++m)
        want.push_back ("tv2_" + juce::String (m));
    // Guards the indexing of want below, and catches a parameter added to the plugin but not to
    // this list.
    ASSERT_EQ (want.size(), (size_t) torvo::kParamAntal);

    // Collects the IDs so that a duplicate shows as a set smaller than the list, even if the list
    // above had the same duplicate.
    std::set<juce::String> seen;
    for (int i = 0; i < torvo::kParamAntal; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), want[(size_t) i]) << "index " << i;
        // The deep settings carry version hint 2 and those before them 1. JUCE uses the hint to
        // keep the order of Audio Unit parameters stable when a later version adds some, so a
        // shipped hint must not change.
        EXPECT_EQ (p->getVersionHint(), i >= torvo::kForstaDeep ? 2 : 1) << p->getParameterID();
        seen.insert (p->getParameterID());
    }
    EXPECT_EQ (seen.size(), (size_t) torvo::kParamAntal);
}

TEST (Params, KindsRangesDefaultsAndNames)
{
    // A sample from each group, not the whole list. A choice's max is its last index, so MODE with
    // 0 to 5 has six entries. The deep on/off settings, such as tv2_178, are ints from 0 to 1 and
    // not bools.
    const Kind table[] = {
        { "a1", "A 1", "float", 0, 1, 0.5f },
        { "c7", "C 7", "float", 0, 1, 0.7f },
        { "t12", "TRIG 12", "bool", 0, 1, 0 },
        { "on3", "STEG 3 PA", "bool", 0, 1, 1 },
        { "slap2", "SLAP 2", "float", 0, 1, 0 },
        { "tid4", "TID 4", "float", 0, 1, 0.5f },
        { "k5", "KABEL 5", "choice", 0, 2, 0 },
        { "mode", "MODE", "choice", 0, 5, 1 },
        { "reset", "RESET", "choice", 0, 12, 0 },
        { "speed", "SPEED", "float", 0, 1, 0.7f },
        { "lin", "LINEAR IN", "float", 0, 5, 0 },
        { "ctill", "C OUT TILL", "choice", 0, 3, 0 },
        { "range5", "RANGE 5V", "bool", 0, 1, 0 },
        { "vard", "FOLJ DAW", "bool", 0, 1, 1 },
        { "vaxelC", "VAXEL C", "choice", 0, 8, 0 },
        { "langdB", "LANGD B", "int", 1, 12, 12 },
        { "tidLas", "LAS TAKT", "bool", 0, 1, 1 },
        { "destA", "A UT", "choice", 0, 4, 1 },
        { "destB", "B UT", "choice", 0, 4, 2 },
        { "destC", "C UT", "choice", 0, 4, 4 },
        { "ccB", "B CC", "int", 0, 127, 74 },
        { "ccAB", "AB CC", "int", 0, 127, 16 },
        { "grund", "GRUNDTON", "int", 24, 96, 48 },
        { "kanal", "MIDI-KANAL", "int", 1, 16, 1 },
        { "trignot", "TRIG-TON", "int", 0, 115, 36 },
        { "trigkanal", "TRIG-KANAL", "int", 1, 16, 10 },
        { "pulseNote", "MULTIPLE TRIG NOTE", "int", 0, 127, 60 },
        { "clockDepth", "CLOCK DEPTH", "float", 0, 1, 1 },
        { "tv2_0", "Direction 0", "choice", 0, 4, 0 },
        { "tv2_15", "Seed 15", "int", 1, 9999, 1 },
        { "tv2_34", "Chance 34", "int", 0, 100, 100 },
        { "tv2_1", "Swing 1", "int", 0, 100, 0 },
        { "tv2_134", "Chain 134", "choice", 0, 8, 1 },
        { "tv2_141", "Chain 141", "choice", 0, 8, 8 },
        { "tv2_122", "Extra CC 122", "int", -1, 127, -1 },
        { "tv2_152", "Depth 152", "int", -100, 100, 50 },
        { "tv2_150", "Module 150", "choice", 0, 14, 0 },
        { "tv2_130", "NRPN 130", "int", 0, 16383, 0 },
        { "tv2_178", "DAW grid 178", "int", 0, 1, 1 },
        { "tv2_179", "Max note % step 179", "int", 0, 100, 90 },
        { "tv2_180", "A notes only 180", "int", 0, 1, 0 },
    };
    test::Host h;
    for (const auto& k : table)
    {
        auto& p = param (h.proc, k.id);
        // The 100 is the greatest length asked for, long enough that no name here is cut.
        EXPECT_EQ (p.getName (100), k.name) << k.id;
        EXPECT_STREQ (typeOf (&p), k.type) << k.id;
        const auto& r = p.getNormalisableRange();
        EXPECT_FLOAT_EQ (r.start, k.min) << k.id;
        EXPECT_FLOAT_EQ (r.end, k.max) << k.id;
        // The default is stored normalised, so it is converted before the comparison: LANGD B at
        // 1.0 in the range 1 to 12 gives 12.
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getDefaultValue()), k.def) << k.id;
    }
}

TEST (Params, ValueTexts)
{
    // A plain value and the text it must show. The text is UTF-8, as some units lie outside ASCII.
    struct Case
    {
        const char* id;
        float plain;
        const char* text;
    };
    // The rows fix the formulas behind the texts. For tid the factor is 2^(2v - 1), so 0.25 gives
    // 2^-0.5, shown as 0.71x. Row A with RANGE 5V off spans -1 to +1 V, so 0.75 gives +0.50 V.
    // Note names put 48 at C2, so 37 is C#1.
    const Case cases[] = {
        { "tid1", 0.25f, "0.71x" },
        { "tid1", 0.5f, "1x" },
        { "tid1", 0.0f, "0.50x" },
        { "tid1", 1.0f, "2.00x" },
        { "duty", 0.333f, "33" },
        { "duty", 0.125f, "12" },
        { "slap3", 0.135f, "6 %" },
        { "slap3", 0.0f, "-" },
        { "kryp", 1.0f, "100" },
        { "mode", 1, "b" },
        { "mode", 5, "f" },
        { "reset", 12, "12" },
        { "reset", 0, "-" },
        { "k2", 2, "START/STOP IN" },
        { "ctill", 3, "→ ×½ / V" },
        { "destAB", 3, "BEND" },
        { "clockSource", 3, "A+B OUT" },
        { "destA", 0, "OFF" },
        { "a1", 0.75f, "+0.50 V" },
        { "b2", 0.0f, "-1.00 V" },
        { "c3", 0.5f, "2.5 V" },
        { "lin", 2.5f, "2.5 V" },
        { "speed", 0.7f, "1/16" },
        { "grund", 48, "C2" },
        { "trignot", 37, "C#1" },
        { "synk", 1, "ON" },
        { "t4", 0, "OFF" },
        { "tv2_0", 4, "Walk" },
        { "tv2_19", 1, "ON" },
        { "tv2_150", 13, "Probability" },
        { "tv2_152", -40, "-40" },
    };
    test::Host h;
    for (const auto& c : cases)
    {
        auto& p = param (h.proc, c.id);
        // getText takes a normalised value, hence the conversion of the plain one. The expected
        // text goes through fromUTF8 because a juce::String made straight from a char pointer
        // expects ASCII.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.plain), 100), juce::String::fromUTF8 (c.text))
            << c.id << " at " << c.plain;
    }
    // The ends of the normalised range must give the first and the last gear.
    auto& gear = param (h.proc, "vaxelB");
    EXPECT_EQ (gear.getText (0.0f, 100), "LOCKED");
    EXPECT_EQ (gear.getText (1.0f, 100), "2:1");
    // Texts that hang on another parameter follow it.
    h.set ("range5", 1);
    // With SYNK off the speed is a free rate in Hz instead of a note length. RANGE 5V widens row A
    // to -5 to +5 V, so the same 0.75 that gave +0.50 V above now gives +2.5 V.
    h.set ("synk", 0);
    EXPECT_EQ (param (h.proc, "a1").getText (0.75f, 100), "+2.5 V");
    EXPECT_EQ (param (h.proc, "speed").getText (0.0f, 100), "0.25 Hz");
}

// Every parameter's text reads back as a value that prints the same text, under both settings
// of the texts that hang on RANGE 5V and SYNK; a choice's list is its English texts.
TEST (Params, EveryTextReadsBackToItself)
{
    test::Host h;
    const auto& alla = h.proc.getParameters();
    ASSERT_EQ (alla.size(), torvo::kParamAntal);
    // The two settings are turned opposite ways, so two passes show each of them both on and off.
    for (const bool fem : { false, true })
    {
        h.set ("range5", fem ? 1.0f : 0.0f);
        h.set ("synk", fem ? 0.0f : 1.0f);
        for (int i = 0; i < torvo::kParamAntal; ++i)
        {
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (alla[i]);
            ASSERT_NE (p, nullptr);
            // One interval less than the number of steps lands on each step: RESET has 13 values,
            // so k / 12 hits them all. A continuous parameter reports a huge number of steps and
            // is sampled at 25 points instead. The lower limit of 1 keeps the division below from
            // dividing by zero.
            const int steg = std::clamp (p->getNumSteps() - 1, 1, 24);
            for (int k = 0; k <= steg; ++k)
            {
                const float n = (float) k / (float) steg;
                const auto text = p->getText (n, 100);
                // The first two flags repeat the RANGE 5V and SYNK just set on the host, so the
                // text made without a processor must equal the one the parameter shows.
                EXPECT_EQ (text, torvo::vardeText (torvo::Param (i), p->convertFrom0to1 (n), { fem, ! fem, true }));
                // Compares texts and not values, since a text is rounded: a duty of 0.125 shows
                // 12, and what 12 reads back as need not be 0.125, but it must show 12 again.
                EXPECT_EQ (p->getText (p->getValueForText (text), 100), text) << p->paramID << " at " << n;
            }
            // Walks the indexes themselves, so that the list a host may show in a menu agrees with
            // the text of each value.
            if (auto* c = dynamic_cast<juce::AudioParameterChoice*> (p))
            {
                for (int k = 0; k < c->choices.size(); ++k)
                    EXPECT_EQ (c->choices[k], p->getText (p->convertTo0to1 ((float) k), 100)) << p->paramID;
            }
        }
    }
    // A text that cannot be read must give no value at all, rather than a clamped or default one.
    // The "nan" case matters because common number parsers accept it, and a NaN would slip past
    // range checks.
    EXPECT_FALSE (torvo::vardeFranText (torvo::Param::grund, "H9", {}).has_value());
    EXPECT_FALSE (torvo::vardeFranText (torvo::Param::lin, "nan V", {}).has_value());
}

TEST (Params, DeepSpecMatchesTheWidgetKinds)
{
    // Exactly these deep settings are plain on/off switches.
    std::set<int> toggles { djup::foljAckord, djup::mikrotoner, djup::klockaIn,  djup::klockaUt,
                            djup::tra,        djup::dawRutnat,  djup::baraANoter };
    for (int i = 0; i < 12; ++i)
    {
        // Both groups have one switch for each of the twelve steps, so the set grows by 24 to 31.
        toggles.insert (djup::sparr[i]);
        toggles.insert (djup::egenTon[i]);
    }
    for (int m = 0; m < torvo::kDeepAntal; ++m)
    {
        const auto s = torvo::spec (m);
        // A switch is a setting with no list of named values and the range 0 to 1. A two-entry
        // choice has such a range too, which is why the list must be empty.
        const bool toggle = s.val.antal == 0 && s.min == 0 && s.max == 1;
        // Fails both ways: on a switch missing from the set above, and on a member of the set that
        // is no longer a switch.
        EXPECT_EQ (toggle, toggles.count (m) == 1) << m;
    }
    // Each spec carries a Swedish and an English name; this one is "Recall" in English.
    EXPECT_STREQ (torvo::spec (djup::minnesfel).sv, "Minnesfel");
    EXPECT_STREQ (torvo::spec (djup::modul (3).djup).en, "Depth");
    EXPECT_EQ (torvo::spec (djup::modul (3).djup).min, -100);
}

TEST (Params, NewProcessorDeepValuesAreTheDefaults)
{
    test::Host h;
    for (int m = 0; m < torvo::kDeepAntal; ++m)
    {
        // The performance and the MIDI engine each hold their own copy of the deep values. Both
        // must start from the spec, here before the test has moved a parameter or run a block.
        EXPECT_EQ (h.performance().deep[m], torvo::spec (m).def) << m;
        EXPECT_EQ (h.midiEngine().deep[m], torvo::spec (m).def) << m;
    }
}

// Hosts store deep settings by these IDs: each name must keep its number and its meaning,
// and the names together must reach every setting exactly once.
TEST (Params, DeepNamesKeepTheirIdsAndCoverEverySetting)
{
    // A named run of consecutive settings: the group, the ID its first member must have, and the
    // English name its members share.
    struct Namn
    {
        djup::Grupp grupp;
        const char* forstaId;
        const char* en;
    };
    // A single setting is written as a group of one. Names alone do not tell settings apart, as
    // "Channel" and "Chain" each stand for two groups, so the first ID fixes which one is meant.
    const Namn namn[] = {
        { { djup::riktning, 1 }, "tv2_0", "Direction" },
        { { djup::tyngd, 1 }, "tv2_1", "Swing" },
        { { djup::flyttaA, 1 }, "tv2_2", "Shift A" },
        { { djup::flyttaB, 1 }, "tv2_3", "Shift B" },
        { { djup::flyttaC, 1 }, "tv2_4", "Shift C" },
        { { djup::mutation, 1 }, "tv2_5", "Mutation" },
        { { djup::glapp, 1 }, "tv2_6", "Contact" },
        { { djup::troghet, 1 }, "tv2_7", "Inertia" },
        { { djup::slitage, 1 }, "tv2_8", "Wear" },
        { { djup::magnetism, 1 }, "tv2_9", "Magnet" },
        { { djup::smitta, 1 }, "tv2_10", "Bleed" },
        { { djup::torvbrott, 1 }, "tv2_11", "Fracture" },
        { { djup::svanghjul, 1 }, "tv2_12", "Flywheel" },
        { { djup::minnesfel, 1 }, "tv2_13", "Recall" },
        { { djup::aterfodelse, 1 }, "tv2_14", "Rebirth" },
        { { djup::fro, 1 }, "tv2_15", "Seed" },
        { { djup::skala, 1 }, "tv2_16", "Scale" },
        { { djup::tonart, 1 }, "tv2_17", "Tonic" },
        { { djup::ackordA, 1 }, "tv2_18", "Chord A" },
        { { djup::foljAckord, 1 }, "tv2_19", "Held notes" },
        { { djup::mikrotoner, 1 }, "tv2_20", "Microtuning" },
        { { djup::lfo1Steg, 1 }, "tv2_21", "LFO 1 steps" },
        { { djup::lfo2Steg, 1 }, "tv2_22", "LFO 2 steps" },
        { { djup::klockaIn, 1 }, "tv2_23", "Clock in" },
        { { djup::klockaUt, 1 }, "tv2_24", "Clock out" },
        { { djup::spelaIn, 1 }, "tv2_25", "Record" },
        { { djup::minne, 1 }, "tv2_26", "Memory" },
        { { djup::mot, 1 }, "tv2_27", "Target" },
        { { djup::morph, 1 }, "tv2_28", "Morph" },
        { { djup::kedja, 1 }, "tv2_29", "Chain" },
        { { djup::takter, 1 }, "tv2_30", "Bars" },
        { { djup::variation, 1 }, "tv2_31", "Variation" },
        { { djup::utseende, 1 }, "tv2_32", "Panel" },
        { { djup::tra, 1 }, "tv2_33", "Wood" },
        { djup::chans, "tv2_34", "Chance" },
        { djup::studs, "tv2_46", "Ratchet" },
        { djup::vartVarv, "tv2_58", "Every N" },
        { djup::sparr, "tv2_70", "Lock" },
        { djup::stegKanal, "tv2_82", "Channel" },
        { djup::egenTon, "tv2_94", "Custom" },
        { djup::cent, "tv2_106", "Cents" },
        { djup::utKanal, "tv2_118", "Channel" },
        { djup::extraCc, "tv2_122", "Extra CC" },
        { djup::ccFormat, "tv2_126", "Format" },
        { djup::nrpn, "tv2_130", "NRPN" },
        { djup::kedjeplats, "tv2_134", "Chain" },
        { djup::navSektion, "tv2_142", "NAV" },
        { { djup::dawRutnat, 1 }, "tv2_178", "DAW grid" },
        { { djup::maxNot, 1 }, "tv2_179", "Max note % step" },
        { { djup::baraANoter, 1 }, "tv2_180", "A notes only" },
    };
    // Counts how many names reach each setting; the check at the end wants exactly 1 everywhere.
    std::vector<int> gange (torvo::kDeepAntal, 0);
    for (const auto& n : namn)
    {
        // Fixes where the group starts. Its length is fixed by the count: if chans, which starts
        // at 34, had 13 members instead of 12, tv2_46 would be reached twice, by chans and by
        // studs.
        EXPECT_EQ (torvo::deepId (n.grupp.forsta), n.forstaId) << n.en;
        for (int i = 0; i < n.grupp.antal; ++i)
        {
            EXPECT_STREQ (torvo::spec (n.grupp[i]).en, n.en) << n.forstaId << " + " << i;
            ++gange[(size_t) n.grupp[i]];
        }
    }
    const char* const falt[djup::modulFalt] = { "In 1", "In 2", "Module", "Out", "Depth" };
    // The modules have five different fields each instead of a run with one name, so they are
    // counted on their own: 6 times 5 gives the 30 settings from 148 to 177.
    for (int j = 0; j < 6; ++j)
    {
        const auto f = djup::modul (j);
        // Must stand in the same order as the names in falt, since both are read with the same k.
        const int index[djup::modulFalt] = { f.in1, f.in2, f.typ, f.ut, f.djup };
        for (int k = 0; k < djup::modulFalt; ++k)
        {
            EXPECT_STREQ (torvo::spec (index[k]).en, falt[k]) << "module " << j;
            ++gange[(size_t) index[k]];
        }
    }
    EXPECT_EQ (torvo::deepId (djup::modul (0).in1), "tv2_148");
    EXPECT_EQ (torvo::deepId (djup::modul (5).djup), "tv2_177");
    // A 0 here is a setting no name reaches, and a 2 is two names that overlap.
    for (int m = 0; m < torvo::kDeepAntal; ++m)
        EXPECT_EQ (gange[(size_t) m], 1) << "tv2_" << m;
}

// The processor makes its tree of default values itself, for speed: it must be the very tree
// the framework makes from the same parameters, child order and unsnapped values included.
TEST (Params, TheTreeOfDefaultsIsTheFrameworksOwn)
{
    test::Host h;
    // Made anew and not shared with the host, since a processor takes ownership of the parameters
    // it is given.
    auto layout = torvo::layout();
    test::Stub framework ("TORVO", { layout.begin(), layout.end() });
    // The XML shows child order, IDs and values in one string, so a difference in any of them
    // fails the comparison.
    EXPECT_EQ (h.proc.parameters.copyState().toXmlString(), framework.state.copyState().toXmlString());
    EXPECT_EQ (h.proc.parameters.tillstand().getNumChildren(), torvo::kParamAntal);
}

// The processor makes its tree only when it is first asked for: from the values the parameters
// hold by then, as the framework's tree holds them once it has copied them in.
TEST (Params, ATreeMadeLateHoldsWhatTheFrameworksWould)
{
    test::Host h;
    // Must come before anything asks for the state, as that would make the tree and leave nothing
    // late to test.
    EXPECT_FALSE (h.proc.parameters.state.isValid()) << "a new instance makes no tree";
    auto layout = torvo::layout();
    test::Stub framework ("TORVO", { layout.begin(), layout.end() });
    // A float, an int, a choice and an on/off, one moved twice, and values that snap.
    const std::pair<torvo::Param, float> moves[] { { torvo::Param::speed, 0.3f },
                                                   { torvo::Param::kanal, 0.37f },
                                                   { torvo::Param::destA, 0.61f },
                                                   { torvo::Param::multi, 1.0f },
                                                   { torvo::Param::speed, 0.71f } };
    // Values are normalised, so some fall between steps: MIDI-KANAL at 0.37 is 1 + 0.37 * 15 =
    // 6.55, which snaps to 7. SPEED moves twice so that the tree must show the last value and not
    // the first.
    for (const auto& [param, value] : moves)
        for (auto* p : { h.proc.getParameters()[torvo::nr (param)], framework.getParameters()[torvo::nr (param)] })
            p->setValueNotifyingHost (value);
    // The first call for the state in this test, so the processor's tree is made here, after the
    // moves.
    EXPECT_EQ (h.proc.parameters.copyState().toXmlString(), framework.state.copyState().toXmlString());
}

// A tree given is taken as the framework's tree takes it: values between steps, an on/off that
// rounds to the one held, a value a hair from the one held, a parameter given twice (the last
// counts), an ID it has not and a parameter left out (back to its default); and after it, the tree follows the values.
TEST (Params, AGivenTreeIsTakenAsTheFrameworksWould)
{
    test::Host h;
    auto layout = torvo::layout();
    test::Stub framework ("TORVO", { layout.begin(), layout.end() });
    const auto id = [] (torvo::Param p) { return torvo::paramId (p); };
    // A separate copy: the edits below reach neither processor until replaceState is called.
    auto tree = h.proc.parameters.copyState();
    auto set = [&tree] (const juce::String& i, double v) {
        tree.getChildWithProperty ("id", i).setProperty ("value", v, nullptr);
    };
    // Appends a child without looking for one with the same ID, which is how duplicates and
    // unknown IDs get into the tree.
    auto add = [&tree] (const juce::String& i, double v) {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", i, nullptr);
        child.setProperty ("value", v, nullptr);
        tree.appendChild (child, nullptr);
    };
    // Lies between channels 3 and 4, in a range that takes whole numbers.
    set (id (torvo::Param::kanal), 3.4);
    set (id (torvo::Param::multi), 0.53);
    // The next float above the value held, the smallest change there is; a comparison with a
    // tolerance would take it for no change.
    set (id (torvo::Param::speed),
         std::nextafter (h.proc.parameters.getRawParameterValue (id (torvo::Param::speed))->load(), 2.0f));
    // The copied tree already has a child for this ID, so there are now three, and the 0 in the
    // last must win.
    add (id (torvo::Param::fine), 1.0);
    add (id (torvo::Param::fine), 0.0);
    add ("inget", 1.0);
    // Left out of the tree so that it must fall back to its default, index 1.
    tree.removeChild (tree.getChildWithProperty ("id", id (torvo::Param::destA)), nullptr);
    // Moves it away from the default in both processors: 0.61 * 4 = 2.44 snaps to index 2. Without
    // the move, a reset to the default could not be told from no change at all.
    h.proc.getParameters()[torvo::nr (torvo::Param::destA)]->setValueNotifyingHost (0.61f);
    framework.getParameters()[torvo::nr (torvo::Param::destA)]->setValueNotifyingHost (0.61f);

    // Each side gets its own copy. A ValueTree is a handle to shared data, so one tree given to
    // both would let either side change the other's state.
    h.proc.parameters.replaceState (tree.createCopy());
    framework.state.replaceState (tree.createCopy());
    EXPECT_EQ (h.proc.parameters.copyState().toXmlString(), framework.state.copyState().toXmlString());
    // The raw values are held apart from the tree, so equal XML does not prove that they are equal
    // too.
    for (int i = 0; i < torvo::kParamAntal; ++i)
        EXPECT_EQ (h.proc.parameters.getRawParameterValue (id (torvo::Param (i)))->load(),
                   framework.state.getRawParameterValue (id (torvo::Param (i)))->load())
            << id (torvo::Param (i));

    // Moves a parameter after the replacement, to show that the new tree is still tied to the
    // parameters.
    for (auto* p : { h.proc.getParameters()[torvo::nr (torvo::Param::multi)],
                     framework.getParameters()[torvo::nr (torvo::Param::multi)] })
        p->setValueNotifyingHost (0.0f);
    EXPECT_EQ (h.proc.parameters.copyState().toXmlString(), framework.state.copyState().toXmlString());
}

// The framework's parameter tree looks IDs up in byte order (patches/juce/50-…): it must find
// every ID and no other, and keep its children in the order of the characters, as its own
// decoding comparison did: prefixes, digits, capitals and characters of two and three bytes.
TEST (Params, TheTreeFindsIdsInTheOrderOfTheirCharacters)
{
    // Added out of order on purpose. They include a prefix with its extensions (a, ab, a1), a
    // capital, and characters of two and three UTF-8 bytes.
    const std::vector<juce::String> ids { "b",
                                          "a",
                                          "ab",
                                          "a1",
                                          juce::String::fromUTF8 ("\xc3\xb6"),
                                          "z",
                                          juce::String::fromUTF8 ("\xc3\xa9t"),
                                          juce::String::fromUTF8 ("\xe2\x82\xac"),
                                          "A" };
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& id : ids)
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id, 0.0f, 1.0f, 0.5f));
    // Moved, since a layout owns its parameters and cannot be copied.
    test::Stub stub ("T", std::move (layout));

    for (const auto& id : ids)
    {
        // Stops the test before the next line uses the pointer.
        ASSERT_NE (stub.state.getParameter (id), nullptr) << id;
        EXPECT_EQ (stub.state.getParameter (id)->paramID, id);
        EXPECT_NE (stub.state.getRawParameterValue (id), nullptr) << id;
    }
    // Near misses for a search in sorted order: "ac" lies just past "ab", "a10" extends "a1", "B"
    // differs from "b" in case alone, and the last is the first character of a longer ID.
    for (const char* missing : { "", "ac", "a10", "B", "\xc3\xa9" })
        EXPECT_EQ (stub.state.getParameter (juce::String::fromUTF8 (missing)), nullptr) << missing;

    // Sorted by character, the order is A, a, a1, ab, b, z, ét, ö, €. UTF-8 is built so that byte
    // order gives the same result.
    auto expected = ids;
    std::sort (expected.begin(), expected.end(),
               [] (const juce::String& x, const juce::String& y) { return x.compare (y) < 0; });
    std::vector<juce::String> children;
    for (const auto& child : stub.state.state)
        children.push_back (child.getProperty ("id").toString());
    EXPECT_EQ (children, expected);
}
