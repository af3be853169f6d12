#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

// The arithmetic of the block loop's skip, which must leave every state bit-identical to
// ticking each skipped sample.
namespace torvo
{
// The value x reaches after antal additions of d, rounded exactly as each addition in turn
// would round. Within one binade every addition adds the same rounded amount, so the sum
// crosses a binade in one step; only ties, which round to even, go one at a time.
double adderaUpprepat (double x, double d, int64_t antal);

// The amount one addition of d adds within x's binade, kept by a caller that sums the same d
// again and again, so that a sum within the binade it last saw is a single addition to the bits.
struct Summering
{
    uint64_t exponent = 0; // sign and exponent bits of x
    double d = 0.0;
    int64_t q = -1; // units of the last place; -1: nothing kept
};
// adderaUpprepat's whole way, which also fills minne.
double summera (double x, double d, int64_t antal, Summering& minne);
inline double adderaUpprepat (double x, double d, int64_t antal, Summering& minne)
{
    constexpr uint64_t kMantissa = (uint64_t (1) << 52) - 1;
    uint64_t bitar = 0;
    std::memcpy (&bitar, &x, sizeof (bitar));
    // Room below the binade's top, as the whole way leaves it.
    const auto rum = (int64_t) (kMantissa - 1 - (bitar & kMantissa));
    int64_t alla = 0;
    if (bitar >> 52 == minne.exponent && std::equal_to<double>() (d, minne.d) && minne.q >= 0 && antal >= 0
        && ! __builtin_mul_overflow (antal, minne.q, &alla) && alla <= rum)
    {
        bitar += (uint64_t) alla;
        std::memcpy (&x, &bitar, sizeof (x));
        return x;
    }
    return summera (x, d, antal, minne);
}

// How many ticks 1..grans pass before the first one at which handelse (k) holds; handelse
// must never go from true back to false as k grows. gissning is where to look first.
template <typename Handelse>
inline int tystaFore (double gissning, int grans, Handelse handelse)
{
    if (grans <= 0)
        return 0;
    int tyst = 0, forst = grans + 1; // handelse (tyst) is false, handelse (forst) true
    auto prova = [&] (int k) {
        if (handelse (k))
            forst = k;
        else
            tyst = k;
    };
    const int forsok = gissning >= 1.0 ? (gissning < (double) grans ? (int) gissning : grans) : 1;
    prova (forsok);
    if (tyst == forsok && forsok + 1 < forst)
        prova (forsok + 1);
    while (forst - tyst > 1)
        prova (tyst + (forst - tyst) / 2);
    return tyst;
}
} // namespace torvo
