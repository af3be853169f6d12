#pragma once

#include "engine/MidiFil.h"

#include <algorithm>
#include <bitset>
#include <vector>

namespace test
{
// The export control's picture worked out from a MIDI file's notes, paired the framework's
// way: the last whole bars that fit in maxKolumner sixteenths, the bar of the end last.
inline std::vector<std::bitset<128>> vantadMiniatyr (juce::MidiMessageSequence seq, int maxKolumner)
{
    using M = torvo::Miniatyr;
    seq.updateMatchedPairs();
    const auto sista = (int64_t) seq.getEndTime() / M::kTaktTick;
    const auto takter = std::min<int64_t> (sista + 1, maxKolumner / M::kKolumnerPerTakt);
    const auto fran = (sista + 1 - takter) * M::kTaktTick;
    std::vector<std::bitset<128>> bild ((size_t) (takter * M::kKolumnerPerTakt));
    for (int i = 0; i < seq.getNumEvents(); ++i)
    {
        const auto& m = seq.getEventPointer (i)->message;
        if (! m.isNoteOn())
            continue;
        const auto start = (int64_t) m.getTimeStamp();
        const auto slut = std::max ((int64_t) seq.getTimeOfMatchingKeyUp (i), start + 1);
        for (size_t c = 0; c < bild.size(); ++c)
        {
            const auto c0 = fran + (int64_t) c * M::kKolumnTick;
            if (start < c0 + M::kKolumnTick && slut > c0)
                bild[c].set ((size_t) m.getNoteNumber());
        }
    }
    bool nagon = false;
    for (const auto& b : bild)
        nagon = nagon || b.any();
    if (! nagon)
        bild.clear();
    return bild;
}

// Lit cells of a picture, as many as the expected one has columns.
inline std::vector<std::bitset<128>> bildAv (const torvo::Miniatyr& m)
{
    std::vector<std::bitset<128>> bild ((size_t) m.kolumner);
    for (int c = 0; c < m.kolumner; ++c)
        bild[(size_t) c] = m.tand[(size_t) c];
    return bild;
}
} // namespace test
