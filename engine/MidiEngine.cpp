#include "engine/MidiEngine.h"

#include <algorithm>

namespace torvo
{
void MidiUt::send (int offset, int status, int d1, int d2) noexcept
{
    const auto s = (juce::uint8) status, a = (juce::uint8) d1, b = (juce::uint8) d2;
    const juce::uint8 bytes[3] { s, a, b };
    midi.addEvent (bytes, 3, offset);
    history.store (std::llround (history.baseTick + offset * ticksPerSample), s, a, b);
    ++added;
}

namespace
{
void noteOff (MidiUt& ut, int offset, const NoteSlot& s) { ut.send (offset, 0x80 + s.channel - 1, s.note, 0); }
} // namespace

MidiEngine::MidiEngine()
{
    for (int m = 0; m < kDeepAntal; ++m)
        deep[m] = spec (m).def;
}

void MidiEngine::noteOn (MidiUt& ut, int offset, const Panel& p, int slot, int note, int channel, int step,
                         int velocity, double stepLength, int ratchetCount, bool isTrigger, int64_t maxLen)
{
    if (note > 127)
        return;
    for (auto& s : slots)
    {
        if (s.note == note && s.channel == channel)
        {
            if (s.sounding)
                noteOff (ut, offset, s);
            s = NoteSlot {};
        }
    }
    auto& s = slots[slot];
    s.note = note;
    s.channel = channel;
    s.step = step;
    s.velocity = velocity;
    const double perNote = stepLength / ratchetCount;
    s.interval = std::max (perNote, 1.0);
    s.countdown = s.interval;
    const double g = isTrigger ? std::min (perNote, 0.03 * ut.sampleRate)
                               : std::clamp (p.duty * 0.93f + 0.03f + mod[6], 0.01f, 0.99f) * perNote;
    s.gate = std::min (std::max<int64_t> (1, (int64_t) g), maxLen);
    s.remaining = s.gate;
    s.ratchetsLeft = ratchetCount - 1;
    s.sounding = true;
    ut.send (offset, 0x90 + channel - 1, note, velocity);
}

void MidiEngine::flush (MidiUt& ut, int offset)
{
    for (auto& s : slots)
    {
        if (s.note < 0)
            continue;
        if (s.sounding)
            noteOff (ut, offset, s);
        s = NoteSlot {};
    }
    for (int ch = 0; ch < 16; ++ch)
    {
        if (! bendActive[ch])
            continue;
        ut.send (offset, 0xE0 + ch, 0x00, 0x40);
        bendActive[ch] = false;
    }
    if (lastPorta > 0)
        ut.send (offset, 0xB0 + portaChannel - 1, 65, 0);
    hasStepped = gateWas = false;
    lastPorta = -1;
    std::fill (std::begin (lastValue), std::end (lastValue), -1);
}

void MidiEngine::expansionReset()
{
    steps = passes = 0;
    ratchets = 1;
    tempo = 1.0f;
    rng = (uint32_t) deep[15];
    std::fill (std::begin (mod), std::end (mod), 0.0f);
    std::fill (std::begin (moduleState), std::end (moduleState), 0.0f);
    std::fill (std::begin (mutation), std::end (mutation), 0);
    std::fill (std::begin (savedMutation), std::end (savedMutation), 0);
    std::fill (std::begin (plays), std::end (plays), true);
}

void MidiEngine::tick (MidiUt&, int, const Motor&, const Panel&, bool) {}

void MidiEngine::releaseOffSteps (MidiUt& ut, int offset, const Panel& p)
{
    for (int k = 0; k < kSlotAntal; ++k)
    {
        auto& s = slots[k];
        if (s.note < 0 || ! s.sounding)
            continue;
        const int st = ((s.step % 12) + 12) % 12;
        const bool trigOff = k == slotTrig && ! settings.trig[st];
        if (! p.on[st] || trigOff)
        {
            noteOff (ut, offset, s);
            s = NoteSlot {};
        }
    }
}
} // namespace torvo
