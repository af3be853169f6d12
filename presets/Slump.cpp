/*
 * Rolls random step values and writes them through skrivParam. slumpa seeds one generator per call
 * and draws from it, step by step, for the rows target selects; slumpTon supplies row A's
 * intervals. A step with a non-zero sparr parameter keeps its values.
 */
#include "presets/Slump.h"

#include "plugin/PluginProcessor.h"

#include <cmath>

namespace torvo
{
int slumpTon (Slump& s)
{
    static const int skala[13] = { -12, -5, -2, 0, 0, 0, 3, 5, 7, 7, 10, 12, 15 };
    // Three of the thirteen entries are 0 too, so 0 comes up half the time: 0.35 + 0.65 * 3/13 =
    // 0.5.
    if (s.uniform() < 0.35f)
        return 0;
    return skala[s.next() % 13];
}
} // namespace torvo

void TorvoProcessor::slumpa (int target)
{
    if (target < 0 || target > 5)
        return;
    using S = torvo::StegFalt;
    torvo::Slump s ((uint32_t) juce::Random::getSystemRandom().nextInt());
    const auto skriv = skrivning();
    const bool all = target == 4;
    const bool range5 = torvo::rawBool (raa (torvo::Param::range5));
    // Target 4 rolls tid only while tidPa is on; target 5 always does, and switches tidPa on at
    // the end.
    const bool rollTid = target == 5 || (all && torvo::rawBool (raa (torvo::Param::tidPa)));
    for (int i = 0; i < 12; ++i)
    {
        if (torvo::rawInt (raa (torvo::deep (torvo::djup::sparr[i]))) != 0)
            continue;
        const int n = i + 1;
        if (target == 0 || all)
        {
            const auto h = (float) torvo::slumpTon (s);
            skrivParam (torvo::steg (S::a, n), torvo::rattFranHalvtoner (h, range5));
        }
        if (target == 1 || all)
        {
            const float u1 = s.uniform();
            const float sine = std::sin (0.6f * (float) i + 6.0f * u1);
            const float u2 = s.uniform();
            // The sum can span 0.05 to 0.95, hence the clamp.
            skrivParam (torvo::steg (S::b, n), juce::jlimit (0.1f, 0.9f, 0.5f + 0.3f * sine + 0.3f * (u2 - 0.5f)));
        }
        if (target == 2 || all)
        {
            float c = 1.0f;
            if (i % 4 != 0)
                c = s.uniform() < 0.25f ? 0.8f : 0.25f + 0.3f * s.uniform();
            skrivParam (torvo::steg (S::c, n), c);
        }
        if (target == 3 || all)
        {
            // Odd-numbered steps are written as 0, which clears an earlier slap.
            float slap = 0.0f;
            if (i % 2 == 1 && s.uniform() < 0.5f)
                slap = 0.15f + 0.5f * s.uniform();
            skrivParam (torvo::steg (S::slap, n), slap);
        }
        if (rollTid)
        {
            // 60 % stay at 0.5; the rest split evenly between 0.2..0.4 and 0.65..0.95.
            float tid = 0.5f;
            if (s.uniform() >= 0.6f)
            {
                const float u1 = s.uniform();
                const float u2 = s.uniform();
                tid = u1 < 0.5f ? 0.2f + 0.2f * u2 : 0.65f + 0.3f * u2;
            }
            skrivParam (torvo::steg (S::tid, n), tid);
        }
    }
    if (target == 3 || all)
        skrivParam (torvo::Param::slapPa, 1.0f);
    if (target == 5)
        skrivParam (torvo::Param::tidPa, 1.0f);
}
