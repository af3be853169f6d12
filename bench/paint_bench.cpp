// The front panel's paint cost with the software renderer: build/bench/torvo-bench --benchmark_filter=paint
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
// One frame as the window gets it: a whole repaint, or a running tick that moves the lights and
// repaints the clock and rows areas. The second argument is the window scale in percent.
void paintPanel (benchmark::State& state)
{
    const bool whole = state.range (0) != 0;
    const float skala = (float) state.range (1) / 100.0f;
    juce::ScopedJuceInitialiser_GUI gui;
    TorvoProcessor proc;
    std::unique_ptr<juce::AudioProcessorEditor> editor (proc.createEditor());
    editor->setSize (juce::roundToInt (1290.0f * skala), juce::roundToInt (780.0f * skala));
    auto& panel = static_cast<TorvoEditor&> (*editor).panel;
    juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics warm (image);
        editor->paintEntireComponent (warm, true); // the first paint builds the kept pictures
    }
    juce::RectangleList<int> live (panel.clockArea);
    live.add (panel.rowsArea);
    live.transformAll (panel.getTransform());
    proc.shownRunning = ! whole;
    int step = 0;
    for (auto _ : state)
    {
        if (whole)
            panel.repaint();
        else
            proc.shownStepA = step++ % 12;
        panel.timerCallback();
        juce::Graphics g (image);
        if (! whole)
            g.reduceClipRegion (live);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
    state.SetLabel ((whole ? "full panel" : "running frame, clock and rows areas") + std::string (" at ")
                    + std::to_string (state.range (1)) + " %");
}
} // namespace

BENCHMARK (paintPanel)->Args ({ 1, 100 })->Args ({ 0, 100 })->Args ({ 1, 85 })->Args ({ 0, 85 })->Unit (benchmark::kMillisecond);
