#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <atomic>

// The two virtual MIDI clock ports and the thread that sends clock.
class TorvoPorts : public juce::MidiInputCallback, public juce::Thread
{
public:
    TorvoPorts();
    ~TorvoPorts() override;

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void run() override;

    // One pass of the clock sender at time now (ms): start, clock ticks, stop.
    void clockStep (double now, bool& sending, double& nextTick);

    // Port lifetime, driven by the housekeeping timer. Creation may fail (no MIDI service
    // on the machine); it is retried ever less often, and at once after a switch off.
    void openInput();
    void closeInput();
    void openOutput();
    void closeOutput();
    // Closes the input, stops the thread (up to 1000 ms) and drops the output.
    void shutdown();

    std::atomic<int32_t> transportCommand { 0 };
    std::atomic<double> clockInBpm { 0.0 };
    std::atomic<double> clockOutBpm { 120.0 };
    std::atomic<bool> clockOutRunning { false };
    std::unique_ptr<juce::MidiInput> clockInput;
    std::unique_ptr<juce::MidiOutput> clockOutput;
    double lastClockTime = 0.0;

protected:
    // Sends one realtime byte on the output port.
    virtual void send (juce::uint8 byte);
    // Makes the virtual ports; a test stands in for a machine without MIDI.
    virtual std::unique_ptr<juce::MidiInput> makeInput();
    virtual std::unique_ptr<juce::MidiOutput> makeOutput();

private:
    // Each failed try costs time and, inside the framework, memory that is never given
    // back, so the rest between tries doubles from one timer tick up to 256 (about 5 s).
    struct Omforsok
    {
        static constexpr int kLangstaPaus = 256;
        int vila = 0; // ticks to wait before the next try
        int paus = 1; // the wait after the next failure

        bool dags()
        {
            if (vila == 0)
                return true;
            --vila;
            return false;
        }
        void misslyckades()
        {
            vila = paus;
            paus = std::min (paus * 2, kLangstaPaus);
        }
    };
    Omforsok inputForsok, outputForsok;
};
