#include "plugin/Lage.h"

#include "engine/Motor.h"

#include <cmath>
#include <functional>
#include <optional>

namespace
{
// A position's bar, its meter's length in quarters, its quarter notes and its bar's start,
// when it gives all of them.
struct Takt
{
    juce::int64 bar;
    double length, ppq, start;
};

std::optional<Takt> takt (const juce::AudioPlayHead::PositionInfo& pos)
{
    const auto bar = pos.getBarCount();
    const auto sig = pos.getTimeSignature();
    const auto ppq = pos.getPpqPosition();
    const auto start = pos.getPpqPositionOfLastBarStart();
    if (! bar.hasValue() || ! sig.hasValue() || ! ppq.hasValue() || ! start.hasValue() || sig->numerator <= 0
        || sig->denominator <= 0)
        return std::nullopt;
    return Takt { *bar, sig->numerator * 4.0 / sig->denominator, *ppq, *start };
}
} // namespace

bool Lage::iTakter (const juce::AudioPlayHead::PositionInfo& pos)
{
    const auto t = ::takt (pos);
    return t.has_value() && std::abs (t->start - (double) t->bar * t->length) < 1.0e-6;
}

bool Lage::motsager (const juce::AudioPlayHead::PositionInfo& pos)
{
    const auto t = ::takt (pos);
    if (! t.has_value())
        return false;
    const double inBar = t->ppq - t->start;
    const double slack = torvo::kVardAvrundning;
    const bool atStart = std::abs (t->start) <= slack;
    return inBar < -slack || inBar >= t->length + slack || t->start < -slack || (t->bar == 0) != atStart;
}

double Lage::placera (const juce::AudioPlayHead::PositionInfo& pos, double bpm, double sampleRate, int n)
{
    const auto sig = *pos.getTimeSignature();
    const auto bar = *pos.getBarCount();
    const double bars = *pos.getPpqPosition();
    const double inBar = bars - *pos.getPpqPositionOfLastBarStart();
    const double length = sig.numerator * 4.0 / sig.denominator;
    const auto samples = pos.getTimeInSamples();
    const bool timed = samples.hasValue() && bpm > 0.0;
    // At one tempo the samples say it exactly, whatever the meters were.
    const double frames = timed ? (double) *samples * bpm / (60.0 * sampleRate) : bars;
    // The host rounds its beats: within that the two readings agree.
    const bool agree = timed && std::abs (frames - bars) <= torvo::kVardAvrundning;

    // Nothing can have changed before the first bar's end but the tempo within it.
    if (bar == 0)
    {
        forstaTakt = length;
        if (timed)
            forstaTempo = agree ? bpm : -1.0;
    }

    double ppq;
    if (foljer && timed && *samples == nasta)
    {
        // Rolling on: the bars passed since the last reading were in its meter, and the
        // host's beat in the bar holds whatever the tempo did.
        taktStart += (double) (bar - takt) * taktLangd;
        ppq = taktStart + inBar;
    }
    else
    {
        // A start or a locate. Only the meter moved since the first bar: the samples are
        // right. Otherwise the bars are, or nothing is, and the bars keep the bar lines.
        const bool meterOnly = forstaTakt > 0.0 && ! std::equal_to<double>() (forstaTakt, length)
                               && std::equal_to<double>() (forstaTempo, bpm);
        ppq = agree || (timed && meterOnly) ? frames : bars;
        // Bars hold whole beats: the beat's rounding stays out of where this one began.
        taktStart = std::round ((ppq - inBar) * 16.0) / 16.0;
    }

    foljer = timed && pos.getIsPlaying();
    takt = bar;
    taktLangd = length;
    nasta = timed ? *samples + (foljer ? n : 0) : 0;
    return ppq;
}

void Lage::fortsatt (bool playing, int n)
{
    foljer = foljer && playing;
    if (foljer)
        nasta += n;
}
