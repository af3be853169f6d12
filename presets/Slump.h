#pragma once

#include <cstdint>

namespace torvo
{
// The dice's own generator; seeded per roll.
struct Slump
{
    uint32_t x;

    explicit Slump (uint32_t seed) : x (seed != 0 ? seed : 0x9E3779B9u) {}
    uint32_t next()
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
    float uniform() { return (float) (next() & 0xFFFFFF) / 16777216.0f; }
};

// A musical interval in semitones for a rolled row A step; the root a third of the time.
int slumpTon (Slump& s);
} // namespace torvo
