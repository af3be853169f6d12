/*
 * Drives a processor from outside and reads back what it holds. Changes go in through the
 * parameter tree in plain units, one at a time or as the whole heavy set, and come back either
 * from the tree or from a panel flattened to name and value pairs. State blocks are built byte by
 * byte, apart from any processor.
 */
#pragma once

#include "plugin/PluginProcessor.h"
#include "tools/heavy.h"

#include <utility>
#include <vector>

namespace test
{
// A host change of one parameter, in its plain units.
inline void setPlain (TorvoProcessor& proc, const juce::String& id, float plain)
{
    auto* p = proc.parameters.getParameter (id);
    // The host-facing setter takes a normalised value, so the plain one goes through the
    // parameter's own range first; the ID must exist, as the pointer is used unchecked.
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}

// Reads the tree's atomic, which already holds plain units, so nothing is converted back.
inline float plain (TorvoProcessor& proc, const juce::String& id)
{
    return proc.parameters.getRawParameterValue (id)->load();
}

// Every parameter-backed field of the panel, named by the parameter that fills it.
inline std::vector<std::pair<juce::String, double>> panelFalt (const torvo::Panel& p)
{
    std::vector<std::pair<juce::String, double>> v;
    for (int i = 0; i < 12; ++i)
    {
        // IDs count from 1 and the arrays from 0: a[0] is listed as "a1", a[11] as "a12".
        const juce::String n (i + 1);
        v.insert (v.end(), { { "a" + n, p.a[i] },
                             { "b" + n, p.b[i] },
                             { "c" + n, p.c[i] },
                             { "slap" + n, p.slap[i] },
                             { "on" + n, p.on[i] },
                             { "tid" + n, p.tid[i] },
                             { "k" + n, p.k[i] } });
    }
    v.insert (v.end(), { { "mode", p.mode },
                         { "reset", p.reset },
                         { "speed", p.speed },
                         { "lin", p.lin },
                         { "x2", p.x2 },
                         { "d2", p.d2 },
                         { "clockSource", p.clockSource },
                         { "clockDepth", p.clockDepth },
                         { "fine", p.fine },
                         { "ctill", p.ctill },
                         { "duty", p.duty },
                         { "portA", p.portA },
                         { "portB", p.portB },
                         { "range5", p.range5 },
                         { "slapPa", p.slapPa },
                         { "vaxelB", p.vaxelB },
                         { "vaxelC", p.vaxelC },
                         { "langdB", p.langdB },
                         { "langdC", p.langdC },
                         { "kall", p.kall },
                         { "tidPa", p.tidPa },
                         { "tidLas", p.tidLas },
                         { "kryp", p.kryp },
                         { "synk", p.synk } });
    return v;
}

// The heavy configuration on a processor.
inline void heavy (TorvoProcessor& proc)
{
    // Parameters that the list doesn't name keep their values, so the result depends on what the
    // processor held before.
    for (const auto& [id, plain] : heavyValues())
        setPlain (proc, id, plain);
}

// A state block around text exactly as given, for texts that the framework's writer never makes.
inline juce::MemoryBlock stateBlock (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    juce::MemoryBlock b;
    // Two little-endian words on any machine, then the text; the length counts the closing zero,
    // so "abc" gives a length of 4 and a block of 12 bytes.
    const uint32_t head[2] = { juce::ByteOrder::swapIfBigEndian (0x21324356u),
                               juce::ByteOrder::swapIfBigEndian ((uint32_t) utf8.size() + 1) };
    b.append (head, sizeof (head));
    b.append (utf8.c_str(), utf8.size() + 1);
    return b;
}
} // namespace test
