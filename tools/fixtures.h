#pragma once

#include "plugin/PluginProcessor.h"
#include "tools/heavy.h"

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

// The heavy configuration on a processor.
inline void heavy (TorvoProcessor& proc)
{
    for (const auto& [id, plain] : heavyValues())
        setPlain (proc, id, plain);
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
