#pragma once

#include "engine/Begrepp.h"

#include <cmath>
#include <cstdint>

namespace torvo
{
// Scales, modulation sources and modules of the expansion.
struct Expansion
{
    // Pitch classes above the tonic, one mask per scale; Custom is built from its own settings.
    static const uint16_t kSkalor[10];

    // The nearest scale note, ties going down; held notes replace the scale when followed.
    static int quantize (int note, const int* deep, const int* heldNotes);

    // One module's output for inputs x1, x2; state is the module's memory.
    // draw() is called only by the modules that use chance.
    template <typename Draw>
    static float module (int type, int out, float x1, float x2, int64_t steps, float& state, Draw draw);
};

template <typename Draw>
float Expansion::module (int type, int out, float x1, float x2, int64_t steps, float& state, Draw draw)
{
    const int period = (int) (x2 * 6.0f) + 2;
    switch (type)
    {
        case 0: return x1;
        case 1: return (x1 + x2) * 0.5f;
        case 2: return 1.0f - x1;
        case 3: state += (x1 - state) * (0.05f + 0.8f * x2); return state;
        case 4: return x2 < x1 ? 1.0f : 0.0f;
        case 5: return (x1 >= 0.5f && x2 >= 0.5f) ? 1.0f : 0.0f;
        case 6: return (x1 >= 0.5f || x2 >= 0.5f) ? 1.0f : 0.0f;
        case 7: return ((x1 >= 0.5f) != (x2 >= 0.5f)) ? 1.0f : 0.0f;
        case 8:
            if (steps % period == 0)
                state = x1;
            return state;
        case 9: return (steps % 2 == 1) ? x2 : x1;
        case 10: return std::round (x1 * 12.0f) / 12.0f;
        case 11:
            if (out == malKlocka)
                return -0.5f * x1 * std::log2 ((float) period);
            return steps % period == 0 ? x1 : 0.0f;
        case 12:
        {
            if (out == malKlocka)
                return 0.5f * x1 * std::log2 ((float) period);
            const float v = x1 * (float) period;
            return v - std::trunc (v);
        }
        case 13: return draw() < x1 ? 1.0f : 0.0f;
        case 14: return x1 * draw();
        default: return 0.0f;
    }
}
} // namespace torvo
