#include "alloc_hook.h"
#include "host.h"
#include "presets/Presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace djup = torvo::djup;

namespace
{
juce::String stateText (TorvoProcessor& p)
{
    return p.parameters.copyState().toXmlString();
}

// Watches every parameter write: how many, whether each was one gesture, and
// whether the preset bracket was odd while it happened.
struct Watcher : juce::AudioProcessorParameter::Listener
{
    TorvoProcessor& proc;
    int changes = 0, deepChanges = 0, gestures = 0, outsideBracket = 0;
    explicit Watcher (TorvoProcessor& p) : proc (p)
    {
        for (auto* param : p.getParameters())
            param->addListener (this);
    }
    ~Watcher() override
    {
        for (auto* param : proc.getParameters())
            param->removeListener (this);
    }
    void parameterValueChanged (int index, float) override
    {
        ++changes;
        deepChanges += index >= torvo::kForstaDeep ? 1 : 0;
        outsideBracket += proc.presetSeq.load() % 2 == 0 ? 1 : 0;
    }
    void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }
};
} // namespace

TEST (ApplyPreset, OutOfRangeChangesNothing)
{
    test::Host h;
    const auto before = stateText (h.proc);
    for (int index : { -1, 1024, 5000 })
    {
        h.proc.applyPreset (index);
        EXPECT_EQ (stateText (h.proc), before);
        EXPECT_EQ (h.proc.presetSeq.load(), 0);
        EXPECT_EQ (h.proc.currentProgram.load(), -1);
    }
}

TEST (ApplyPreset, FactoryEntries)
{
    test::Host h;
    h.set ("k7", 2.0f);
    h.proc.applyPreset (2); // "Glapp i torvon": step 4 cabled to STEP IN
    EXPECT_FLOAT_EQ (test::plain (h.proc, "k4"), 1.0f);
    EXPECT_FLOAT_EQ (test::plain (h.proc, "k7"), 0.0f);
    EXPECT_FLOAT_EQ (test::plain (h.proc, "slapPa"), 1.0f);
    EXPECT_EQ (h.proc.currentProgram.load(), 2);

    h.proc.applyPreset (29); // "Portamento-glid"
    EXPECT_FLOAT_EQ (test::plain (h.proc, "speed"), 0.5625f);
    EXPECT_EQ (torvo::kSynkNamn[torvo::speedIndex (test::plain (h.proc, "speed"))], std::string ("1/8T"));
    EXPECT_FLOAT_EQ (test::plain (h.proc, "synk"), 1.0f);
    EXPECT_FLOAT_EQ (test::plain (h.proc, "duty"), 0.9f);
    EXPECT_FLOAT_EQ (test::plain (h.proc, "slapPa"), 0.0f); // no drag anywhere
    EXPECT_FLOAT_EQ (test::plain (h.proc, "tidPa"), 0.0f);  // every length nominal
    EXPECT_FLOAT_EQ (test::plain (h.proc, "tidLas"), 1.0f);
    EXPECT_FLOAT_EQ (test::plain (h.proc, "clockDepth"), 1.0f);

    h.proc.applyPreset (20); // "Kraftverk": 15 semitones clamp to the top of the knob
    EXPECT_FLOAT_EQ (test::plain (h.proc, "a10"), 1.0f);
    EXPECT_FLOAT_EQ (test::plain (h.proc, "a2"), 1.0f);
    EXPECT_FLOAT_EQ (test::plain (h.proc, "a3"), 0.5f + 7.0f / 24.0f);
    EXPECT_EQ (h.proc.getProgramName (0), juce::String::fromUTF8 ("MINIMAL \xC2\xB7 Dimmaig tegel"));
}

TEST (ApplyPreset, BankEntryWithAClockPatch)
{
    // Theme 11 with form 1 patches C into x2-VOLT.
    const int index = 32 + 16 * 11 + 1;
    const auto& e = torvo::presets()[(size_t) index];
    ASSERT_EQ (e.ctill, 2);
    test::Host h;
    h.set ("lin", 3.0f);
    h.set ("clockSource", 2.0f);
    h.set ("range5", 1.0f);
    h.proc.applyPreset (index);
    EXPECT_FLOAT_EQ (test::plain (h.proc, "ctill"), 2.0f);
    EXPECT_FLOAT_EQ (test::plain (h.proc, "clockDepth"), 0.2f);
    EXPECT_FLOAT_EQ (test::plain (h.proc, "lin"), 0.0f);
    EXPECT_FLOAT_EQ (test::plain (h.proc, "clockSource"), 0.0f);
    EXPECT_FLOAT_EQ (test::plain (h.proc, "range5"), 0.0f);
    for (int i = 1; i <= 12; ++i)
        EXPECT_FLOAT_EQ (test::plain (h.proc, "on" + juce::String (i)), ((e.onMask >> (i - 1)) & 1) != 0 ? 1.0f : 0.0f);
}

TEST (ApplyPreset, PatternSettingsReturnToDefaultsAndTheSetUpStays)
{
    test::Host h;
    const std::pair<int, float> pattern[] = { { djup::mutation, 50 },     { djup::skala, 3 },
                                              { djup::chans[0], 20 },     { djup::modul (0).typ, 4 },
                                              { djup::kedjeplats[7], 2 }, { djup::riktning, 2 } };
    const std::pair<juce::String, float> kept[] = { { torvo::deepId (djup::klockaIn), 1 },
                                                    { torvo::deepId (djup::utseende), 2 },
                                                    { torvo::deepId (djup::utKanal[2]), 7 },
                                                    { torvo::deepId (djup::extraCc[3]), 30 },
                                                    { torvo::deepId (djup::navSektion[3]), 1 },
                                                    { torvo::deepId (djup::dawRutnat), 0 },
                                                    { torvo::deepId (djup::baraANoter), 1 },
                                                    { "t3", 1 },
                                                    { "destB", 1 },
                                                    { "grund", 60 },
                                                    { "kanal", 5 },
                                                    { "multi", 1 },
                                                    { "vard", 0 },
                                                    { "keyboard", 1 } };
    for (const auto& [m, v] : pattern)
        h.setDeep (m, v);
    for (const auto& [id, v] : kept)
        h.set (id, v);
    h.proc.applyPreset (100);
    for (const auto& [m, v] : pattern)
        EXPECT_FLOAT_EQ (test::plain (h.proc, torvo::deepId (m)), (float) torvo::spec (m).def) << m;
    for (const auto& [id, v] : kept)
        EXPECT_FLOAT_EQ (test::plain (h.proc, id), v) << id;
}

TEST (ApplyPreset, OneBracketedGesturePerWriteAndNoNeedlessDeepWrites)
{
    test::Host h;
    Watcher w (h.proc);
    h.proc.applyPreset (40);
    EXPECT_EQ (w.deepChanges, 0); // every deep value was already at its default
    EXPECT_GT (w.changes, 60);
    EXPECT_EQ (w.gestures, w.changes);
    EXPECT_EQ (w.outsideBracket, 0);
    EXPECT_EQ (h.proc.presetSeq.load(), 2);
}

TEST (ApplyPreset, RestartsARunningSequenceAndGoesHome)
{
    test::Host h (48000.0, 512, false); // the free clock: the start is step 1
    h.set ("kryp", 1.0f);
    h.proc.begaran.startStopp = true;
    for (int b = 0; b < 600; ++b)
        h.block (512);
    ASSERT_NE (h.motor().creepB[0], 0.0f);
    h.proc.applyPreset (9);
    const auto out = h.block (512);
    EXPECT_FLOAT_EQ (h.motor().creepB[0], 0.0f);
    EXPECT_EQ (h.motor().step, 0);
    ASSERT_FALSE (out.empty());
    bool noteAtStart = false;
    for (const auto& e : out)
        noteAtStart = noteAtStart || ((e.status & 0xF0) == 0x90 && e.sample == h.now - 512);
    EXPECT_TRUE (noteAtStart); // restarted from the first step of the new pattern
}

// A host may change the program from its audio thread. That must not build the bank: in a
// process of its own, where nothing has built it yet, a fresh processor takes a family entry
// (made from a themed one) on another thread without one allocation, and ends up where the
// same change on the message thread leads.
TEST (ApplyPreset, AProgramChangeOnAnotherThreadNeedsNoBank)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            const int index = 32 + 16 * 16 + 32 * 5 + 21;
            test::Host h;
            int64_t allocations = -1;
            std::thread audio ([&] {
                rt::Watch w;
                h.proc.setCurrentProgram (index);
                allocations = w.allocations();
            });
            audio.join();
            test::Host ref;
            ref.proc.applyPreset (index);
            const bool same = stateText (h.proc) == stateText (ref.proc) && h.proc.getCurrentProgram() == index;
            std::fprintf (stderr, "allocations %lld, same %d\n", (long long) allocations, same ? 1 : 0);
            std::_Exit (same && (allocations == 0 || ! rt::hooked()) ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "allocations");
}

namespace
{
// What a block plays by: the panel and the deep values it last took.
std::vector<double> spelat (test::Host& h)
{
    std::vector<double> v;
    for (const auto& falt : test::panelFalt (h.panel()))
        v.push_back (falt.second);
    v.insert (v.end(), std::begin (h.performance().deep), std::end (h.performance().deep));
    return v;
}

std::vector<float> varden (TorvoProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (static_cast<juce::RangedAudioParameter*> (param)->convertFrom0to1 (param->getValue()));
    return v;
}
} // namespace

// A program change on the host's thread and a state load on the message thread at once, while
// blocks run: every block plays one whole program or state, and the parameters end as one.
TEST (Writers, ProgramsAndStatesFromTwoThreadsNeverMix)
{
    const int program[2] = { 7, 300 };
    juce::MemoryBlock state[2];
    std::vector<std::vector<double>> hela;
    std::vector<std::vector<float>> slut;
    for (int i = 0; i < 2; ++i)
    {
        test::Host p;
        p.proc.applyPreset (program[i]);
        p.block (64);
        hela.push_back (spelat (p));
        slut.push_back (varden (p.proc));

        // Only what a program writes differs, so a program over either state is that program.
        test::Host s;
        s.proc.applyPreset (program[1 - i]);
        s.set ("a1", 0.11f + 0.2f * (float) i);
        s.setDeep (djup::mutation, 30.0f + (float) i);
        s.proc.getStateInformation (state[i]);
        test::Host t;
        t.proc.setStateInformation (state[i].getData(), (int) state[i].getSize());
        t.block (64);
        hela.push_back (spelat (t));
        slut.push_back (varden (t.proc));
    }

    test::Host h;
    h.proc.applyPreset (program[0]);
    h.block (64);
    std::atomic<int> writers { 2 };
    std::thread programs ([&] {
        for (int n = 0; n < 150; ++n)
            h.proc.setCurrentProgram (program[n % 2]);
        --writers;
    });
    std::thread states ([&] {
        for (int n = 0; n < 150; ++n)
            h.proc.setStateInformation (state[n % 2].getData(), (int) state[n % 2].getSize());
        --writers;
    });
    int blocks = 0, taken = 0, mixed = 0;
    int64_t allocations = 0, locks = 0;
    std::thread audio ([&] {
        juce::AudioBuffer<float> view (h.audio.getArrayOfWritePointers(), 2, 64);
        while (writers.load() > 0)
        {
            h.midi.clear();
            const int seq = h.proc.presetSeq.load();
            {
                rt::Watch w;
                h.proc.processBlock (view, h.midi);
                allocations += w.allocations();
                locks += w.locks();
            }
            ++blocks;
            // A block that met a writer plays nothing; only one that took the values is judged.
            if (seq % 2 != 0 || h.proc.presetSeq.load() != seq)
                continue;
            ++taken;
            mixed += std::find (hela.begin(), hela.end(), spelat (h)) == hela.end() ? 1 : 0;
        }
    });
    programs.join();
    states.join();
    audio.join();

    RecordProperty ("blocks", blocks);
    RecordProperty ("taken", taken);
    EXPECT_EQ (mixed, 0) << "of " << taken << " blocks that took the values, " << blocks << " in all";
    EXPECT_GT (taken, 100);
    EXPECT_NE (std::find (slut.begin(), slut.end(), varden (h.proc)), slut.end());
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

// Every writer of many values at once brackets them once; a timer tick with nothing waiting
// leaves the counter alone.
TEST (Writers, EachWritesInsideOneBracket)
{
    juce::MemoryBlock saved;
    {
        test::Host s;
        s.proc.applyPreset (9);
        s.proc.getStateInformation (saved);
    }
    const struct
    {
        const char* name;
        std::function<void (TorvoProcessor&)> write;
    } writers[] = {
        { "program", [] (TorvoProcessor& p) { p.applyPreset (12); } },
        { "state", [&saved] (TorvoProcessor& p) { p.setStateInformation (saved.getData(), (int) saved.getSize()); } },
        { "dice", [] (TorvoProcessor& p) { p.slumpa (4); } },
        { "learned",
          [] (TorvoProcessor& p) {
              p.inlarning.karta[5] = 0;
              p.inlarning.varde[5] = 90;
              p.inlarning.karta[6] = 1;
              p.inlarning.varde[6] = 20;
              p.timerCallback();
          } },
        { "recorded",
          [] (TorvoProcessor& p) {
              p.inspelning.noter[2] = 60;
              p.inspelning.noter[14] = 70;
              p.timerCallback();
          } },
        { "idle tick", [] (TorvoProcessor& p) { p.timerCallback(); } },
        { "one learned value",
          [] (TorvoProcessor& p) {
              p.inlarning.karta[5] = 0;
              p.inlarning.varde[5] = 90;
              p.timerCallback();
          } },
    };
    for (const auto& w : writers)
    {
        test::Host h;
        Watcher watch (h.proc);
        w.write (h.proc);
        const bool idle = std::string (w.name) == "idle tick";
        // One value alone is never half read: it takes its turn without the counter, so that a
        // block keeps its notes while a learned knob turns.
        const bool ensam = std::string (w.name) == "one learned value";
        EXPECT_EQ (watch.changes > 1, ! idle && ! ensam) << w.name;
        EXPECT_EQ (watch.changes == 1, ensam) << w.name;
        EXPECT_EQ (watch.outsideBracket, ensam ? 1 : 0) << w.name;
        EXPECT_EQ (h.proc.presetSeq.load(), idle || ensam ? 0 : 2) << w.name;
    }
}

// A writer that starts another on its own thread stays one bracket; one on another thread waits.
TEST (Writers, ANestedTurnJoinsTheOuterAndAnotherThreadWaits)
{
    std::atomic<int> seq { 0 };
    torvo::Skrivtur tur (seq);
    std::atomic<bool> andraSkrev { false };
    std::thread andra;
    {
        const torvo::Skrivning yttre (tur);
        {
            const torvo::Skrivning inre (tur);
            EXPECT_EQ (seq.load(), 1);
        }
        EXPECT_EQ (seq.load(), 1);
        andra = std::thread ([&] {
            const torvo::Skrivning egen (tur);
            andraSkrev = true;
        });
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        EXPECT_FALSE (andraSkrev.load());
    }
    andra.join();
    EXPECT_TRUE (andraSkrev.load());
    EXPECT_EQ (seq.load(), 4);
}
