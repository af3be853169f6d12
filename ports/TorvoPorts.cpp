#include "ports/TorvoPorts.h"

TorvoPorts::TorvoPorts() : juce::Thread ("Torvo clock") {}

TorvoPorts::~TorvoPorts() { shutdown(); }

void TorvoPorts::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) {}

void TorvoPorts::run() {}

void TorvoPorts::shutdown()
{
    if (clockInput != nullptr)
        clockInput->stop();
    clockInput.reset();
    stopThread (1000);
    clockOutput.reset();
}
