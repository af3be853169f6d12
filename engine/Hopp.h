#pragma once

#include <algorithm>
#include <cstdint>

// The arithmetic of the block loop's skip, which must leave every state bit-identical to
// ticking each skipped sample.
namespace torvo
{
// The value x reaches after antal additions of d, rounded exactly as each addition in turn
// would round. Within one binade every addition adds the same rounded amount, so the sum
// crosses a binade in one step; only ties, which round to even, go one at a time.
double adderaUpprepat (double x, double d, int64_t antal);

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
