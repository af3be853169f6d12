/*
 * Takes in MIDI clock on one virtual port and sends it out on another. Incoming status bytes
 * become a transport command and a smoothed tempo in atomics. Outgoing clock is paced by this
 * object's own thread, which reads clockOutRunning and clockOutBpm on its passes. That thread
 * starts once the output port exists and is stopped before the port is dropped, because send uses
 * the port without a lock.
 */
#include "ports/TorvoPorts.h"

TorvoPorts::TorvoPorts() : juce::Thread ("Torvo clock") {}

TorvoPorts::~TorvoPorts()
{
    shutdown();
}

void TorvoPorts::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (message.getRawDataSize() < 1)
        return;
    const auto status = message.getRawData()[0];
    if (status == 0xFA || status == 0xFB)
        transportCommand.exchange (1);
    else if (status == 0xFC)
        transportCommand.exchange (-1);
    else if (status == 0xF8)
    {
        const double t = message.getTimeStamp();
        const double dt = t - lastClockTime;
        lastClockTime = t;
        // Gaps outside 5 to 250 ms, such as the first one after a pause, leave the tempo alone but
        // still move the reference time.
        if (dt > 0.005 && dt < 0.25)
        {
            // At 24 clocks to the beat, 60 / 24 = 2.5: a gap of 0.02 s gives 125 BPM.
            const double measured = 2.5 / dt;
            const double old = clockInBpm.load();
            clockInBpm.exchange (old > 0.0 ? 0.9 * old + 0.1 * measured : measured);
        }
    }
}

void TorvoPorts::clockStep (double now, bool& sending, double& nextTick)
{
    if (clockOutRunning.load())
    {
        if (! sending)
        {
            send (0xFA);
            sending = true;
            nextTick = now;
        }
        if (now >= nextTick)
        {
            send (0xF8);
            const double bpm = clockOutBpm.load();
            const double interval = bpm > 10.0 ? 2500.0 / juce::jmin (bpm, 500.0) : 250.0;
            // Counted from the planned time, so lateness does not add up; the floor of 1 ms ahead
            // spreads the ticks after a stall.
            nextTick = juce::jmax (now + 1.0, nextTick + interval);
        }
    }
    else if (sending)
    {
        send (0xFC);
        sending = false;
    }
}

void TorvoPorts::run()
{
    bool sending = false;
    double nextTick = 0.0;
    while (! threadShouldExit())
    {
        clockStep (juce::Time::getMillisecondCounterHiRes(), sending, nextTick);
        wait (1);
    }
    // Leaving the loop bypasses clockStep, so a running clock gets its stop byte here.
    if (sending)
        send (0xFC);
}

void TorvoPorts::send (juce::uint8 byte)
{
    if (clockOutput != nullptr)
        clockOutput->sendMessageNow (juce::MidiMessage (byte));
}

std::unique_ptr<juce::MidiInput> TorvoPorts::makeInput()
{
    return juce::MidiInput::createNewDevice ("TORVO CLOCK IN", this);
}

std::unique_ptr<juce::MidiOutput> TorvoPorts::makeOutput()
{
    return juce::MidiOutput::createNewDevice ("TORVO CLOCK OUT");
}

void TorvoPorts::openInput()
{
    if (clockInput != nullptr || ! inputForsok.dags())
        return;
    clockInput = makeInput();
    if (clockInput != nullptr)
        clockInput->start();
    else
        inputForsok.misslyckades();
}

void TorvoPorts::closeInput()
{
    // Done even with no port open, so that the next switch on tries at once.
    inputForsok = {};
    if (clockInput == nullptr)
        return;
    clockInput->stop();
    clockInput.reset();
    transportCommand.exchange (0);
    clockInBpm.exchange (0.0);
}

void TorvoPorts::openOutput()
{
    if (clockOutput != nullptr || ! outputForsok.dags())
        return;
    clockOutput = makeOutput();
    if (clockOutput != nullptr)
        startThread (juce::Thread::Priority::normal);
    else
        outputForsok.misslyckades();
}

void TorvoPorts::closeOutput()
{
    outputForsok = {};
    if (clockOutput == nullptr)
        return;
    stopThread (1000);
    clockOutput.reset();
}

void TorvoPorts::shutdown()
{
    if (clockInput != nullptr)
        clockInput->stop();
    clockInput.reset();
    stopThread (1000);
    clockOutput.reset();
}
