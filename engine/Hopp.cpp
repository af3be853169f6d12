#include "engine/Hopp.h"

#include <cmath>

namespace torvo
{
double adderaUpprepat (double x, double d, int64_t antal)
{
    const bool snabbt = d > 0.0 && x >= 0.0 && std::isfinite (x) && std::isfinite (d);
    // Zero, subnormal and the cases below take one plain addition.
    auto ett = [&] {
        x += d;
        --antal;
    };
    while (antal > 0)
    {
        if (! snabbt || x < 0x1p-1000)
        {
            ett();
            continue;
        }
        int e = 0;
        std::frexp (x, &e); // x in [2^(e-1), 2^e)
        const double enhet = std::ldexp (1.0, e - 53);
        const double t = d / enhet; // exact: a power of two
        if (t >= 0x1p52)
        {
            ett();
            continue;
        }
        const double hel = std::floor (t);
        const double rest = t - hel;
        if (rest == 0.5)
        {
            ett();
            continue;
        }
        const int64_t q = (int64_t) hel + (rest > 0.5 ? 1 : 0);
        if (q == 0)
            return x; // every addition rounds back to x
        const auto a = (int64_t) std::ldexp (x, 53 - e); // in [2^52, 2^53)
        const int64_t rum = ((int64_t (1) << 53) - 2 - a) / q;
        if (rum <= 0)
        {
            ett();
            continue;
        }
        const int64_t j = std::min (antal, rum);
        x = std::ldexp ((double) (a + j * q), e - 53);
        antal -= j;
    }
    return x;
}
} // namespace torvo
