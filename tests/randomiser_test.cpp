/*
 * Rolls the processor's randomiser through slumpa and checks which step rows a target number
 * writes, the ranges the values fall in, and when the instrument stays as it was. Targets 0 and 5
 * roll one row each, while 4 rolls several at once. Results are read back either as plain values
 * through row() or as the whole parameter state in XML. The last test leaves the processor out and
 * draws straight from slumpTon with a fixed seed.
 */
#include "host.h"
#include "presets/Slump.h"

#include <gtest/gtest.h>

#include <set>

namespace djup = torvo::djup;

namespace
{

// Step numbers in parameter IDs start at 1, so v[0] is step 1 and v[11] is step 12.
std::vector<float> row (TorvoProcessor& p, torvo::StegFalt f)
{
    std::vector<float> v;
    for (int i = 1; i <= 12; ++i)
        v.push_back (test::plain (p, torvo::paramId (torvo::steg (f, i))));
    return v;
}
} // namespace

TEST (Randomiser, RowsStayInTheirRanges)
{
    test::Host h;
    // The rolls are random, so the ranges are checked over forty of them.
    for (int roll = 0; roll < 40; ++roll)
    {
        h.proc.slumpa (4);
        const auto a = row (h.proc, torvo::StegFalt::a), b = row (h.proc, torvo::StegFalt::b),
                   c = row (h.proc, torvo::StegFalt::c), slap = row (h.proc, torvo::StegFalt::slap);
        for (int i = 0; i < 12; ++i)
        {
            // Row A holds a table interval in the two-octave range, 15 semitones clamping to the top.
            const float semis = (a[(size_t) i] - 0.5f) * 24.0f;
            // For example, 0.625 gives (0.625 - 0.5) * 24 = 3 semitones. Rounding here only
            // absorbs float error; the next check demands a value within 1e-4 of a whole semitone.
            EXPECT_TRUE (std::set<int> ({ -12, -5, -2, 0, 3, 5, 7, 10, 12 }).count ((int) std::lround (semis)) == 1)
                << semis;
            EXPECT_NEAR (semis, std::round (semis), 1e-4);
            EXPECT_GE (b[(size_t) i], 0.1f);
            EXPECT_LE (b[(size_t) i], 0.9f);
            // Steps 1, 5 and 9 are fixed at full; the others hold exactly 0.8 or a value from the
            // lower band.
            if (i % 4 == 0)
                EXPECT_FLOAT_EQ (c[(size_t) i], 1.0f);
            else
                EXPECT_TRUE (juce::exactlyEqual (c[(size_t) i], 0.8f)
                             || (c[(size_t) i] >= 0.25f && c[(size_t) i] <= 0.55f));
            if (i % 2 == 0)
                EXPECT_FLOAT_EQ (slap[(size_t) i], 0.0f);
            else
                EXPECT_TRUE (juce::exactlyEqual (slap[(size_t) i], 0.0f)
                             || (slap[(size_t) i] >= 0.15f && slap[(size_t) i] <= 0.65f));
        }
        EXPECT_TRUE (torvo::rawBool (h.proc.parameters.getRawParameterValue ("slapPa")));
    }
}

TEST (Randomiser, FiveVoltRangeAndStepLengths)
{
    test::Host h;
    h.set ("range5", 1.0f);
    for (int roll = 0; roll < 30; ++roll)
    {
        h.proc.slumpa (0);
        for (const float a : row (h.proc, torvo::StegFalt::a))
        {
            // The bounds match -12 and 15 semitones over a span of 120: 0.5 - 12/120 = 0.4 and 0.5
            // + 15/120 = 0.625.
            EXPECT_GE (a, 0.4f - 1e-6f);
            EXPECT_LE (a, 0.625f + 1e-6f);
        }
        h.proc.slumpa (5);
        for (const float t : row (h.proc, torvo::StegFalt::tid))
            EXPECT_TRUE (juce::exactlyEqual (t, 0.5f) || (t >= 0.2f && t <= 0.4f) || (t >= 0.65f && t <= 0.95f)) << t;
    }
    EXPECT_TRUE (torvo::rawBool (h.proc.parameters.getRawParameterValue ("tidPa")));
}

TEST (Randomiser, AllRollsStepLengthsOnlyWhenTheyAreOn)
{
    test::Host h;
    // 0.123 lies outside the ranges a length roll gives, so a rolled step can't land on it by
    // chance.
    for (int i = 1; i <= 12; ++i)
        h.set ("tid" + juce::String (i), 0.123f);
    h.proc.slumpa (4);
    for (const float t : row (h.proc, torvo::StegFalt::tid))
        EXPECT_FLOAT_EQ (t, 0.123f);
    h.set ("tidPa", 1.0f);
    bool changed = false;
    for (int roll = 0; roll < 5; ++roll)
    {
        h.proc.slumpa (4);
        for (const float t : row (h.proc, torvo::StegFalt::tid))
            changed = changed || ! juce::exactlyEqual (t, 0.123f);
    }
    EXPECT_TRUE (changed);
    EXPECT_TRUE (torvo::rawBool (h.proc.parameters.getRawParameterValue ("tidPa")));
}

TEST (Randomiser, LockedStepsAndUnknownTargets)
{
    test::Host h;
    for (int i = 0; i < 12; ++i)
        h.setDeep (djup::sparr[i], 1.0f);
    // Compared before targets 3 and 5 run, since those turn their row on even with every step
    // locked.
    const auto before = h.proc.parameters.copyState().toXmlString();
    for (int target : { 0, 1, 2 })
        h.proc.slumpa (target);
    EXPECT_EQ (h.proc.parameters.copyState().toXmlString(), before);
    h.proc.slumpa (3);
    EXPECT_TRUE (torvo::rawBool (h.proc.parameters.getRawParameterValue ("slapPa")));
    h.proc.slumpa (5);
    EXPECT_TRUE (torvo::rawBool (h.proc.parameters.getRawParameterValue ("tidPa")));
    for (int i = 0; i < 12; ++i)
        h.setDeep (djup::sparr[i], 0.0f);
    // With the steps unlocked, only the unknown target can explain an unchanged state.
    const auto unlocked = h.proc.parameters.copyState().toXmlString();
    h.proc.slumpa (6);
    h.proc.slumpa (-1);
    EXPECT_EQ (h.proc.parameters.copyState().toXmlString(), unlocked);
}

TEST (Randomiser, NoteFunctionFromASeed)
{
    // A zero seed is replaced, so the generator never sticks at zero.
    torvo::Slump s (0);
    EXPECT_EQ (s.x, 0x9E3779B9u);
    int roots = 0;
    // At about one half, the standard deviation over 2000 draws is 0.011, so 0.04 leaves more than
    // three of them.
    for (int i = 0; i < 2000; ++i)
        roots += torvo::slumpTon (s) == 0 ? 1 : 0;
    // 0.35 directly, plus three of the thirteen table entries: about half.
    EXPECT_NEAR (roots / 2000.0, 0.35 + 0.65 * 3.0 / 13.0, 0.04);
}
