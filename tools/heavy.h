#pragma once

#include "engine/DeepNamn.h"

#include <string>
#include <utility>
#include <vector>

namespace test
{
// A configuration that reaches most of the engine: ratchets, a chord, microtuning,
// every controller format, gears, creep, drift and swing; plain values by parameter ID,
// so that a host of the built plug-in can set them too.
inline std::vector<std::pair<std::string, float>> heavyValues()
{
    std::vector<std::pair<std::string, float>> v;
    auto set = [&v] (const std::string& id, float plain) { v.emplace_back (id, plain); };
    auto deep = [&set] (int m, float plain) { set ("tv2_" + std::to_string (m), plain); };
    namespace djup = torvo::djup;
    for (int i = 1; i <= 12; ++i)
    {
        set ("a" + std::to_string (i), (float) ((i * 37) % 100) / 100.0f);
        set ("b" + std::to_string (i), (float) ((i * 53) % 100) / 100.0f);
        set ("c" + std::to_string (i), (float) ((i * 71) % 100) / 100.0f);
        set ("t" + std::to_string (i), (float) (i % 2));
        set ("slap" + std::to_string (i), (float) (i % 3) / 3.0f);
        set ("tid" + std::to_string (i), (float) (i % 5) / 4.0f);
        deep (djup::studs[i - 1], (float) (1 + i % 4));
        deep (djup::cent[i - 1], (float) (i * 15 - 90));
    }
    set ("on5", 0.0f);
    deep (djup::ackordA, 5.0f); // Maj 7
    deep (djup::mikrotoner, 1.0f);
    deep (djup::tyngd, 60.0f);
    set ("destA", 1.0f);
    set ("destB", 2.0f);
    deep (djup::ccFormat[1], 1.0f); // B as 14-bit
    set ("destC", 2.0f);
    deep (djup::ccFormat[2], 2.0f); // C as NRPN
    deep (djup::nrpn[0], 300.0f);
    deep (djup::nrpn[2], 1234.0f);
    set ("destAB", 3.0f);
    deep (djup::extraCc[2], 20.0f); // on C
    set ("portA", 0.3f);
    set ("kryp", 0.8f);
    set ("kall", 0.5f);
    set ("vaxelB", 2.0f);
    set ("langdB", 7.0f);
    set ("vaxelC", 8.0f);
    set ("multi", 1.0f);
    set ("slapPa", 1.0f);
    set ("tidPa", 1.0f);
    set ("duty", 0.7f);
    return v;
}
} // namespace test
