// Any MIDI a host may deliver, under any panel setting that reads incoming MIDI.
#include "fuzz.h"

#include "tools/fixtures.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <map>

namespace djup = torvo::djup;

namespace
{
struct Rig
{
    // Members are built in order and destroyed in reverse, so JUCE is initialised before the
    // processor exists and outlives it.
    juce::ScopedJuceInitialiser_GUI gui;
    TorvoProcessor proc;
    juce::AudioBuffer<float> audio { 2, 512 };
    juce::MidiBuffer midi;
    Rig()
    {
        proc.prepareToPlay (48000.0, 512);
        midi.ensureSize (1 << 16);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Built on the first call and then kept, so processor state carries over from one input to the
    // next.
    static Rig r;
    if (size < 2)
        return 0;
    // The first two bytes choose the settings that read incoming MIDI.
    test::setPlain (r.proc, "keyboard", (float) (data[0] & 1));
    test::setPlain (r.proc, "midisteg", (float) ((data[0] >> 1) & 1));
    test::setPlain (r.proc, torvo::deepId (djup::foljAckord), (float) ((data[0] >> 2) & 1));
    // Two bits give 0 to 3, and the lower one is bit 3: 0x0F gives 1.
    test::setPlain (r.proc, torvo::deepId (djup::spelaIn), (float) ((data[0] >> 3) & 3));
    test::setPlain (r.proc, "mode", (float) (data[1] % 6));
    if (data[0] & 0x40)
        r.proc.inlarning.mal = data[1] % torvo::kParamAntal;
    // Block length is 1 to 128 samples, well inside the 512 allocated; 0x80 gives 65.
    const int n = 1 + (data[1] >> 1);
    r.midi.clear();
    // Each four-byte record is one control byte and three message bytes. The control byte sets
    // both the length, 1 to 3, and the position, which can fall from -4 to n + 3, outside the
    // block at either end. 0x10 gives length 2 at sample 4.
    for (size_t i = 2; i + 4 <= size; i += 4)
        r.midi.addEvent (data + i + 1, 1 + data[i] % 3, (int) (data[i] >> 1) % (n + 8) - 4);
    // Refers to the rig's own samples, so nothing is copied.
    juce::AudioBuffer<float> view (r.audio.getArrayOfWritePointers(), 2, n);
    r.proc.processBlock (view, r.midi);
    // The buffer that carried the input now holds the processor's output.
    for (const auto m : r.midi)
        if (m.samplePosition < 0 || m.samplePosition >= n || m.numBytes != 3)
            std::abort(); // only our own three-byte messages, inside the block
    r.proc.timerCallback();
    return 0;
}

std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    return { { 0x0F, 0x80, 0x10, 0x90, 60, 100, 0x20, 0x80, 60, 0, 0x30, 0xB0, 7, 127 },
             { 0x42, 0x21, 0x00, 0xB3, 74, 64, 0x40, 0xE0, 0, 64, 0x50, 0xF8, 0, 0 },
             { 0x03, 0xFF, 0x01, 0x99, 36, 1, 0x01, 0x99, 37, 1, 0x01, 0x89, 36, 0 } };
}
