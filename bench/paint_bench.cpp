// The front panel's paint cost with the software renderer: build/bench/torvo-bench --benchmark_filter=paint
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <utility>

namespace
{
// Collects what the editor was asked to repaint, as a window would.
struct Ytor : juce::CachedComponentImage
{
    juce::RectangleList<int> smuts;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return false; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        smuts.add (area);
        return true;
    }
    void releaseResources() override {}
};

enum Ram
{
    hela,    // a whole repaint, as after a look or language change
    ytorna,  // a running tick that moves the lights, then a paint of the clock and rows areas
    tickets, // the same tick, painting only what it asked to repaint
    export_, // the DEEP view's MIDI page while playing: a tick that finds new output in a full
             // history reads it into the export control's picture, then paints what it repainted
};

// The second argument is the window scale in percent.
void paintPanel (benchmark::State& state)
{
    const auto ram = (Ram) state.range (0);
    const float skala = (float) state.range (1) / 100.0f;
    juce::ScopedJuceInitialiser_GUI gui;
    TorvoProcessor proc;
    std::unique_ptr<juce::AudioProcessorEditor> editor (proc.createEditor());
    editor->setSize (juce::roundToInt (1290.0f * skala), juce::roundToInt (780.0f * skala));
    editor->setVisible (true);
    auto& panel = static_cast<TorvoEditor&> (*editor).panel;
    auto* ytor = new Ytor;
    editor->setCachedComponentImage (ytor); // the editor owns it
    juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics warm (image);
        editor->paintEntireComponent (warm, true); // the first paint builds the kept pictures
    }
    juce::RectangleList<int> live (panel.clockArea);
    live.add (panel.rowsArea);
    live.transformAll (panel.getTransform());
    proc.visning.gar = ram != hela;
    int step = 0;
    int64_t tick = 0;
    // Sixteenths over two octaves, as many notes as the history holds.
    auto spela = [&proc, &tick] {
        const auto note = (uint8_t) (48 + (tick / 240) % 24);
        proc.history->store (tick, 0x90, note, 100);
        proc.history->store (tick + 120, 0x80, note, 0);
        tick += 240;
    };
    if (ram == export_)
    {
        panel.deep.setVisible (true);
        panel.deep.show (5);
        for (uint64_t k = 0; k < torvo::MidiHistory::kSize; k += 2)
            spela();
        panel.timerCallback();
        std::exchange (ytor->smuts, {});
    }
    for (auto _ : state)
    {
        if (ram == hela)
            panel.repaint();
        else if (ram == export_)
            spela();
        else
            proc.visning.stegA = step++ % 12;
        panel.timerCallback();
        const auto ytan = std::exchange (ytor->smuts, {});
        juce::Graphics g (image);
        if (ram != hela)
            g.reduceClipRegion (ram == ytorna ? live : ytan);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
    const char* const namn[] = { "full panel", "running frame, clock and rows areas",
                                 "running frame, what the tick repaints",
                                 "DEEP MIDI page playing, the export control's picture" };
    state.SetLabel (namn[ram] + std::string (" at ") + std::to_string (state.range (1)) + " %");
}
} // namespace

BENCHMARK (paintPanel)
    ->ArgsProduct ({ { hela, ytorna, tickets, export_ }, { 100, 85 } })
    ->Unit (benchmark::kMillisecond);
