#pragma once

#include "engine/Params.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace torvo
{
// Everything on the front panel that the engine needs for one block. The parameters' fields start
// at the table's defaults (engine/ParamTabell.h refuses any other).
struct Panel
{
    bool dawGrid = false;
    int direction = 0;
    float swing = 0.0f;
    float a[12] { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    float b[12] { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    float c[12] { 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f };
    int mode = 1;
    int reset = 0;
    float speed = 0.7f;
    float lin = 0.0f;
    float x2 = 0.0f;
    float d2 = 0.0f;
    int clockSource = 0;
    float clockDepth = 1.0f;
    bool fine = false;
    int ctill = 0;
    float duty = 0.5f;
    float portA = 0.0f;
    float portB = 0.0f;
    bool range5 = false;
    float slap[12] {};
    bool slapPa = false;
    bool on[12] { true, true, true, true, true, true, true, true, true, true, true, true };
    int k[12] {};
    int vaxelB = 0;
    int vaxelC = 0;
    int langdB = 12;
    int langdC = 12;
    float kall = 0.0f;
    float tid[12] { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    bool tidPa = false;
    bool tidLas = true;
    float kryp = 0.0f;
    bool synk = true;
    double bpm = 120.0;
};

using Raw = const std::atomic<float>*;

// Every parameter's raw value, by its place in the hosts' list (torvo::nr).
struct PanelKallor
{
    Raw param[kParamAntal] {};
};

inline float rawFloat (Raw r)
{
    return r->load (std::memory_order_relaxed);
}
inline bool rawBool (Raw r)
{
    return rawFloat (r) > 0.5f;
}
inline int rawInt (Raw r)
{
    return (int) rawFloat (r);
}

// Copies every parameter-backed field (engine/ParamTabell.h); bpm, dawGrid and the renderer's
// fields stay.
void fyllPanel (Panel& p, const PanelKallor& src);
// The same fields, from a panel fyllPanel filled before.
void kopieraParametrar (Panel& p, const Panel& src);

// Control voltages and their MIDI values. R is 5 V with RANGE 5V on, else 1 V.
inline float clamp01 (float x)
{
    return std::clamp (x, 0.0f, 1.0f);
}
inline float range (const Panel& p)
{
    return p.range5 ? 5.0f : 1.0f;
}
inline float fineFactor (const Panel& p)
{
    return p.fine ? 1.0f / 12.0f : 1.0f;
}

// A row knob's voltage at step s with its creep offset: ±R around the middle.
float knobSpanning (const Panel& p, const float* knobs, const float* creep, int s);
// Row A's voltage at its step 0..23; in the 24-step modes steps 12..23 read row B.
float radASpanning (const Panel& p, int step, const float* creepA, const float* creepB);

struct Spanning
{
    float a = 0.0f, b = 0.0f, c = 0.0f, ab = 0.0f;
};

// The voltages of the step the rows are on. sA is row A's step 0..23, sB row B's
// own step 0..11 (used in modes a, b, c), uC the motor's output C.
Spanning stegSpanning (const Panel& p, int sA, int sB, float uC, const float* creepA, const float* creepB);

int tonFranSpanning (int root, float u, float drift);
// The row knob value 0..1 (unclamped) that plays the given semitones above the middle.
inline float rattFranHalvtoner (float halvtoner, bool range5)
{
    return halvtoner / (range5 ? 120.0f : 24.0f) + 0.5f;
}

enum Utgang
{
    utA = 0,
    utB = 1,
    utC = 2,
    utAB = 3
};

int velocityFranSpanning (const Panel& p, Utgang ut, const Spanning& u);

// std::lround's rounding (halves away from zero) without the library call, where the truncation
// is exact; larger values and NaN still go to the library.
template <typename T>
inline long avrunda (T x)
{
    constexpr T grans = sizeof (T) == sizeof (float) ? T (0x1p22) : T (0x1p51);
    if (! (x < grans && x > -grans))
        return std::lround (x);
    long hel = (long) x;
    const T rest = x - (T) hel; // exact: x and its whole part share their leading bits
    if (rest >= T (0.5))
        ++hel;
    else if (rest <= T (-0.5))
        --hel;
    return hel;
}
// Normalised controller value 0..1 from glided voltages (drift already added).
inline float ccNormal (const Panel& p, Utgang ut, const Spanning& v, float modCc, bool gateClosed)
{
    const float R = range (p);
    switch (ut)
    {
        case utA: return clamp01 (clamp01 (v.a / (2.0f * R) + 0.5f) + modCc);
        case utB: return clamp01 (clamp01 (v.b / (2.0f * R) + 0.5f) + modCc);
        case utC: return gateClosed ? 0.0f : clamp01 (v.c / 5.0f);
        case utAB: return clamp01 (v.ab / (2.0f * R * (fineFactor (p) + 1.0f)) + 0.5f);
    }
    return 0.0f;
}
inline int ccVarde (float x, bool fjortonBitar)
{
    return (int) avrunda (x * (fjortonBitar ? 16383.0f : 127.0f));
}
int glideVarde (float p);
} // namespace torvo
