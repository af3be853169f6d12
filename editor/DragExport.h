#pragma once

#include "engine/MidiHistory.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>

namespace torvo
{
// Microseconds per quarter note for the tempo the block loop last published.
int tempoMicros (double bpm);

// The ring's kept messages as one track from tick 0: tempo first, then the messages,
// then note-offs 120 ticks after the last event for notes still sounding. False when
// nothing was played yet or the writer lapped the read; afterCopy runs between the
// copy and the check, so a test can play the writer's part.
bool historySequence (const MidiHistory& history, double bpm, juce::MidiMessageSequence& out,
                      const std::function<void()>& afterCopy = {});

// Writes the sequence as a format-0 Standard MIDI File, 960 ticks per quarter note.
bool writeHistory (const MidiHistory& history, double bpm, juce::OutputStream& out);

// The same into a new file in folder named TORVO.mid, else TORVO(2).mid and so on; the
// file, or File() when none was written.
juce::File exportHistory (const MidiHistory& history, double bpm, const juce::File& folder);
} // namespace torvo
