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
void spela (torvo::MidiHistory& ring, std::mt19937& rng, int ord, int steg, int64_t& tick)
{
    for (int i = 0; i < ord; ++i)
    {
        tick += std::uniform_int_distribution<int> (0, 3) (rng) == 0
                    ? 0
                    : std::uniform_int_distribution<int> (1, steg) (rng);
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
        int ord; // words written in all
        int bit; // the most written between two reads
        int maxKolumner;
        int steg; // the most ticks between two words
    };
    // Slow ticks make the ring hold less than the control shows, so its oldest word is in view.
    const Row rows[] = { { 300, 7, 80, 400 },     { 5000, 300, 80, 400 },     { 5000, 5000, 16, 400 },
                         { 80000, 900, 80, 400 }, { 80000, 40000, 256, 400 }, { 80000, 700, 256, 2 },
                         { 70000, 20000, 80, 1 } };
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
            spela (*ring, rng, bit, r.steg, tick);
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

// The note-offs the export adds 120 ticks after the end can open one more bar.
TEST (Miniatyr, ANoteStillSoundingReachesIntoTheNextBar)
{
    for (const int64_t sist : { 4000, 4219, 4220, 4340 })
    {
        auto ring = std::make_unique<torvo::MidiHistory>();
        ring->store (500, 0x90, 60, 100);
        ring->store (sist, 0x90, 62, 100);
        torvo::Miniatyr bild;
        ASSERT_TRUE (bild.las (*ring, 80));
        juce::MidiMessageSequence seq;
        ASSERT_TRUE (torvo::historySequence (*ring, 120.0, seq));
        EXPECT_EQ (test::bildAv (bild), test::vantadMiniatyr (seq, 80)) << sist;
        EXPECT_EQ (bild.kolumner, sist + 120 - 500 >= torvo::Miniatyr::kTaktTick ? 32 : 16) << sist;
    }
}

// Read while it was in the ring, a note-on the ring has since lost is not in the file.
TEST (Miniatyr, ANoteWhoseNoteOnTheRingLostIsNotShown)
{
    auto ring = std::make_unique<torvo::MidiHistory>();
    torvo::Miniatyr bild;
    ring->store (0, 0x90, 70, 100);
    ASSERT_TRUE (bild.las (*ring, 80));
    for (int64_t t = 1; t < (int64_t) torvo::MidiHistory::kSize; ++t)
    {
        ring->store (t / 16, 0xB0, 74, 64);
        if (t % 1000 == 0)
            ASSERT_TRUE (bild.las (*ring, 80));
    }
    ring->store (2100, 0x80, 70, 0);
    ring->store (2100, 0x90, 60, 100);
    ASSERT_TRUE (bild.las (*ring, 80));
    juce::MidiMessageSequence seq;
    ASSERT_TRUE (torvo::historySequence (*ring, 120.0, seq));
    EXPECT_EQ (test::bildAv (bild), test::vantadMiniatyr (seq, 80));
    EXPECT_EQ (bild.lagst, 60);
    EXPECT_EQ (bild.hogst, 60);
}
