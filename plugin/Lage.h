#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Where a host that counts only in bars and samples is in the song: an LV2 host such as
// Ardour gives the bar, the beat within it and the sample, but no quarter notes since the
// start. Audio thread only.
class Lage
{
public:
    // The position's quarter notes are no more than its bars in the meter of now, plus
    // the beat within the bar: all such a host can say.
    static bool iTakter (const juce::AudioPlayHead::PositionInfo& pos);

    // The position's quarter notes fall outside the bar it names, or its bar begins where
    // that bar cannot (the first elsewhere than at the start, a later one there or before
    // it): Qtractor sends the bar's first beat for the beat within the bar
    // and the beat's number from 1 for the quarter notes, whole beats at the block's start.
    static bool motsager (const juce::AudioPlayHead::PositionInfo& pos);

    // Quarter notes since the song's start at the first sample of a block of n samples;
    // bpm 0 when the host gave no tempo.
    double placera (const juce::AudioPlayHead::PositionInfo& pos, double bpm, double sampleRate, int n);

    // A block of n samples that brought no position.
    void fortsatt (bool playing, int n);

private:
    // The first bar's length in quarters and its tempo, once seen (0: not yet; a tempo of
    // -1: it changed within the bar).
    double forstaTakt = 0.0, forstaTempo = 0.0;

    // The bar of the last reading, where it started and how long it was, and the sample
    // the next block starts at while the transport rolls on.
    bool foljer = false;
    juce::int64 takt = 0, nasta = 0;
    double taktStart = 0.0, taktLangd = 0.0;
};
