/*
 * Runs `Motor` one sample at a time under the settings of a `Panel` and compares its triggers,
 * voltages, gates and gear positions with figures worked out by hand. Tests usually change a few
 * fields of `freePanel`, hand it to `started`, and then either collect triggers with `fires` or
 * call `tick` themselves when they need the state at each sample. A `Motor` carries step, phase,
 * glide and creep from one `tick` to the next, so its fields are read straight after the call they
 * belong to, and table tests build a new one for each row. Hand-stepped tests leave out `start`
 * and set `stepQueued` before a `tick` instead.
 */
#include "engine/Motor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <vector>

using torvo::Motor;
using torvo::Panel;

namespace
{
// 30 steps/s at this rate is an increment of exactly 1/128, so step boundaries land on whole samples.
constexpr double kRate = 3840.0;
// Samples per step at kRate with SPEED at 1 in free mode: 3840 / 30 = 128. Run lengths and
// expected times below are steps multiplied by this, so it holds only for panels that keep that
// speed.
constexpr int kSpp = 128;

// The common starting point: the free clock at its top speed of 30 steps/s, in a mode that loops.
// Raising or lowering `speed` here would shift the expected sample positions in the tests that
// count in kSpp.
Panel freePanel()
{
    Panel p;
    p.synk = false;
    p.speed = 1.0f;
    p.mode = 1;
    p.range5 = true; // the figures below are in volts of the 5 V range
    return p;
}

// Sets the rate but does not start the motor, which suits tests that step by hand or only ask for
// a rate.
Motor motorAt (double sampleRate)
{
    Motor m;
    m.sampleRate = sampleRate;
    return m;
}

// The panel must be complete before this call, since `refresh` reads it here, ahead of the first
// `tick`. No sample has been consumed on return, so the first `tick` is sample 0.
Motor started (const Panel& p, double sampleRate = kRate)
{
    Motor m = motorAt (sampleRate);
    m.start();
    m.refresh (p);
    return m;
}

struct Fire
{
    // Counted from the start of the `fires` call, not from the start of the motor.
    int64_t at;
    int step;
};

// Advances the motor by exactly `samples` ticks, so a later call carries on where this one ended.
// The step is read right after the tick that fired, while it still names the step that was
// triggered.
std::vector<Fire> fires (Motor& m, const Panel& p, int64_t samples)
{
    std::vector<Fire> out;
    for (int64_t t = 0; t < samples; ++t)
        if (m.tick (p))
            out.push_back ({ t, m.step });
    return out;
}

// The first sample at which a phase rising by 1/kSpp per sample has reached x.
int64_t samplesTo (double x)
{
    // Rounds up because a trigger can only sound on a whole sample: 0.45 gives 57.6 and so sample
    // 58. The small subtraction keeps a product that rounding left just above a whole number from
    // becoming one sample too many.
    return (int64_t) std::ceil (x * kSpp - 1e-9);
}

// Bipolar reading of a knob: 0 gives -5 V, 0.5 gives 0 V and 1 gives 5 V. It matches the motor
// only while `range5` is set.
float volts (float knob)
{
    return (2.0f * std::clamp (knob, 0.0f, 1.0f) - 1.0f) * 5.0f;
}
} // namespace

// Asks `stepHz` directly, without ticking. At 120 bpm a sixteenth is 2 beats/s times 4, or 8
// steps/s, and the clock inputs are then judged by how they change that 8.
TEST (MotorRate, StepsPerSecondFromTheClockSection)
{
    struct Case
    {
        const char* name;
        // Takes the motor as well as the panel because row C's voltage, `outC`, is motor state;
        // the cases that patch C into the clock set it by hand.
        void (*setup) (Panel&, Motor&);
        double hz;
    };
    const Case cases[] = {
        { "synk 120 bpm 1/16", [] (Panel& p, Motor&) { p.speed = 0.7f; }, 8.0 },
        { "synk 120 bpm 1/8T", [] (Panel& p, Motor&) { p.speed = 0.55f; }, 6.0 },
        { "free SPEED 0",
          [] (Panel& p, Motor&) {
              p.synk = false;
              p.speed = 0.0f;
          },
          0.25 },
        { "free SPEED 1",
          [] (Panel& p, Motor&) {
              p.synk = false;
              p.speed = 1.0f;
          },
          30.0 },
        { "x2 at 1 V",
          [] (Panel& p, Motor&) {
              p.speed = 0.7f;
              p.x2 = 1.0f;
          },
          16.0 },
        { "/2 at 1 V",
          [] (Panel& p, Motor&) {
              p.speed = 0.7f;
              p.d2 = 1.0f;
          },
          4.0 },
        { "LINEAR IN at 5 V",
          [] (Panel& p, Motor&) {
              p.speed = 0.7f;
              p.lin = 5.0f;
          },
          16.0 },
        { "C at 5 V into x2",
          [] (Panel& p, Motor& m) {
              p.speed = 0.7f;
              p.clockSource = 0;
              p.ctill = 2;
              p.clockDepth = 1.0f;
              // The x2 input works by the volt: one volt doubles the rate, so 5 V gives 8 * 2^5 =
              // 256 steps/s.
              m.outC = 5.0f;
          },
          256.0 },
        { "C at 5 V into x2 past the ceiling",
          [] (Panel& p, Motor& m) {
              p.bpm = 600.0;
              p.speed = 0.95f; // 1/32: 80 steps/s before the voltage
              p.clockSource = 0;
              p.ctill = 2;
              p.clockDepth = 1.0f;
              // 80 * 2^5 would be 2560 steps/s, so the expected 2000 is the limit and not the
              // product.
              m.outC = 5.0f;
          },
          2000.0 },
        { "host grid ignores the clock inputs",
          [] (Panel& p, Motor&) {
              p.speed = 0.7f;
              p.dawGrid = true;
              p.x2 = 1.0f;
          },
          8.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Panel p;
        p.synk = true;
        p.bpm = 120.0;
        Motor m = motorAt (48000.0);
        // Runs after synk and bpm have been set, so a case can override either of them.
        c.setup (p, m);
        EXPECT_NEAR (m.stepHz (p), c.hz, c.hz * 1e-9);
    }
}

// Collects the steps whose triggers fire and compares them with the whole list, wraps and turns
// included. `reset` names the first step outside the loop: 9 leaves steps 1 to 8. In Pendulum the
// end steps sound once per turn, and in the modes that play once the run ends without a way back.
TEST (MotorOrder, StepSequencesOfEachModeAndDirection)
{
    struct Case
    {
        const char* name;
        void (*setup) (Panel&);
        std::vector<int> steps; // 1-based, in the order their triggers fire
        // Whether the motor should still be running when the list has been played; if not, it must
        // also have returned to step 0.
        bool stillRunning;
    };
    const Case cases[] = {
        { "reset 9, mode b",
          [] (Panel& p) { p.reset = 9; },
          { 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2 },
          true },
        { "reset 9, mode e",
          [] (Panel& p) {
              p.mode = 4;
              p.reset = 9;
          },
          { 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2 },
          true },
        { "mode c forward plays once",
          [] (Panel& p) { p.mode = 2; },
          { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 },
          false },
        { "START/STOP cable on step 5", [] (Panel& p) { p.k[4] = 2; }, { 1, 2, 3, 4 }, false },
        { "STEP cable on step 3",
          [] (Panel& p) { p.k[2] = 1; },
          { 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 4 },
          true },
        { "every step on STEP IN",
          [] (Panel& p) {
              // With no step left to land on, the motor has to stop without a trigger instead of
              // searching on for ever.
              for (auto& k : p.k)
                  k = 1;
          },
          {},
          false },
        { "Pendulum over four steps",
          [] (Panel& p) {
              p.direction = 2;
              p.reset = 5;
          },
          { 1, 2, 3, 4, 3, 2, 1, 2, 3, 4 },
          true },
        { "Reverse", [] (Panel& p) { p.direction = 1; }, { 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 12, 11 }, true },
        { "Reverse over four steps",
          [] (Panel& p) {
              p.direction = 1;
              p.reset = 5;
          },
          { 4, 3, 2, 1, 4, 3, 2, 1 },
          true },
        { "mode e forward",
          [] (Panel& p) { p.mode = 4; },
          { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 1, 2 },
          true },
        { "mode c Reverse plays twelve steps",
          [] (Panel& p) {
              p.mode = 2;
              p.direction = 1;
          },
          { 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1 },
          false },
        { "mode f Pendulum over three steps",
          [] (Panel& p) {
              p.mode = 5;
              p.direction = 2;
              p.reset = 4;
          },
          { 1, 2, 3 },
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Panel p = freePanel();
        c.setup (p);
        Motor m = started (p);
        // One step more than expected is allowed to show up, so a run that should stop is seen not to.
        const size_t want = c.steps.size() + (c.stillRunning ? 0 : 1);
        // Four steps beyond the list leave time for a surplus trigger, and they also end the loop
        // when the expected list is empty.
        const int64_t budget = (int64_t) (c.steps.size() + 4) * kSpp;
        std::vector<int> played;
        for (int64_t t = 0; t < budget && played.size() < want; ++t)
            if (m.tick (p))
                played.push_back (m.step + 1);
        EXPECT_EQ (played, c.steps);
        EXPECT_EQ (m.running, c.stillRunning);
        if (! c.stillRunning)
        {
            EXPECT_EQ (m.step, 0);
        }
    }
}

// `reset` 6 leaves steps 0 to 4, and the first trigger must be step 0 even in random order. An
// even draw over five steps would repeat about 399 / 5 = 80 times, so the loose bounds on
// `repeats` catch both a draw that avoids repeats and one that sticks.
TEST (MotorOrder, RandomStaysInsideTheLoopAndReachesEveryStep)
{
    Panel p = freePanel();
    p.direction = 3;
    p.reset = 6;
    Motor m = started (p);
    constexpr int n = 400;
    const auto f = fires (m, p, (int64_t) n * kSpp);
    // A repeated step is still a new step with its own trigger.
    ASSERT_EQ ((int) f.size(), n);
    EXPECT_EQ (f[0].step, 0);
    std::set<int> seen;
    int repeats = 0;
    for (size_t i = 0; i < f.size(); ++i)
    {
        ASSERT_GE (f[i].step, 0);
        ASSERT_LT (f[i].step, 5);
        seen.insert (f[i].step);
        if (i > 0 && f[i].step == f[i - 1].step)
            ++repeats;
    }
    EXPECT_EQ (seen.size(), 5u);
    EXPECT_GT (repeats, 0);
    EXPECT_LT (repeats, n / 2);
}

// `reset` 8 leaves seven steps in a ring, so walking from step 0 back to step 6 counts as a single
// move.
TEST (MotorOrder, WalkMovesOneStepEitherWayInsideTheLoop)
{
    Panel p = freePanel();
    p.direction = 4;
    p.reset = 8;
    Motor m = started (p);
    const auto f = fires (m, p, 400 * kSpp);
    ASSERT_EQ (f.size(), 400u);
    EXPECT_EQ (f[0].step, 0);
    int forward = 0, back = 0;
    std::set<int> seen;
    for (size_t i = 1; i < f.size(); ++i)
    {
        ASSERT_GE (f[i].step, 0);
        ASSERT_LT (f[i].step, 7);
        seen.insert (f[i].step);
        // Distance around the ring: 1 is forward and 6 is back. From 6 to 0 the difference is -6,
        // which becomes 1. The added 7 is needed because % keeps the sign of a negative number in
        // C++.
        const int d = ((f[i].step - f[i - 1].step) % 7 + 7) % 7;
        ASSERT_TRUE (d == 1 || d == 6) << "from " << f[i - 1].step << " to " << f[i].step;
        (d == 1 ? forward : back) += 1;
    }
    EXPECT_EQ (seen.size(), 7u);
    EXPECT_GT (forward, 100);
    EXPECT_GT (back, 100);
}

// Swing and drag are both at full so that a request which still waited for them would be late by
// many samples. The ten silent ticks first show that no trigger was due anyway.
TEST (MotorStep, RequestWhileRunningJumpsAtOnceWithoutSwingOrDrag)
{
    Panel p = freePanel();
    p.swing = 1.0f;
    p.slapPa = true;
    std::fill (std::begin (p.slap), std::end (p.slap), 1.0f);
    Motor m = started (p);

    int64_t t = 0;
    while (! m.tick (p))
        ++t;
    ASSERT_EQ (m.step, 0);
    EXPECT_EQ (t, samplesTo (0.45)); // the drag is active on the clocked step
    for (int i = 0; i < 10; ++i)
        ASSERT_FALSE (m.tick (p));

    // Step 2 on the clock would wait 89 % of a step; asked for by hand it sounds now.
    m.stepQueued = true;
    EXPECT_TRUE (m.tick (p));
    EXPECT_EQ (m.step, 1);
    EXPECT_EQ (m.triggerDelay, 0.0);
    EXPECT_TRUE (m.running);

    // The jump restarts the phase: the next clocked step comes one full step later.
    int64_t until = 1;
    // Watches `m.step` and not the return value, because the step changes at the phase boundary
    // while its trigger waits for the drag. `until` starts at 1 so that the tick which changes the
    // step is counted.
    while (m.tick (p), m.step == 1)
        ++until;
    EXPECT_EQ (until, kSpp);
    EXPECT_EQ (m.step, 2);
}

// The motor is never started, so each trigger must come from a request. The three step lengths of
// silence after each press show that the clock does not carry on by itself, and 14 presses take
// the order past step 12 and round to 1.
TEST (MotorStep, HandSteppingInModeAAdvancesOneStepPerRequest)
{
    Panel p = freePanel();
    p.mode = 0;
    Motor m = motorAt (kRate);
    m.refresh (p);
    std::vector<int> played;
    for (int press = 0; press < 14; ++press)
    {
        m.stepQueued = true;
        if (m.tick (p))
            played.push_back (m.step + 1);
        for (int i = 0; i < 3 * kSpp; ++i)
            ASSERT_FALSE (m.tick (p)) << "after press " << press;
        EXPECT_FALSE (m.running);
    }
    EXPECT_EQ (played, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2 }));
}

// Delays are fractions of a step. Swing falls on the even-numbered steps only and drag on every
// step, and the two add up: 0.44 + 0.45 = 0.89, which is sample 114 of 128.
TEST (MotorSwing, TriggerDelaysOfSwingAndDrag)
{
    struct Case
    {
        const char* name;
        float swing, slap;
        double evenStepDelay, oddStepDelay; // by 1-based number
    };
    const Case cases[] = {
        { "swing 100", 1.0f, 0.0f, 0.44, 0.0 },
        { "swing 50", 0.5f, 0.0f, 0.22, 0.0 },
        { "swing 100 with full drag", 1.0f, 1.0f, 0.89, 0.45 },
        { "full drag alone", 0.0f, 1.0f, 0.45, 0.45 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Panel p = freePanel();
        p.swing = c.swing;
        p.slapPa = c.slap > 0.0f;
        std::fill (std::begin (p.slap), std::end (p.slap), c.slap);
        Motor m = started (p);
        // Twelve step lengths are enough for twelve triggers because the longest delay is below
        // one step, so even the last trigger lands inside the run.
        const auto f = fires (m, p, 12 * kSpp);
        ASSERT_EQ (f.size(), 12u);
        for (size_t n = 0; n < 12; ++n)
        {
            ASSERT_EQ (f[n].step, (int) n);
            // `n` counts from 0, so an odd `n` is an even-numbered step.
            const double delay = (n % 2 == 1) ? c.evenStepDelay : c.oddStepDelay;
            EXPECT_EQ (f[n].at - (int64_t) n * kSpp, samplesTo (delay)) << "step " << n + 1;
        }
        EXPECT_LE (m.triggerDelay, 0.89 + 1e-12);
    }
}

// At 8 steps/s a step is 6000 samples, and the gate should stay open for 0.495 of it, or 2970
// samples.
TEST (MotorGate, DutyHalfAtEightStepsPerSecond)
{
    Panel p;
    p.synk = true;
    p.bpm = 120.0;
    p.speed = 0.7f;
    p.duty = 0.5f;
    Motor m = started (p, 48000.0);
    ASSERT_FALSE (m.gateLeft > 0);
    while (! m.tick (p))
    {}
    int64_t open = 0;
    // The sample of the trigger is counted before the next tick. The gate closes well before the
    // next step, so a trigger inside this loop is an error.
    while (m.gateLeft > 0)
    {
        ++open;
        ASSERT_FALSE (m.tick (p));
    }
    EXPECT_NEAR ((double) open, 0.495 * 0.125 * 48000.0, 1.0);
}

// A step that is off still takes its time: step 3 gets its normal gate, about 63 samples, after a
// step with none.
TEST (MotorGate, StepSwitchedOffOpensNoGate)
{
    Panel p = freePanel();
    p.on[1] = false;
    Motor m = started (p);
    int64_t open[3] {};
    for (int64_t t = 0; t < 3 * kSpp; ++t)
    {
        m.tick (p);
        // Three step lengths keep `m.step` within 0 to 2, which is what makes it usable as an
        // index into `open`.
        if (m.gateLeft > 0)
            ++open[m.step];
    }
    EXPECT_NEAR ((double) open[0], 0.495 * kSpp, 1.0);
    EXPECT_EQ (open[1], 0);
    EXPECT_NEAR ((double) open[2], 0.495 * kSpp, 1.0);
}

// With no glide time the output must be at the new voltage in the same tick as the trigger, from 5
// V straight to -5 V.
TEST (MotorGlide, PortAZeroJumps)
{
    Panel p = freePanel();
    p.mode = 0;
    p.portA = 0.0f;
    p.a[0] = 1.0f;
    p.a[1] = 0.0f;
    Motor m = motorAt (1000.0);
    m.stepQueued = true;
    ASSERT_TRUE (m.tick (p));
    EXPECT_EQ (m.glideA, 5.0f);
    m.stepQueued = true;
    ASSERT_TRUE (m.tick (p));
    EXPECT_EQ (m.glideA, -5.0f);
}

// Follows the one-pole curve from 0 towards 5 V. The first tick moves it only about 5 / 1502 =
// 0.003 V, and after one time constant it has covered 63 % of the way, about 3.16 V.
TEST (MotorGlide, PortAOneGlidesWithItsLongestTimeConstant)
{
    constexpr double sr = 1000.0;
    constexpr double tau = 1.502; // seconds
    Panel p = freePanel();
    p.mode = 0;
    p.portA = 1.0f;
    p.a[0] = 1.0f;
    Motor m = motorAt (sr);
    m.stepQueued = true;
    ASSERT_TRUE (m.tick (p));
    EXPECT_NEAR (m.glideCoefA, 1.0 - std::exp (-1.0 / (tau * sr)), 1e-9);
    EXPECT_GT (m.glideA, 0.0f);
    EXPECT_LT (m.glideA, 0.01f);

    const int updates = (int) (tau * sr);
    // Starts at 1 because the tick that triggered the step already made the first glide update.
    for (int i = 1; i < updates; ++i)
        m.tick (p);
    EXPECT_NEAR (m.glideA, 5.0 * (1.0 - std::exp (-1.0)), 5e-3);
    // `outA` holds the step's own voltage from the trigger on; only `glideA` lags behind it.
    EXPECT_EQ (m.outA, 5.0f);
}

// Position 13.25 is counted in steps: 13 mod 12 gives index 1, the second step, and the fraction
// becomes the phase.
TEST (MotorLocate, SongPositionPicksStepAndPhase)
{
    Panel p = freePanel();
    Motor m = started (p);
    m.locate (p, 13.25);
    EXPECT_EQ (m.startStep, 1);
    EXPECT_DOUBLE_EQ (m.phase, 0.25);

    const auto f = fires (m, p, 2 * kSpp);
    ASSERT_GE (f.size(), 2u);
    // Starting a quarter into a step still triggers it, on the very first sample. The next step
    // then comes after the remaining 0.75 * 128 = 96 samples.
    EXPECT_EQ (f[0].at, 0);
    EXPECT_EQ (f[0].step, 1);
    EXPECT_EQ (f[1].step, 2);
    EXPECT_EQ (f[1].at, samplesTo (0.75)); // the rest of step 2
}

// A valid position is set first, so that leaving the state alone can be told from resetting it.
TEST (MotorLocate, NonFinitePositionsAreIgnored)
{
    Panel p = freePanel();
    Motor m = started (p);
    m.locate (p, 13.25);
    for (double x : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity() })
    {
        m.locate (p, x);
        EXPECT_EQ (m.startStep, 1);
        EXPECT_DOUBLE_EQ (m.phase, 0.25);
    }
}

// Row B may move only on the samples where row A fires. At 1:1 it has its own length, while locked
// it follows row A's twelve steps whatever `langdB` says.
TEST (MotorGear, RowBFollowsItsGearAndLength)
{
    struct Case
    {
        const char* name;
        int vaxelB, langdB;
        int period; // row B's step at row A's n-th step is n mod period
    };
    const Case cases[] = {
        { "1:1 over seven steps", 1, 7, 7 },
        { "locked ignores its length", 0, 7, 12 },
        { "locked with length 3", 0, 3, 12 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Panel p = freePanel();
        p.vaxelB = c.vaxelB;
        p.langdB = c.langdB;
        // Twelve different values, all clear of the knob's ends, so the voltage alone tells which
        // step row B is on.
        for (int i = 0; i < 12; ++i)
            p.b[i] = (float) (i + 1) / 13.0f;
        Motor m = started (p);
        int n = 0;
        // 84 is the least common multiple of 12 and 7, so the 85th step is the first where both
        // rows are back at their starts.
        for (int64_t t = 0; t < 85 * kSpp; ++t)
        {
            const bool fired = m.tick (p);
            ASSERT_EQ (m.changedB, fired) << "sample " << t;
            if (! fired)
                continue;
            ASSERT_EQ (m.step, n % 12);
            ASSERT_EQ (m.outB, volts (p.b[n % c.period])) << "row A step " << n;
            ++n;
        }
        EXPECT_EQ (n, 85);
    }
}

TEST (MotorGear, OneToOneOverSevenRealignsAfterEightyFourSteps)
{
    Panel p = freePanel();
    p.vaxelB = 1;
    p.langdB = 7;
    Motor m = started (p);
    std::vector<int> together;
    int n = 0;
    for (int64_t t = 0; t < 100 * kSpp; ++t)
        if (m.tick (p))
        {
            // Read at row A's triggers, when row B has already moved for the same step. The next
            // meeting after 84 would be 168, beyond this run.
            if (m.step == 0 && m.gearPosB == 0)
                together.push_back (n);
            ++n;
        }
    EXPECT_EQ (together, (std::vector<int> { 0, 84 }));
}

// Row B's second move splits what is left of the step after the trigger, not the whole step. With
// full swing, step 2 fires at 0.44 and the second move comes at 0.44 + 0.28 = 0.72, which is
// sample 93.
TEST (MotorGear, TwoToOneMovesAtTheTriggerAndHalfWayThroughTheRest)
{
    struct Case
    {
        const char* name;
        float swing;
    };
    for (const Case c : { Case { "straight", 0.0f }, Case { "swing 100", 1.0f } })
    {
        SCOPED_TRACE (c.name);
        Panel p = freePanel();
        p.swing = c.swing;
        p.vaxelB = 8;
        Motor m = started (p);
        std::vector<int64_t> moves;
        std::vector<int> positions;
        for (int64_t t = 0; t < 6 * kSpp; ++t)
        {
            m.tick (p);
            if (m.changedB)
            {
                moves.push_back (t);
                positions.push_back (m.gearPosB);
            }
        }
        ASSERT_EQ (moves.size(), 12u);
        for (size_t n = 0; n < 6; ++n)
        {
            const double delay = (n % 2 == 1) ? 0.44 * c.swing : 0.0;
            const int64_t start = (int64_t) n * kSpp;
            EXPECT_EQ (moves[2 * n], start + samplesTo (delay)) << "row A step " << n + 1;
            EXPECT_EQ (moves[2 * n + 1], start + samplesTo (delay + 0.5 * (1.0 - delay))) << "row A step " << n + 1;
            EXPECT_EQ (positions[2 * n], (int) (2 * n));
            EXPECT_EQ (positions[2 * n + 1], (int) (2 * n + 1));
        }
    }
}

// Row B moves on row A's steps 1, 3, 5 and so on, and holds its position and voltage through the
// steps between.
TEST (MotorGear, OneToTwoMovesOnEveryOtherRowAStep)
{
    Panel p = freePanel();
    p.vaxelB = 4;
    for (int i = 0; i < 12; ++i)
        p.b[i] = (float) (i + 1) / 13.0f;
    Motor m = started (p);
    int n = 0;
    for (int64_t t = 0; t < 12 * kSpp; ++t)
    {
        const bool fired = m.tick (p);
        if (! fired)
        {
            ASSERT_FALSE (m.changedB) << "sample " << t;
            continue;
        }
        EXPECT_EQ (m.changedB, n % 2 == 0) << "row A step " << n + 1;
        EXPECT_EQ (m.gearPosB, n / 2);
        EXPECT_EQ (m.outB, volts (p.b[n / 2]));
        ++n;
    }
    EXPECT_EQ (n, 12);
}

// Here rows A and B form one row of 24 steps, so `outB` has to mirror `outA` in spite of gear and
// length settings that would otherwise move it. Row C keeps its own length of three.
TEST (MotorGear, TwentyFourStepModesIgnoreGearBButGearRowC)
{
    Panel p = freePanel();
    p.vaxelB = 8;
    p.langdB = 5;
    p.vaxelC = 1;
    p.langdC = 3;
    for (int i = 0; i < 12; ++i)
    {
        // The values of row A run on into row B, which gives each of the 24 steps a voltage of its
        // own.
        p.a[i] = (float) i / 24.0f;
        p.b[i] = (float) (12 + i) / 24.0f;
        p.c[i] = (float) (i + 1) / 20.0f;
    }
    // `n` counts triggers from 0 and may pass 24. Row C is compared without the offset that
    // `volts` applies, since its range starts at 0 V. An ASSERT in here leaves only the lambda,
    // not the test.
    auto check = [&p] (const Motor& m, int n) {
        const int s = n % 24;
        ASSERT_EQ (m.step, s);
        EXPECT_FLOAT_EQ (m.outA, volts (s < 12 ? p.a[s] : p.b[s - 12])) << "step " << s + 1;
        EXPECT_TRUE (m.changedB);
        EXPECT_EQ (m.outB, m.outA) << "step " << s + 1;
        EXPECT_TRUE (m.changedC);
        EXPECT_FLOAT_EQ (m.outC, 5.0f * p.c[n % 3]) << "step " << s + 1;
    };

    {
        SCOPED_TRACE ("mode d by hand");
        p.mode = 3;
        Motor m = motorAt (kRate);
        for (int n = 0; n < 26; ++n)
        {
            m.stepQueued = true;
            ASSERT_TRUE (m.tick (p));
            check (m, n);
            for (int i = 0; i < 20; ++i)
                m.tick (p);
        }
    }
    {
        // On the clock a 2:1 gear would also move row B half way through each step.
        SCOPED_TRACE ("mode e running");
        p.mode = 4;
        Motor m = started (p);
        int n = 0;
        for (int64_t t = 0; t < 26 * kSpp; ++t)
        {
            const bool fired = m.tick (p);
            ASSERT_EQ (m.changedB, fired) << "sample " << t;
            if (fired)
                check (m, n++);
        }
        EXPECT_EQ (n, 26);
    }
}

// The middle of the knob leaves a step alone, the right end doubles it and the left end halves it.
// LAS TAKT then scales all twelve so that the round keeps its length: one doubled step gives a
// scale of 12 / 13, about 236 samples for that step and 118 for the others, 1536 in all.
TEST (MotorTid, StepLengthsFromTheTidKnobs)
{
    struct Case
    {
        const char* name;
        float knob;    // on step 4; the others stay at the middle
        double factor; // step 4's length against the others before LAS TAKT
        bool las;
    };
    const Case cases[] = {
        { "all at the middle", 0.5f, 1.0, false },    { "all at the middle, LAS TAKT", 0.5f, 1.0, true },
        { "one at the right end", 1.0f, 2.0, false }, { "one at the right end, LAS TAKT", 1.0f, 2.0, true },
        { "one at the left end", 0.0f, 0.5, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Panel p = freePanel();
        p.tidPa = true;
        p.tidLas = c.las;
        p.tid[3] = c.knob;
        Motor m = started (p);
        const auto f = fires (m, p, 30 * kSpp);
        // The length of step 12 is measured to the trigger that opens the next round, hence
        // thirteen.
        ASSERT_GE (f.size(), 13u);
        const double scale = c.las ? 12.0 / (11.0 + c.factor) : 1.0;
        for (size_t n = 0; n < 12; ++n)
        {
            ASSERT_EQ (f[n].step, (int) n);
            const double want = (n == 3 ? c.factor : 1.0) * scale * kSpp;
            // Scaled steps no longer end on whole samples, so each trigger may be rounded by up to
            // one.
            EXPECT_NEAR ((double) (f[n + 1].at - f[n].at), want, 1.0) << "step " << n + 1;
        }
        EXPECT_EQ (f[12].step, 0);
        EXPECT_NEAR ((double) f[12].at, (11.0 + c.factor) * scale * kSpp, 2.0);
    }
}

// Compares with exactly zero after 50 rounds, so even a tiny drift that builds up would show.
TEST (MotorCreep, KrypZeroNeverMovesAnOffset)
{
    Panel p = freePanel();
    p.kryp = 0.0f;
    Motor m = started (p);
    fires (m, p, 50 * 12 * kSpp);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (m.creepA[i], 0.0f);
        EXPECT_EQ (m.creepB[i], 0.0f);
        EXPECT_EQ (m.creepC[i], 0.0f);
        EXPECT_EQ (m.creepTid[i], 0.0f);
    }
}

// Looks at the offsets each time the order comes back to step 0. They must stay within the bounds
// of their own row, and at least one of row B's must have changed since the last look.
TEST (MotorCreep, KrypOneWandersWithinItsBounds)
{
    Panel p = freePanel();
    p.kryp = 1.0f;
    Motor m = started (p);
    constexpr float eps = 1e-6f;
    float previous[12] {};
    float widest = 0.0f;
    int passes = 0;
    for (int64_t t = 0; t < 200 * 12 * kSpp; ++t)
    {
        // Sample 0 is left out because no round has been completed by then, which makes 199 checks
        // out of 200 rounds.
        if (! m.tick (p) || m.step != 0 || t == 0)
            continue;
        ++passes;
        bool moved = false;
        for (int i = 0; i < 12; ++i)
        {
            ASSERT_LE (std::abs (m.creepA[i]), 0.002f + eps);
            ASSERT_LE (std::abs (m.creepB[i]), 0.045f + eps);
            ASSERT_LE (std::abs (m.creepC[i]), 0.08f + eps);
            ASSERT_LE (std::abs (m.creepTid[i]), 0.15f + eps);
            moved = moved || std::not_equal_to<float>() (m.creepB[i], previous[i]);
            previous[i] = m.creepB[i];
            widest = std::max (widest, std::abs (m.creepB[i]));
        }
        EXPECT_TRUE (moved) << "pass " << passes;
    }
    EXPECT_EQ (passes, 199);
    // Nearly half of row B's bound of 0.045, so offsets that only tremble around zero do not pass.
    EXPECT_GT (widest, 0.02f);
}
