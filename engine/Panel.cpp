/*
 * Fills the engine's panel from the parameters' raw values and turns its knobs into voltages,
 * notes and velocities. fyllPanel reads the atomics and kopieraParametrar passes a filled panel
 * on. The voltage functions keep no state, and stegSpanning gathers a step's row voltages for
 * velocityFranSpanning.
 */
#include "engine/Panel.h"

#include "engine/ParamTabell.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace torvo
{
namespace
{
template <typename T>
T tolka (Raw r)
{
    // The field's own type picks the reading: a bool is on above 0.5, an int drops its decimals.
    if constexpr (std::is_same_v<T, bool>)
        return rawBool (r);
    else if constexpr (std::is_same_v<T, int>)
        return rawInt (r);
    else
        return rawFloat (r);
}
} // namespace

void fyllPanel (Panel& p, const PanelKallor& s)
{
    varjeFalt ([&] (auto i) {
        auto& falt = faltAv<decltype (i)::value> (p);
        // Each pointer read here must have been set, as the load does not test for null.
        falt = tolka<std::decay_t<decltype (falt)>> (s.param[i]);
    });
}

// Every block copies: a row in one piece, at its first step, is a fraction of twelve copies.
void kopieraParametrar (Panel& p, const Panel& src)
{
    varjeFalt ([&] (auto i) {
        constexpr auto I = decltype (i)::value;
        constexpr Falt f = kParamTabell[I].falt;
        if constexpr (! f.arRad())
            faltAv<I> (p) = faltAv<I> (src);
        else if constexpr (f.steg == 0)
        {
            // rad must stay a reference to the array, so that sizeof covers the whole row.
            auto& rad = radAv<I> (p);
            std::memcpy (rad, radAv<I> (src), sizeof rad);
        }
    });
}

float knobSpanning (const Panel& p, const float* knobs, const float* creep, int s)
{
    // Knob 0.75 with range5 gives 0.5 * 5 = 2.5 V. s must already be within 0..11.
    return (2.0f * clamp01 (knobs[s] + creep[s]) - 1.0f) * range (p);
}

float radASpanning (const Panel& p, int step, const float* creepA, const float* creepB)
{
    if (p.mode >= 3)
    {
        // Step 13 reads row B's step 1.
        const int s = std::clamp (step, 0, 23);
        return s < 12 ? knobSpanning (p, p.a, creepA, s) : knobSpanning (p, p.b, creepB, s - 12);
    }
    return knobSpanning (p, p.a, creepA, ((step % 12) + 12) % 12);
}

Spanning stegSpanning (const Panel& p, int sA, int sB, float uC, const float* creepA, const float* creepB)
{
    Spanning u;
    u.a = radASpanning (p, sA, creepA, creepB);
    u.b = p.mode >= 3 ? u.a : knobSpanning (p, p.b, creepB, ((sB % 12) + 12) % 12);
    u.c = uC;
    u.ab = u.a + u.b * fineFactor (p);
    return u;
}

int tonFranSpanning (int root, float u, float drift)
{
    // One volt is twelve semitones: root 60 at 0.5 V gives 66.
    return root + (int) std::lroundf ((u + drift) * 12.0f);
}

int velocityFranSpanning (const Panel& p, Utgang ut, const Spanning& u)
{
    const float R = range (p);
    float x = 0.0f;
    switch (ut)
    {
        case utA: x = u.a / (2.0f * R) + 0.5f; break;
        case utB: x = u.b / (2.0f * R) + 0.5f; break;
        case utC: x = u.c / 5.0f; break;
        case utAB: x = u.ab / (2.0f * R * (fineFactor (p) + 1.0f)) + 0.5f; break;
    }
    // Velocity runs 1..127, as MIDI reads a note-on with 0 as note-off. C at 2.5 V gives 63 + 1 =
    // 64.
    return (int) std::lroundf (clamp01 (x) * 126.0f) + 1;
}

int glideVarde (float p)
{
    return (int) avrunda (p * 127.0f);
}
} // namespace torvo
