// setStateInformation cost against the size of what it is given:
// build/bench/torvo-bench --benchmark_filter=loadState
#include "plugin/PluginProcessor.h"
#include "tools/fixtures.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
// A saved state with n unknown elements before its end, side by side or nested.
juce::MemoryBlock padded (TorvoProcessor& proc, int n, bool nested)
{
    juce::MemoryBlock saved;
    proc.getStateInformation (saved);
    // With n = 3 the nested form is three elements deep, the flat one three empty elements in a
    // row; n = 0 adds nothing in either form.
    const auto pad = nested ? juce::String::repeatedString ("<x>", n) + juce::String::repeatedString ("</x>", n)
                            : juce::String::repeatedString ("<x/>", n);
    // The XML text begins eight bytes into the saved block; stateBlock() makes a block of the
    // padded text again.
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (saved.getData()) + 8));
    return test::stateBlock (text.replace ("</TORVO>", pad + "</TORVO>"));
}

void loadState (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TorvoProcessor proc;
    const bool nested = state.range (1) != 0;
    const auto b = padded (proc, (int) state.range (0), nested);
    for (auto _ : state)
        proc.setStateInformation (b.getData(), (int) b.getSize());
    // N is the block's size in bytes, not the element count, so the linear fit below is against
    // input length and the unpadded case counts too.
    state.SetComplexityN ((int64_t) b.getSize());
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) b.getSize());
    state.SetLabel (nested ? "nested (refused)" : "side by side (ignored)");
}
} // namespace

BENCHMARK (loadState)
    ->ArgsProduct ({ { 0, 2000, 20000, 200000 }, { 0 } })
    ->Unit (benchmark::kMillisecond)
    ->Complexity (benchmark::oN);
BENCHMARK (loadState)->ArgsProduct ({ { 2000, 20000, 500000 }, { 1 } })->Unit (benchmark::kMillisecond);
