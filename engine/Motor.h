#pragma once

#include "engine/Begrepp.h"
#include "engine/Hopp.h"
#include "engine/Panel.h"

#include <cstdint>
#include <functional>

namespace torvo
{
// Quarter notes per step for the eight synchronised SPEED positions.
extern const double kSynkSlag[8];
// The largest rounding of a host's musical position that grid lock leaves alone, in quarter notes.
inline constexpr double kVardAvrundning = 1.0 / 960.0;
inline constexpr const char* kSynkNamn[8] = { "1/1", "1/2", "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32" };
int speedIndex (float speed);

// Row B or C steps per row A step; index 0 locks the row to row A.
extern const double kVaxel[9];

// Clock and step engine; audio thread only.
struct Motor
{
    double tempoFactor = 1.0;
    int32_t pendulumSign = 1;
    int32_t stepCount = 0;
    bool changedB = false;
    bool changedC = false;
    float glideCoefA = 1.0f;
    float glideCoefB = 1.0f;
    double sampleRate = 48000.0;
    double phase = 0.0;
    int32_t step = 0;
    int32_t startStep = 0;
    int32_t gearTakenB = 0;
    int32_t gearTakenC = 0;
    double increment = 8.0 / 48000.0;
    double triggerDelay = 0.0;
    bool running = false;
    bool armed = false;
    bool stepQueued = false;
    int64_t gateLeft = 0;
    int64_t gateLength = 0;
    int64_t triggerState = -1;
    int32_t gearPosB = 0;
    int32_t gearPosC = 0;
    double gearFracB = 0.0;
    double gearFracC = 0.0;
    double elapsed = 0.0;
    float glideA = 0.0f;
    float glideB = 0.0f;
    float outC = 0.0f;
    float outA = 0.0f;
    float outB = 0.0f;
    float creepA[12] {};
    float creepB[12] {};
    float creepC[12] {};
    float creepTid[12] {};
    uint64_t walkRng = 0x9E3779B97F4A7C15ull;

    // Steps per second of the clock section, the same for every step.
    double stepHz (const Panel& p) const;
    // Steps per second of step i: the clock's rate over the step's own length.
    double stegHz (const Panel& p, int i) const;
    void refresh (const Panel& p);
    // One sample. Most samples only move the phase; steps, triggers and geared rows
    // take the long way.
    bool tick (const Panel& p)
    {
        changedB = changedC = false;
        followRate();
        elapsed += secondsPerSample;
        const bool q = stepQueued;
        stepQueued = false;
        const bool tyst = (! armed && ! running && ! q)
                          || (armed && running && ! q && triggerState <= 0 && (enRad (p.mode) || p.vaxelB == 0)
                              && p.vaxelC == 0 && phase + increment < kFasSlut);
        if (! tyst)
            return tickEvent (p, q);
        if (running)
            phase += increment;
        if (gateLeft > 0)
            --gateLeft;
        glideOutputs();
        return false;
    }
    // How many of the next ticks, at most grans, would only move the clocks, the gate count
    // and the glides, and return false with nothing changed.
    int tystaTick (const Panel& p, int grans);
    // antal such ticks at once, to the same bits.
    void hoppa (int antal);
    bool framat (const Panel& p);
    void locate (const Panel& p, double position);
    void alignGrid (double ppq, const Panel& p);

    // Step j's length factor, 0.5..2, normalised over the pass with LAS TAKT.
    double stegFaktor (const Panel& p, int j) const;

    // Stopped and at the start of the sequence.
    void positionReset();
    // Preparation and panic: also clears gates, outputs, drift time and creep.
    void fullReset();
    // A position reset followed by a run; the first tick arms it.
    void start();
    // Stopped with nothing on its way: until a start or a step, a tick only moves the clock.
    bool vilar() const { return ! running && ! stepQueued && gateLeft == 0 && triggerState <= 0 && ! glider(); }

private:
    double cachedRate = 0.0, secondsPerSample = 0.0;
    // A glide coefficient with the PORT setting and rate it was worked out for: the
    // exponential is taken again only when either moves.
    struct Glidkoef
    {
        float port = -1.0f;
        double rate = 0.0;
        float coef = 1.0f;
    };
    Glidkoef koefA, koefB;
    // The phase tystaTick found after tystaTicken ticks, so hoppa need not sum again.
    int tystaTicken = -1;
    double tystFas = 0.0;
    Summering summaFas, summaTid; // the sums of increment and of secondsPerSample

    float draw();
    // hoppa's part for the glides.
    void hoppaGlid (int antal);
    void followRate()
    {
        if (! std::equal_to<double>() (sampleRate, cachedRate))
        {
            cachedRate = sampleRate;
            secondsPerSample = 1.0 / sampleRate;
        }
    }
    bool glider() const { return ! std::equal_to<float>() (glideA, outA) || ! std::equal_to<float>() (glideB, outB); }
    void glideOutputs()
    {
        if (glider())
            glideSlow();
    }
    void glideSlow();
    // The steps of a tick that takes the long way, in the order it runs them.
    bool tickEvent (const Panel& p, bool q);
    // Past the step's end, or asked for by hand: true when the next step begins.
    bool advance (const Panel& p, bool q);
    // The first tick of a run; false when the cable of its step stops it at once.
    bool arm (const Panel& p, bool& begins);
    void beginStep (const Panel& p, bool q);
    // Rows B and C on their gears, and their voltages.
    void moveRows (const Panel& p, bool fired, bool ready, bool begins, bool armedNow, bool q);
    // The step's trigger: row A's voltage and the gate.
    void fire (const Panel& p);
    bool nextCandidate (const Panel& p, int cur, int& next);
    void creep (const Panel& p);
    void gearAdvance (int vaxel, int langd, int32_t& pos, double& frac, int32_t taken) const;
    // The steps a geared row is due to have taken in this row A step when the phase is at
    // fas; while gearTakenB or gearTakenC, the steps it has taken, fall short, it moves on.
    int gearMal (double fas, int vaxel, double frac) const;
    bool gearTick (int vaxel, int langd, int32_t& pos, const double& frac, int32_t& taken, bool fired, bool ready,
                   bool newStep, bool armedNow, bool requested) const;
    float radBSpanning (const Panel& p) const;
};
} // namespace torvo
