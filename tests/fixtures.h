#pragma once

#include "heavy.h"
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

// The heavy configuration on a processor.
inline void heavy (TorvoProcessor& proc)
{
    for (const auto& [id, plain] : heavyValues())
        setPlain (proc, id, plain);
}
} // namespace test
