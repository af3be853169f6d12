#pragma once

#include "events.h"
#include "titthal.h"
#include "tools/fixtures.h"
#include "tools/tempokarta.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

namespace test
{
// A host transport the tests steer block by block.
struct PlayHead : juce::AudioPlayHead
{
    bool present = true;
    bool playing = false;
    double bpm = 120.0;
    double ppq = 0.0;
    bool ppqKnown = true;
    // With a map, the position follows it, told as the map says (taktvis: as a host that
    // counts only in bars and samples tells it).
    const Tempokarta* karta = nullptr;
    bool taktvis = false;
    double sampleRate = 48000.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! present)
            return {};
        if (karta != nullptr && taktvis)
            return karta->iTakter (ppq, sampleRate, playing);
        PositionInfo info;
        info.setBpm (bpm);
        if (karta != nullptr)
        {
            const auto m = karta->taktartVid (ppq);
            info.setBpm (karta->tempoVid (ppq));
            info.setTimeSignature (TimeSignature { m.taljare, m.namnare });
            info.setPpqPositionOfLastBarStart (karta->taktStart (ppq));
        }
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

    // The processor's own state, between blocks.
    torvo::Performance& performance() { return Titthal::performance (proc); }
    torvo::Motor& motor() { return Titthal::motor (proc); }
    torvo::Panel& panel() { return Titthal::panel (proc); }
    torvo::MidiEngine& midiEngine() { return Titthal::midiEngine (proc); }
    const sb::Nav& nav() const { return Titthal::nav (proc); }
    double ticksPerSample() const { return Titthal::ticksPerSample (proc); }
    int keyboardTranspose() const { return Titthal::keyboardTranspose (proc); }
    bool lastPpqValid() const { return Titthal::lastPpqValid (proc); }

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
            out.push_back (
                { now + m.samplePosition, m.data[0], m.numBytes > 1 ? m.data[1] : 0, m.numBytes > 2 ? m.data[2] : 0 });
        now += n;
        // Like a DAW, derive the position from the sample count rather than summing
        // block lengths; a position the test moved by hand starts a new count.
        if (! std::equal_to<double>() (head.ppq, lastPpq))
        {
            anchorPpq = head.ppq;
            anchorSample = now - n;
        }
        if (head.playing && head.karta != nullptr)
            head.ppq = head.karta->framat (anchorPpq, (double) (now - anchorSample), sampleRate);
        else if (head.playing)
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
