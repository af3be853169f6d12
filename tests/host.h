#pragma once

#include "fixtures.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

namespace test
{
struct Event
{
    int64_t sample;
    int status, d1, d2;
    bool operator== (const Event& o) const
    {
        return sample == o.sample && status == o.status && d1 == o.d1 && d2 == o.d2;
    }
};

// A host transport the tests steer block by block.
struct PlayHead : juce::AudioPlayHead
{
    bool present = true;
    bool playing = false;
    double bpm = 120.0;
    double ppq = 0.0;
    bool ppqKnown = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! present)
            return {};
        PositionInfo info;
        info.setBpm (bpm);
        if (ppqKnown)
            info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }
};

// Hosts one processor offline; run() renders blocks and collects what it sends.
struct Host
{
    juce::ScopedJuceInitialiser_GUI gui;
    TorvoProcessor proc;
    PlayHead head;
    double sampleRate;
    int maxBlock;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    int64_t now = 0;
    double anchorPpq = 0.0, lastPpq = 0.0;
    int64_t anchorSample = 0;

    explicit Host (double sr = 48000.0, int block = 512, bool withHead = true)
        : sampleRate (sr), maxBlock (block), audio (2, block)
    {
        proc.setPlayHead (withHead ? &head : nullptr);
        proc.setPlayConfigDetails (0, 2, sr, block);
        proc.prepareToPlay (sr, block);
        midi.ensureSize (65536);
    }

    void set (const juce::String& id, float plain) { setPlain (proc, id, plain); }
    void setDeep (int m, float plain) { set (torvo::deepId (m), plain); }

    // One block of n samples; `in` is delivered as the host's incoming MIDI.
    std::vector<Event> block (int n, const juce::MidiBuffer& in = {})
    {
        if (n > maxBlock)
            throw std::invalid_argument ("block longer than the host's buffer");
        midi.clear();
        for (const auto m : in)
            midi.addEvent (m.getMessage(), m.samplePosition);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, n);
        proc.processBlock (view, midi);
        std::vector<Event> out;
        for (const auto m : midi)
            out.push_back ({ now + m.samplePosition, m.data[0], m.numBytes > 1 ? m.data[1] : 0,
                             m.numBytes > 2 ? m.data[2] : 0 });
        now += n;
        // Like a DAW, derive the position from the sample count rather than summing
        // block lengths; a position the test moved by hand starts a new count.
        if (! std::equal_to<double>() (head.ppq, lastPpq))
        {
            anchorPpq = head.ppq;
            anchorSample = now - n;
        }
        if (head.playing)
            head.ppq = anchorPpq + (double) (now - anchorSample) * head.bpm / (60.0 * sampleRate);
        else
        {
            anchorPpq = head.ppq;
            anchorSample = now;
        }
        lastPpq = head.ppq;
        return out;
    }
};
inline bool isNoteOn (const Event& e) { return (e.status & 0xF0) == 0x90 && e.d2 > 0; }
inline bool isNoteOff (const Event& e) { return (e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.d2 == 0); }

// The note-ons of an event list, of one channel 1..16 or of all (0).
inline std::vector<Event> noteOns (const std::vector<Event>& all, int channel = 0)
{
    std::vector<Event> out;
    for (const auto& e : all)
        if (isNoteOn (e) && (channel == 0 || (e.status & 0x0F) == channel - 1))
            out.push_back (e);
    return out;
}

// Renders samples in blocks of the given size (the host's largest by default).
inline std::vector<Event> run (Host& h, int64_t samples, int block = 0)
{
    const int size = block > 0 ? block : h.maxBlock;
    std::vector<Event> all;
    while (samples > 0)
    {
        const int n = (int) std::min<int64_t> (size, samples);
        const auto out = h.block (n);
        all.insert (all.end(), out.begin(), out.end());
        samples -= n;
    }
    return all;
}
} // namespace test
