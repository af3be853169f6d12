#include "engine/DeepNamn.h"
#include "engine/Hopp.h"
#include "engine/MidiEngine.h"
#include "engine/Motor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

using torvo::adderaUpprepat;

namespace
{
// The reference result. Each addition rounds to a double, so the sum generally differs from x +
// antal * d, and a single multiplication could not stand in for the loop.
double enAtGangen (double x, double d, int64_t antal)
{
    for (int64_t i = 0; i < antal; ++i)
        x += d;
    return x;
}

// Stricter than ==: 0.0 and -0.0 count as different, while a NaN matches one with the same bits.
bool sammaBitar (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}
} // namespace

TEST (Hopp, RepeatedSumsRoundAsEveryAdditionDoes)
{
    struct Fall
    {
        double x, d;
        int64_t antal;
    };
    const Fall fall[] = {
        { 0.0, 1.0 / 48000.0, 10000 },                  // the drift clock from its start
        { 1234.5, 1.0 / 44100.0, 200000 },              // and after twenty minutes
        { 1e-17, 8.0 / 48000.0, 6000 },                 // a phase from just past a step through every binade
        { 0.99, 1.0 / 3.0, 5 },                         // steps larger than the binade
        { 1.0, 0x1p-53, 7 },                            // half a unit: ties to even stay at 1
        { 1.0 + 0x1p-52, 0x1p-53, 7 },                  // ties to even move up from an odd mantissa
        { 1.0, 3.0 * 0x1p-54, 1000 },                   // three quarters of a unit
        { 1e6, 1e-12, 1000 },                           // too small to move x at all
        { 2.0 - 0x1p-51, 0x1p-52, 9 },                  // across a binade's top
        { 0x1p-1070, 0x1p-1074, 50 },                   // subnormal
        { 3.99, 120.0 * 16.0 / 48000.0 / 960.0, 3000 }, // a bar position reaching four
    };
    // A remembered sum serves the same d in the same binade only: it is carried from each case to
    // the next, and within a case the sum goes on in short pieces.
    torvo::Summering minne;
    for (const auto& f : fall)
    {
        const double enAt = enAtGangen (f.x, f.d, f.antal);
        EXPECT_TRUE (sammaBitar (adderaUpprepat (f.x, f.d, f.antal), enAt)) << f.x << " + " << f.d << " x " << f.antal;
        double x = f.x;
        for (int64_t kvar = f.antal; kvar > 0; kvar -= std::min<int64_t> (kvar, 37))
            x = adderaUpprepat (x, f.d, std::min<int64_t> (kvar, 37), minne);
        EXPECT_TRUE (sammaBitar (x, enAt)) << f.x << " + " << f.d << " x " << f.antal << " remembered";
    }

    std::mt19937_64 slump (17);
    std::uniform_real_distribution<double> exponent (-40.0, 8.0);
    for (int i = 0; i < 3000; ++i)
    {
        const double x = i % 7 == 0 ? 0.0 : std::exp2 (exponent (slump));
        const double d = std::exp2 (exponent (slump) - 8.0);
        const auto antal = (int64_t) (slump() % 3000);
        const double enAt = enAtGangen (x, d, antal);
        ASSERT_TRUE (sammaBitar (adderaUpprepat (x, d, antal), enAt)) << x << " + " << d << " x " << antal;
        // Once more from where the sum got to, with what it remembered of that binade.
        const double igen = adderaUpprepat (x, d, antal, minne);
        ASSERT_TRUE (sammaBitar (igen, enAt)) << x << " + " << d << " x " << antal << " remembered";
        ASSERT_TRUE (sammaBitar (adderaUpprepat (igen, d, antal, minne), enAtGangen (igen, d, antal)))
            << igen << " + " << d << " x " << antal << " remembered again";
    }
}

TEST (Hopp, TheQuietRunEndsJustBeforeTheFirstEvent)
{
    // first: the first tick with an event; every guess, good or bad, finds it.
    for (int first : { 1, 2, 7, 63, 64, 500, 10000 })
        for (double guess : { -5.0, 0.0, 1.0, (double) first - 1.0, (double) first, first * 3.0, 1e30, (double) NAN })
        {
            const int grans = 512;
            // The condition is false below first and true from there on. With first = 7 the answer
            // is 6 quiet ticks, with first = 1 it is 0, and with first = 10000 the limit of 512
            // cuts it off. Negative, huge and NaN guesses must give the same answers.
            EXPECT_EQ (torvo::tystaFore (guess, grans, [first] (int k) { return k >= first; }),
                       std::min (first - 1, grans))
                << first << " " << guess;
        }
    EXPECT_EQ (torvo::tystaFore (3.0, 0, [] (int) { return false; }), 0);
}

namespace
{
// Everything a tick may change, bit for bit.
bool sammaMotor (const torvo::Motor& a, const torvo::Motor& b)
{
    // changedB and changedC are not compared here; the tests assert on the ticking motor that both
    // stay false.
    return sammaBitar (a.phase, b.phase) && sammaBitar (a.elapsed, b.elapsed) && a.gateLeft == b.gateLeft
           && std::memcmp (&a.glideA, &b.glideA, sizeof (float)) == 0
           && std::memcmp (&a.glideB, &b.glideB, sizeof (float)) == 0 && a.step == b.step && a.gearPosB == b.gearPosB
           && a.gearPosC == b.gearPosC && a.gearTakenB == b.gearTakenB && a.gearTakenC == b.gearTakenC
           && a.triggerState == b.triggerState && a.running == b.running && a.armed == b.armed
           && sammaBitar (a.increment, b.increment) && a.walkRng == b.walkRng && a.outA == b.outA && a.outB == b.outB
           && a.outC == b.outC;
}
// A running panel with gears, swing, delays, step times and glides drawn at random.
torvo::Panel slumpPanel (std::mt19937& slump)
{
    // The cast keeps the remainder unsigned, so tal (n) gives 0 to n - 1; n must be above zero.
    // Each draw moves the shared generator on, so adding or reordering lines below changes all
    // later panels.
    auto tal = [&slump] (int n) { return (int) (slump() % (uint32_t) n); };
    auto andel = [&slump] { return std::uniform_real_distribution<float> (0.0f, 1.0f) (slump); };
    torvo::Panel p;
    p.mode = (int[]) { 1, 2, 4, 5 }[tal (4)];
    p.direction = tal (5);
    p.synk = tal (2) == 0;
    // Set only together with synk. The && also skips the draw when synk is off.
    p.dawGrid = p.synk && tal (3) == 0;
    p.speed = 0.3f + 0.6f * andel();
    p.vaxelB = tal (3) == 0 ? 0 : tal (9);
    p.vaxelC = tal (3) == 0 ? 0 : tal (9);
    p.langdB = 1 + tal (12);
    p.langdC = 1 + tal (12);
    p.swing = tal (2) == 0 ? 0.0f : andel();
    p.slapPa = tal (2) == 0;
    p.tidPa = tal (2) == 0;
    p.portA = tal (2) == 0 ? 0.0f : andel();
    p.portB = tal (2) == 0 ? 0.0f : andel();
    p.duty = andel();
    p.kall = tal (3) == 0 ? andel() : 0.0f;
    for (int i = 0; i < 12; ++i)
    {
        p.a[i] = andel();
        p.b[i] = andel();
        p.c[i] = andel();
        p.slap[i] = andel();
        p.tid[i] = andel();
        p.on[i] = tal (4) != 0;
    }
    return p;
}
} // namespace

// Wherever a run of ticks is counted as quiet, ticking through it one by one sends nothing
// and leaves the motor with the same bits as the skip.
TEST (Hopp, SkippedTicksLeaveTheMotorAsTickingWould)
{
    std::mt19937 slump (5);
    auto tal = [&slump] (int n) { return (int) (slump() % (uint32_t) n); };
    int64_t hoppade = 0;
    for (int fall = 0; fall < 60; ++fall)
    {
        const auto p = slumpPanel (slump);
        torvo::Motor m;
        m.sampleRate = (double[]) { 44100.0, 48000.0, 96000.0 }[tal (3)];
        m.start();
        m.refresh (p);
        for (int t = 0; t < 48000;)
        {
            auto skip = m;
            // The random limit of 1 to 800 makes some runs stop short of the next event and others
            // end right before it. k may be 0, and then hoppa has to leave the motor as it was.
            const int k = skip.tystaTick (p, 1 + tal (800));
            skip.hoppa (k);
            for (int i = 0; i < k; ++i)
            {
                ASSERT_FALSE (m.tick (p)) << "case " << fall << " tick " << t + i;
                ASSERT_FALSE (m.changedB || m.changedC) << "case " << fall << " tick " << t + i;
            }
            ASSERT_TRUE (sammaMotor (m, skip)) << "case " << fall << " at " << t << " after " << k;
            hoppade += k;
            // k quiet ticks plus the ordinary one taken below.
            t += k + 1;
            m.tick (p);
        }
    }
    // Guards the test itself: a tystaTick that always answered 0 would pass the comparisons above
    // without skipping anything.
    EXPECT_GT (hoppade, 60 * 48000 / 2); // most ticks are quiet ones
}

namespace
{
bool sammaMidi (const torvo::MidiEngine& a, const torvo::MidiEngine& b)
{
    for (int k = 0; k < torvo::kSlotAntal; ++k)
    {
        const auto &x = a.slots[k], &y = b.slots[k];
        if (x.note != y.note || x.remaining != y.remaining || ! sammaBitar (x.countdown, y.countdown)
            || x.ratchetsLeft != y.ratchetsLeft || x.sounding != y.sounding)
            return false;
    }
    return a.refreshCounter == b.refreshCounter && a.gateWas == b.gateWas && a.hasStepped == b.hasStepped
           && std::memcmp (a.lastValue, b.lastValue, sizeof (a.lastValue)) == 0;
}
} // namespace

// The same with the MIDI engine after the motor: notes, ratchets, note limits, controller
// outputs in every format, the gate as a controller, drift; a stretch may end with a refresh.
TEST (Hopp, SkippedTicksSendAndLeaveTheEngineAsTickingWould)
{
    namespace djup = torvo::djup;
    std::mt19937 slump (11);
    auto tal = [&slump] (int n) { return (int) (slump() % (uint32_t) n); };
    auto historik = std::make_unique<torvo::MidiHistory>();
    juce::MidiBuffer ut, skipUt;
    ut.ensureSize (1 << 16);
    skipUt.ensureSize (1 << 16);
    int64_t hoppade = 0, tick = 0, refreshed = 0;
    for (int fall = 0; fall < 40; ++fall)
    {
        const auto p = slumpPanel (slump);
        torvo::Motor m;
        m.sampleRate = 48000.0;
        m.start();
        m.refresh (p);
        torvo::MidiEngine e;
        for (int o = 0; o < 4; ++o)
        {
            e.settings.dest[o] = tal (5);
            e.deep[djup::ccFormat[o]] = tal (3);
        }
        e.settings.gateC = tal (2) == 0;
        e.deep[djup::maxNot] = (int[]) { 0, 40, 150 }[tal (3)];
        for (int i = 0; i < 12; ++i)
        {
            e.deep[djup::studs[i]] = 1 + tal (4);
            e.deep[djup::stegKanal[i]] = tal (3);
        }
        torvo::MidiUt u { ut, *historik, 0.04, 48000.0 }, uSkip { skipUt, *historik, 0.04, 48000.0 };
        // The skipping pair runs as the block loop runs them, side by side with the ticking one.
        auto mSkip = m;
        auto eSkip = e;
        for (int block = 0; block < 40; ++block)
        {
            e.beginBlock();
            eSkip.beginBlock();
            for (int s = 0; s < 512;)
            {
                bool refresh = false;
                int k = eSkip.tystaTick (mSkip, std::min (512 - s, 1 + tal (600)), &refresh);
                const int utan = k;
                k = mSkip.tystaTick (p, refresh ? k + 1 : k);
                refresh = refresh && k > utan;
                mSkip.hoppa (k);
                eSkip.hoppa (mSkip, k);
                skipUt.clear();
                if (refresh)
                    eSkip.refreshControllers (uSkip, s + k - 1, mSkip, p);
                ut.clear();
                for (int i = 0; i < k; ++i)
                {
                    const bool steg = m.tick (p);
                    ASSERT_FALSE (steg || m.changedB || m.changedC) << "case " << fall << " tick " << tick + i;
                    e.tick (u, s + i, m, p, steg);
                }
                // Only a refresh at the stretch's end sends, and then what its tick sends.
                ASSERT_TRUE (ut.data == skipUt.data)
                    << "case " << fall << " sent within " << k << " skipped ticks, refresh " << refresh;
                ASSERT_TRUE (sammaMidi (e, eSkip) && sammaMotor (m, mSkip))
                    << "case " << fall << " at " << tick << " after " << k;
                hoppade += k;
                refreshed += refresh ? 1 : 0;
                s += k;
                tick += k;
                // The sample that ends a stretch is ticked, unless the stretch took it to refresh.
                if (s < 512 && ! refresh)
                {
                    const bool steg = m.tick (p), stegSkip = mSkip.tick (p);
                    e.tick (u, s, m, p, steg);
                    eSkip.tick (uSkip, s, mSkip, p, stegSkip);
                    ++s;
                    ++tick;
                }
            }
        }
    }
    EXPECT_GT (hoppade, tick / 2);
    EXPECT_GT (refreshed, 100);
}
