#pragma once

#include "plugin/PluginProcessor.h"

namespace test
{
// A host change of one parameter, in its plain units.
inline void setPlain (TorvoProcessor& proc, const juce::String& id, float plain)
{
    auto* p = proc.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}

inline float plain (TorvoProcessor& proc, const juce::String& id)
{
    return proc.parameters.getRawParameterValue (id)->load();
}

// A configuration that reaches most of the engine: ratchets, a chord, microtuning,
// every controller format, gears, creep, drift and swing.
inline void heavy (TorvoProcessor& proc)
{
    auto set = [&proc] (const juce::String& id, float plain) { setPlain (proc, id, plain); };
    for (int i = 1; i <= 12; ++i)
    {
        set ("a" + juce::String (i), (float) ((i * 37) % 100) / 100.0f);
        set ("b" + juce::String (i), (float) ((i * 53) % 100) / 100.0f);
        set ("c" + juce::String (i), (float) ((i * 71) % 100) / 100.0f);
        set ("t" + juce::String (i), (float) (i % 2));
        set ("slap" + juce::String (i), (float) (i % 3) / 3.0f);
        set ("tid" + juce::String (i), (float) (i % 5) / 4.0f);
        set ("tv2_" + juce::String (45 + i), (float) (1 + i % 4)); // ratchets
        set ("tv2_" + juce::String (105 + i), (float) (i * 15 - 90)); // cents
    }
    set ("on5", 0.0f);
    set ("tv2_18", 5.0f); // Maj 7 chord
    set ("tv2_20", 1.0f); // microtuning
    set ("tv2_1", 60.0f); // swing
    set ("destA", 1.0f);
    set ("destB", 2.0f);
    set ("tv2_127", 1.0f); // B as 14-bit
    set ("destC", 2.0f);
    set ("tv2_128", 2.0f); // C as NRPN
    set ("tv2_130", 300.0f);
    set ("tv2_132", 1234.0f);
    set ("destAB", 3.0f);
    set ("tv2_124", 20.0f); // extra CC on C
    set ("portA", 0.3f);
    set ("kryp", 0.8f);
    set ("kall", 0.5f);
    set ("vaxelB", 2.0f);
    set ("langdB", 7.0f);
    set ("vaxelC", 8.0f);
    set ("multi", 1.0f);
    set ("slapPa", 1.0f);
    set ("tidPa", 1.0f);
    set ("duty", 0.7f);
}

// A state block around text exactly as given, for texts that the framework's writer never makes.
inline juce::MemoryBlock stateBlock (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    juce::MemoryBlock b;
    const uint32_t head[2] = { juce::ByteOrder::swapIfBigEndian (0x21324356u), juce::ByteOrder::swapIfBigEndian ((uint32_t) utf8.size() + 1) };
    b.append (head, sizeof (head));
    b.append (utf8.c_str(), utf8.size() + 1);
    return b;
}
} // namespace test
