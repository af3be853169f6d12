#pragma once

#include "plugin/PluginProcessor.h"

// The tests' way into the processor's audio-thread state, which nothing else can reach.
// Only between blocks: the processor is not running while a test looks.
struct Titthal
{
    static torvo::Performance& performance (TorvoProcessor& p) { return p.performance; }
    static torvo::Motor& motor (TorvoProcessor& p) { return p.motor; }
    static torvo::Panel& panel (TorvoProcessor& p) { return p.panel; }
    static torvo::MidiEngine& midiEngine (TorvoProcessor& p) { return p.midiEngine; }
    static const sb::Nav& nav (const TorvoProcessor& p) { return p.nav; }
    static double ticksPerSample (const TorvoProcessor& p) { return p.ticksPerSample; }
    static int keyboardTranspose (const TorvoProcessor& p) { return p.keyboardTranspose; }
    static bool lastPpqValid (const TorvoProcessor& p) { return p.lastPpqValid; }
    static std::shared_ptr<Hushallning> hushallning (const TorvoProcessor& p) { return p.hushallning; }
};
