// processBlock cost per sample: build/bench/torvo-bench
#include "plugin/PluginProcessor.h"
#include "tools/fixtures.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
// A play head the benchmark moves by hand: the tempo is fixed, while playing and ppq are set from
// outside between blocks.
struct Transport : juce::AudioPlayHead
{
    bool playing = false;
    double ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }
};

enum Load
{
    idle,
    running,
    heavy
};

void processBlock (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const auto load = (Load) state.range (1);
    juce::ScopedJuceInitialiser_GUI gui;
    TorvoProcessor proc;
    Transport head;
    head.playing = load != idle;
    if (load == heavy)
        test::heavy (proc);
    proc.setPlayHead (&head);
    proc.setPlayConfigDetails (0, 2, 48000.0, block);
    proc.prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> audio (2, block);
    juce::MidiBuffer midi;
    int64_t samples = 0;
    for (auto _ : state)
    {
        // Each block starts from an empty buffer, so no events of the last block are fed back as
        // input.
        midi.clear();
        proc.processBlock (audio, midi);
        samples += block;
        // Derived from the running total rather than added up per block, so rounding does not
        // build up: 48000 samples give 2 quarter notes.
        if (head.playing)
            head.ppq = (double) samples * 120.0 / (60.0 * 48000.0);
        benchmark::DoNotOptimize (midi.data.begin());
    }
    state.SetItemsProcessed (samples);
    // An inverted rate is seconds per count, so with samples as the count this is time per sample;
    // 1000000 samples in 0.01 s give 10 ns.
    state.counters["ns_per_sample"] = benchmark::Counter ((double) samples,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // How many times faster than real time one core renders.
    state.counters["realtime_x"] = benchmark::Counter ((double) samples / 48000.0, benchmark::Counter::kIsRate);
    state.SetLabel (load == idle ? "idle" : load == running ? "running" : "heavy");
}
} // namespace

BENCHMARK (processBlock)->ArgsProduct ({ { 512, 64 }, { idle, running, heavy } })->Unit (benchmark::kMicrosecond);

// A main of its own, because the two size entries must be in the context before the run prints it.
int main (int argc, char** argv)
{
    benchmark::AddCustomContext ("sizeof(TorvoProcessor)", std::to_string (sizeof (TorvoProcessor)));
    benchmark::AddCustomContext ("sizeof(MidiHistory)", std::to_string (sizeof (torvo::MidiHistory)));
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
