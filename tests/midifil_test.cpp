// The export control's picture, read a little at a time while the ring fills and laps,
// against the picture of the file the export writes from the same ring.
#include "engine/MidiFil.h"
#include "miniatyr.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace
{
// Notes on a few pitches and channels so that they overlap and retrigger, some of no length,
// with controllers between; ticks only grow, as the block loop writes them.
void spela (torvo::MidiHistory& ring, std::mt19937& rng, int ord, int64_t& tick)
{
    for (int i = 0; i < ord; ++i)
    {
        tick += std::uniform_int_distribution<int> (0, 3) (rng) == 0 ? 0 : std::uniform_int_distribution<int> (1, 400) (rng);
        const auto ton = (uint8_t) std::uniform_int_distribution<int> (40, 52) (rng);
        const auto kanal = (uint8_t) std::uniform_int_distribution<int> (0, 1) (rng);
        switch (std::uniform_int_distribution<int> (0, 4) (rng))
        {
            case 0: ring.store (tick, (uint8_t) (0xB0 | kanal), 74, 64); break;
            case 1: ring.store (tick, (uint8_t) (0x80 | kanal), ton, 0); break;
            default: ring.store (tick, (uint8_t) (0x90 | kanal), ton, 100); break;
        }
    }
}
} // namespace

TEST (Miniatyr, ReadBitByBitItShowsTheFileTheExportWrites)
{
    struct Row
    {
        int ord;   // words written in all
        int bit;   // the most written between two reads
        int maxKolumner;
    };
    const Row rows[] = { { 300, 7, 80 }, { 5000, 300, 80 }, { 5000, 5000, 16 }, { 80000, 900, 80 }, { 80000, 40000, 256 } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (std::to_string (r.ord) + " words, " + std::to_string (r.bit) + " at a time");
        std::mt19937 rng ((unsigned) r.ord + (unsigned) r.bit);
        auto ring = std::make_unique<torvo::MidiHistory>();
        torvo::Miniatyr bild;
        EXPECT_TRUE (bild.las (*ring, r.maxKolumner));
        EXPECT_TRUE (bild.tom());
        int64_t tick = 1000;
        for (int skrivna = 0; skrivna < r.ord;)
        {
            const int bit = std::min (r.ord - skrivna, std::uniform_int_distribution<int> (1, r.bit) (rng));
            spela (*ring, rng, bit, tick);
            skrivna += bit;
            ASSERT_TRUE (bild.las (*ring, r.maxKolumner));
            EXPECT_EQ (bild.last, ring->writeIndex.load());
        }
        juce::MidiMessageSequence seq;
        ASSERT_TRUE (torvo::historySequence (*ring, 120.0, seq));
        const auto want = test::vantadMiniatyr (seq, r.maxKolumner);
        ASSERT_FALSE (want.empty());
        EXPECT_EQ (test::bildAv (bild), want);
        // Read at once from nothing, it is the same picture.
        torvo::Miniatyr ny;
        ASSERT_TRUE (ny.las (*ring, r.maxKolumner));
        EXPECT_EQ (test::bildAv (ny), want);
    }
}
