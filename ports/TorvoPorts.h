#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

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

    // Port lifetime, driven by the housekeeping timer; creation may fail and is retried.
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
};
