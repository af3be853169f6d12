// The front panel's paint cost with the software renderer: build/bench/torvo-bench --benchmark_filter=paint
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
void paintPanel (benchmark::State& state)
{
    const bool whole = state.range (0) != 0;
    juce::ScopedJuceInitialiser_GUI gui;
    TorvoProcessor proc;
    std::unique_ptr<juce::AudioProcessorEditor> editor (proc.createEditor());
    auto& panel = static_cast<TorvoEditor&> (*editor).panel;
    juce::Image image (juce::Image::RGB, 1290, 780, true, juce::SoftwareImageType());
    {
        juce::Graphics warm (image);
        panel.paintEntireComponent (warm, true); // the first paint builds the kept pictures
    }
    for (auto _ : state)
    {
        juce::Graphics g (image);
        if (! whole)
        {
            juce::RectangleList<int> live (panel.clockArea);
            live.add (panel.rowsArea);
            g.reduceClipRegion (live);
        }
        panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
    state.SetLabel (whole ? "full panel 1290 x 780" : "clock and rows areas");
}
} // namespace

BENCHMARK (paintPanel)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);
