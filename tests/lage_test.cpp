#include "host.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
test::Tempokarta tempoChange()
{
    test::Tempokarta k;
    k.tempon.push_back ({ 8.0, 90.0 });
    return k;
}

test::Tempokarta meterChange()
{
    test::Tempokarta k;
    k.taktarter.push_back ({ 16.0, 3, 4 });
    return k;
}

struct Case
{
    const char* what;
    test::Tempokarta karta;
    double from;
    int blocks;
    int locateAt = -1;
    double locateTo = 0.0;
};

// The host shows the song's first bar while stopped, as a session opened at its start
// does, then plays from `from`, perhaps locating on the way. With `taktvis` it tells only
// bars, beats in the bar and samples, as an LV2 host does.
std::vector<test::Event> play (const Case& c, bool taktvis)
{
    test::Host h (48000.0, 1024);
    h.proc.setCurrentProgram (18); // steps that differ all along the row
    h.head.karta = &c.karta;
    h.head.taktvis = taktvis;
    h.block (1024);
    h.head.ppq = c.from;
    h.head.playing = true;
    std::vector<test::Event> all;
    for (int b = 0; b < c.blocks; ++b)
    {
        if (b == c.locateAt)
            h.head.ppq = c.locateTo;
        const auto out = h.block (1024);
        all.insert (all.end(), out.begin(), out.end());
    }
    return all;
}

// How many of the events the reading under test sent differ from the expected ones.
size_t differing (const std::vector<test::Event>& got, const std::vector<test::Event>& want)
{
    size_t n = got.size() > want.size() ? got.size() - want.size() : want.size() - got.size();
    for (size_t i = 0; i < std::min (got.size(), want.size()); ++i)
        n += got[i] == want[i] ? 0u : 1u;
    return n;
}
} // namespace

// A host that counts only in bars and samples still gives the song a host with quarter
// notes gives, through tempo and meter changes.
TEST (Lage, BarsAndSamplesPlayAsQuarterNotes)
{
    const Case cases[] = {
        { "started after a tempo change", tempoChange(), 16.0, 200 },
        { "rolling across a tempo change", tempoChange(), 3.75, 280 },
        { "started after a meter change", meterChange(), 22.0, 200 },
        { "rolling across a meter change", meterChange(), 12.0, 200 },
        { "a locate after a tempo change", tempoChange(), 0.0, 200, 100, 18.0 },
        { "a locate back across both", tempoChange(), 20.0, 200, 60, 2.5 },
    };
    for (const auto& c : cases)
    {
        const auto quarters = play (c, false);
        ASSERT_GT (quarters.size(), 100u) << c.what;
        EXPECT_EQ (differing (play (c, true), quarters), 0u) << c.what << " (of " << quarters.size() << ")";
    }
}

// Where the readings part and nothing says which is right, the host's bar lines win: the
// bar and the beat in it as if the meter of now had held since the start.
TEST (Lage, BothChangedKeepsTheBars)
{
    test::Tempokarta both = tempoChange();
    both.taktarter.push_back ({ 16.0, 3, 4 });
    Case c { "started after both changed", both, 22.0, 100 };
    // Bar 7 in 3/4 reads as quarter note 18; at 90 bpm with no change before it.
    test::Tempokarta plain;
    plain.bpm = 90.0;
    plain.taktarter.push_back ({ 0.0, 3, 4 });
    Case asBars { "the bars reading", plain, 18.0, 100 };
    EXPECT_EQ (differing (play (c, true), play (asBars, false)), 0u);
}

// Positions that contradict themselves, as Qtractor's do (the bar's first beat as the beat in
// the bar, the beat's number from 1 as the quarter notes), and ones that only look odd.
TEST (Lage, ContradictionsAreThoseOfABarThatCannotBeginThere)
{
    struct Fall
    {
        const char* what;
        juce::int64 bar;
        int num, den;
        double ppq, start;
        bool motsager;
    };
    const Fall fall[] = {
        { "bar 0, beat 2 of Qtractor's", 0, 4, 4, 2.0, 2.0, true },
        { "bar 1 on its first beat, Qtractor's", 1, 4, 4, 1.0, -3.0, true },
        { "bar 1 on its last beat, Qtractor's", 1, 4, 4, 4.0, 0.0, true },
        { "bar 2, Qtractor's", 2, 4, 4, 2.0, -6.0, true },
        { "bar 0 in its middle", 0, 4, 4, 1.5, 0.0, false },
        { "bar 3 after a meter change", 3, 3, 4, 14.5, 14.0, false },
        { "a 6/8 bar's last eighth", 2, 6, 8, 8.5, 6.0, false },
        { "within the host's rounding of a bar's end", 1, 4, 4, 8.0 + 0.5 / 1920.0, 4.0, false },
    };
    for (const auto& f : fall)
    {
        juce::AudioPlayHead::PositionInfo pos;
        pos.setBarCount (f.bar);
        pos.setTimeSignature (juce::AudioPlayHead::TimeSignature { f.num, f.den });
        pos.setPpqPosition (f.ppq);
        pos.setPpqPositionOfLastBarStart (f.start);
        EXPECT_EQ (Lage::motsager (pos), f.motsager) << f.what;
    }
    juce::AudioPlayHead::PositionInfo noBar;
    noBar.setPpqPosition (3.0);
    EXPECT_FALSE (Lage::motsager (noBar)); // nothing to contradict
}
