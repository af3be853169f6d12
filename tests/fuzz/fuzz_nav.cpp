// Arbitrary content and sizes for the shared song-engine file.
#include "fuzz.h"

#include "family/NavWriter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

// Writes the input to a temporary file, opens it through sb::Nav and checks that it is accepted
// exactly when size and magic fit. One NavMotor then reads the result at several times, and its
// level and active flag must stay within their rules whether or not the file was mapped.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const std::string path = juce::File::createTempFile ("nav.map").getFullPathName().toStdString();
    {
        std::ofstream (path, std::ios::binary | std::ios::trunc).write ((const char*) data, (std::streamsize) size);
    }
    sb::Nav nav;
    const bool mapped = nav.open (path);
    if (mapped != (size == 136 && size >= 4 && std::memcmp (data, "1VAN", 4) == 0))
        std::abort(); // only a 136-byte file with the magic is ever mapped
    sb::NavMotor motor;
    int64_t stamp = 0;
    // The time stamp is read from bytes 16 to 23; shorter inputs keep 0.
    if (size >= 24)
        std::memcpy (&stamp, data + 16, sizeof (stamp));
    stamp = std::clamp<int64_t> (stamp, INT64_MIN / 2, INT64_MAX / 2); // the probes below add to it
    for (const int64_t now : { stamp, stamp + 499, stamp + 500, (int64_t) 0, INT64_MAX, INT64_MIN })
    {
        motor.update (nav, now, 0.01);
        // The finite test is needed because NaN would pass both range comparisons.
        if (! std::isfinite (motor.level) || motor.level < 0.0f || motor.level > 1.0f)
            std::abort();
        if (motor.active != (motor.kind >= 1 && motor.kind <= 6))
            std::abort();
    }
    return 0;
}

std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    // The project's own writer fills the mapping, so the seed follows the real layout. The vectors
    // copy the bytes while nav is still open.
    sb::Nav nav;
    const auto path = juce::File::createTempFile ("navseed").getFullPathName().toStdString();
    nav.open (path);
    sb::publish (nav, 1'700'000'000'000, 4, 0.6f);
    const auto* bytes = static_cast<const uint8_t*> (nav.address);
    std::vector<uint8_t> valid (bytes, bytes + 136);
    // The second seed has the right size but no magic, and the third is cut to 100 bytes, so both
    // refusals are covered.
    return { valid, std::vector<uint8_t> (136, 0), std::vector<uint8_t> (bytes, bytes + 100) };
}
