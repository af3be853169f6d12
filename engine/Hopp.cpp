#include "engine/Hopp.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace torvo
{
namespace
{
template <typename Till, typename Fran>
Till bitarSom (Fran fran)
{
    static_assert (sizeof (Till) == sizeof (Fran));
    Till till;
    std::memcpy (&till, &fran, sizeof (till));
    return till;
}

constexpr uint64_t kMantissa = (uint64_t (1) << 52) - 1;

// Whether antal additions of q units leave x in its binade, below its top.
bool ryms (uint64_t bitar, int64_t antal, int64_t q)
{
    const auto a = (int64_t) ((bitar & kMantissa) | (kMantissa + 1)); // in [2^52, 2^53)
    const int64_t rum = (int64_t (1) << 53) - 2 - a;
    int64_t alla = 0;
    return ! __builtin_mul_overflow (antal, q, &alla) && alla <= rum;
}

// How many of the next antal additions of d to x add the same amount q, one after another;
// 0 where they do not (x below 2^-960, d large against x, a tie, which rounds to even, or the
// binade's top in reach).
int64_t likaSteg (double x, double d, int64_t antal, int64_t& q)
{
    if (! (x >= 0x1p-960) || ! (d > 0.0) || ! (x < HUGE_VAL) || ! (d < HUGE_VAL))
        return 0;
    const auto bitar = bitarSom<uint64_t> (x);
    // In x's binade x is a times its unit, one in the last place.
    const auto enhet = bitarSom<double> (((bitar >> 52) - 52) << 52);
    const double t = d / enhet; // exact: the unit is a power of two
    if (t >= 0x1p52)
        return 0;
    const auto hel = (int64_t) t;
    const double rest = t - (double) hel;
    if (std::equal_to<double>() (rest, 0.5))
        return 0;
    q = hel + (rest > 0.5 ? 1 : 0);
    if (q == 0 || ryms (bitar, antal, q))
        return antal; // q == 0: every addition rounds back to x
    const auto a = (int64_t) ((bitar & kMantissa) | (kMantissa + 1));
    return ((int64_t (1) << 53) - 2 - a) / q;
}
} // namespace

double summera (double x, double d, int64_t antal, Summering& minne)
{
    while (antal > 0)
    {
        int64_t q = 0;
        const int64_t j = likaSteg (x, d, antal, q);
        if (j <= 0)
        {
            x += d;
            --antal;
            continue;
        }
        minne = { bitarSom<uint64_t> (x) >> 52, d, q };
        // Adding j q units to the mantissa stays in the binade, so the exponent bits stand.
        x = bitarSom<double> (bitarSom<uint64_t> (x) + (uint64_t) (j * q));
        antal -= j;
    }
    return x;
}

double adderaUpprepat (double x, double d, int64_t antal)
{
    Summering minne;
    return summera (x, d, antal, minne);
}
} // namespace torvo
