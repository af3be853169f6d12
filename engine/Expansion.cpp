/*
 * Snaps a MIDI note to the nearest allowed pitch class. The allowed classes form a 12-bit mask,
 * taken from the scale table, the custom settings or the held notes.
 */
#include "engine/Expansion.h"

#include "engine/DeepNamn.h"

#include <algorithm>

namespace torvo
{
const uint16_t Expansion::kSkalor[10] = { 0xFFF, 0x5AD, 0xAB5, 0x4A9, 0x5AB, 0x6AD, 0x9AD, 0x18D, 0x5B3, 0x555 };

int Expansion::quantize (int note, const int* deep, const int* heldNotes)
{
    const int scale = std::clamp (deep[djup::skala], 0, 10);
    int mask = 0;
    if (scale == 10)
    {
        for (int i = 0; i < 12; ++i)
            if (deep[djup::egenTon[i]] != 0)
                mask |= 1 << i;
    }
    else
        mask = kSkalor[scale];
    int tonic = std::clamp (deep[djup::tonart], 0, 11);
    if (deep[djup::foljAckord] != 0)
    {
        int held = 0;
        for (int n = 0; n < 128; ++n)
            if (heldNotes[n] != 0)
                held |= 1 << (n % 12);
        if (held != 0)
        {
            // Held classes are counted from C, so the tonic must be 0 here.
            mask = held;
            tonic = 0;
        }
    }
    const int n = std::clamp (note, 0, 127);
    if (mask == 0)
        return n;
    auto inScale = [&] (int m) { return (mask >> ((m - tonic + 12) % 12) & 1) != 0; };
    // Down is tried first: with mask 0xAB5 and tonic 0, note 61 gives 60, not 62.
    for (int d = 0; d <= 12; ++d)
    {
        if (n - d >= 0 && inScale (n - d))
            return n - d;
        if (n + d <= 127 && inScale (n + d))
            return n + d;
    }
    return n;
}
} // namespace torvo
