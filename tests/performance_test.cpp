/*
 * Tests the performance renderer and the song-section actions without the plugin processor around
 * them. In the first half a Rig fills a base panel, deep settings and sometimes stored memories,
 * and one render call turns them into a live panel and the engine's deep settings, which are
 * compared with the input. In the second half an EngineRig ticks a motor and a MIDI engine sample
 * by sample and collects the MIDI they write. Memory numbers count from 1, with 0 for the panel,
 * so memory n lies in memory[n - 1].
 */
#include "engine/DeepNamn.h"
#include "engine/Performance.h"
#include "events.h"
#include "memories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace djup = torvo::djup;

using test::allA;
using test::Event;
using test::noteOns;
using test::Steps;
using test::store;

namespace
{
// Every step value of the base panel differs from its neighbours', so a value read from the
// wrong step or row shows.
struct Rig
{
    // The renderer reads perf and writes its result to live and engine.
    torvo::Performance perf;
    torvo::MidiEngine engine;
    torvo::Panel live;

    // Sets the inputs alone; live keeps its initial state until render is called, so a test can
    // change perf first.
    Rig()
    {
        auto& p = perf.base;
        // Row A rises and row B falls from step to step. In row C, i * 5 modulo 12 visits all
        // twelve values once, in a scattered order. Steps 1, 4, 7 and 10, counted from 0, are off.
        for (int i = 0; i < 12; ++i)
        {
            p.a[i] = 0.05f + 0.07f * (float) i;
            p.b[i] = 0.9f - 0.06f * (float) i;
            p.c[i] = (float) ((i * 5) % 12) / 12.0f;
            p.slap[i] = (float) (i % 4) / 4.0f;
            p.tid[i] = (float) (i % 3) / 3.0f;
            p.on[i] = i % 3 != 1;
            perf.deep[djup::chans[i]] = 40 + i;
            perf.deep[djup::studs[i]] = 1 + i % 8;
            perf.deep[djup::vartVarv[i]] = 1 + i;
            perf.deep[djup::stegKanal[i]] = i % 17;
        }
        // None of the memory lengths stored on a Rig would give reset 7, so finding it in the live
        // panel shows that the panel's own value was kept.
        p.reset = 7;
    }

    void render() { perf.render (live, engine); }
};
} // namespace

// ---------------------------------------------------------------------------------------------
// The renderer, called directly

TEST (PerformanceRender, PanelWithoutMorphIsTheBase)
{
    // Three ways to end up with no mixing: a stored target at amount 0, a target with nothing
    // stored, and the panel itself as target.
    struct Case
    {
        const char* what;
        int target, morph;
        bool targetStored;
    };
    const Case cases[] = {
        { "target B at morph 0", 2, 0, true },
        { "morph 50 towards an empty target", 3, 50, false },
        { "morph 100 towards the panel", 0, 100, false },
    };
    for (const auto& c : cases)
    {
        Rig r;
        // Target 0 has no slot, so the index is formed only for a case that stores something.
        if (c.targetStored)
            store (r.perf.memory[c.target - 1], allA (0.95f), 12);
        r.perf.deep[djup::mot] = c.target;
        r.perf.deep[djup::morph] = c.morph;
        r.render();
        const auto& base = r.perf.base;
        for (int i = 0; i < 12; ++i)
        {
            EXPECT_FLOAT_EQ (r.live.a[i], base.a[i]) << c.what << " step " << i;
            EXPECT_FLOAT_EQ (r.live.b[i], base.b[i]) << c.what << " step " << i;
            EXPECT_FLOAT_EQ (r.live.c[i], base.c[i]) << c.what << " step " << i;
            EXPECT_FLOAT_EQ (r.live.slap[i], base.slap[i]) << c.what << " step " << i;
            EXPECT_FLOAT_EQ (r.live.tid[i], base.tid[i]) << c.what << " step " << i;
            EXPECT_EQ (r.live.on[i], base.on[i]) << c.what << " step " << i;
        }
        EXPECT_EQ (r.live.reset, 7) << c.what;
        // The panel's own switches stay off here. They come on when a memory takes part, as the
        // tests below check.
        EXPECT_FALSE (r.live.slapPa) << c.what;
        EXPECT_FALSE (r.live.tidPa) << c.what;
        // With no memory and no morph the deep settings must reach the engine unchanged. The fatal
        // check stops at the first difference instead of reporting every setting.
        for (int m = 0; m < torvo::kDeepAntal; ++m)
            ASSERT_EQ (r.engine.deep[m], r.perf.deep[m]) << c.what << " deep " << m;
    }
}

TEST (PerformanceRender, StoredLengthIsTheLoop)
{
    struct Case
    {
        int length, reset;
    };
    // The live reset value is the stored length plus one, so length 8 gives 9, while a full 12
    // steps gives 0.
    for (const auto& c : { Case { 8, 9 }, Case { 1, 2 }, Case { 11, 12 }, Case { 12, 0 } })
    {
        Rig r;
        Steps s;
        // Row A falls here while the panel's rises, and only step 4 is off, so steps 1, 7 and 10
        // being on must come from the memory.
        for (size_t i = 0; i < 12; ++i)
        {
            s[i].a = 0.9f - 0.05f * (float) i;
            s[i].on = i == 4 ? 0.0f : 1.0f;
            s[i].chance = (float) (60 + i);
            s[i].ratchet = 3.0f;
            s[i].everyN = 2.0f;
            s[i].channel = 5.0f;
        }
        store (r.perf.memory[0], s, c.length);
        // Set directly, since the choice of memory has its own test below.
        r.perf.memoryIndex = 1;
        r.render();
        EXPECT_EQ (r.live.reset, c.reset) << "length " << c.length;
        EXPECT_TRUE (r.live.slapPa);
        EXPECT_TRUE (r.live.tidPa);
        // All twelve steps are compared even for length 1: the length limits the loop, not what is
        // copied to the panel.
        for (size_t i = 0; i < 12; ++i)
        {
            const int k = (int) i;
            EXPECT_FLOAT_EQ (r.live.a[k], s[i].a) << "step " << i;
            EXPECT_EQ (r.live.on[k], i != 4) << "step " << i;
            EXPECT_EQ (r.engine.deep[djup::chans[k]], 60 + k);
            EXPECT_EQ (r.engine.deep[djup::studs[k]], 3);
            EXPECT_EQ (r.engine.deep[djup::vartVarv[k]], 2);
            EXPECT_EQ (r.engine.deep[djup::stegKanal[k]], 5);
        }
    }
}

TEST (PerformanceRender, MorphMixesEveryStoredValue)
{
    // Steps 0..3 take on/off from the panel and B as (1,1), (1,0), (0,1), (0,0);
    // the panel has Chance 100, Ratchet 1, Every N 1, Channel 0, B the other ends.
    struct Case
    {
        int morph;
        bool on[4];
        int chance, ratchet, everyN, channel;
    };
    // Whole-number settings are mixed and then rounded. At morph 50 Ratchet is 1 + 7 * 0.5 = 4.5
    // and becomes 5, and Every N is 8.5 and becomes 9. At 49 they are 4.43 and 8.35, so 4 and 8.
    // On/off is mixed as 1 and 0 and is on from 0.5 upwards, so at 49 a step that is on just in
    // the panel stays on with 0.51, and one that is on just in B stays off with 0.49.
    const Case cases[] = {
        { 50, { true, true, true, false }, 50, 5, 9, 8 }, // halfway counts as on
        { 49, { true, true, false, false }, 51, 4, 8, 8 },
        { 51, { true, false, true, false }, 49, 5, 9, 8 },
        { 100, { true, false, true, false }, 0, 8, 16, 16 },
    };
    for (const auto& c : cases)
    {
        Rig r;
        Steps b;
        for (size_t i = 0; i < 12; ++i)
        {
            const int k = (int) i;
            // The two remainders run through the four on/off pairs, three times over the twelve
            // steps.
            r.perf.base.on[k] = (k % 4) < 2;
            b[i].on = (k % 4) % 2 == 0 ? 1.0f : 0.0f;
            b[i].a = 1.0f - r.perf.base.a[k];
            b[i].b = 0.25f;
            b[i].c = 1.0f;
            b[i].slap = 0.8f;
            b[i].tid = 1.0f;
            b[i].chance = 0.0f;
            b[i].ratchet = 8.0f;
            b[i].everyN = 16.0f;
            b[i].channel = 16.0f;
            r.perf.deep[djup::chans[k]] = 100;
            r.perf.deep[djup::studs[k]] = 1;
            r.perf.deep[djup::vartVarv[k]] = 1;
            r.perf.deep[djup::stegKanal[k]] = 0;
        }
        store (r.perf.memory[1], b, 12);
        r.perf.deep[djup::mot] = 2;
        r.perf.deep[djup::morph] = c.morph;
        // Copied before rendering, so the expected values rest on what went in.
        const torvo::Panel base = r.perf.base;
        r.render();
        const float m = (float) c.morph / 100.0f;
        for (size_t i = 0; i < 12; ++i)
        {
            const int k = (int) i;
            auto mix = [m] (float from, float to) { return from + (to - from) * m; };
            EXPECT_NEAR (r.live.a[k], mix (base.a[k], b[i].a), 1e-6) << "morph " << c.morph << " step " << i;
            EXPECT_NEAR (r.live.b[k], mix (base.b[k], 0.25f), 1e-6);
            EXPECT_NEAR (r.live.c[k], mix (base.c[k], 1.0f), 1e-6);
            EXPECT_NEAR (r.live.slap[k], mix (base.slap[k], 0.8f), 1e-6);
            EXPECT_NEAR (r.live.tid[k], mix (base.tid[k], 1.0f), 1e-6);
            EXPECT_EQ (r.live.on[k], c.on[k % 4]) << "morph " << c.morph << " step " << i;
            EXPECT_EQ (r.engine.deep[djup::chans[k]], c.chance) << "morph " << c.morph;
            EXPECT_EQ (r.engine.deep[djup::studs[k]], c.ratchet) << "morph " << c.morph;
            EXPECT_EQ (r.engine.deep[djup::vartVarv[k]], c.everyN) << "morph " << c.morph;
            EXPECT_EQ (r.engine.deep[djup::stegKanal[k]], c.channel) << "morph " << c.morph;
        }
        // A morph target changes the step values but not the loop length, although B is stored
        // with 12 steps, which would give 0.
        EXPECT_EQ (r.live.reset, 7) << "the panel keeps its own length";
        EXPECT_TRUE (r.live.slapPa);
        EXPECT_TRUE (r.live.tidPa);
    }
}

TEST (PerformanceRender, MorphFromAMemoryTowardsAnother)
{
    Rig r;
    store (r.perf.memory[0], allA (0.2f), 8);
    store (r.perf.memory[1], allA (0.6f), 12);
    r.perf.memoryIndex = 1;
    r.perf.deep[djup::mot] = 2;
    r.perf.deep[djup::morph] = 25;
    r.render();
    // A quarter of the way from 0.2 to 0.6 is 0.3.
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR (r.live.a[i], 0.3f, 1e-6) << "step " << i;
    EXPECT_EQ (r.live.reset, 9); // the memory in play sets the length, not the target
}

// The slot's seq counter marks a write in progress: one addition opens the write and the next
// closes it. While it is open the renderer must not use the slot's values, but go on with the last
// complete copy it read, or treat the target as empty if it has none.
TEST (PerformanceRender, TargetBeingWrittenPlaysItsLastWholeCopy)
{
    Rig r;
    store (r.perf.memory[1], allA (1.0f), 12);
    r.perf.deep[djup::mot] = 2;
    r.perf.deep[djup::morph] = 50;
    auto& seq = r.perf.memory[1].seq;
    seq.fetch_add (1); // a writer is half way, and nothing was read before
    r.render();
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ (r.live.a[i], r.perf.base.a[i]) << "step " << i;
    // The write is closed, so this render reads the slot whole and keeps that copy for the next
    // step of the test.
    seq.fetch_add (1);
    r.render();
    EXPECT_NEAR (r.live.a[0], (r.perf.base.a[0] + 1.0f) / 2.0f, 1e-6);

    seq.fetch_add (1);
    // Slot value 0 is the row A knob of the first step. The render that follows must still mix
    // with the old 1.0 and give 0.525 from the panel's 0.05.
    r.perf.memory[1].value[0].store (0.0f); // half of a new pattern
    r.render();
    EXPECT_NEAR (r.live.a[0], (r.perf.base.a[0] + 1.0f) / 2.0f, 1e-6);
    seq.fetch_add (1);
    r.render();
    // With the write closed the new 0 counts, so halfway is half the panel's value, 0.025.
    EXPECT_NEAR (r.live.a[0], r.perf.base.a[0] / 2.0f, 1e-6);
}

TEST (PerformanceRender, ShiftRotatesEachRowAndBleedMixesTheStepBefore)
{
    struct Case
    {
        int shiftA, shiftB, shiftC, bleed;
    };
    // Covers both directions, shifts near a full turn (11 lands like -1), different shifts per
    // row, and bleed with and without a shift.
    const Case cases[] = {
        { 1, 0, 0, 0 }, { -1, 0, 0, 0 }, { 11, -11, 5, 0 }, { 0, 0, 0, 100 }, { 3, -2, 7, 40 }, { 0, 4, 0, 20 },
    };
    for (const auto& c : cases)
    {
        Rig r;
        r.perf.deep[djup::flyttaA] = c.shiftA;
        r.perf.deep[djup::flyttaB] = c.shiftB;
        r.perf.deep[djup::flyttaC] = c.shiftC;
        r.perf.deep[djup::smitta] = c.bleed;
        r.render();
        // Bleed 100 is an equal mix of the two knobs, so the weight of the earlier one is bleed /
        // 200: 40 gives 0.2.
        const double w = c.bleed / 200.0;
        auto want = [w] (const float* row, int shift, int j) {
            // Step j plays the knob shift steps before it, blended with the knob one further back.
            const int from = ((j - shift) % 12 + 12) % 12, before = (from + 11) % 12;
            return (1.0 - w) * row[from] + w * row[before];
        };
        const auto& base = r.perf.base;
        for (int j = 0; j < 12; ++j)
        {
            EXPECT_NEAR (r.live.a[j], want (base.a, c.shiftA, j), 1e-5) << "A step " << j << " shift " << c.shiftA;
            EXPECT_NEAR (r.live.b[j], want (base.b, c.shiftB, j), 1e-5) << "B step " << j << " shift " << c.shiftB;
            EXPECT_NEAR (r.live.c[j], want (base.c, c.shiftC, j), 1e-5) << "C step " << j << " shift " << c.shiftC;
        }
    }

    // The same rule in literal steps, so that the direction of the shift does not rest on the
    // formula above.
    Rig r;
    r.perf.deep[djup::flyttaA] = 1;
    r.render();
    EXPECT_FLOAT_EQ (r.live.a[1], r.perf.base.a[0]);  // knob 1 on step 2
    EXPECT_FLOAT_EQ (r.live.a[0], r.perf.base.a[11]); // knob 12 on step 1
}

TEST (PerformanceRender, DirectionSwingAndInertia)
{
    struct Case
    {
        float portA, portB, wantA, wantB;
    };
    // Inertia 40 is a minimum glide of 0.4 on both PORT knobs.
    for (const auto& c : { Case { 0.1f, 0.6f, 0.4f, 0.6f }, Case { 0.7f, 0.0f, 0.7f, 0.4f } })
    {
        Rig r;
        r.perf.base.portA = c.portA;
        r.perf.base.portB = c.portB;
        r.perf.deep[djup::riktning] = 2;
        r.perf.deep[djup::tyngd] = 35;
        r.perf.deep[djup::troghet] = 40;
        r.render();
        EXPECT_EQ (r.live.direction, 2);
        EXPECT_NEAR (r.live.swing, 0.35f, 1e-6);
        EXPECT_NEAR (r.live.portA, c.wantA, 1e-6);
        EXPECT_NEAR (r.live.portB, c.wantB, 1e-6);
    }
}

// Asking for a memory with nothing stored leaves the index at 0 and returns false. Once the slot
// is filled the same call switches to it, returns true and publishes the number in shownMemory.
TEST (PerformanceChoice, EmptyMemoryCountsAsThePanel)
{
    torvo::Performance perf;
    perf.deep[djup::minne] = 4;
    EXPECT_FALSE (perf.chooseMemory (false, true));
    EXPECT_EQ (perf.memoryIndex, 0);
    store (perf.memory[3], allA (0.1f), 12);
    EXPECT_TRUE (perf.chooseMemory (false, true));
    EXPECT_EQ (perf.memoryIndex, 4);
    EXPECT_EQ (perf.shownMemory.load(), 4);
}

// ---------------------------------------------------------------------------------------------
// Song-section actions, on the engine alone

namespace
{
// A motor and a MIDI engine ticked sample by sample, as the block loop does:
// 8 steps a second on the motor's own clock, every knob in the middle, C at full.
struct EngineRig
{
    torvo::Panel p;
    torvo::Motor motor;
    torvo::MidiEngine engine;
    std::unique_ptr<torvo::MidiHistory> history = std::make_unique<torvo::MidiHistory>();
    juce::MidiBuffer midi;
    // Sample position where the next chunk starts, so event times run on across chunks and across
    // calls of run.
    int64_t now = 0;

    // The panel is filled before motor.refresh reads it, and the action and its level are set
    // before the engine is reset.
    EngineRig (int action, float navLevel)
    {
        p.range5 = false;
        p.synk = true;
        p.speed = 0.7f;
        p.bpm = 120.0;
        for (int i = 0; i < 12; ++i)
        {
            p.a[i] = 0.5f;
            p.b[i] = 0.5f;
            p.c[i] = 1.0f;
        }
        motor.sampleRate = 48000.0;
        engine.navAction = action;
        engine.settings.navLevel = navLevel;
        engine.expansionReset();
        motor.start();
        motor.refresh (p);
    }

    // Plays the given number of samples in chunks of at most 4096 and returns the events with
    // absolute times. The 144000 samples used below make 35 full chunks and one of 640.
    std::vector<Event> run (int64_t samples)
    {
        std::vector<Event> out;
        while (samples > 0)
        {
            const int n = (int) std::min<int64_t> (4096, samples);
            // Without this the events of earlier chunks would be collected again, at later times.
            midi.clear();
            torvo::MidiUt ut { midi, *history, 16.0 * p.bpm / 48000.0, 48000.0 };
            for (int s = 0; s < n; ++s)
            {
                // The motor moves first, and the engine gets its step flag within the same sample,
                // so a note can sound on the very sample where its step begins.
                const bool stepped = motor.tick (p);
                engine.tick (ut, s, motor, p, stepped);
            }
            // Positions in the buffer count from the start of the chunk, hence the added offset.
            for (const auto m : midi)
                out.push_back ({ now + m.samplePosition, m.data[0], m.data[1], m.data[2] });
            now += n;
            samples -= n;
        }
        return out;
    }
};
} // namespace

TEST (PerformanceActions, EachActionOnTheEngine)
{
    struct On
    {
        int64_t sample;
        int velocity;
    };
    struct Case
    {
        const char* what;
        int action;
        float level;
        std::vector<On> want; // in 24 steps of 6000 samples
    };
    auto every = [] (int64_t spacing, int count, std::function<int (int)> velocity) {
        std::vector<On> v;
        for (int k = 0; k < count; ++k)
            v.push_back ({ spacing * k, velocity (k) });
        return v;
    };
    // The factor rises from 0.5 on the first step to 1 on the twelfth and starts over at the
    // thirteenth. At level 1 that is 63.5, rounded to 64, up to 127; at level 0.5 it is 32 up to
    // 64.
    auto build = [] (float level) {
        std::vector<On> v;
        for (int k = 0; k < 24; ++k)
            v.push_back ({ 6000 * k, (int) std::lround (127.0 * level * (0.5 + 0.5 * (k % 12) / 11.0)) });
        return v;
    };
    // Sparse keeps steps 0, 4, 8 and so on, six notes in all, at 127 * 0.75 = 95.25, so 95. Burst
    // plays each step twice, the second time half a step or 3000 samples later, at 127 * 0.6 =
    // 76.2, so 76.
    std::vector<On> sparse, burst;
    for (int k = 0; k < 24; k += 4)
        sparse.push_back ({ 6000 * k, 95 });
    for (int k = 0; k < 24; ++k)
    {
        burst.push_back ({ 6000 * k, 76 });
        burst.push_back ({ 6000 * k + 3000, 76 });
    }
    const Case cases[] = {
        { "Classic plays on the engine", 0, 1.0f, every (6000, 24, [] (int) { return 127; }) },
        { "Play, level scales velocity", 1, 0.75f, every (6000, 24, [] (int) { return 95; }) },
        { "Sparse plays every fourth step", 2, 0.75f, sparse },
        { "Build rises over the twelve steps", 3, 1.0f, build (1.0f) },
        { "Build at half level", 3, 0.5f, build (0.5f) },
        { "Burst adds a ratchet", 4, 0.6f, burst },
        { "Half halves the tempo", 5, 1.0f, every (12000, 12, [] (int) { return 127; }) },
    };
    for (const auto& c : cases)
    {
        // A new rig for each case, so the motor and the clock start from zero.
        EngineRig rig (c.action, c.level);
        const auto ons = noteOns (rig.run (24 * 6000));
        // Fatal, because the loop below uses the same index for both lists.
        ASSERT_EQ (ons.size(), c.want.size()) << c.what;
        for (size_t k = 0; k < ons.size(); ++k)
        {
            // One sample of slack for the motor's own step timing.
            EXPECT_NEAR ((double) ons[k].sample, (double) c.want[k].sample, 1.0) << c.what << ", note " << k;
            EXPECT_EQ (ons[k].d2, c.want[k].velocity) << c.what << ", note " << k;
            // Actions change timing and velocity but not pitch: row A in the middle stays on note
            // 48.
            EXPECT_EQ (ons[k].d1, 48) << c.what;
        }
    }
}
