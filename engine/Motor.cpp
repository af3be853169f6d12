/*
 * Runs a step sequencer's clock: it turns panel settings into a phase increment, walks row A,
 * delays and fires each trigger, and moves rows B and C along with it. A tick that may hold an
 * event goes through tickEvent, which advances or arms first, then begins the step, moves the
 * geared rows, fires, and glides last. The row outputs can feed back into the clock rate, so a
 * changed output is followed by refresh. tystaTick counts the ticks ahead that hold no event, and
 * hoppa takes them in one go to the state that single ticks would have reached.
 */
#include "engine/Motor.h"

#include "engine/Hopp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>

namespace torvo
{
const double kSynkSlag[8] = { 4.0, 2.0, 1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125 };
const double kVaxel[9] = { 1.0, 1.0, 0.75, 2.0 / 3.0, 0.5, 1.25, 4.0 / 3.0, 1.5, 2.0 };

int speedIndex (float speed)
{
    // The clamp matters at the top: 0.7 gives floor (5.6) = 5, while 1.0 gives 8, one past the
    // table, and becomes 7.
    return std::clamp ((int) std::floor (speed * 8.0f), 0, 7);
}

namespace
{
int mod (int a, int n)
{
    // C++'s % keeps the sign of a, so -1 with n = 12 gives -1 + 12 = 11 here. n must be above
    // zero.
    return ((a % n) + n) % n;
}

// The steps a pass plays, in order: stops at the reset column or a START/STOP cable.
template <typename Visit>
void playable (const Panel& p, int count, Visit visit)
{
    for (int i = 0; i < count; ++i)
    {
        // A reset of 0 or 1 means no reset column. With reset = 5 the pass is steps 0 to 3, and a
        // count of 24 ends there too, as the column is met in the first twelve.
        if (p.reset >= 2 && i % 12 == p.reset - 1)
            return;
        const int cable = p.k[i % 12];
        if (cable == kabelStartStoppIn)
            return;
        // A step with this cable is passed over, not a stop: the pass goes on after it.
        if (cable != kabelStegIn)
            visit (i);
    }
}

// A geared row's position after before steps of row A from the start.
void gearAt (int vaxel, int langd, double before, int32_t& pos, double& frac)
{
    // With vaxel 7 (1.5), five steps of row A and a length of 4, 7.5 wraps to 3.5: position 3,
    // with 0.5 of a step carried in frac.
    const int len = std::max (langd, 1);
    double x = std::fmod (kVaxel[std::clamp (vaxel, 0, 8)] * before, (double) len);
    if (x < 0.0)
        x += len;
    if (! std::isfinite (x))
        return;
    // The small addend lets a product that rounded to just under a whole step count as that step.
    // It can also lift x to len itself, which mod brings back to 0.
    pos = mod ((int) (x + 1e-9), len);
    frac = x - std::floor (x + 1e-9);
}

// One sample of a glide towards its target; it snaps there once a step no longer moves it.
void glideSteg (float& g, float target, float coef)
{
    if (std::equal_to<float>() (g, target))
        return;
    // In float arithmetic the step can round to nothing before the target is reached. Without the
    // snap g would stay short of it, and glider() would report a moving glide for good.
    const float next = g + (target - g) * coef;
    g = (coef >= 1.0f || std::equal_to<float>() (next, g)) ? target : next;
}
} // namespace

double Motor::stepHz (const Panel& p) const
{
    // At 120 bpm and a table value of 0.5 this is 120 / 60 / 0.5 = 4 steps a second. Without synk,
    // speed 0..1 runs exponentially from 0.25 to 30 Hz.
    const double base = p.synk ? p.bpm / 60.0 / kSynkSlag[speedIndex (p.speed)]
                               : 0.25 * std::pow (120.0, std::clamp ((double) p.speed, 0.0, 1.0));
    // On the host's grid no modulation applies, since the step length must stay what alignGrid
    // divides the position by.
    if (p.dawGrid)
        return base;
    const float f = p.fine ? 1.0f / 12.0f : 1.0f;
    const float v = p.clockSource == 1 ? outA : p.clockSource == 2 ? outB : p.clockSource == 3 ? outA + outB * f : outC;
    // The motor's own outputs modulate its clock. Negative voltages count as 0, so modulation only
    // adds to the chosen control.
    const double cv = (double) p.clockDepth * std::clamp ((double) v, 0.0, 5.0);
    double lin = p.lin, x2 = p.x2, d2 = p.d2;
    if (p.ctill == 1)
        lin += cv;
    else if (p.ctill == 2)
        x2 += cv;
    else if (p.ctill == 3)
        d2 += cv;
    // lin at 5 doubles the rate, x2 at 1 doubles it and d2 at 1 halves it. Each is clamped after
    // the voltage is added, so a control near its top has little room left.
    const double rate = std::exp2 (std::clamp (x2, 0.0, 10.0)) * base * (std::clamp (lin, 0.0, 10.0) / 5.0 + 1.0)
                        / std::exp2 (std::clamp (d2, 0.0, 10.0));
    return std::clamp (rate, 0.01, 2000.0);
}

double Motor::stegFaktor (const Panel& p, int j) const
{
    auto factor = [&] (int i) {
        const double t = (double) p.tid[i] + (double) creepTid[i];
        return std::exp2 (2.0 * std::clamp (t, 0.0, 1.0) - 1.0);
    };
    const double f = factor (mod (j, 12));
    if (! p.tidLas)
        return f;
    // With tidLas the factors are scaled to average 1, so changing one step's length leaves the
    // pass as long as before. Two playable steps with factors 2 and 1 become 4/3 and 2/3, still
    // two steps in all.
    int n = 0;
    double sum = 0.0;
    playable (p, p.reset >= 2 ? p.reset - 1 : 12, [&] (int i) {
        ++n;
        sum += factor (i);
    });
    return f * n / std::max (sum, 0.001);
}

double Motor::stegHz (const Panel& p, int i) const
{
    const double h = stepHz (p);
    if (! p.dawGrid && p.tidPa)
        return h / std::max (stegFaktor (p, i), 0.05);
    // On the host's grid the step lengths are left out, as are the other rate controls.
    return h;
}

void Motor::refresh (const Panel& p)
{
    // Returns the fraction of the remaining distance a glide covers per sample. A port at or near
    // 0 gives 1, a jump; a port of 1 gives a time constant of 1.502 seconds. The key holds both
    // port and rate, so either one changing forces a new exponential.
    auto coef = [this] (float port, Glidkoef& k) {
        if (! std::equal_to<float>() (port, k.port) || ! std::equal_to<double>() (sampleRate, k.rate))
        {
            const double x = port;
            k.port = port;
            k.rate = sampleRate;
            k.coef = x <= 0.001 ? 1.0f : (float) (1.0 - std::exp (-1.0 / ((1.5 * x * x + 0.002) * sampleRate)));
        }
        return k.coef;
    };
    glideCoefA = coef (p.portA, koefA);
    glideCoefB = coef (p.portB, koefB);
    // The rate depends on the current step, so this has to run after step, an output or a panel
    // setting has changed; until then increment keeps its old value.
    const double r = stegHz (p, step) * (p.dawGrid ? 1.0 : tempoFactor);
    increment = std::clamp (r, 0.005, 2000.0) / sampleRate;
}

float Motor::draw()
{
    // An xorshift generator: its state must never be zero, as zero only yields zero.
    walkRng ^= walkRng << 13;
    walkRng ^= walkRng >> 7;
    walkRng ^= walkRng << 17;
    // The top 53 bits become a double from 0 to just under 2. Narrowing to float can round that up
    // to 2, so the result can be 1 itself, and whoever scales it to an index has to cap it.
    return (float) ((double) (walkRng >> 11) * 0x1p-52) - 1.0f;
}

float Motor::radBSpanning (const Panel& p) const
{
    // In these modes row B has no position of its own, and its output follows row A's step.
    if (enRad (p.mode))
        return radASpanning (p, step, creepA, creepB);
    return knobSpanning (p, p.b, creepB, mod (p.vaxelB != 0 ? gearPosB : step, 12));
}

bool Motor::tickEvent (const Panel& p, bool q)
{
    bool begins = false, armedNow = false;
    if (armed)
        begins = advance (p, q);
    else if (running || q)
    {
        // Arming takes the place of advancing: the first tick plays the starting step and does not
        // move the phase.
        armedNow = true;
        if (! arm (p, begins))
            return false;
    }
    if (begins)
        beginStep (p, q);

    bool fired = false, ready = true;
    // A positive triggerState means that the step has begun but its trigger is still waiting for
    // triggerDelay. Until then ready is false and the geared rows hold still.
    if (triggerState > 0)
    {
        fired = phase + 1e-10 >= triggerDelay;
        ready = fired;
    }
    // The rows move before fire, so that the rate and gate length worked out there already include
    // the new outB and outC.
    moveRows (p, fired, ready, begins, armedNow, q);
    if (fired)
        fire (p);
    else if (gateLeft > 0)
        --gateLeft;

    glideOutputs();
    return fired;
}

bool Motor::advance (const Panel& p, bool q)
{
    // A step by hand ends the current step at once: 1.0 becomes a phase of 0 below, with no
    // overshoot.
    if (q)
        phase = 1.0;
    else if (running)
        phase += increment;
    if (! q && ! (running && phase >= kFasSlut))
        return false;
    const double oldIncrement = increment;
    // The part beyond 1 is kept so that rounding steps to whole samples does not add up to drift.
    // The threshold may be met slightly before 1, hence the floor at 0.
    phase = std::max (phase - 1.0, 0.0);
    if (! framat (p))
        return false;
    refresh (p);
    // The overshoot is time, not a share of a step. If 0.02 is left at an increment of 0.1 and the
    // new step runs at 0.05, it becomes 0.01, the same fraction of a sample.
    phase = phase * increment / oldIncrement;
    return true;
}

bool Motor::arm (const Panel& p, bool& begins)
{
    // The phase is left alone, so a run placed by locate begins partway into its step. startStep
    // is used once and cleared; backwards it counts from the end, so 0 in a loop of 12 starts at
    // step 11.
    armed = true;
    pendulumSign = 1;
    stepCount = 0;
    const int L = loopLength (p.mode, p.reset);
    step = p.direction == 1 ? L - 1 - mod (startStep, L) : startStep;
    startStep = 0;
    const int cable = p.k[mod (step, 12)];
    if (cable == kabelStartStoppIn)
    {
        positionReset();
        return false;
    }
    // A starting step that is to be passed over is left through framat, which also carries the
    // gears forward. If that finds no step, the motor has been reset and nothing begins.
    begins = cable != kabelStegIn || framat (p);
    return true;
}

void Motor::beginStep (const Panel& p, bool q)
{
    refresh (p);
    triggerState = 1;
    if (q || p.dawGrid)
        triggerDelay = 0.0;
    else
    {
        // Steps with an odd index get swing on top of their own delay. Both at full give 0.45 +
        // 0.44 = 0.89, and the cap keeps the delay below 1, since gearMal divides by 1 -
        // triggerDelay.
        const double d = p.slapPa ? (double) p.slap[mod (step, 12)] * 0.45 : 0.0;
        const double s = (step % 2 == 1) ? (double) p.swing * 0.44 : 0.0;
        triggerDelay = std::min (d + s, 0.89);
    }
}

void Motor::moveRows (const Panel& p, bool fired, bool ready, bool begins, bool armedNow, bool q)
{
    // Both gear calls come before any output is written, so rows B and C are judged on the same
    // phase and delay.
    changedB = enRad (p.mode)
                   ? fired
                   : gearTick (p.vaxelB, p.langdB, gearPosB, gearFracB, gearTakenB, fired, ready, begins, armedNow, q);
    changedC = gearTick (p.vaxelC, p.langdC, gearPosC, gearFracC, gearTakenC, fired, ready, begins, armedNow, q);

    if (changedB)
    {
        outB = radBSpanning (p);
        // outB may be the clock's modulation source, so the increment is worked out again.
        refresh (p);
    }
    if (changedC)
    {
        const int jC = mod (p.vaxelC != 0 ? gearPosC : step, 12);
        outC = 5.0f * std::clamp (p.c[jC] + creepC[jC], 0.0f, 1.0f);
        refresh (p);
    }
}

void Motor::fire (const Panel& p)
{
    triggerState = -1;
    outA = radASpanning (p, step, creepA, creepB);
    refresh (p);
    // The gate lasts 3 to 96 percent of the step. With duty 0.5 at 8 steps a second and 48000 Hz
    // that is 0.495 / 8 * 48000, about 2970 samples.
    const double duty = std::clamp ((double) p.duty, 0.0, 1.0);
    gateLength = std::max<int64_t> (1,
                                    (int64_t) ((0.03 + 0.93 * duty) / std::max (stegHz (p, step), 0.01) * sampleRate));
    // A step that is switched off still sets outA and counts as fired; only its gate stays closed.
    gateLeft = p.on[mod (step, 12)] ? gateLength : 0;
}

void Motor::glideSlow()
{
    glideSteg (glideA, outA, glideCoefA);
    glideSteg (glideB, outB, glideCoefB);
}

bool Motor::gearTick (int vaxel, int langd, int32_t& pos, const double& frac, int32_t& taken, bool fired, bool ready,
                      bool newStep, bool armedNow, bool requested) const
{
    // An ungeared row changes exactly when row A fires.
    if (vaxel == 0)
        return fired;
    // The row may have been shortened since the last tick, so the position is wrapped before it is
    // used.
    const int len = std::max (langd, 1);
    if (pos < 0 || pos >= len)
        pos = mod (pos, len);
    if (newStep)
        taken = 0;
    if (! armed || ! ready)
        return false;
    // m counts from the start of row A's step, so only m - taken is new. At ratio 2, halfway past
    // the trigger, m is 1 and taken 0: the row moves one step and taken stops it from moving again
    // next tick.
    const int m = gearMal (phase, vaxel, frac);
    if (taken < m && running)
    {
        pos = mod (pos - taken + m, len);
        taken = m;
        return true;
    }
    // On row A's trigger the row counts as changed only if it starts a step of its own there. At
    // ratio 0.5 with frac 0.5 it is in the middle of one and holds, unless the run has just been
    // armed or the step was asked for by hand.
    if (fired)
        return frac < 1e-9 || armedNow || requested;
    return false;
}

int Motor::gearMal (double fas, int vaxel, double frac) const
{
    // Progress is measured from the trigger to the step's end. With triggerDelay 0.2 and phase 0.6
    // it is 0.5, so ratio 2 gives one step; the small addend catches a product that rounds to just
    // under a whole number.
    const double inStep = std::max ((fas - triggerDelay) / (1.0 - triggerDelay), 0.0);
    // Never negative, so truncation is the floor.
    return (int) (inStep * kVaxel[std::min (vaxel, 8)] + frac + 1e-10);
}

int Motor::tystaTick (const Panel& p, int grans)
{
    // The remembered phase belongs to one starting state, so it is dropped before each new count.
    tystaTicken = -1;
    if (stepQueued || grans <= 0)
        return 0;
    if (! armed)
        return running ? 0 : grans; // a run arms at its first tick
    if (! running)
        return triggerState > 0 ? 0 : grans; // the phase stands still
    const bool vaxlarB = ! enRad (p.mode) && p.vaxelB != 0, vaxlarC = p.vaxelC != 0;
    auto inom = [] (int32_t pos, int langd) { return pos >= 0 && pos < std::max (langd, 1); };
    // A position outside its row is corrected by gearTick, which is a change, so the next tick
    // cannot be skipped.
    if ((vaxlarB && ! inom (gearPosB, p.langdB)) || (vaxlarC && ! inom (gearPosC, p.langdC)))
        return 0;
    const bool vantar = triggerState > 0;
    // True when the k-th tick from here would end the step, fire, or move a geared row. While the
    // trigger waits the gears are not asked, because gearTick holds them until then. The last
    // quiet k tried is kept with its phase for hoppa.
    auto handelse = [&] (int k) {
        const double fas = adderaUpprepat (phase, increment, k, summaFas);
        const bool sker = fas >= kFasSlut
                          || (vantar ? fas + 1e-10 >= triggerDelay
                                     : (vaxlarB && gearMal (fas, p.vaxelB, gearFracB) > gearTakenB)
                                           || (vaxlarC && gearMal (fas, p.vaxelC, gearFracC) > gearTakenC));
        if (! sker)
        {
            tystaTicken = k;
            tystFas = fas;
        }
        return sker;
    };
    // Where the plain sum says the first event is; the search corrects the rounding.
    double mal = kFasSlut;
    if (vantar)
        mal = std::min (mal, triggerDelay);
    else
    {
        // gearMal turned around: the phase at which the row's next step falls due. Ratio 2,
        // nothing taken, frac 0 and triggerDelay 0.2 give 0.2 + 0.5 * 0.8 = 0.6.
        auto nasta = [&] (int vaxel, double frac, int32_t taget) {
            const double inStep = (taget + 1 - frac) / kVaxel[std::min (vaxel, 8)];
            mal = std::min (mal, triggerDelay + inStep * (1.0 - triggerDelay));
        };
        if (vaxlarB)
            nasta (p.vaxelB, gearFracB, gearTakenB);
        if (vaxlarC)
            nasta (p.vaxelC, gearFracC, gearTakenC);
    }
    return tystaFore ((mal - phase) / increment, grans, handelse);
}

void Motor::hoppa (int antal)
{
    // antal may be at most what tystaTick returned for this same state: nothing here looks for a
    // step's end, a trigger or a gear.
    changedB = changedC = false;
    followRate();
    elapsed = adderaUpprepat (elapsed, secondsPerSample, antal, summaTid);
    // The stored phase fits only the exact count it was found for; a shorter jump sums again.
    if (armed && running)
        phase = antal == tystaTicken ? tystFas : adderaUpprepat (phase, increment, antal, summaFas);
    // The phase has moved, so the remembered one no longer starts from the right place.
    tystaTicken = -1;
    if (gateLeft > 0)
        gateLeft = std::max<int64_t> (gateLeft - antal, 0);
    hoppaGlid (antal);
}

namespace
{
// The two glides side by side in one vector, each lane rounding as its own float would, from
// (a, b) for up to antal steps; returns how many it took: all, or those before a moving glide's
// step left it where it was. Until a glide arrives nothing needs choosing, so the loop is just
// the arithmetic. A glide that stood still once stands still from then on (the same value in
// gives the same value out), so a turn only looks at its last step.
int glidPar (float& a, float& b, float tA, float tB, float cA, float cB, int antal)
{
    const auto lika = std::equal_to<float>();
    const bool rorA = ! lika (a, tA), rorB = ! lika (b, tB);
    if (! rorA && ! rorB)
        return 0;
    using Par = float __attribute__ ((vector_size (8)));
    using Mask = int32_t __attribute__ ((vector_size (8)));
    // Only lanes that still move are watched; a glide already at its target also repeats its value
    // and would otherwise look like a stop.
    const Mask rorda { rorA ? -1 : 0, rorB ? -1 : 0 };
    const Par t { tA, tB }, c { cA, cB };
    const auto stilla = [&rorda] (Par n, Par fore) {
        const Mask s = (n == fore) & rorda;
        uint64_t bitar = 0;
        std::memcpy (&bitar, &s, sizeof (bitar));
        return bitar != 0;
    };
    Par v { a, b };
    int i = 0;
    // Sixteen steps a turn, then eight, the rest in one more; the turn that holds the stop is taken again one
    // step at a time.
    auto tur = [&] (int steg) {
        // Works on copies: a turn that holds the stop leaves v and i as they were, so the single
        // steps can find the exact place. Without a stop, an antal of 45 is taken as 16, 16, 8 and
        // 5.
        Par n = v, fore = v;
        for (int k = 0; k < steg; ++k)
        {
            fore = n;
            n = n + (t - n) * c;
        }
        if (stilla (n, fore))
            return false;
        v = n;
        i += steg;
        return true;
    };
    while (i + 15 < antal && tur (16))
        ;
    if (i + 7 < antal)
        tur (8);
    if (i < antal)
        tur (antal - i);
    for (; i < antal; ++i)
    {
        const Par n = v + (t - v) * c;
        // The step that did not move is left uncounted, so the caller takes it itself and does the
        // snap to the target there.
        if (stilla (n, v))
            break;
        v = n;
    }
    a = v[0];
    b = v[1];
    return i;
}
} // namespace

// A glide has no closed form: its steps run one by one, as glideSteg takes them, until both
// have arrived.
void Motor::hoppaGlid (int antal)
{
    float a = glideA, b = glideB;
    // A coefficient of 1 arrives on its first step, as in glideSteg. Doing it here keeps that lane
    // out of the vector loop.
    if (antal > 0 && glideCoefA >= 1.0f)
        a = outA;
    if (antal > 0 && glideCoefB >= 1.0f)
        b = outB;
    const float tA = outA, tB = outB, cA = std::min (glideCoefA, 1.0f), cB = std::min (glideCoefB, 1.0f);
    int i = glidPar (a, b, tA, tB, cA, cB, antal);
    // An arrived glide's step leaves it where it is.
    const auto lika = std::equal_to<float>();
    // Takes over at the step where one glide stood still, snaps it, and runs the other on to its
    // own arrival or to the end of antal.
    for (; i < antal && ! (lika (a, tA) && lika (b, tB)); ++i)
    {
        const float nA = a + (tA - a) * cA, nB = b + (tB - b) * cB;
        a = lika (nA, a) ? tA : nA;
        b = lika (nB, b) ? tB : nB;
    }
    glideA = a;
    glideB = b;
}

void Motor::gearAdvance (int vaxel, int langd, int32_t& pos, double& frac, int32_t taken) const
{
    if (vaxel <= 0)
        return;
    const int len = langd > 0 ? std::min (langd, 12) : 1;
    // Settles what the row owes for the whole of the finished step, even one cut short by hand.
    // Ratio 1.5 with frac 0.5 owes 2; if 1 was taken, the row moves one more and frac becomes 0.
    const double acc = kVaxel[std::min (vaxel, 8)] + frac;
    const int m = (int) std::floor (acc + 1e-9);
    frac = std::max (acc - m, 0.0);
    pos = mod (3 * len - taken + pos + m, len);
}

bool Motor::nextCandidate (const Panel& p, int cur, int& next)
{
    // A one-shot mode ends only a run. Steps by hand while stopped wrap around and go on.
    const bool stops = korsatt (p.mode) == Korsatt::engang && running;
    if (p.direction == 0)
    {
        next = cur + 1;
        bool over = false;
        if (next >= radLangd (p.mode))
        {
            next = 0;
            over = true;
        }
        if (p.reset >= 2 && next % 12 == p.reset - 1)
        {
            next = 0;
            over = true;
        }
        return ! (over && stops);
    }
    const int L = loopLength (p.mode, p.reset);
    // Counts candidates, including those framat then passes over, so that a pass stays L long
    // whatever the cables.
    ++stepCount;
    if (stops && stepCount >= L)
        return false;
    if (L == 1)
    {
        next = 0;
        return true;
    }
    switch (p.direction)
    {
        case 1: next = mod (cur + L - 1, L); break;
        case 2:
            // The direction turns at the end steps, which are not repeated: a loop of three goes
            // 0, 1, 2, 1, 0. The clamp holds cur inside a loop that has become shorter.
            if (cur >= L - 1)
                pendulumSign = -1;
            else if (cur <= 0)
                pendulumSign = 1;
            next = std::clamp (cur + pendulumSign, 0, L - 1);
            break;
        case 3:
        {
            const float u = (draw() + 1.0f) * 0.5f;
            // The cap is needed because draw can return 1, which would give L.
            next = std::min (L - 1, (int) ((float) L * u));
            break;
        }
        // Moves one step either way with even odds: L - 1 is one back, L - 1 + 2 one on, both
        // wrapped.
        default: next = mod (cur + L - 1 + (draw() >= 0.0f ? 2 : 0), L); break;
    }
    return true;
}

bool Motor::framat (const Panel& p)
{
    int cur = step;
    // The limit ends the search when each candidate is to be passed over, as when all twelve
    // columns carry that cable; the motor then stops and returns to the start.
    for (int tries = 0; tries < 25; ++tries)
    {
        int next = 0;
        if (! nextCandidate (p, cur, next))
            break;
        const int cable = p.k[mod (next, 12)];
        if (cable == kabelStegIn)
        {
            cur = next;
            continue;
        }
        if (cable == kabelStartStoppIn)
            break;
        const int previous = step;
        step = next;
        // Forwards, a pass is over when the step does not increase, so a loop of one step ends a
        // pass each time. The other directions go by the candidate count.
        const bool passDone = p.direction == 0 ? next <= previous : stepCount % loopLength (p.mode, p.reset) == 0;
        if (passDone && p.kryp > 0.0f)
            creep (p);
        // The counts of taken steps are still those of the step just left; gearTick clears them
        // once the new one begins.
        gearAdvance (p.vaxelB, p.langdB, gearPosB, gearFracB, gearTakenB);
        gearAdvance (p.vaxelC, p.langdC, gearPosC, gearFracC, gearTakenC);
        return true;
    }
    positionReset();
    return false;
}

void Motor::creep (const Panel& p)
{
    // Knob travel covers 10 V with range5 and 2 V without, so the smaller figure gives row A the
    // same limit in volts: 0.002 * 10 = 0.01 * 2 = 0.02 V at full kryp.
    const float b = p.range5 ? 0.002f : 0.01f;
    const float k = p.kryp;
    struct Row
    {
        float* offsets;
        float step, bound;
    };
    const Row rows[4] = { { creepA, 0.3f * b * k, b * k },
                          { creepB, 0.014f * k, 0.045f * k },
                          { creepC, 0.025f * k, 0.08f * k },
                          { creepTid, 0.04f * k, 0.15f * k } };
    for (const auto& row : rows)
        for (int i = 0; i < 12; ++i)
            row.offsets[i] = std::clamp (row.offsets[i] * 0.93f + draw() * row.step, -row.bound, row.bound);
}

void Motor::locate (const Panel& p, double position)
{
    if (! std::isfinite (position))
        return;
    const bool weighted = ! p.dawGrid && p.tidPa;
    int entries[24];
    double weights[24];
    int n = 0;
    double W = 0.0;
    // The arrays hold 24 entries, so radLangd must not exceed that.
    playable (p, radLangd (p.mode), [&] (int i) {
        entries[n] = i;
        weights[n] = weighted ? stegFaktor (p, i) : 1.0;
        W += weights[n];
        ++n;
    });
    if (n == 0)
        return;
    double r = std::fmod (position, W);
    if (r < 0.0)
        r += W;
    double before = std::floor (position / W) * n;
    // A remainder a hair short of the full pass is rounding and belongs to the start of the next
    // one.
    if (W - r < 1e-9)
    {
        r = 0.0;
        before += n;
    }
    for (int j = 0; j < n; ++j)
    {
        // Only startStep and phase are set; arm takes them up on the first tick of a run. Position
        // 14.25 with twelve equal steps gives r = 2.25: the third playable step, phase 0.25, and
        // before = 14 for the gears.
        startStep = entries[j];
        const bool last = j == n - 1;
        if (! weighted)
        {
            if (r < kFasSlut || last)
            {
                phase = std::clamp (r, 0.0, 0.999999);
                break;
            }
            r -= 1.0;
        }
        else
        {
            if (weights[j] - 1e-10 > r || last)
            {
                phase = std::clamp (r / weights[j], 0.0, 0.999999);
                break;
            }
            r -= weights[j];
        }
        before += 1.0;
    }
    gearAt (p.vaxelB, p.langdB, before, gearPosB, gearFracB);
    gearAt (p.vaxelC, p.langdC, before, gearPosC, gearFracC);
}

void Motor::alignGrid (double ppq, const Panel& p)
{
    if (! armed || ! running || ! p.dawGrid || ! std::isfinite (ppq))
        return;
    const double beatsPerStep = kSynkSlag[speedIndex (p.speed)];
    const double pos = ppq / beatsPerStep;
    // Hosts round the musical position they report (one to 1/1920 beat) while their
    // sample clock is exact: a difference within that is not drift and moves nothing.
    const double deadBand = kVardAvrundning / beatsPerStep;
    if (! p.tidPa)
    {
        // The next tick adds increment before it looks at the phase, so the comparison is made
        // with where that tick will land. remainder picks the nearer way round, at most half a
        // step, and the step itself is never changed.
        if (const double error = std::remainder (pos - (phase + increment), 1.0); std::abs (error) > deadBand)
            phase += error;
        return;
    }
    if (triggerState > 0 || ! std::isfinite (pos))
        return;
    int entries[24];
    int n = 0;
    playable (p, radLangd (p.mode), [&] (int i) { entries[n++] = i; });
    if (n == 0)
        return;
    double r = std::fmod (pos, (double) n);
    if (r < 0.0)
        r += n;
    int j = 0;
    while (j < n - 1 && r >= kFasSlut)
    {
        r -= 1.0;
        ++j;
    }
    // The phase moves only if the host's position falls in the step being played. The target is
    // one increment early for the tick to add.
    if (const double target = std::clamp (std::clamp (r, 0.0, 0.999999) - increment, 0.0, 0.999999);
        entries[j] == step && std::abs (target - phase) > deadBand)
        phase = target;
}

void Motor::positionReset()
{
    // The outputs, glides and creep stay, so a stop holds the last voltages. stepCount and
    // pendulumSign are set again by arm.
    running = armed = stepQueued = false;
    tempoFactor = 1.0;
    gateLeft = 0;
    phase = 0.0;
    step = startStep = 0;
    gearTakenB = gearTakenC = 0;
    gearPosB = gearPosC = 0;
    gearFracB = gearFracC = 0.0;
    triggerState = -1;
}

void Motor::fullReset()
{
    positionReset();
    gateLength = 0;
    elapsed = 0.0;
    // Glides and outputs are cleared together; otherwise a glide would start towards the old
    // voltage. The random generator runs on.
    glideA = glideB = 0.0f;
    outA = outB = outC = 0.0f;
    std::fill (std::begin (creepA), std::end (creepA), 0.0f);
    std::fill (std::begin (creepB), std::end (creepB), 0.0f);
    std::fill (std::begin (creepC), std::end (creepC), 0.0f);
    std::fill (std::begin (creepTid), std::end (creepTid), 0.0f);
}

void Motor::start()
{
    // This clears startStep and phase, so a locate has to come after it to have an effect.
    positionReset();
    running = true;
}
} // namespace torvo
