#include "host.h"

#include <gtest/gtest.h>

namespace
{
const float kNoCreep[12] {};
}

TEST (Panel, FillTakesEveryParameterBackedField)
{
    test::Host h;
    h.set ("a3", 0.25f);
    h.set ("b12", 0.75f);
    h.set ("c1", 0.1f);
    h.set ("on4", 0.0f);
    h.set ("k6", 2.0f);
    h.set ("tid9", 0.9f);
    h.set ("slap2", 0.3f);
    h.set ("mode", 4.0f);
    h.set ("reset", 9.0f);
    h.set ("speed", 0.2f);
    h.set ("langdC", 5.0f);
    h.set ("vaxelB", 7.0f);
    h.set ("range5", 1.0f);
    h.set ("fine", 1.0f);
    h.set ("clockSource", 3.0f);
    h.set ("clockDepth", 0.4f);
    h.set ("x2", 2.5f);
    h.set ("tidLas", 0.0f);

    h.head.bpm = 97.0;
    h.block (64);
    const auto& p = h.panel();
    EXPECT_FLOAT_EQ (p.a[2], 0.25f);
    EXPECT_FLOAT_EQ (p.b[11], 0.75f);
    EXPECT_FLOAT_EQ (p.c[0], 0.1f);
    EXPECT_FLOAT_EQ (p.c[1], 0.7f);
    EXPECT_FALSE (p.on[3]);
    EXPECT_TRUE (p.on[4]);
    EXPECT_EQ (p.k[5], 2);
    EXPECT_FLOAT_EQ (p.tid[8], 0.9f);
    EXPECT_FLOAT_EQ (p.slap[1], 0.3f);
    EXPECT_EQ (p.mode, 4);
    EXPECT_EQ (p.reset, 9);
    EXPECT_FLOAT_EQ (p.speed, 0.2f);
    EXPECT_EQ (p.langdC, 5);
    EXPECT_EQ (p.vaxelB, 7);
    EXPECT_TRUE (p.range5);
    EXPECT_TRUE (p.fine);
    EXPECT_EQ (p.clockSource, 3);
    EXPECT_FLOAT_EQ (p.clockDepth, 0.4f);
    EXPECT_FLOAT_EQ (p.x2, 2.5f);
    EXPECT_FALSE (p.tidLas);
    EXPECT_TRUE (p.synk);
    EXPECT_DOUBLE_EQ (p.bpm, 97.0); // from the host, not a parameter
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
    const Case cases[] = { { 0.5f, false, 0 }, { 0.5001f, true, 0 }, { 2.99f, true, 2 }, { -0.7f, false, 0 },
                           { -1.5f, false, -1 }, { 12.0f, true, 12 } };
    for (const auto& c : cases)
    {
        v = c.raw;
        EXPECT_EQ (torvo::rawBool (&v), c.asBool) << c.raw;
        EXPECT_EQ (torvo::rawInt (&v), c.asInt) << c.raw;
    }
}

TEST (Panel, NewRecordDefaults)
{
    const torvo::Panel p;
    EXPECT_EQ (p.mode, 1);
    EXPECT_FLOAT_EQ (p.speed, 0.5f);
    EXPECT_TRUE (p.range5);
    EXPECT_TRUE (p.synk);
    EXPECT_TRUE (p.tidLas);
    EXPECT_DOUBLE_EQ (p.bpm, 120.0);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_TRUE (p.on[i]);
        EXPECT_FLOAT_EQ (p.tid[i], 0.5f);
        EXPECT_FLOAT_EQ (p.a[i], 0.0f);
    }
}

TEST (Voltage, RowAKnobToPitch)
{
    struct Case
    {
        bool range5;
        float knob;
        int semitones;
    };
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
    creep[0] = 0.5f;
    EXPECT_FLOAT_EQ (torvo::stegSpanning (p, 0, 0, 0.0f, creep, kNoCreep).a, 1.0f);
    creep[0] = -0.2f;
    EXPECT_NEAR (torvo::stegSpanning (p, 0, 0, 0.0f, creep, kNoCreep).a, 0.4f, 1e-6);
}

TEST (Voltage, FineSeriesAndTheTwentyFourStepRow)
{
    torvo::Panel p;
    p.range5 = false;
    p.fine = true;
    p.a[0] = 1.0f;
    p.b[0] = 1.0f;
    const auto u = torvo::stegSpanning (p, 0, 0, 0.0f, kNoCreep, kNoCreep);
    EXPECT_EQ (torvo::tonFranSpanning (48, u.ab, 0.0f), 48 + 13);

    // In mode d step 13 reads knob B1, and output B carries the same voltage as A.
    torvo::Panel d;
    d.range5 = false;
    d.mode = 3;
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
    EXPECT_EQ (torvo::ccVarde (torvo::ccNormal (p, torvo::utA, v, 0.0f, false), true), 8192);
    EXPECT_EQ (torvo::ccVarde (torvo::ccNormal (p, torvo::utA, v, 0.6f, false), false), 127);
    v.c = 2.5f;
    EXPECT_EQ (torvo::ccVarde (torvo::ccNormal (p, torvo::utC, v, 0.0f, false), false), 64);
    EXPECT_EQ (torvo::ccVarde (torvo::ccNormal (p, torvo::utC, v, 0.0f, true), false), 0);
    v.ab = -1.0f;
    EXPECT_EQ (torvo::ccVarde (torvo::ccNormal (p, torvo::utAB, v, 0.0f, false), true), 4096);
    EXPECT_EQ (torvo::glideVarde (0.5f), 64);
}
