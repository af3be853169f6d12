// processBlock cost per sample: run with build/bench/torvo-bench
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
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

void processBlock (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const bool running = state.range (1) != 0;
    juce::ScopedJuceInitialiser_GUI gui;
    TorvoProcessor proc;
    Transport head;
    head.playing = running;
    proc.setPlayHead (&head);
    proc.setPlayConfigDetails (0, 2, 48000.0, block);
    proc.prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> audio (2, block);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        midi.clear();
        proc.processBlock (audio, midi);
        if (running)
            head.ppq += block * 120.0 / (60.0 * 48000.0);
        benchmark::DoNotOptimize (midi.data.begin());
    }
    state.SetItemsProcessed (state.iterations() * block);
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * block,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (running ? "running" : "idle");
}
} // namespace

BENCHMARK (processBlock)->ArgsProduct ({ { 512, 64 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
