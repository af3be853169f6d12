#include "host.h"
#include "memories.h"

#include <gtest/gtest.h>

#include <cmath>

using test::allA;
using test::noteOns;
using test::run;
using test::Steps;
using test::store;

namespace djup = torvo::djup;

namespace
{

// A row A knob that plays GRUNDTON + semitones with RANGE 5V off.
float knobFor (int semitones)
{
    return torvo::rattFranHalvtoner ((float) semitones, false);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Through whole blocks

TEST (PerformanceBlocks, EightStepMemoryPlaysAnEightStepLoop)
{
    const int semis[8] = { -7, -5, -3, -1, 1, 3, 5, 7 };
    Steps s;
    for (size_t i = 0; i < 8; ++i)
        s[i].a = knobFor (semis[i]);
    test::Host h (48000.0, 4096);
    store (h.proc.minne (0), s, 8);
    h.setDeep (djup::minne, 1);
    h.head.playing = true;
    const auto ons = noteOns (run (h, 24 * 6000));
    ASSERT_EQ (ons.size(), 24u);
    for (size_t k = 0; k < ons.size(); ++k)
    {
        EXPECT_EQ (ons[k].sample, (int64_t) k * 6000) << "step " << k;
        EXPECT_EQ (ons[k].d1, 48 + semis[k % 8]) << "step " << k;
    }
    EXPECT_EQ (h.panel().reset, 9);
    EXPECT_EQ (h.proc.visatMinne().load(), 1);
}

TEST (PerformanceBlocks, ShiftAPlaysEachKnobOneStepLater)
{
    test::Host h (48000.0, 4096);
    for (int i = 0; i < 12; ++i)
        h.set ("a" + juce::String (i + 1), knobFor (i - 6));
    h.setDeep (djup::flyttaA, 1);
    h.head.playing = true;
    const auto ons = noteOns (run (h, 12 * 6000));
    ASSERT_EQ (ons.size(), 12u);
    EXPECT_EQ (ons[0].d1, 48 + 5); // knob 12
    for (size_t j = 1; j < 12; ++j)
        EXPECT_EQ (ons[j].d1, 48 + (int) j - 1 - 6) << "step " << j + 1; // knob j
}

TEST (PerformanceBlocks, SlotBeingWrittenKeepsThePreviousMemoryForThatBlock)
{
    test::Host h (48000.0, 512);
    store (h.proc.minne (0), allA (0.9f), 8);
    h.setDeep (djup::minne, 1);
    h.head.playing = true;
    h.block (512);
    EXPECT_EQ (h.panel().reset, 9);
    EXPECT_FLOAT_EQ (h.panel().a[3], 0.9f);

    // Half way through storing a 12-step pattern: the loop must not change length under the block.
    auto& slot = h.proc.minne (0);
    slot.seq.fetch_add (1);
    for (int i = 0; i < 6; ++i)
        slot.value[10 * i].store (0.1f);
    slot.length.store (12);
    h.block (512);
    EXPECT_EQ (h.panel().reset, 9);
    EXPECT_FLOAT_EQ (h.panel().a[3], 0.9f);

    slot.seq.fetch_add (1);
    h.block (512);
    EXPECT_EQ (h.panel().reset, 0);
    EXPECT_FLOAT_EQ (h.panel().a[3], 0.1f);
}

TEST (PerformanceBlocks, ChainPlaysEachMemoryForItsBarsAndWraps)
{
    // A bar at 120 bpm is 96000 samples; Chain 3 with Bars 2 and the default chain slots.
    test::Host h (48000.0, 4096);
    const int semis[3] = { 2, 4, 7 };
    for (int m = 0; m < 3; ++m)
        store (h.proc.minne (m), allA (knobFor (semis[m])), 12);
    h.setDeep (djup::kedja, 3);
    h.setDeep (djup::takter, 2);
    h.head.playing = true;
    const auto ons = noteOns (run (h, 816000));

    struct Stretch
    {
        int note;
        int64_t from;
    };
    std::vector<Stretch> played;
    for (const auto& e : ons)
        if (played.empty() || played.back().note != e.d1)
            played.push_back ({ e.d1, e.sample });
    const Stretch want[] = { { 50, 0 }, { 52, 192000 }, { 55, 384000 }, { 50, 576000 }, { 52, 768000 } };
    ASSERT_EQ (played.size(), std::size (want));
    for (size_t k = 0; k < played.size(); ++k)
    {
        EXPECT_EQ (played[k].note, want[k].note) << "stretch " << k;
        EXPECT_NEAR ((double) played[k].from, (double) want[k].from, 2.0) << "stretch " << k;
    }
    EXPECT_GT (ons.size(), 130u);
    EXPECT_EQ (h.proc.visatMinne().load(), 2);
}

TEST (PerformanceBlocks, BarsCountFromTheHostPosition)
{
    struct Case
    {
        double ppq;
        int64_t firstChange; // samples; a quarter note is 24000
    };
    // Chain 2 with Bars 1 moves from A to B at the first bar line after the start.
    for (const auto& c : { Case { 0.0, 96000 }, Case { 2.0, 48000 }, Case { 5.0, 72000 }, Case { -1.0, 96000 } })
    {
        test::Host h (48000.0, 4096);
        store (h.proc.minne (0), allA (knobFor (2)), 12);
        store (h.proc.minne (1), allA (knobFor (4)), 12);
        h.setDeep (djup::kedja, 2);
        h.head.ppq = c.ppq;
        h.head.playing = true;
        int64_t changed = -1;
        for (const auto& e : noteOns (run (h, 110000)))
            if (e.d1 == 52)
            {
                changed = e.sample;
                break;
            }
        EXPECT_NEAR ((double) changed, (double) c.firstChange, 2.0) << "start at " << c.ppq;
    }
}

TEST (PerformanceBlocks, VariationAddsToMutationInEveryBarsBar)
{
    // Mutation 0 with Variation 100 and Bars 2: a pass start inside bars 0, 2, ... moves every
    // step by two, one inside bars 1, 3, ... leaves the pattern alone. Passes of 72000 samples
    // start in bars 0, 0, 1, 2.
    test::Host h (48000.0, 4096);
    h.setDeep (djup::variation, 100);
    h.setDeep (djup::takter, 2);
    h.setDeep (djup::fro, 3141);
    h.head.playing = true;
    const auto ons = noteOns (run (h, 4 * 72000));
    ASSERT_EQ (ons.size(), 48u);
    const bool boosted[4] = { true, true, false, true };
    for (size_t p = 0; p < 4; ++p)
        for (size_t i = 0; i < 12; ++i)
        {
            const int before = p == 0 ? 48 : ons[(p - 1) * 12 + i].d1;
            const int moved = std::abs (ons[p * 12 + i].d1 - before);
            EXPECT_EQ (moved, boosted[p] ? 2 : 0) << "pass " << p << " step " << i;
        }
}
