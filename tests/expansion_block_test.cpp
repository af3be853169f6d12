/*
 * Checks the note quantiser, the modulation modules and the step mechanics of the engine.
 * Quantiser, module and magnet rules are called directly and held against hand-worked tables or a
 * plain search; the rest goes through a test host. Such a test sets knobs and deep parameters,
 * starts the host or free clock, renders a whole number of steps and sorts the note-ons by step.
 * Random mechanics are tested by fixed seeds, by share limits, and by a model that repeats the
 * generator draw for draw, so the number and order of draws matter as much as their values.
 */
#include "host.h"

#include "engine/Expansion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace djup = torvo::djup;

using test::Event;
using test::noteOns;
using test::run;

namespace
{

// Host-synced at 120 bpm with SPEED on 1/32: a row A step every 3000 samples.
constexpr int64_t kStep = 3000;

// Starts the transport as well, so callers make their other settings first and the first step
// already plays with them. At 48000 Hz and 120 bpm a beat is 24000 samples, and a 1/32 is an
// eighth of that: the 3000 of kStep.
void fastGrid (test::Host& h)
{
    h.set ("speed", 0.9f);
    h.head.playing = true;
}

// Free clock at SPEED 1 (30 steps a second), started by hand, so that the tempo factor acts.
constexpr int64_t kFreeStep = 1600;

// At 48000 Hz, 30 steps a second make the 1600 samples of kFreeStep. The tests that call this
// build their Host with false as third argument, and use it where step lengths have to change,
// which a fixed host grid would hide.
void freeClock (test::Host& h)
{
    h.set ("synk", 0.0f);
    h.set ("speed", 1.0f);
    h.proc.begaran.startStopp = true;
}

// The note-ons of a host-synced render, by row A step; each step must be on the grid.
std::map<int64_t, std::vector<Event>> byStep (const std::vector<Event>& events, int64_t step)
{
    // The division puts samples 0 to 2999 into step 0 and 3000 into step 1 when the step is 3000,
    // so extra ratchets land with their own step. A silent step gets no key at all, and callers
    // have to look steps up with find.
    std::map<int64_t, std::vector<Event>> out;
    for (const auto& e : noteOns (events))
        out[e.sample / step].push_back (e);
    return out;
}

// The one note each step played, or -1 where it stayed silent.
std::vector<int> notePerStep (const std::vector<Event>& events, int64_t step, int64_t count)
{
    // Starting from -1 lets silent steps show up without a lookup, since byStep leaves them out.
    std::vector<int> notes ((size_t) count, -1);
    for (const auto& [k, ons] : byStep (events, step))
    {
        // A note at or past the last wanted step would otherwise write beyond the end of notes.
        if (k >= count)
            continue;
        // These are EXPECTs, so a step with two notes is reported and the first one is still
        // stored. front() has something to return because byStep makes a key by adding a note to
        // it.
        EXPECT_EQ (ons.size(), 1u) << "step " << k;
        EXPECT_EQ (ons.front().sample % step, 0) << "step " << k;
        notes[(size_t) k] = ons.front().d1;
    }
    return notes;
}

// Gives one gap fewer than there are note-ons, and an empty list for none or one. The gaps equal
// step lengths as long as each step plays exactly one note.
std::vector<int64_t> intervals (const std::vector<Event>& events)
{
    const auto ons = noteOns (events);
    std::vector<int64_t> out;
    for (size_t k = 1; k < ons.size(); ++k)
        out.push_back (ons[k].sample - ons[k - 1].sample);
    return out;
}

// The generator as documented: xorshift 13, 17, 5; the top 24 bits as a fraction.
struct Xorshift
{
    // A state of zero would stay zero for good, as shifts and exclusive-ors of zero give zero, so
    // seeds used with this model must not be 0.
    uint32_t x;
    float next()
    {
        // The three shifts have to run in this order to give the same sequence. From x = 1 they
        // make 8193, then 8193 again, then 270369.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Dropping the low 8 bits leaves a number a float holds exactly, so the result runs from 0
        // to just under 1. A state of 0x80000000 gives 8388608 / 16777216 = 0.5.
        return (float) (x >> 8) / 16777216.0f;
    }
};

// Returns a copy, so a test can change single entries and pass the whole table to the quantiser
// without building a host.
std::vector<int> deepDefaults()
{
    const torvo::MidiEngine fresh; // a new engine holds every deep default
    return std::vector<int> (std::begin (fresh.deep), std::end (fresh.deep));
}

// Nearest member of the pitch-class set to the clamped note, the lower one on a tie.
int nearestMember (int note, const std::set<int>& classes)
{
    // Clamping comes before the search, so a note of 140 is measured from 127.
    const int n = std::clamp (note, 0, 127);
    // With no classes there is nothing to snap to, and the clamped note is the answer.
    if (classes.empty())
        return n;
    int best = -1;
    // Goes upwards and replaces the best only when strictly nearer, which is what keeps the lower
    // note on a tie: with class 0 alone, 66 is six away from both 60 and 72, and 60 stays.
    for (int m = 0; m <= 127; ++m)
        if (classes.count (m % 12) != 0 && (best < 0 || std::abs (m - n) < std::abs (best - n)))
            best = m;
    return best;
}

// The remainder folds classes past the octave back: the major seventh, 11, on tonic 2 becomes 13 %
// 12 = 1, so C# belongs to D major.
std::set<int> transposed (const std::vector<int>& intervalsAboveTonic, int tonic)
{
    std::set<int> out;
    for (const int i : intervalsAboveTonic)
        out.insert ((i + tonic) % 12);
    return out;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Quantiser

TEST (ExpansionScale, EveryScaleTonicAndNoteSnapsToTheNearestScaleNote)
{
    // Steps are relative to the tonic, so one list serves all twelve tonics through transposed.
    struct Scale
    {
        const char* name;
        std::vector<int> steps; // semitones above the tonic
    };
    // Written from the musical definitions; index 10 is a custom scale built from the per-class switches.
    const Scale scales[] = {
        { "Chromatic", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { "Minor", { 0, 2, 3, 5, 7, 8, 10 } },
        { "Major", { 0, 2, 4, 5, 7, 9, 11 } },
        { "Pentatonic", { 0, 3, 5, 7, 10 } }, // the minor form
        { "Phrygian", { 0, 1, 3, 5, 7, 8, 10 } },
        { "Dorian", { 0, 2, 3, 5, 7, 9, 10 } },
        { "Harmonic min", { 0, 2, 3, 5, 7, 8, 11 } },
        { "Hirajoshi", { 0, 2, 3, 7, 8 } },
        { "Hijaz", { 0, 1, 4, 5, 7, 8, 10 } },
        { "Whole tone", { 0, 2, 4, 6, 8, 10 } },
        { "Custom", { 1, 6, 11 } },
    };
    // One table is changed in place for all scales, so whatever a scale sets must be set or
    // cleared again for the next.
    auto deep = deepDefaults();
    // No note is held here, so the result rests on scale and tonic alone.
    int held[128] {};
    std::string faults;
    int checked = 0;
    for (int s = 0; s < 11; ++s)
    {
        // The row number is also the value given to the engine, so the rows above must stay in the
        // engine's scale order.
        deep[djup::skala] = s;
        // The switches are cleared for the named scales too; those have to give their notes
        // without them.
        for (int i = 0; i < 12; ++i)
            deep[(size_t) djup::egenTon[i]] = 0;
        if (s == 10)
            for (const int i : scales[s].steps)
                deep[(size_t) djup::egenTon[i]] = 1;
        for (int tonic = 0; tonic < 12; ++tonic)
        {
            deep[djup::tonart] = tonic;
            const auto classes = transposed (scales[s].steps, tonic);
            // Runs three notes past either end of the MIDI range, 134 notes in all, so that the
            // clamping is covered as well.
            for (int note = -3; note <= 130; ++note)
            {
                const int want = nearestMember (note, classes);
                const int got = torvo::Expansion::quantize (note, deep.data(), held);
                ++checked;
                // Wrong notes are gathered in one text instead of failing one by one, as there are
                // 17688 comparisons. The length is tested before adding, so the text can pass 400
                // characters by one entry.
                if (got != want && faults.size() < 400)
                    faults += std::string (scales[s].name) + " tonic " + std::to_string (tonic) + " note "
                              + std::to_string (note) + ": " + std::to_string (got) + " not " + std::to_string (want)
                              + "\n";
            }
        }
    }
    // An empty fault text would also come from loops that never ran; the count rules that out.
    EXPECT_EQ (checked, 11 * 12 * 134);
    EXPECT_EQ (faults, "");
}

// The answers here are worked by hand and don't pass through nearestMember, so a mistake shared by
// that helper and the engine would still show. Example: D major has B and C# but no C, so 60 lies
// one away from both 59 and 61 and goes down to 59.
TEST (ExpansionScale, NamedCases)
{
    struct Case
    {
        const char* what;
        int scale, tonic;
        std::vector<int> custom; // classes switched on for Custom
        bool follow;
        // Note numbers, of which the class counts: 40, 55 and 72 are E, G and C, so 63 goes to 64
        // although that key is not held.
        std::vector<int> held;
        int note, want;
    };
    const Case cases[] = {
        { "Major C, C# goes down to C", 2, 0, {}, false, {}, 61, 60 },
        { "Major C, F# goes down to F", 2, 0, {}, false, {}, 66, 65 },
        { "Major D, C# belongs", 2, 2, {}, false, {}, 61, 61 },
        { "Major D, C ties down to B", 2, 2, {}, false, {}, 60, 59 },
        { "held C E G, D ties down to C", 2, 2, {}, true, { 60, 64, 67 }, 62, 60 },
        { "held C E G, D# goes to E", 2, 2, {}, true, { 60, 64, 67 }, 63, 64 },
        { "held in other octaves count by class", 0, 5, {}, true, { 40, 55, 72 }, 63, 64 },
        { "held notes ignored when not followed", 2, 0, {}, false, { 60, 64, 67 }, 63, 62 },
        { "followed but nothing held: the scale", 2, 0, {}, true, {}, 63, 62 },
        { "Custom C only, F# ties down", 10, 0, { 0 }, false, {}, 66, 60 },
        { "Custom C only, G goes up", 10, 0, { 0 }, false, {}, 67, 72 },
        { "Custom C only, top clamps to the C below", 10, 0, { 0 }, false, {}, 127, 120 },
        { "Custom C only, below the range", 10, 0, { 0 }, false, {}, -7, 0 },
        { "Custom C only, tonic moves it", 10, 3, { 0 }, false, {}, 60, 63 },
        { "Chromatic clamps high", 0, 0, {}, false, {}, 140, 127 },
    };
    for (const auto& c : cases)
    {
        // Taken afresh for each case, so no switch, tonic or follow setting carries over from the
        // one before.
        auto deep = deepDefaults();
        deep[djup::skala] = c.scale;
        deep[djup::tonart] = c.tonic;
        deep[djup::foljAckord] = c.follow ? 1 : 0;
        if (c.scale == 10)
        {
            for (int i = 0; i < 12; ++i)
                deep[(size_t) djup::egenTon[i]] = 0;
            for (const int i : c.custom)
                deep[(size_t) djup::egenTon[i]] = 1;
        }
        int held[128] {};
        for (const int n : c.held)
            held[n] = 1;
        EXPECT_EQ (torvo::Expansion::quantize (c.note, deep.data(), held), c.want) << c.what;
    }
}

// The tonic is set away from 0 to show that an empty scale doesn't shift notes either. ASSERT
// stops at the first wrong note, as the other 127 would most likely repeat the message.
TEST (ExpansionScale, EmptyCustomScaleLeavesNotesAlone)
{
    auto deep = deepDefaults();
    deep[djup::skala] = 10;
    deep[djup::tonart] = 4;
    for (int i = 0; i < 12; ++i)
        deep[(size_t) djup::egenTon[i]] = 0;
    int held[128] {};
    for (int note = 0; note <= 127; ++note)
        ASSERT_EQ (torvo::Expansion::quantize (note, deep.data(), held), note);
}

TEST (ExpansionScale, PlayedNotesAreQuantised)
{
    // GRUNDTON 60: a knob at 0.5 + k/24 asks for note 60 + k.
    const int asked[12] = { 1, 6, 3, -1, 0, 8, 10, -6, 11, 2, 4, 5 };
    test::Host h;
    // The knob spans 24 semitones around the root, so 0.5 + 1/24 asks for 61. In D major that is
    // C# and stays, while the 60 asked by step 5 lies between 59 and 61 and drops to 59.
    h.set ("grund", 60.0f);
    for (int i = 0; i < 12; ++i)
        h.set ("a" + juce::String (i + 1), 0.5f + (float) asked[i] / 24.0f);
    h.setDeep (djup::skala, 2);  // Major
    h.setDeep (djup::tonart, 2); // on D
    const auto major = transposed ({ 0, 2, 4, 5, 7, 9, 11 }, 2);
    h.head.playing = true;
    const auto ons = noteOns (run (h, 12 * 6000));
    // ASSERT, because the loop below reads twelve entries. SPEED is left alone here, and the
    // twelve notes in 12 * 6000 samples need steps of 6000, not kStep.
    ASSERT_EQ (ons.size(), 12u);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ (ons[i].d1, nearestMember (60 + asked[i], major)) << "step " << i + 1;
}

// ---------------------------------------------------------------------------------------------
// Modules and sources

TEST (ExpansionModules, EachTypeForItsInputs)
{
    struct In
    {
        // The numbers x1 and x2 are the module's two inputs, steps the step count handed to it;
        // the periodic types, such as S+H, Switch and Divide, go by that count.
        float x1, x2;
        int64_t steps;
        float want;
    };
    struct Case
    {
        const char* what;
        int type, out;
        std::vector<In> sequence; // one module's successive steps, its state carried along
        // How many random numbers one call may take: 1 for Probability and Random, 0 for the
        // others.
        int drawsPerStep;
    };
    // The target matters to Divide and Multiply, which give a tempo amount in place of a level
    // when the out is clock.
    constexpr int pitch = 1, velocity = 2, clock = 5;
    const float log2of5 = 2.32192809f;
    // Where a period P is used, the values fit P = 2 + 6 x In 2, rounded: 0 gives 2, 0.34 gives 4,
    // 0.5 gives 5 and 1 gives 8. So Divide on Clock with both inputs at 1 is -0.5 x log2 8 = -1.5.
    // Slew at In 2 = 0 goes 0.05, then 0.05 + 0.05 x 0.95 = 0.0975.
    const Case cases[] = {
        { "Attenuate passes In 1", 0, pitch, { { 0.3f, 0.9f, 0, 0.3f } }, 0 },
        { "Mixer averages", 1, pitch, { { 0.2f, 0.6f, 0, 0.4f } }, 0 },
        { "Invert", 2, pitch, { { 0.25f, 0.0f, 0, 0.75f } }, 0 },
        { "Slew, In 2 = 0: 5 % of the way each step",
          3,
          pitch,
          { { 1.0f, 0.0f, 0, 0.05f },
            { 1.0f, 0.0f, 1, 0.0975f },
            { 1.0f, 0.0f, 2, 0.142625f },
            { 0.0f, 0.0f, 3, 0.13549375f } },
          0 },
        { "Slew, In 2 = 1: 85 % of the way",
          3,
          pitch,
          { { 1.0f, 1.0f, 0, 0.85f }, { 1.0f, 1.0f, 1, 0.9775f }, { 0.0f, 1.0f, 2, 0.146625f } },
          0 },
        { "Compare: In 2 below In 1",
          4,
          pitch,
          { { 0.6f, 0.4f, 0, 1.0f }, { 0.4f, 0.6f, 0, 0.0f }, { 0.5f, 0.5f, 0, 0.0f } },
          0 },
        { "AND at one half",
          5,
          pitch,
          { { 0.5f, 0.5f, 0, 1.0f }, { 0.5f, 0.49f, 0, 0.0f }, { 0.49f, 0.9f, 0, 0.0f } },
          0 },
        { "OR", 6, pitch, { { 0.49f, 0.49f, 0, 0.0f }, { 0.5f, 0.0f, 0, 1.0f }, { 0.0f, 0.7f, 0, 1.0f } }, 0 },
        { "XOR",
          7,
          pitch,
          { { 0.5f, 0.5f, 0, 0.0f }, { 0.6f, 0.1f, 0, 1.0f }, { 0.1f, 0.6f, 0, 1.0f }, { 0.1f, 0.1f, 0, 0.0f } },
          0 },
        { "S+H, In 2 = 0: period 2",
          8,
          pitch,
          { { 0.3f, 0.0f, 0, 0.3f }, { 0.7f, 0.0f, 1, 0.3f }, { 0.9f, 0.0f, 2, 0.9f }, { 0.1f, 0.0f, 3, 0.9f } },
          0 },
        { "S+H, In 2 = 0.5: period 5",
          8,
          pitch,
          { { 0.1f, 0.5f, 0, 0.1f }, { 0.2f, 0.5f, 1, 0.1f }, { 0.4f, 0.5f, 4, 0.1f }, { 0.6f, 0.5f, 5, 0.6f } },
          0 },
        { "Switch: In 1 on even steps, In 2 on odd",
          9,
          pitch,
          { { 0.2f, 0.8f, 0, 0.2f }, { 0.2f, 0.8f, 1, 0.8f }, { 0.2f, 0.8f, 7, 0.8f }, { 0.2f, 0.8f, 10, 0.2f } },
          0 },
        { "Quantize to twelfths, halves away from zero",
          10,
          pitch,
          { { 0.125f, 0.0f, 0, 2.0f / 12.0f },
            { 0.3f, 0.0f, 0, 4.0f / 12.0f },
            { 0.04f, 0.0f, 0, 0.0f },
            { 1.0f, 0.0f, 0, 1.0f } },
          0 },
        { "Divide: In 1 once per period",
          11,
          pitch,
          { { 0.6f, 0.0f, 0, 0.6f },
            { 0.6f, 0.0f, 1, 0.0f },
            { 0.6f, 0.0f, 2, 0.6f },
            { 0.6f, 1.0f, 4, 0.0f },
            { 0.6f, 1.0f, 8, 0.6f } },
          0 },
        { "Divide on Clock: minus half In 1 x log2 P",
          11,
          clock,
          { { 1.0f, 1.0f, 0, -1.5f }, { 0.5f, 0.0f, 1, -0.25f }, { 0.8f, 0.5f, 3, -0.4f * log2of5 } },
          0 },
        { "Multiply: fractional part of In 1 x P",
          12,
          velocity,
          { { 0.3f, 0.0f, 0, 0.6f }, { 0.3f, 1.0f, 1, 0.4f }, { 0.75f, 0.34f, 2, 0.0f }, { 0.5f, 0.5f, 3, 0.5f } },
          0 },
        { "Multiply on Clock: half In 1 x log2 P",
          12,
          clock,
          { { 1.0f, 1.0f, 0, 1.5f }, { 0.5f, 0.0f, 5, 0.25f }, { 0.8f, 0.5f, 2, 0.4f * log2of5 } },
          0 },
        { "Probability: 1 when the draw is below In 1",
          13,
          pitch,
          { { 0.5f, 0.0f, 0, 1.0f }, { 0.4f, 0.0f, 1, 0.0f }, { 0.3f, 0.9f, 2, 0.0f } },
          1 },
        { "Random: In 1 x the draw", 14, pitch, { { 0.5f, 0.0f, 0, 0.2f }, { 1.0f, 0.3f, 1, 0.4f } }, 1 },
    };
    // Some types have two cases, so the distinct type numbers are collected to prove at the end
    // that all 15 were tried.
    std::set<int> types;
    for (const auto& c : cases)
    {
        types.insert (c.type);
        // Lives outside the inner loop so that Slew and S+H find what they stored at the step
        // before, and starts at 0 for each case.
        float state = 0.0f;
        for (size_t k = 0; k < c.sequence.size(); ++k)
        {
            const auto& in = c.sequence[k];
            int draws = 0;
            // The draw is fixed at 0.4, which makes the random types exact: Probability gives 1
            // for an input of 0.5 but 0 for 0.4, since equal is not below, and Random turns 0.5
            // into 0.2.
            const float got = torvo::Expansion::module (c.type, c.out, in.x1, in.x2, in.steps, state, [&draws] {
                ++draws;
                return 0.4f;
            });
            EXPECT_NEAR (got, in.want, 1e-5) << c.what << ", input " << k;
            // One draw too many or too few would shift all later values of a seeded run, so the
            // count is held as strictly as the result.
            EXPECT_EQ (draws, c.drawsPerStep) << c.what << ", input " << k;
        }
    }
    EXPECT_EQ (types.size(), 15u);
}

namespace
{
// Inputs are source numbers with 0 for OFF, out is the target number with 0 for OFF, and depth is
// in percent with its sign.
struct ModuleRow
{
    int in1, in2, type, out, depth;
};

// Writes all five settings of module j, counted from 0, so nothing of an earlier patch in that
// slot remains.
void patch (test::Host& h, int j, const ModuleRow& m)
{
    const auto modul = djup::modul (j);
    h.setDeep (modul.in1, (float) m.in1);
    h.setDeep (modul.in2, (float) m.in2);
    h.setDeep (modul.typ, (float) m.type);
    h.setDeep (modul.ut, (float) m.out);
    h.setDeep (modul.djup, (float) m.depth);
}
} // namespace

TEST (ExpansionSources, EachSourceAtTheRowAStep)
{
    // C at full makes the base velocity 127; an Attenuate module at depth -100 on Velocity
    // then plays 127 - 100 x source, so every note carries its step's source value.
    float a[12], b[12];
    for (int i = 0; i < 12; ++i)
    {
        // A rises evenly from 0 to 1. B steps through the twelfths by fives, and as 5 and 12 share
        // no factor, it takes twelve different values in another order, so the two rows can't be
        // mistaken for each other.
        a[i] = (float) i / 11.0f;
        b[i] = (float) ((i * 5) % 12) / 12.0f;
    }
    const double pi = 3.14159265358979;
    struct Case
    {
        const char* what;
        int source;
        // The functions that use a and b hold them by reference, so both arrays must outlive the
        // table.
        std::function<double (int64_t k)> value; // k: row A steps since the start
        // Defaults for the rows that don't name them: B follows at its full twelve steps. The one
        // row with its own gear sets 1 and 7 instead.
        int vaxelB = 0, langdB = 12;
    };
    const Case cases[] = {
        { "A", 1, [&] (int64_t k) { return (double) a[k % 12]; } },
        { "B", 2, [&] (int64_t k) { return (double) b[k % 12]; } },
        { "B on its own gear, 1:1 over seven steps", 2, [&] (int64_t k) { return (double) b[k % 7]; }, 1, 7 },
        { "A+B", 4, [&] (int64_t k) { return ((double) a[k % 12] + (double) b[k % 12]) / 2.0; } },
        { "LFO 2 over 5 steps", 6,
          [&] (int64_t k) { return 0.5 + 0.5 * std::sin (2.0 * pi * (double) (k % 5) / 5.0); } },
        { "Odd", 9, [] (int64_t k) { return (double) (k % 2); } },
        { "Ramp", 10, [] (int64_t k) { return (double) (k % 12) / 11.0; } },
    };
    for (const auto& c : cases)
    {
        test::Host h (48000.0, 4096);
        for (int i = 0; i < 12; ++i)
        {
            h.set ("a" + juce::String (i + 1), a[i]);
            h.set ("b" + juce::String (i + 1), b[i]);
            h.set ("c" + juce::String (i + 1), 1.0f);
        }
        h.set ("vaxelB", (float) c.vaxelB);
        h.set ("langdB", (float) c.langdB);
        h.setDeep (djup::lfo2Steg, 5);
        patch (h, 0, { c.source, 0, 0, 2, -100 });
        fastGrid (h);
        // Thirty steps pass the end of the 12-, 7- and 5-step cycles, so a wrong wrap would show
        // too.
        const auto ons = noteOns (run (h, 30 * kStep));
        ASSERT_EQ (ons.size(), 30u) << c.what;
        for (size_t k = 0; k < ons.size(); ++k)
        {
            // A source of 0 gives 127, of 1 gives 27, and 5/11 gives 81.5 and a little, which
            // rounds to 82. The lower limit is 1 because velocity 0 would read as a note-off.
            const int want = std::clamp ((int) std::lround (127.0 - 100.0 * c.value ((int64_t) k)), 1, 127);
            EXPECT_EQ (ons[k].d2, want) << c.what << ", step " << k;
        }
    }
}

// With sixteen steps the quarter turns fall exactly on steps 0, 4, 8 and 12, where the sine is 0,
// 1, 0 and -1, so the velocities can be written as plain numbers.
TEST (ExpansionSources, LfoOneOverSixteenStepsAtItsQuarterPoints)
{
    test::Host h (48000.0, 4096);
    for (int i = 0; i < 12; ++i)
        h.set ("c" + juce::String (i + 1), 1.0f);
    h.setDeep (djup::lfo1Steg, 16);
    patch (h, 0, { 5, 0, 0, 2, -100 });
    fastGrid (h);
    const auto ons = noteOns (run (h, 16 * kStep));
    ASSERT_EQ (ons.size(), 16u);
    // 127 - 100 x LFO: 0.5 -> 77, 1.0 -> 27, 0 -> 127.
    EXPECT_EQ (ons[0].d2, 77);
    EXPECT_EQ (ons[4].d2, 27);
    EXPECT_EQ (ons[8].d2, 77);
    EXPECT_EQ (ons[12].d2, 127);
}

TEST (ExpansionModulation, TargetsActOnTheStep)
{
    struct Case
    {
        const char* what;
        // Applied in slot order, with the sum limited after each module. Two at +1 stop at 1 and a
        // third at -0.5 leaves 0.5, six semitones, so 66; limiting just the final sum would give
        // 1.5, then 1, and play 72.
        std::vector<ModuleRow> modules;
        // Full modulation moves the count by seven and the result is kept within 1 to 8: 1 + 7 =
        // 8, 3 + 7 stops at 8, and 4 - 7 stops at 1.
        int ratchetDeep; // the step's own Ratchet
        size_t onsInFirstStep;
        // In the case that expects silence the -1 is never compared, since there are no note-ons
        // to loop over. An OFF input has to disable the module: an Invert fed with 0 would
        // otherwise give 1 and raise the note an octave.
        int note; // of those note-ons, or -1 for none
    };
    // Every a knob at 1: source A is 1 and the unmodulated note 48 + 12.
    const Case cases[] = {
        { "no modulation", {}, 1, 1, 60 },
        { "Pitch +1 is an octave", { { 1, 0, 0, 1, 100 } }, 1, 1, 72 },
        { "two Pitch modules add but stop at +1", { { 1, 0, 0, 1, 100 }, { 1, 0, 0, 1, 100 } }, 1, 1, 72 },
        { "a later module pulls back", { { 1, 0, 0, 1, 100 }, { 1, 0, 0, 1, 100 }, { 1, 0, 0, 1, -50 } }, 1, 1, 66 },
        { "Ratchet +1 is seven more", { { 1, 0, 0, 4, 100 } }, 1, 8, 60 },
        { "Ratchet stops at eight", { { 1, 0, 0, 4, 100 } }, 3, 8, 60 },
        { "Ratchet -1 leaves one", { { 1, 0, 0, 4, -100 } }, 4, 1, 60 },
        { "Chance -1 silences", { { 1, 0, 0, 3, -100 } }, 1, 0, -1 },
        { "Out OFF is inactive", { { 1, 0, 0, 0, 100 } }, 1, 1, 60 },
        { "In 1 OFF leaves even an Invert out", { { 0, 0, 2, 1, 100 } }, 1, 1, 60 },
    };
    for (const auto& c : cases)
    {
        test::Host h (48000.0, 4096);
        for (int i = 0; i < 12; ++i)
        {
            h.set ("a" + juce::String (i + 1), 1.0f);
            h.setDeep (djup::studs[i], (float) c.ratchetDeep);
        }
        for (size_t j = 0; j < c.modules.size(); ++j)
            patch (h, (int) j, c.modules[j]);
        fastGrid (h);
        // One step's length is rendered, so all note-ons found belong to the first step, ratchets
        // included.
        const auto ons = noteOns (run (h, kStep));
        ASSERT_EQ (ons.size(), c.onsInFirstStep) << c.what;
        for (const auto& e : ons)
            EXPECT_EQ (e.d1, c.note) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Step mechanics

namespace
{
// Mutation, contact, fracture and wear together, on the free clock so that fracture moves the steps.
std::vector<Event> wornRender (int seed, int64_t samples)
{
    // The A row uses the multiples of 7 modulo 12, which gives twelve different levels, so steps
    // in the wrong order would change the notes.
    test::Host h (48000.0, 4096, false);
    for (int i = 0; i < 12; ++i)
        h.set ("a" + juce::String (i + 1), (float) ((i * 7) % 12) / 11.0f);
    h.setDeep (djup::mutation, 40);
    h.setDeep (djup::glapp, 30);
    h.setDeep (djup::torvbrott, 60);
    h.setDeep (djup::slitage, 80);
    h.setDeep (djup::fro, (float) seed);
    freeClock (h);
    return run (h, samples);
}
} // namespace

TEST (Mechanics, SameSeedSameEventsAnotherSeedOthers)
{
    // Thirty passes at the nominal step length. Fracture makes steps longer or shorter, so the
    // real number of passes differs.
    const int64_t samples = 30 * 12 * kFreeStep;
    const auto first = wornRender (1234, samples);
    // Without a minimum, two empty renders would count as equal.
    EXPECT_GT (noteOns (first).size(), 200u);
    // Compares whole events, note-offs and sample positions included, so timing has to repeat
    // along with pitch.
    EXPECT_EQ (wornRender (1234, samples), first);
    EXPECT_NE (wornRender (4321, samples), first);
}

// A restart has to bring back the seed, the offsets, the pass count that wear grows with and the
// tempo, or the second window would drift away from the first.
TEST (Mechanics, RestartReplaysTheSameMutations)
{
    struct Case
    {
        const char* what;
        bool hostClock;
    };
    for (const auto& c : { Case { "reset request on the free clock", false }, Case { "host stop and start", true } })
    {
        test::Host h (48000.0, 1000, c.hostClock);
        h.setDeep (djup::mutation, 60);
        h.setDeep (djup::glapp, 40);
        h.setDeep (djup::slitage, 100);
        h.setDeep (djup::torvbrott, 80);
        h.setDeep (djup::fro, 77);
        if (c.hostClock)
            fastGrid (h);
        else
            freeClock (h);
        const int64_t window = 480000;
        const auto firstRun = noteOns (run (h, window));
        if (c.hostClock)
        {
            // The short run lets the engine see the transport stopped. The position goes back to 0
            // before playing is raised again, so that the pattern starts from its beginning; what
            // sounds in between is thrown away.
            h.head.playing = false;
            run (h, 5000);
            h.head.ppq = 0.0;
            h.head.playing = true;
        }
        else
            h.proc.begaran.nollstall = true;
        // Events carry samples counted from the host's start, so the second window is moved back
        // by its own start before comparing. Only note-ons are kept, so a note-off left from the
        // first window can't upset the match.
        const int64_t from = h.now;
        auto again = noteOns (run (h, window));
        for (auto& e : again)
            e.sample -= from;
        EXPECT_GT (firstRun.size(), 100u) << c.what;
        EXPECT_EQ (again, firstRun) << c.what;
    }
}

TEST (Mechanics, MutationWalksTwoSemitonesAPassWithinAnOctave)
{
    test::Host h (48000.0, 4096);
    h.setDeep (djup::mutation, 100);
    h.setDeep (djup::sparr[3], 1);  // Lock step 4
    h.setDeep (djup::sparr[10], 1); // Lock step 11
    h.setDeep (djup::fro, 4242);
    fastGrid (h);
    const int passes = 40;
    const auto notes = notePerStep (run (h, passes * 12 * kStep), kStep, passes * 12);
    bool reachedBound = false;
    for (int i = 0; i < 12; ++i)
    {
        const bool locked = i == 3 || i == 10;
        // Pass 0 is already expected two semitones from the root, because mutation acts at the
        // first pass start as well.
        int before = 0; // the knobs at 0.5 play the root, 48
        for (int p = 0; p < passes; ++p)
        {
            const int note = notes[(size_t) (p * 12 + i)];
            ASSERT_GE (note, 0) << "step " << i << " pass " << p;
            const int offset = note - 48;
            if (locked)
            {
                ASSERT_EQ (offset, 0) << "locked step " << i << " pass " << p;
                continue;
            }
            ASSERT_LE (std::abs (offset), 12) << "step " << i << " pass " << p;
            // At +12 a move up is clamped and the offset stays 12, so standing still is allowed at
            // the bounds and nowhere else.
            const bool pinned = offset == before && std::abs (offset) == 12;
            ASSERT_TRUE (std::abs (offset - before) == 2 || pinned)
                << "step " << i << " pass " << p << ": " << before << " -> " << offset;
            // Remembers that some step came to an octave; otherwise the limit might never have
            // been put to the test.
            reachedBound = reachedBound || std::abs (offset) == 12;
            before = offset;
        }
    }
    EXPECT_TRUE (reachedBound);
}

namespace
{
// One setting of the mechanics for the step-work model below.
struct Work
{
    const char* what;
    // Percentages, apart from the seed and rebirth, which counts passes. A 0 in recall or wear
    // also means that no draw is made for it.
    int seed, mutation, recall, rebirth, contact, fracture, wear;
    std::set<int> locked; // 0-based steps
    // The everyN entries divide the pass number and so must be at least 1.
    std::array<int, 12> chance, everyN;
    bool randomVelocity; // module 1: Random on A into Velocity at depth 70
};

struct Heard
{
    int ons = 0, note = -1, velocity = 0;
    // Two silent steps are equal whatever their note and velocity hold, as neither was heard.
    bool operator== (const Heard& o) const
    {
        return ons == o.ons && (ons == 0 || (note == o.note && velocity == o.velocity));
    }
};

// What each row A step should play, from the documented order of the step work and its
// draws, for a 12-step pattern with every knob in the middle (note 48) and C at 0.7 (velocity 89).
std::vector<Heard> predict (const Work& w, int steps)
{
    Xorshift g { (uint32_t) w.seed };
    // The saved offsets begin at zero, so a recall at the very first pass start brings back the
    // unmutated pattern.
    int mutation[12] {}, saved[12] {};
    std::vector<Heard> out;
    for (int k = 0; k < steps; ++k)
    {
        const int passes = k / 12, s = k % 12;
        if (s == 0)
        {
            // The test for 0 comes first and skips the draw; drawing anyway would put all later
            // numbers one place off.
            const bool recalled = w.recall != 0 && (float) w.recall > g.next() * 100.0f;
            if (recalled)
                std::copy (std::begin (saved), std::end (saved), std::begin (mutation));
            else
            {
                // Saved before mutating, so a recall goes back to the offsets before the latest
                // mutation. Several recalls in a row bring back the same ones.
                std::copy (std::begin (mutation), std::end (mutation), std::begin (saved));
                // A locked step draws nothing, an unlocked one draws once, and a second time for
                // the direction if the first draw hits. At mutation 100 with one step locked that
                // makes 22 draws at a pass start.
                for (int i = 0; i < 12; ++i)
                    if (w.locked.count (i) == 0 && (float) w.mutation > g.next() * 100.0f)
                        mutation[i] = std::clamp (mutation[i] + (g.next() >= 0.5f ? 2 : -2), -12, 12);
            }
            // Comes after the mutation, whose draws are thus spent even when the result is wiped.
            // Pass 0 is ruled out by hand because 0 % N is 0; a rebirth of 2 clears at passes 2, 4
            // and 6.
            if (w.rebirth != 0 && passes > 0 && passes % w.rebirth == 0)
                std::fill (std::begin (mutation), std::end (mutation), 0);
        }
        g.next(); // Noise, drawn whether used or not
        // The A knob stands at 0.5, so a draw of 0.4 gives 70 x 0.2 / 100 = 0.14, and the velocity
        // becomes 89 + 14 = 103.
        const float velocityMod = w.randomVelocity ? 70.0f * (0.5f * g.next()) / 100.0f : 0.0f;
        // Declarators in one statement are evaluated from left to right, so r1, for fracture, is
        // drawn before r2, for contact.
        const float r1 = g.next(), r2 = g.next();
        bool plays[12];
        // All twelve steps are decided at each step, not just the one about to play. The chance
        // draw is skipped where Every N already says no, so the number of draws changes from pass
        // to pass.
        for (int i = 0; i < 12; ++i)
            plays[i] = (passes + 1) % w.everyN[(size_t) i] == 0 && g.next() * 100.0f < (float) w.chance[(size_t) i];
        // Both use the same draw. At contact 100 a draw below 0.25 drops the step and one below
        // 0.5 adds a ratchet, so a dropped step would have had the extra too, and those from 0.25
        // up to 0.5 sound twice.
        const bool dropped = (float) w.contact * 0.5f > r2 * 200.0f;
        const bool extra = (float) w.contact > r2 * 200.0f;
        // The direction doesn't matter on the host grid, but its draw must still be taken to keep
        // the sequence in place.
        if ((float) w.fracture > r1 * 400.0f)
            g.next(); // which way it fractures
        Heard h;
        // The wear draw happens only for a step that sounds. In pass 0 its factor is 0, yet the
        // number is used up all the same.
        if (plays[s] && ! dropped)
        {
            // Kept as a float so that wear is added before the single rounding; rounding twice
            // could give another note.
            float note = (float) (48 + mutation[s]);
            if (w.wear != 0)
                note += (float) w.wear * (g.next() - 0.5f) * std::min ((float) passes * 0.1f, 6.0f) / 100.0f;
            h.ons = extra ? 2 : 1;
            h.note = (int) std::lroundf (note);
            h.velocity = std::clamp ((int) std::lroundf (89.0f + velocityMod * 100.0f), 1, 127);
        }
        out.push_back (h);
    }
    return out;
}
} // namespace

TEST (Mechanics, StepWorkFollowsTheSeededGeneratorInOrder)
{
    // Neutral settings that switch chance and Every N off: 100 lies above any draw times 100, and
    // a divisor of 1 lets all passes play. The chance draws are still made.
    const std::array<int, 12> always { 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100 };
    const std::array<int, 12> everyPass { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    const Work cases[] = {
        { "full mutation, one step locked", 9001, 100, 0, 0, 0, 0, 0, { 7 }, always, everyPass, false },
        { "partial mutation, recall, contact and fracture", 4711, 60, 50, 0, 60, 100, 0, {}, always, everyPass, false },
        { "chance, Every N, rebirth, wear and a random module",
          123,
          30,
          0,
          2,
          20,
          0,
          100,
          { 0, 5 },
          { 100, 50, 50, 0, 100, 100, 70, 100, 30, 100, 100, 100 },
          { 1, 1, 2, 1, 3, 1, 1, 1, 1, 2, 1, 1 },
          true },
    };

    // Eight passes let rebirth at 2, Every N up to 3 and wear all act more than once.
    const int steps = 8 * 12;
    int silent = 0, doubled = 0, moved = 0;
    for (const auto& w : cases)
    {
        const auto want = predict (w, steps);
        for (const auto& heard : want)
        {
            silent += heard.ons == 0 ? 1 : 0;
            doubled += heard.ons == 2 ? 1 : 0;
            moved += heard.ons > 0 && heard.note != 48 ? 1 : 0;
        }

        test::Host h (48000.0, 4096);
        h.setDeep (djup::fro, (float) w.seed);
        h.setDeep (djup::mutation, (float) w.mutation);
        h.setDeep (djup::minnesfel, (float) w.recall);
        h.setDeep (djup::aterfodelse, (float) w.rebirth);
        h.setDeep (djup::glapp, (float) w.contact);
        h.setDeep (djup::torvbrott, (float) w.fracture);
        h.setDeep (djup::slitage, (float) w.wear);
        for (int i = 0; i < 12; ++i)
        {
            h.setDeep (djup::sparr[i], w.locked.count (i) != 0 ? 1.0f : 0.0f);
            h.setDeep (djup::chans[i], (float) w.chance[(size_t) i]);
            h.setDeep (djup::vartVarv[i], (float) w.everyN[(size_t) i]);
        }
        // Has to match the velocity term in predict: source A, nothing on In 2, type 14, Velocity,
        // depth 70.
        if (w.randomVelocity)
            patch (h, 0, { 1, 0, 14, 2, 70 });
        fastGrid (h);
        const auto grouped = byStep (run (h, steps * kStep), kStep);
        for (int k = 0; k < steps; ++k)
        {
            Heard got;
            // A step that isn't found keeps the default Heard, which is how silence is compared.
            // Of a doubled step, pitch and velocity are taken from the first note.
            if (const auto it = grouped.find (k); it != grouped.end())
                got = { (int) it->second.size(), it->second.front().d1, it->second.front().d2 };
            const auto& expected = want[(size_t) k];
            if (! (got == expected))
            {
                ADD_FAILURE() << w.what << ", step " << k << ": " << got.ons << " x note " << got.note << " velocity "
                              << got.velocity << ", expected " << expected.ons << " x note " << expected.note
                              << " velocity " << expected.velocity;
                // Once a draw is out of place the steps after it are likely wrong too, so the
                // first difference is enough for a case.
                break;
            }
        }
    }
    // The model itself has to reach each kind of outcome for the comparison to mean much.
    EXPECT_GT (silent, 10);
    EXPECT_GT (doubled, 10);
    EXPECT_GT (moved, 100);
}

// Recall at 100 beats any draw, so each pass start restores the saved zeros and never reaches the
// mutation. The run at 0 proves that the same seed does move the notes when nothing is recalled.
TEST (Mechanics, RecallUndoesEveryMutation)
{
    for (const int recall : { 0, 100 })
    {
        test::Host h (48000.0, 4096);
        h.setDeep (djup::mutation, 100);
        h.setDeep (djup::minnesfel, (float) recall);
        h.setDeep (djup::fro, 31);
        fastGrid (h);
        const auto notes = notePerStep (run (h, 8 * 12 * kStep), kStep, 8 * 12);
        const auto unchanged = std::count (notes.begin(), notes.end(), 48);
        if (recall == 100)
            EXPECT_EQ (unchanged, 8 * 12); // frozen as it was at the first pass start
        else
            EXPECT_LT (unchanged, 8 * 12 / 2);
    }
}

TEST (Mechanics, RebirthClearsTheOffsetsEveryNPasses)
{
    const int N = 3, passes = 10;
    test::Host h (48000.0, 4096);
    h.setDeep (djup::mutation, 100);
    h.setDeep (djup::aterfodelse, (float) N);
    h.setDeep (djup::fro, 555);
    fastGrid (h);
    const auto notes = notePerStep (run (h, passes * 12 * kStep), kStep, passes * 12);
    for (int p = 0; p < passes; ++p)
    {
        // Both start as true and are narrowed over the twelve steps: one step away from the root,
        // or one not moved by exactly two, turns its flag off.
        bool allRoot = true, allMovedTwo = true;
        for (int i = 0; i < 12; ++i)
        {
            const int offset = notes[(size_t) (p * 12 + i)] - 48;
            allRoot = allRoot && offset == 0;
            allMovedTwo = allMovedTwo && std::abs (offset) == 2;
        }
        // Checked in both directions. Passes 3, 6 and 9 must be all root, and no other pass may
        // be.
        EXPECT_EQ (allRoot, p > 0 && p % N == 0) << "pass " << p;
        // The first pass and those right after a clearing, 4 and 7, mutate from zero, so at
        // mutation 100 each step lies exactly two semitones off.
        if (p == 0 || (p > N && p % N == 1))
        {
            EXPECT_TRUE (allMovedTwo) << "pass " << p << " starts from zero";
        }
    }
}

TEST (Mechanics, FractureHalvesOrDoublesSomeSteps)
{
    for (const int fracture : { 0, 100 })
    {
        test::Host h (48000.0, 4096, false);
        h.setDeep (djup::torvbrott, (float) fracture);
        h.setDeep (djup::fro, 808);
        freeClock (h);
        const auto gaps = intervals (run (h, 300 * kFreeStep));
        // Fewer than the 300 nominal steps are asked for, because doubled steps use up more of the
        // time than halved ones give back.
        ASSERT_GT (gaps.size(), 200u);
        int halved = 0, doubled = 0, plain = 0;
        for (const auto g : gaps)
        {
            // The allowed lengths are 800, 3200 and 1600 samples. Two samples of slack cover
            // positions rounded to whole samples at both ends of a gap.
            if (std::abs (g - kFreeStep / 2) <= 2)
                ++halved;
            else if (std::abs (g - kFreeStep * 2) <= 2)
                ++doubled;
            else if (std::abs (g - kFreeStep) <= 2)
                ++plain;
            else
                ADD_FAILURE() << "fracture " << fracture << ": a step of " << g << " samples";
        }
        // A quarter is expected at fracture 100; the limits are wide because some 200 to 300 steps
        // scatter around it.
        const double share = (double) (halved + doubled) / (double) gaps.size();
        if (fracture == 0)
            EXPECT_EQ (plain, (int) gaps.size());
        else
        {
            EXPECT_GT (halved, 0);
            EXPECT_GT (doubled, 0);
            EXPECT_GT (share, 0.15); // one step in four
            EXPECT_LT (share, 0.35);
        }
    }
}

TEST (Mechanics, FlywheelStartsStandingAndRunsUp)
{
    struct Case
    {
        int flywheel;
    };
    for (const auto& c : { Case { 0 }, Case { 50 }, Case { 100 } })
    {
        // Each step's tempo factor: a standing start of 0.25 when set, then a share of
        // (1 - 0.0095 x Flywheel) of the way to 1 at each step, the first one included,
        // so at Flywheel 100 the first step runs at 0.2875 of the speed.
        std::vector<double> want;
        // At Flywheel 50 the first step gets 0.25 + 0.75 x 0.525 = 0.64375 of the speed, or about
        // 2485 samples. At 0 the factor is 1 from the start and all steps are 1600.
        double tempo = c.flywheel != 0 ? 0.25 : 1.0;
        for (int k = 0; k < 6; ++k)
        {
            tempo += (1.0 - tempo) * (1.0 - 0.0095 * c.flywheel);
            want.push_back ((double) kFreeStep / tempo);
        }
        test::Host h (48000.0, 1000, false);
        h.setDeep (djup::svanghjul, (float) c.flywheel);
        freeClock (h);
        // The second round must start from standing again after the reset. 40000 samples are
        // enough for the slowest case, whose first six gaps add up to about 26500.
        for (int restart = 0; restart < 2; ++restart)
        {
            const auto gaps = intervals (run (h, 40000));
            ASSERT_GE (gaps.size(), want.size());
            for (size_t k = 0; k < want.size(); ++k)
                EXPECT_NEAR ((double) gaps[k], want[k], 2.0)
                    << "flywheel " << c.flywheel << " step " << k << (restart != 0 ? " after a reset" : "");
            h.proc.begaran.nollstall = true;
        }
    }
}

TEST (Mechanics, WearSpreadsMoreWithEveryPass)
{
    // RESET 2 loops on one step, so every step is a pass.
    test::Host h (48000.0, 4096);
    // Looping on one step makes wear, which grows with the pass count, reach its limit after 60
    // steps in place of 720.
    h.set ("reset", 2.0f);
    h.setDeep (djup::slitage, 100);
    h.setDeep (djup::fro, 2718);
    fastGrid (h);
    const int passes = 120;
    const auto notes = notePerStep (run (h, passes * kStep), kStep, passes);
    int widest = 0;
    for (int p = 0; p < passes; ++p)
    {
        const int spread = std::abs (notes[(size_t) p] - 48);
        // At most Wear/100 x 0.5 x min(0.1 x passes, 6) semitones, before rounding.
        const double bound = 0.5 * std::min (0.1 * p, 6.0);
        // The bound is rounded up because the played note is a whole number: at pass 12 the shift
        // is at most 0.6, which may round to 1.
        EXPECT_LE (spread, (int) std::ceil (bound)) << "pass " << p;
        // Up to pass 9 the shift is at most 0.45 of a semitone and rounds away.
        if (p < 10)
        {
            EXPECT_EQ (spread, 0) << "pass " << p;
        }
        if (p >= 60)
            widest = std::max (widest, spread);
    }
    // From pass 60 on the shift reaches up to 3 semitones, and one of 2.5 or more rounds to 3.
    // About one draw in six does that, so sixty passes give it ample room, while 4 is out of
    // reach.
    EXPECT_EQ (widest, 3);
}

// Magnet is the share of the way to the nearest octave of the root. At 50, note 53 goes half of
// the five semitones to 48, 50.5, and rounds to 51; at 25, note 52 goes one of four, to 51. A tie
// goes away from the root on both sides: +6 to 60, -6 to 36.
TEST (Mechanics, MagnetPullsTowardsTheRootOctaves)
{
    struct Case
    {
        int magnet, semitones, want;
    };
    // Root 48: the octaves are 36, 48 and 60; a tritone above lies halfway and is pulled up.
    const Case cases[] = {
        { 0, 5, 53 },    { 100, 5, 48 }, { 100, 7, 60 },  { 100, 6, 60 },   { 100, -6, 36 },
        { 50, 5, 51 },   { 50, 2, 49 },  { 50, 7, 58 },   { 50, -5, 46 },   { 25, 4, 51 },
        { 100, 12, 60 }, { 50, 12, 60 }, { 100, -1, 48 }, { 100, -11, 36 },
    };
    for (const auto& c : cases)
    {
        // pitchNote is called on a bare engine, so no clock, quantiser setting or draw has a part
        // in the result. The pitch is given in octaves, hence the division by 12.
        torvo::MidiEngine e;
        e.settings.root = 48;
        e.deep[djup::magnetism] = c.magnet;
        EXPECT_EQ (e.pitchNote (0, (float) c.semitones / 12.0f, 0.0f), c.want)
            << "magnet " << c.magnet << ", " << c.semitones << " semitones";
    }
}

TEST (Mechanics, ChancePerStep)
{
    const int passes = 20;
    test::Host h (48000.0, 4096);
    const int chance[12] = { 0, 0, 0, 100, 100, 100, 50, 50, 50, 50, 50, 50 };
    for (int i = 0; i < 12; ++i)
        h.setDeep (djup::chans[i], (float) chance[i]);
    h.setDeep (djup::fro, 99);
    fastGrid (h);
    const auto notes = notePerStep (run (h, passes * 12 * kStep), kStep, passes * 12);
    int played[12] {};
    for (int k = 0; k < passes * 12; ++k)
        if (notes[(size_t) k] >= 0)
            ++played[k % 12];
    // The six steps at 50 % are counted together, 120 trials with 60 expected, which allows limits
    // of 42 and 78. The steps at 0 and 100 have to be exact.
    int half = 0;
    for (int i = 0; i < 12; ++i)
    {
        if (chance[i] == 0)
            EXPECT_EQ (played[i], 0) << "step " << i + 1;
        else if (chance[i] == 100)
            EXPECT_EQ (played[i], passes) << "step " << i + 1;
        else
            half += played[i];
    }
    EXPECT_GT (half, 6 * passes * 35 / 100);
    EXPECT_LT (half, 6 * passes * 65 / 100);
}

// Passes count from one, so Every 3 first plays on the third pass, index 2. Every 16 stays silent
// because ten passes never get that far.
TEST (Mechanics, EveryNPlaysOnTheNthPass)
{
    const int passes = 10;
    struct Case
    {
        int step, everyN;
        std::vector<int> passesPlayed; // 0-based
    };
    const Case cases[] = {
        { 0, 1, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { 1, 2, { 1, 3, 5, 7, 9 } },
        { 2, 3, { 2, 5, 8 } },
        { 3, 4, { 3, 7 } },
        { 4, 16, {} },
    };
    // The cases sit on different steps, so one render serves them all.
    test::Host h (48000.0, 4096);
    for (const auto& c : cases)
        h.setDeep (djup::vartVarv[c.step], (float) c.everyN);
    fastGrid (h);
    const auto notes = notePerStep (run (h, passes * 12 * kStep), kStep, passes * 12);
    for (const auto& c : cases)
    {
        std::vector<int> seen;
        for (int p = 0; p < passes; ++p)
            if (notes[(size_t) (p * 12 + c.step)] >= 0)
                seen.push_back (p);
        EXPECT_EQ (seen, c.passesPlayed) << "Every N " << c.everyN;
    }
}

TEST (Mechanics, ContactDropsSomeStepsAndDoublesOthers)
{
    // Contact 100: a step is dropped with probability 1/4 and gets one more ratchet with
    // probability 1/2, the drop being the lower part of that same draw.
    const int steps = 12 * 30;
    test::Host h (48000.0, 4096);
    h.setDeep (djup::glapp, 100);
    h.setDeep (djup::fro, 1717);
    fastGrid (h);
    // The extra ratchet starts inside its own step, so a doubled step shows as two note-ons under
    // one key.
    const auto grouped = byStep (run (h, steps * kStep), kStep);
    int silent = 0, doubled = 0;
    for (int64_t k = 0; k < steps; ++k)
    {
        const auto it = grouped.find (k);
        const size_t n = it == grouped.end() ? 0 : it->second.size();
        // Contact can add one ratchet and no more, and all steps have one to begin with.
        ASSERT_LE (n, 2u) << "step " << k;
        silent += n == 0 ? 1 : 0;
        doubled += n == 2 ? 1 : 0;
    }
    // Both outcomes are expected on a quarter of the 360 steps, so 90 each, and have to lie
    // between 54 and 126.
    EXPECT_GT (silent, steps * 15 / 100);
    EXPECT_LT (silent, steps * 35 / 100);
    EXPECT_GT (doubled, steps * 15 / 100);
    EXPECT_LT (doubled, steps * 35 / 100);
}
