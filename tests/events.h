#pragma once

#include <cstdint>
#include <vector>

// MIDI as the tests compare it: each event at its sample from the start of the run.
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

inline bool isNoteOn (const Event& e)
{
    return (e.status & 0xF0) == 0x90 && e.d2 > 0;
}
inline bool isNoteOff (const Event& e)
{
    return (e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.d2 == 0);
}

// The note-ons of an event list, of one channel 1..16 or of all (0).
inline std::vector<Event> noteOns (const std::vector<Event>& all, int channel = 0)
{
    std::vector<Event> out;
    for (const auto& e : all)
        if (isNoteOn (e) && (channel == 0 || (e.status & 0x0F) == channel - 1))
            out.push_back (e);
    return out;
}
} // namespace test
