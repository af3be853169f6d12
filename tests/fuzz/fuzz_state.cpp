// Someone else's bytes as a saved state: never a crash, never a torn or half-loaded state.
#include "fuzz.h"

#include "tools/fixtures.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>

namespace
{
// Loads each input as a saved state into one long-lived processor and aborts when a rule is
// broken. A refused input must leave the state tree and program as they were, an accepted one must
// save back in canonical form, and after either the parameter values must lie in 0 to 1. One audio
// block then runs on the result, and the processor carries its state into the next input.
struct Rig
{
    // Declared before the processor so that JUCE is initialised first and shut down last.
    juce::ScopedJuceInitialiser_GUI gui;
    TorvoProcessor proc;
    juce::AudioBuffer<float> audio { 2, 256 };
    juce::MidiBuffer midi;
    Rig() { proc.prepareToPlay (48000.0, 256); }
};

Rig& rig()
{
    static Rig r;
    return r;
}

// What is saved after any load: the root TORVO, one PARAM per parameter, each a plain number.
bool canonical (TorvoProcessor& proc)
{
    juce::MemoryBlock b;
    proc.getStateInformation (b);
    const auto xml = TorvoProcessor::readStateXml (b.getData(), (int) b.getSize());
    if (xml == nullptr || xml->getTagName() != "TORVO" || xml->getNumChildElements() != proc.getParameters().size())
        return false;
    for (const auto* child : xml->getChildIterator())
    {
        const auto value = child->getStringAttribute ("value");
        // The allowed characters let 1e-05 through but stop nan and inf.
        if (child->getTagName() != "PARAM" || value.isEmpty() || ! value.containsOnly ("0123456789.-+e"))
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& r = rig();
    const auto xml = TorvoProcessor::readStateXml (data, (int) size);
    const bool accepted = xml != nullptr && xml->getTagName().equalsIgnoreCase ("TORVO");
    // Tree and program are both taken before the load, to compare afterwards.
    const auto tree = r.proc.parameters.tillstand(); // the same object, unless a load replaces it
    const int program = r.proc.currentProgram.load();
    r.proc.setStateInformation (data, (int) size);
    if (r.proc.presetSeq.load() % 2 != 0)
        std::abort();
    if (! accepted && (r.proc.parameters.tillstand() != tree || r.proc.currentProgram.load() != program))
        std::abort(); // a refused text changed something
    if (accepted && ! canonical (r.proc))
        std::abort();
    // NaN compares false with both bounds, so it needs the isfinite test.
    for (const auto* p : r.proc.getParameters())
        if (! std::isfinite (p->getValue()) || p->getValue() < 0.0f || p->getValue() > 1.0f)
            std::abort();
    r.midi.clear();
    r.proc.processBlock (r.audio, r.midi);
    return 0;
}

std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    auto& r = rig();
    for (int program : { 0, 100, 700 })
    {
        r.proc.setCurrentProgram (program);
        float values[torvo::kMinnesVarden];
        for (int j = 0; j < torvo::kMinnesVarden; ++j)
            values[j] = (float) (j % 7) / 7.0f;
        // Programs 0, 100 and 700 give indices 0, 4, 4 and second arguments 1, 5, 5.
        r.proc.minne (program % 8).write (values, 1 + program % 12);
        r.proc.inlarning.karta[7] = program % torvo::kParamAntal;
        juce::MemoryBlock b;
        r.proc.getStateInformation (b);
        const auto* bytes = static_cast<const uint8_t*> (b.getData());
        seeds.emplace_back (bytes, bytes + b.getSize());
    }
    return seeds;
}
