/*
 * Checks how a torvo::Panel record is filled from the plugin's parameters and how its knobs become
 * voltages, notes, velocities and controller values. The first test goes through a test host: it
 * sets a parameter, runs a block and reads the whole record back. The others build records by hand
 * and follow the arithmetic, with stegSpanning turning knobs into voltages and tonFranSpanning,
 * velocityFranSpanning, ccNormal and ccVarde turning voltages into MIDI numbers.
 */
#include "host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Zero offset for each of the twelve steps, for tests in which creep should not matter.
const float kNoCreep[12] {};
}

// One parameter at a time moves off its default: its own field follows, and no other field moves.
TEST (Panel, FillTakesEveryParameterBackedField)
{
    test::Host h;
    h.head.bpm = 97.0;
    h.block (64);
    const auto fore = test::panelFalt (h.panel());
    // Seven rows of twelve steps and 24 single values, 108 in all.
    ASSERT_EQ (fore.size(), 12u * 7u + 24u);
    for (size_t j = 0; j < fore.size(); ++j)
    {
        const auto& [id, def] = fore[j];
        const auto* param = h.proc.parameters.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        const auto& range = param->getNormalisableRange();
        const bool stegvis = range.interval > 0.0f;
        // A stepped parameter moves one step up, or one down if that would pass its end. A
        // continuous one goes to 0.37 of its upper end.
        double v = stegvis ? def + 1.0 : 0.37 * range.end;
        if (v > range.end)
            v = def - 1.0;
        h.set (id, (float) v);
        h.block (64);
        const auto efter = test::panelFalt (h.panel());
        // Comparing the whole record catches two fields wired to each other's parameter, which a
        // look at field j alone could miss.
        for (size_t k = 0; k < efter.size(); ++k)
            EXPECT_FLOAT_EQ ((float) efter[k].second, (float) (k == j ? v : fore[k].second))
                << efter[k].first << " after " << id;
        // Back to the default, so that fore stays the right baseline for the next parameter.
        h.set (id, (float) def);
    }
    EXPECT_DOUBLE_EQ (h.panel().bpm, 97.0); // from the host, not a parameter
}

TEST (Panel, RawValuesTruncateAndThreshold)
{
    std::atomic<float> v { 0.0f };
    struct Case
    {
        float raw;
        bool asBool;
        int asInt;
    };
    // A switch is on strictly above 0.5, so 0.5 itself is off. Integers are cut towards zero: 2.99
    // gives 2, -0.7 gives 0 and -1.5 gives -1.
    const Case cases[] = { { 0.5f, false, 0 },  { 0.5001f, true, 0 }, { 2.99f, true, 2 },
                           { -0.7f, false, 0 }, { -1.5f, false, -1 }, { 12.0f, true, 12 } };
    for (const auto& c : cases)
    {
        v = c.raw;
        EXPECT_EQ (torvo::rawBool (&v), c.asBool) << c.raw;
        EXPECT_EQ (torvo::rawInt (&v), c.asInt) << c.raw;
    }
}

// The parameters' fields start at the table's defaults (a compile-time check); the rest here.
TEST (Panel, NewRecordDefaults)
{
    const torvo::Panel p;
    EXPECT_FALSE (p.dawGrid);
    EXPECT_EQ (p.direction, 0);
    EXPECT_FLOAT_EQ (p.swing, 0.0f);
    EXPECT_DOUBLE_EQ (p.bpm, 120.0);
}

TEST (Voltage, RowAKnobToPitch)
{
    struct Case
    {
        bool range5;
        float knob;
        int semitones;
    };
    // The knob's middle is 0 V and one volt is twelve semitones. The span is 1 V either way, or 5
    // V with range5: 0.6 is then (0.6 - 0.5) * 10 = 1 V, and so 12 semitones.
    const Case cases[] = { { false, 1.0f, 12 }, { false, 0.0f, -12 }, { false, 0.5f, 0 }, { false, 0.75f, 6 },
                           { true, 1.0f, 60 },  { true, 0.0f, -60 },  { true, 0.6f, 12 } };
    for (const auto& c : cases)
    {
        torvo::Panel p;
        p.range5 = c.range5;
        p.mode = 1;
        p.a[4] = c.knob;
        const auto u = torvo::stegSpanning (p, 4, 0, 0.0f, kNoCreep, kNoCreep);
        EXPECT_EQ (torvo::tonFranSpanning (48, u.a, 0.0f), 48 + c.semitones) << c.knob << " range5 " << c.range5;
    }
}

TEST (Voltage, CreepOffsetsAreClampedWithTheKnob)
{
    torvo::Panel p;
    p.range5 = false;
    p.a[0] = 0.9f;
    float creep[12] {};
    // 0.9 + 0.5 is clamped to a full knob and gives 1 V; further down, 0.9 - 0.2 = 0.7 gives 0.4
    // V.
    creep[0] = 0.5f;
    EXPECT_FLOAT_EQ (torvo::stegSpanning (p, 0, 0, 0.0f, creep, kNoCreep).a, 1.0f);
    creep[0] = -0.2f;
    EXPECT_NEAR (torvo::stegSpanning (p, 0, 0, 0.0f, creep, kNoCreep).a, 0.4f, 1e-6);
}

TEST (Voltage, FineSeriesAndTheTwentyFourStepRow)
{
    torvo::Panel p;
    p.range5 = false;
    // With fine on, a full knob A gives 12 semitones and a full knob B adds one more, hence 13.
    p.fine = true;
    p.a[0] = 1.0f;
    p.b[0] = 1.0f;
    const auto u = torvo::stegSpanning (p, 0, 0, 0.0f, kNoCreep, kNoCreep);
    EXPECT_EQ (torvo::tonFranSpanning (48, u.ab, 0.0f), 48 + 13);

    // In mode d step 13 reads knob B1, and output B carries the same voltage as A.
    torvo::Panel d;
    d.range5 = false;
    d.mode = 3;
    // Index 12 is step 13. Knob B1 at 0.25 gives -0.5 V; the 0.9 on knob A1 would give 0.8 V if it
    // were read by mistake.
    d.b[0] = 0.25f;
    d.a[0] = 0.9f;
    const auto v = torvo::stegSpanning (d, 12, 5, 0.0f, kNoCreep, kNoCreep);
    EXPECT_FLOAT_EQ (v.a, -0.5f);
    EXPECT_FLOAT_EQ (v.b, v.a);
}

TEST (Voltage, Velocities)
{
    torvo::Panel p;
    p.range5 = false;
    torvo::Spanning u;
    // Row C runs from 0 to 5 V and the span maps onto velocities 1 to 127, never 0, since a
    // note-on with velocity 0 means note-off. Row A at 0 V is mid-span: 1 + 0.5 * 126 = 64.
    u.c = 0.0f;
    EXPECT_EQ (torvo::velocityFranSpanning (p, torvo::utC, u), 1);
    u.c = 5.0f;
    EXPECT_EQ (torvo::velocityFranSpanning (p, torvo::utC, u), 127);
    u.a = 0.0f;
    EXPECT_EQ (torvo::velocityFranSpanning (p, torvo::utA, u), 64);
    u.b = -1.0f;
    EXPECT_EQ (torvo::velocityFranSpanning (p, torvo::utB, u), 1);
    u.ab = 4.0f; // beyond the span: clamped
    EXPECT_EQ (torvo::velocityFranSpanning (p, torvo::utAB, u), 127);
}

TEST (Voltage, ControllerValues)
{
    torvo::Panel p;
    p.range5 = false;
    torvo::Spanning v;
    v.a = 0.0f;
    // 63.5 rounds away from zero.
    EXPECT_EQ (torvo::ccVarde (torvo::ccNormal (p, torvo::utA, v, 0.0f, false), false), 64);
    // The 14-bit form: half of 16383 is 8191.5, which rounds to 8192.
    EXPECT_EQ (torvo::ccVarde (torvo::ccNormal (p, torvo::utA, v, 0.0f, false), true), 8192);
    // The offset is added to the normalised voltage: 0.5 + 0.6 passes 1 and is clamped to 127.
    EXPECT_EQ (torvo::ccVarde (torvo::ccNormal (p, torvo::utA, v, 0.6f, false), false), 127);
    v.c = 2.5f;
    EXPECT_EQ (torvo::ccVarde (torvo::ccNormal (p, torvo::utC, v, 0.0f, false), false), 64);
    EXPECT_EQ (torvo::ccVarde (torvo::ccNormal (p, torvo::utC, v, 0.0f, true), false), 0);
    // A+B spans 2 V either way, so -1 V is a quarter of the way up: 0.25 * 16383 = 4095.75 gives
    // 4096.
    v.ab = -1.0f;
    EXPECT_EQ (torvo::ccVarde (torvo::ccNormal (p, torvo::utAB, v, 0.0f, false), true), 4096);
    EXPECT_EQ (torvo::glideVarde (0.5f), 64);
}

// The rounding without the library call gives the library's answer: halves away from zero, the
// floats either side of each half, the edge of the exact range and beyond it.
TEST (Voltage, AvrundaRoundsAsTheLibraryDoes)
{
    for (double mitt : { 0.0, 0.5, 1.5, 2.5, 63.5, 8191.5, 16382.5, 4194303.5, 0x1p22, 0x1p51 - 0.5, 0x1p51, 0x1p60 })
        for (double tecken : { 1.0, -1.0 })
        {
            // The neighbours matter most near 0.5: adding 0.5 to the float just below it gives
            // 1.0, so a plain add-and-truncate would answer 1 where lround answers 0.
            const float f = (float) (tecken * mitt);
            for (float x : { std::nextafter (f, -HUGE_VALF), f, std::nextafter (f, HUGE_VALF) })
                EXPECT_EQ (torvo::avrunda (x), std::lround (x)) << x;
            const double d = tecken * mitt;
            for (double x : { std::nextafter (d, -HUGE_VAL), d, std::nextafter (d, HUGE_VAL) })
                EXPECT_EQ (torvo::avrunda (x), std::lround (x)) << x;
        }
    EXPECT_EQ (torvo::avrunda (NAN), std::lround (NAN));
}
