// A long randomized run of the whole instrument with a second thread writing like the
// message thread does. Prints blocks per second; exits non-zero on the first fault.
#include "../alloc_hook.h"
#include "../titthal.h"
#include "family/NavWriter.h"
#include "tools/fixtures.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

namespace djup = torvo::djup;

namespace
{
// Plays the host's transport. The audio loop in main changes these fields between blocks, so the
// position stays the same throughout one processBlock call.
struct Transport : juce::AudioPlayHead
{
    std::atomic<bool> present { true };
    bool playing = true;
    double ppq = 0.0, bpm = 120.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        // An empty result stands for a host that reports no position, which is a different case
        // from one that reports a stopped transport.
        if (! present)
            return {};
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }
};

// Leaves through _Exit, which runs no destructors or exit handlers: the messages thread is still
// using the processor, and destroying a joinable std::thread would call terminate.
[[noreturn]] void fail (const char* what, long block)
{
    std::fprintf (stderr, "soak: %s at block %ld\n", what, block);
    std::_Exit (1);
}
} // namespace

int main (int argc, char** argv)
{
    // The optional first argument is the number of blocks to run.
    const long blocks = argc > 1 ? std::atol (argv[1]) : 100000;
    juce::ScopedJuceInitialiser_GUI gui;
    TorvoProcessor proc;
    Transport head;
    proc.setPlayHead (&head);
    const double sr = 48000.0;
    // 1024 is the largest block the loop below draws, so no block exceeds what was prepared.
    proc.setPlayConfigDetails (0, 2, sr, 1024);
    proc.prepareToPlay (sr, 1024);
    test::heavy (proc);
    test::setPlain (proc, "nav", 1.0f);

    // The writer opens the very file the processor names as its own, so what is published in the
    // thread below reaches the processor by way of that file.
    sb::Nav writer;
    writer.open (proc.navFile.getFullPathName().toStdString());

    juce::MemoryBlock savedState;
    // Saved before the second thread starts and only read after that, so it needs no lock.
    proc.getStateInformation (savedState);

    // The message thread's side: automation, presets, state loads, memories, NAV.
    std::atomic<bool> stop { false };
    // Both threads use fixed seeds, so each draws the same sequence of actions on every run, but
    // how the two interleave still depends on the scheduler.
    std::thread messages ([&] {
        std::mt19937 rng (11);
        const auto& params = proc.getParameters();
        for (long i = 0; ! stop; ++i)
        {
            // Cases 0 to 5 come up about once in forty each; the other 34 values move a random
            // parameter.
            switch (rng() % 40)
            {
                case 0: proc.applyPreset ((int) (rng() % 1024)); break;
                case 1: proc.setStateInformation (savedState.getData(), (int) savedState.getSize()); break;
                case 2:
                {
                    float values[torvo::kMinnesVarden];
                    for (auto& v : values)
                        v = (float) (rng() % 100) / 100.0f;
                    // The slot is one of eight and the length runs from 0 to 12, so empty memories
                    // are written as well as full ones.
                    proc.minne (rng() % 8).write (values, (int) (rng() % 13));
                    test::setPlain (proc, torvo::deepId (djup::minne), (float) (rng() % 9));
                    break;
                }
                case 3: sb::publish (writer, juce::Time::currentTimeMillis(), (int32_t) (1 + rng() % 6), 0.7f); break;
                case 4: proc.begaran.panik = true; break;
                case 5: proc.begaran.startStopp = true; break;
                default:
                {
                    auto* p = params[(int) (rng() % (uint32_t) params.size())];
                    p->beginChangeGesture();
                    p->setValueNotifyingHost ((float) (rng() % 1001) / 1000.0f);
                    p->endChangeGesture();
                }
            }
            // Called by hand because main is busy with the audio loop and runs no message loop
            // that would fire the timer.
            proc.timerCallback();
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    std::mt19937 rng (5);
    juce::AudioBuffer<float> audio (2, 1024);
    juce::MidiBuffer midi;
    // Reserves room up front, so that adding events inside processBlock need not grow the buffer
    // and be counted as an allocation.
    midi.ensureSize (1 << 16);
    // Counts open note-ons per channel and note number. The checks below keep each count at 0 or
    // 1.
    std::map<std::pair<int, int>, int> sounding;
    std::map<std::pair<int, int>, int64_t> startedAt;
    int64_t now = 0;
    bool wasPlaying = false;
    int64_t allocations = 0, locks = 0, events = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long b = 0; b < blocks; ++b)
    {
        const int n = 1 + (int) (rng() % 1024);
        // Each transport change has a chance of one in 200 per block, so long steady stretches lie
        // between them.
        switch (rng() % 200)
        {
            case 0: head.playing = ! head.playing; break;
            case 1: head.ppq += (double) (rng() % 1000) / 10.0; break;
            case 2: head.present = ! head.present; break;
            case 3: head.bpm = 40.0 + (double) (rng() % 200); break;
            default: break;
        }
        midi.clear();
        // No matching note-off is ever sent for these notes.
        if (rng() % 16 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, (int) (rng() % 128), (juce::uint8) (1 + rng() % 127)),
                           (int) (rng() % (uint32_t) n));
        // A view of the first n samples of the same memory, so the block size varies without a new
        // buffer.
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, n);
        {
            // The watch lives only as long as this scope, so allocations by the maps and checks
            // below are not counted.
            rt::Watch w;
            proc.processBlock (view, midi);
            allocations += w.allocations();
            locks += w.locks();
        }
        for (const auto m : midi)
        {
            ++events;
            if (m.samplePosition < 0 || m.samplePosition >= n)
                fail ("event outside its block", b);
            const auto msg = m.getMessage();
            const auto key = std::make_pair (msg.getChannel(), msg.getNoteNumber());
            if (msg.isNoteOn())
                startedAt[key] = now + m.samplePosition;
            // The count is tested before it is raised: a second note-on finds 1 and fails. For a
            // note-off it is lowered first, so one without a note-on reaches -1 and fails.
            if (msg.isNoteOn() && sounding[key]++ != 0)
                fail ("note-on of a sounding note", b);
            if (msg.isNoteOff() && --sounding[key] != 0)
                fail ("note-off of a silent note", b);
        }
        // A note may outlive the clock only by its own gate (hand steps sound without the
        // clock running), and a host stop releases everything at once.
        const bool hostStopped = wasPlaying && ! head.playing && head.present;
        // Requires a reported position, so a transport that merely disappears does not count as a
        // stop.
        wasPlaying = head.playing && head.present;
        const auto& motor = Titthal::motor (proc);
        const auto& panel = Titthal::panel (proc);
        const bool clockIn = Titthal::performance (proc).deep[djup::klockaIn] != 0;
        for (const auto& [key, count] : sounding)
        {
            if (count == 0)
                continue;
            if (hostStopped && ! motor.armed && ! clockIn && test::plain (proc, "vard") > 0.5f)
            {
                std::fprintf (stderr, "note %d ch %d: running %d armed %d mode %d seq %d\nlast block:", key.second,
                              key.first, (int) motor.running, (int) motor.armed, panel.mode, proc.presetSeq.load());
                for (const auto m : midi)
                    std::fprintf (stderr, " %d:%02x %d %d", m.samplePosition, m.data[0], m.data[1], m.data[2]);
                std::fprintf (stderr, "\n");
                fail ("a note left sounding after the host stopped", b);
            }
            // At 48 kHz a minute is 2,880,000 samples.
            if (! motor.running && now - startedAt[key] > (int64_t) (60 * sr))
                fail ("a note sounding for a minute with the clock stopped", b);
        }
        if (view.getMagnitude (0, n) > 0.0f)
            fail ("audio output not silent", b);
        // isfinite rejects infinities as well as NaN.
        if (! std::isfinite (motor.phase) || ! std::isfinite (motor.glideA) || ! std::isfinite (panel.bpm))
            fail ("NaN in the engine", b);
        // Moves on by the quarter notes in the block: 480 samples at 120 bpm give 480 * 120 /
        // 2,880,000 = 0.02. This goes on while no position is reported, so the transport reappears
        // further along.
        if (head.playing)
            head.ppq += n * head.bpm / (60.0 * sr);
        now += n;
    }
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    // The thread must be joined before main returns, since it holds references to proc, writer and
    // savedState, which are destroyed there.
    stop = true;
    messages.join();
    // The counts decide the exit code only when the hook reports that it is in place.
    if (rt::hooked() && (allocations != 0 || locks != 0))
    {
        std::fprintf (stderr, "soak: %lld allocations, %lld locks on the audio thread\n", (long long) allocations,
                      (long long) locks);
        return 1;
    }
    std::printf ("soak: %ld blocks, %lld events, %.0f blocks/s, 0 allocations, 0 locks\n", blocks, (long long) events,
                 (double) blocks / seconds);
    return 0;
}
