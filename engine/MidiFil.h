#pragma once

#include "engine/MidiHistory.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>

namespace torvo
{
// Microseconds per quarter note for the tempo the block loop last published.
int tempoMicros (double bpm);

// One message of the ring as the export reads it: time in ticks from the oldest kept one.
struct HistorikMeddelande
{
    int64_t tid;
    int status, d1, d2;
};

// The ring's kept messages in the order they were sent, then note-offs 120 ticks after the
// last message for notes still sounding. False when nothing was played yet or the writer
// lapped the read, and then what was handed to f does not count; afterCopy runs between
// the copy and the check, so a test can play the writer's part.
bool lasHistorik (const MidiHistory& history, const std::function<void (const HistorikMeddelande&)>& f,
                  const std::function<void()>& afterCopy = {});

// The same as one track from tick 0, with the tempo first.
bool historySequence (const MidiHistory& history, double bpm, juce::MidiMessageSequence& out,
                      const std::function<void()>& afterCopy = {});

// Writes the sequence as a format-0 Standard MIDI File, 960 ticks per quarter note.
bool writeHistory (const MidiHistory& history, double bpm, juce::OutputStream& out);

// The same into a new file in folder named TORVO.mid, else TORVO(2).mid and so on; the
// file, or File() when none was written.
juce::File exportHistory (const MidiHistory& history, double bpm, const juce::File& folder);

// What the export control shows of the file a drag would hand over: a column a sixteenth,
// the last whole bars of four quarters (counted from the file's start) that fit, a row a
// semitone over the span of the notes shown. It reads the ring as the export does, but only
// the words written since its last read.
struct Miniatyr
{
    static constexpr int64_t kKolumnTick = 240;
    static constexpr int kKolumnerPerTakt = 16;
    static constexpr int64_t kTaktTick = kKolumnTick * kKolumnerPerTakt;
    static constexpr int kMaxTakter = 16;
    static constexpr int kMaxKolumner = kKolumnerPerTakt * kMaxTakter;

    int kolumner = 0; // 0: nothing to show
    int lagst = 0, hogst = -1;
    std::array<std::bitset<128>, kMaxKolumner> tand {};

    bool tom() const { return kolumner == 0; }
    bool lyser (int kolumn, int ton) const { return tand[(size_t) kolumn][(size_t) ton]; }

    // Takes in what was written since the last read, for at most maxKolumner columns; false
    // when the writer lapped the read, and then the picture stays as it was.
    bool las (const MidiHistory& history, int maxKolumner);
    // The write index the picture was made at: another one means new output.
    uint64_t last = 0;

private:
    // In ticks as the ring holds them; `index` is the note-on's place in the ring.
    static constexpr uint64_t kIngen = ~uint64_t {};
    struct Not
    {
        int64_t start = 0, slut = 0;
        uint64_t index = kIngen;
        int ton = 0;
    };
    std::deque<Not> noter;
    std::array<std::array<Not, 128>, 16> klingar {};
    int64_t sist = 0;
    bool nagot = false; // whether sist holds a message's tick

    void borjaOm();
    void rita (int64_t t0, uint64_t s, int maxKolumner);
};
} // namespace torvo
