#pragma once

#include "engine/Performance.h"

#include <algorithm>
#include <array>
#include <iterator>

// Pattern memories written as a user stores them, for the performance tests.
namespace test
{
// One stored step; the defaults are a step that plays plainly.
struct Stored
{
    float a = 0.5f, b = 0.5f, c = 0.7f, slap = 0.0f, tid = 0.5f, on = 1.0f;
    float chance = 100.0f, ratchet = 1.0f, everyN = 1.0f, channel = 0.0f;
};

using Steps = std::array<Stored, 12>;

// Ten values per step: a, b, c, slap, tid, on, Chance, Ratchet, Every N, Channel. Written out
// here rather than taken from the engine's own capture, so that a layout slip there shows.
inline std::array<float, torvo::kMinnesVarden> layout (const Steps& steps)
{
    std::array<float, torvo::kMinnesVarden> v {};
    for (size_t i = 0; i < 12; ++i)
    {
        const auto& s = steps[i];
        const float values[10] = { s.a, s.b, s.c, s.slap, s.tid, s.on, s.chance, s.ratchet, s.everyN, s.channel };
        std::copy (std::begin (values), std::end (values), v.begin() + (std::ptrdiff_t) (10 * i));
    }
    return v;
}

inline void store (torvo::MemorySlot& slot, const Steps& steps, int length)
{
    const auto v = layout (steps);
    slot.write (v.data(), length);
}

inline Steps allA (float a)
{
    Steps s;
    for (auto& step : s)
        step.a = a;
    return s;
}
} // namespace test
