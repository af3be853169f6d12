#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>
#include <vector>

namespace test
{
// A host's tempo and meter map: a tempo from a quarter note on, a meter from a bar line
// on; before the first of each, the start's tempo and 4/4. Positions in quarter notes.
struct Tempokarta
{
    struct Tempo
    {
        double ppq, bpm;
    };
    struct Taktart
    {
        double ppq;
        int taljare, namnare;
        double langd() const { return taljare * 4.0 / namnare; }
    };

    double bpm = 120.0;
    std::vector<Tempo> tempon;      // by position
    std::vector<Taktart> taktarter; // by position, each on a bar line of the one before

    double tempoVid (double ppq) const
    {
        double b = bpm;
        for (const auto& t : tempon)
            if (t.ppq <= ppq)
                b = t.bpm;
        return b;
    }

    // The position the given samples after `from` reach.
    double framat (double from, double samples, double sampleRate) const
    {
        for (;;)
        {
            const double b = tempoVid (from);
            const double next = nastaByte (from);
            const double upTo = (next - from) * 60.0 * sampleRate / b;
            if (! (samples >= upTo))
                return from + samples * b / (60.0 * sampleRate);
            samples -= upTo;
            from = next;
        }
    }

    double sekunderVid (double ppq) const
    {
        double seconds = 0.0, from = 0.0, b = bpm;
        for (const auto& t : tempon)
        {
            if (t.ppq >= ppq || t.ppq < from)
                continue;
            seconds += (t.ppq - from) * 60.0 / b;
            from = t.ppq;
            b = t.bpm;
        }
        return seconds + (ppq - from) * 60.0 / b;
    }

    Taktart taktartVid (double ppq) const
    {
        Taktart m { 0.0, 4, 4 };
        for (const auto& t : taktarter)
            if (t.ppq <= ppq)
                m = t;
        return m;
    }

    double taktStart (double ppq) const
    {
        const auto m = taktartVid (ppq);
        return m.ppq + std::floor ((ppq - m.ppq) / m.langd()) * m.langd();
    }

    // Whole bars before the one holding ppq.
    juce::int64 takter (double ppq) const
    {
        juce::int64 n = 0;
        Taktart m { 0.0, 4, 4 };
        for (const auto& t : taktarter)
            if (t.ppq <= ppq)
            {
                n += std::llround ((t.ppq - m.ppq) / m.langd());
                m = t;
            }
        return n + (juce::int64) std::floor ((ppq - m.ppq) / m.langd());
    }

    // What a host that counts only in bars and samples tells at ppq, as the framework's
    // LV2 client passes it on: the bars in the meter of now and the beat in the bar.
    juce::AudioPlayHead::PositionInfo iTakter (double ppq, double sampleRate, bool playing) const
    {
        juce::AudioPlayHead::PositionInfo info;
        const auto m = taktartVid (ppq);
        const auto bar = takter (ppq);
        const double start = (double) bar * m.langd();
        info.setBpm (tempoVid (ppq));
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { m.taljare, m.namnare });
        info.setBarCount (bar);
        info.setPpqPosition (start + ppq - taktStart (ppq));
        info.setPpqPositionOfLastBarStart (start);
        info.setTimeInSamples (std::llround (sekunderVid (ppq) * sampleRate));
        info.setIsPlaying (playing);
        return info;
    }

private:
    double nastaByte (double from) const
    {
        double next = std::numeric_limits<double>::infinity();
        for (const auto& t : tempon)
            if (t.ppq > from && t.ppq < next)
                next = t.ppq;
        return next;
    }
};
} // namespace test
