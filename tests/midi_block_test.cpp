#include "alloc_hook.h"
#include "host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

namespace djup = torvo::djup;

using test::Event;
using test::isNoteOff;
using test::isNoteOn;
using test::noteOns;
using test::run;

namespace
{

// Plays note-ons and note-offs through a model of the receiving instrument.
struct Balance
{
    std::map<std::pair<int, int>, int> sounding;
    std::string fault;

    void feed (const std::vector<Event>& events)
    {
        for (const auto& e : events)
        {
            const auto key = std::make_pair (e.status & 0x0F, e.d1);
            if (isNoteOn (e) && sounding[key]++ != 0 && fault.empty())
                fault = "double note-on " + std::to_string (e.d1) + " at " + std::to_string (e.sample);
            if (isNoteOff (e) && --sounding[key] != 0 && fault.empty())
                fault = "note-off without note-on " + std::to_string (e.d1) + " at " + std::to_string (e.sample);
        }
    }
    int open() const
    {
        int n = 0;
        for (const auto& [key, count] : sounding)
            n += count;
        return n;
    }
};

} // namespace

TEST (Engine, DefaultPanelFromAHostAt120)
{
    test::Host h;
    h.head.playing = true;
    const auto events = run (h, 4 * 96000);

    // 1/16 at 120 bpm is 6000 samples a step; DUTY 0.5 holds (0.5 x 0.93 + 0.03) of it.
    // Row A at 0.5 is 0 V, the root; C at 0.7 is 3.5 V, velocity 0.7 x 126 + 1.
    const int gate = (int) (0.495 * 6000);
    std::vector<Event> want { { 0, 0xB0, 5, 0 }, { 0, 0xB0, 65, 0 }, { 0, 0x90, 48, 89 }, { 0, 0xB0, 74, 64 } };
    for (int k = 1; k < 64; ++k)
    {
        want.push_back ({ (k - 1) * 6000 + gate, 0x80, 48, 0 });
        want.push_back ({ k * 6000, 0x90, 48, 89 });
    }
    want.push_back ({ 63 * 6000 + gate, 0x80, 48, 0 });
    EXPECT_EQ (events, want);
}

TEST (Engine, RowAKnobsBecomeNotes)
{
    test::Host h;
    const float knobs[12] = { 0.0f, 0.1f, 0.25f, 0.4f, 0.5f, 0.52f, 0.6f, 0.75f, 0.9f, 0.96f, 1.0f, 0.33f };
    for (int i = 0; i < 12; ++i)
        h.set ("a" + juce::String (i + 1), knobs[i]);
    h.set ("grund", 60.0f);
    h.head.playing = true;
    const auto ons = noteOns (run (h, 12 * 6000));
    ASSERT_EQ (ons.size(), 12u);
    for (int i = 0; i < 12; ++i)
    {
        // 1 V per octave over ±1 V; the parameter stores the knob as a float.
        const int want = 60 + (int) std::lround ((2.0 * knobs[i] - 1.0) * 12.0);
        EXPECT_EQ (ons[(size_t) i].d1, want) << "step " << i + 1;
        EXPECT_EQ (ons[(size_t) i].sample, i * 6000);
    }
}

TEST (Engine, SameOutputWhateverTheBlockSizes)
{
    for (const double sr : { 44100.0, 48000.0, 96000.0 })
        for (const bool hostPlays : { true, false })
        {
            std::vector<Event> reference;
            for (const int pattern : { 512, 1, -1 })
            {
                test::Host h (sr, 512, hostPlays);
                test::heavy (h.proc);
                h.head.playing = true;
                h.head.bpm = 131.0;
                if (! hostPlays)
                {
                    h.set ("synk", 0.0f);
                    h.set ("speed", 0.8f);
                    h.proc.begaran.startStopp = true;
                }
                std::mt19937 rng (42);
                std::vector<Event> all;
                for (int64_t left = (int64_t) (3 * sr); left > 0;)
                {
                    const int want = pattern > 0 ? pattern : 1 + (int) (rng() % 512);
                    const int n = (int) std::min<int64_t> (want, left);
                    const auto out = h.block (n);
                    all.insert (all.end(), out.begin(), out.end());
                    left -= n;
                }
                if (reference.empty())
                {
                    reference = all;
                    EXPECT_GT (noteOns (all).size(), 20u) << sr;
                }
                else
                    EXPECT_EQ (all, reference) << "sr " << sr << " host " << hostPlays << " blocks " << pattern;
            }
        }
}

TEST (Engine, HostSyncStaysOnTheSixteenths)
{
    test::Host h;
    h.head.playing = true;
    const auto ons = noteOns (run (h, 64 * 96000, 441));
    ASSERT_EQ (ons.size(), 64u * 16u);
    for (size_t k = 0; k < ons.size(); ++k)
        ASSERT_EQ (ons[k].sample, (int64_t) k * 6000) << "step " << k;
}

// A host that rounds its musical position (to 1/1920 beat, as one DAW's VST3 does) while
// its sample clock is exact moves no event; a host whose beat really drifts is followed.
TEST (Engine, GridLockIgnoresHostRoundingAndFollowsDrift)
{
    auto render = [] (double rate, double rounding) {
        test::Host h;
        h.head.playing = true;
        std::vector<Event> all;
        for (int b = 0; b < 400; ++b)
        {
            const double exact = b * 512 * rate * 120.0 / (60.0 * 48000.0);
            h.head.ppq = rounding > 0.0 ? std::round (exact / rounding) * rounding : exact;
            const auto out = h.block (512);
            all.insert (all.end(), out.begin(), out.end());
        }
        return all;
    };
    const auto exact = render (1.0, 0.0);
    EXPECT_EQ (render (1.0, 1.0 / 1920.0), exact);

    // 0.3 % fast: 600 samples ahead by the end, but every note stays on the host's sixteenths
    // within the rounding left alone and what the host gains inside one block.
    const auto ons = noteOns (render (1.003, 0.0));
    ASSERT_GT (ons.size(), 30u);
    for (const auto& e : ons)
    {
        const double grid = 6000.0 / 1.003;
        const double off = (double) e.sample - std::round ((double) e.sample / grid) * grid;
        ASSERT_LE (std::abs (off), 24000.0 * torvo::kVardAvrundning + 512 * 0.003 + 1.0) << "note at " << e.sample;
    }
}

TEST (Engine, StartingMidSongLandsOnTheImpliedStep)
{
    struct Case
    {
        double ppq;
        int firstStep; // 1-based
        int64_t nextAt;
    };
    // 5.25 quarter notes are 21 sixteenths: step 10 of the second pass, on the grid.
    // 5.3 is a fifth into that step: it sounds at once, the next step comes 0.8 steps later.
    for (const auto& c : { Case { 5.25, 10, 6000 }, Case { 5.3, 10, 4800 }, Case { 100.0, 5, 6000 } })
    {
        test::Host h;
        for (int i = 1; i <= 12; ++i)
            h.set ("a" + juce::String (i), (float) i / 24.0f);
        h.head.playing = true;
        h.head.ppq = c.ppq;
        const auto ons = noteOns (run (h, 20000));
        ASSERT_GE (ons.size(), 2u);
        EXPECT_EQ (ons[0].sample, 0) << c.ppq;
        EXPECT_EQ (ons[0].d1, 48 + (int) std::lround ((2.0 * c.firstStep / 24.0 - 1.0) * 12.0)) << c.ppq;
        EXPECT_EQ (ons[1].sample, c.nextAt) << c.ppq;
    }
}

TEST (Engine, RatchetsSplitTheStep)
{
    test::Host h;
    h.setDeep (djup::studs[0], 3.0f);
    h.head.playing = true;
    const auto events = run (h, 6000);
    std::vector<int64_t> on, off;
    for (const auto& e : events)
    {
        if (isNoteOn (e) && e.status == 0x90)
            on.push_back (e.sample);
        if (isNoteOff (e) && e.status == 0x80)
            off.push_back (e.sample);
    }
    const int64_t gate = (int64_t) (0.495 * 2000);
    EXPECT_EQ (on, (std::vector<int64_t> { 0, 2000, 4000 }));
    EXPECT_EQ (off, (std::vector<int64_t> { gate, 2000 + gate, 4000 + gate }));
}

TEST (Engine, TriggersAreShortAndNumberedByStep)
{
    test::Host h (48000.0, 512, false);
    h.set ("synk", 0.0f);
    h.set ("speed", 0.0f); // one step every 4 s
    h.set ("t3", 1.0f);
    h.set ("trignot", 36.0f);
    h.proc.begaran.startStopp = true;
    const auto events = run (h, 13 * 48000);
    int64_t on = -1;
    int seen = 0;
    for (const auto& e : events)
    {
        if ((e.status & 0x0F) != 9)
            continue;
        EXPECT_EQ (e.d1, 38);
        if (isNoteOn (e))
            on = e.sample;
        else if (isNoteOff (e))
        {
            ++seen;
            EXPECT_EQ (e.sample - on, (int64_t) (0.03 * 48000)); // 30 ms, not the 4 s step
        }
    }
    EXPECT_EQ (seen, 1);
}

TEST (Engine, ControllerFormats)
{
    struct Case
    {
        const char* what;
        int format;
        std::vector<std::pair<int, int>> controllers; // number, value on channel 1 at sample 0
    };
    // Row B at 0.5 is 0 V: the middle, 8192 in 14 bits.
    const Case cases[] = {
        { "7-bit", 0, { { 74, 64 } } },
        { "14-bit", 1, { { 10, 64 }, { 42, 0 } } },
        { "NRPN 300", 2, { { 99, 2 }, { 98, 44 }, { 6, 64 }, { 38, 0 } } },
    };
    for (const auto& c : cases)
    {
        test::Host h;
        h.setDeep (djup::ccFormat[1], (float) c.format);
        h.setDeep (djup::nrpn[1], 300.0f);
        h.head.playing = true;
        std::vector<std::pair<int, int>> seen;
        for (const auto& e : run (h, 20000))
            if (e.status == 0xB0 && e.d1 != 5 && e.d1 != 65)
                seen.push_back ({ e.d1, e.d2 });
        EXPECT_EQ (seen, c.controllers) << c.what; // and never resent while unchanged
    }
}

TEST (Engine, PitchBendFollowsTheGlidedVoltage)
{
    test::Host h;
    h.set ("destAB", 3.0f);
    h.set ("a1", 1.0f);
    h.set ("b1", 1.0f); // A + B = 2 V of a 4 V span: the top
    h.head.playing = true;
    std::vector<Event> bends;
    for (const auto& e : run (h, 3000))
        if ((e.status & 0xF0) == 0xE0)
            bends.push_back (e);
    ASSERT_EQ (bends.size(), 1u);
    EXPECT_EQ (bends[0], (Event { 0, 0xE0, 16383 & 0x7F, 16383 >> 7 }));
}

TEST (Engine, PortamentoMovesWithTheChannel)
{
    test::Host h;
    h.set ("portA", 0.5f);
    h.head.playing = true;
    run (h, 12000);
    h.set ("kanal", 4.0f);
    std::vector<Event> porta;
    for (const auto& e : run (h, 12000))
        if ((e.status & 0xF0) == 0xB0 && (e.d1 == 5 || e.d1 == 65))
            porta.push_back (e);
    ASSERT_EQ (porta.size(), 3u);
    EXPECT_EQ (porta[0].status, 0xB0);
    EXPECT_EQ (porta[0].d1, 65);
    EXPECT_EQ (porta[0].d2, 0);
    EXPECT_EQ (porta[1].status, 0xB3);
    EXPECT_EQ (porta[1].d1, 5);
    EXPECT_EQ (porta[1].d2, 64);
    EXPECT_EQ (porta[2].status, 0xB3);
    EXPECT_EQ (porta[2].d2, 127);
}

TEST (Engine, MicrotunedNotesBendFirstAndFlushCentres)
{
    test::Host h;
    h.setDeep (djup::mikrotoner, 1.0f);
    h.setDeep (djup::cent[0], 50.0f); // C: +50 cents
    h.head.playing = true;
    const auto events = run (h, 3000);
    ASSERT_GE (events.size(), 4u);
    // 50 cents are 2048 bend units above the centre.
    EXPECT_EQ (events[2], (Event { 0, 0xE0, 2048 & 0x7F, (2048 + 8192) >> 7 }));
    EXPECT_EQ (events[3], (Event { 0, 0x90, 48, 89 }));
    h.proc.begaran.panik = true;
    const auto after = h.block (64);
    ASSERT_FALSE (after.empty());
    EXPECT_EQ (after[0], (Event { 3000, 0xE0, 0x00, 0x40 }));
}

TEST (Engine, ColdStartDrift)
{
    test::Host h;
    h.set ("kall", 1.0f);
    h.head.playing = true;
    const auto ons = noteOns (run (h, 6000));
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].d1, 48 + 4); // about a third of a volt sharp right after preparation
    const auto drift = torvo::kallDrift (h.panel(), 0.0);
    EXPECT_NEAR (drift.a, 0.25 * (1.0 + 0.4 * std::sin (1.0)), 1e-6);
    EXPECT_NEAR (torvo::kallDrift (h.panel(), 300.0).a, 0.0, 0.001); // settled after ten time constants
}

TEST (Engine, ANotesOnly)
{
    test::Host h;
    h.set ("destB", 1.0f);
    h.set ("destC", 1.0f);
    h.set ("kanal", 2.0f);
    h.set ("t1", 1.0f);
    h.set ("multi", 1.0f);
    h.setDeep (djup::baraANoter, 1.0f);
    h.head.playing = true;
    const auto ons = noteOns (run (h, 6000));
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].status, 0x91);
}

TEST (Engine, TooManyEventsInABlockSilenceItWithoutStuckNotes)
{
    test::Host h (48000.0, 48000, false);
    h.set ("synk", 0.0f);
    h.set ("speed", 1.0f);
    h.set ("x2", 5.0f); // 960 steps a second
    for (int i = 0; i < 12; ++i)
        h.setDeep (djup::studs[i], 8.0f);
    h.setDeep (djup::ackordA, 4.0f);
    h.proc.begaran.startStopp = true;
    Balance balance;
    for (int b = 0; b < 3; ++b)
    {
        const auto out = h.block (48000);
        balance.feed (out);
        EXPECT_LE (out.size(), (size_t) torvo::kMaxEventsPerBlock + 9u * 2u + 20u);
        EXPECT_EQ (balance.open(), 0) << "block " << b;
    }
    EXPECT_EQ (balance.fault, "");
}

TEST (Engine, EveryNoteEnds)
{
    enum Action
    {
        hostStop,
        hostStart,
        jump,
        startStop,
        reset,
        panic,
        presetBlock,
        stepOff,
        channel,
        root,
        release,
        bypass,
        kinds
    };
    std::mt19937 rng (2024);
    for (int round = 0; round < 6; ++round)
    {
        test::Host h;
        test::heavy (h.proc);
        h.set ("speed", 0.9f);
        h.head.playing = true;
        Balance balance;
        for (int e = 0; e < 60; ++e)
        {
            balance.feed (run (h, 1000 + (int) (rng() % 30000), 1 + (int) (rng() % 512)));
            const auto action = (Action) (rng() % kinds);
            bool mustBeSilent = false;
            switch (action)
            {
                case hostStop: h.head.playing = false; break;
                case hostStart: h.head.playing = true; break;
                case jump: h.head.ppq += (double) (rng() % 400) / 10.0; break;
                case startStop: h.proc.begaran.startStopp = true; break;
                case reset: h.proc.begaran.nollstall = true; break;
                case panic:
                    h.proc.begaran.panik = true;
                    mustBeSilent = true;
                    break;
                case presetBlock:
                    h.proc.presetSeq.fetch_add (1);
                    mustBeSilent = true;
                    break;
                case stepOff: h.set ("on" + juce::String (1 + rng() % 12), (float) (rng() % 2)); break;
                case channel: h.set ("kanal", (float) (1 + rng() % 16)); break;
                case root: h.set ("grund", (float) (24 + rng() % 72)); break;
                case release:
                    h.proc.releaseResources();
                    h.proc.prepareToPlay (h.sampleRate, h.maxBlock);
                    break;
                case bypass:
                {
                    juce::AudioBuffer<float> view (h.audio.getArrayOfWritePointers(), 2, 256);
                    h.midi.clear();
                    h.proc.processBlockBypassed (view, h.midi);
                    std::vector<Event> out;
                    for (const auto m : h.midi)
                        out.push_back ({ h.now + m.samplePosition, m.data[0], m.data[1], m.data[2] });
                    h.now += 256;
                    balance.feed (out);
                    ASSERT_EQ (balance.open(), 0) << "bypass, round " << round;
                    break;
                }
                case kinds: break;
            }
            const auto next = h.block (64);
            balance.feed (next);
            // Whenever the sequence is not running, nothing may be left sounding.
            if (mustBeSilent || ! h.motor().running)
            {
                ASSERT_EQ (balance.open(), 0) << "action " << action << ", round " << round << ", event " << e;
            }
            if (action == presetBlock)
                h.proc.presetSeq.fetch_add (1);
            ASSERT_EQ (balance.fault, "") << "round " << round;
        }
        h.head.playing = false;
        balance.feed (h.block (64));
        EXPECT_EQ (balance.open(), 0);
    }
}

TEST (RealTime, RunningHeavySequenceNeverAllocates)
{
    if (! rt::hooked())
        GTEST_SKIP();
    test::Host h;
    test::heavy (h.proc);
    h.set ("speed", 0.9f);
    h.head.playing = true;
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    h.proc.processBlock (audio, midi);
    int64_t allocations = 0, events = 0;
    for (int b = 0; b < 800; ++b)
    {
        midi.clear();
        if (b == 700)
            h.proc.begaran.panik = true;
        rt::Watch w;
        h.proc.processBlock (audio, midi);
        allocations += w.allocations() + w.locks();
        events += midi.getNumEvents();
        h.head.ppq += 512 * 120.0 / (60.0 * 48000.0);
    }
    EXPECT_GT (events, 800);
    EXPECT_EQ (allocations, 0);
}
