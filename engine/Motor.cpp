#include "engine/Motor.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace torvo
{
const double kSynkSlag[8] = { 4.0, 2.0, 1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125 };
const char* const kSynkNamn[8] = { "1/1", "1/2", "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32" };

int speedIndex (float speed) { return std::clamp ((int) std::floor (speed * 8.0f), 0, 7); }

double Motor::stepHz (const Panel& p) const
{
    const double base = p.synk ? p.bpm / 60.0 / kSynkSlag[speedIndex (p.speed)]
                               : 0.25 * std::pow (120.0, std::clamp ((double) p.speed, 0.0, 1.0));
    return base;
}

double Motor::stegHz (const Panel& p, int) const { return stepHz (p); }

void Motor::refresh (const Panel& p)
{
    const double r = stegHz (p, step) * (p.dawGrid ? 1.0 : tempoFactor);
    increment = std::clamp (r, 0.005, 2000.0) / sampleRate;
}

bool Motor::tick (const Panel&)
{
    changedB = changedC = false;
    elapsed += 1.0 / sampleRate;
    stepQueued = false;
    return false;
}

bool Motor::framat (const Panel&) { return false; }

void Motor::locate (const Panel&, double) {}

void Motor::alignGrid (double, const Panel&) {}

void Motor::positionReset()
{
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
    glideA = glideB = 0.0f;
    outA = outB = outC = 0.0f;
    std::fill (std::begin (creepA), std::end (creepA), 0.0f);
    std::fill (std::begin (creepB), std::end (creepB), 0.0f);
    std::fill (std::begin (creepC), std::end (creepC), 0.0f);
    std::fill (std::begin (creepTid), std::end (creepTid), 0.0f);
}

void Motor::start()
{
    positionReset();
    running = true;
}
} // namespace torvo
