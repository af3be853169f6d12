#include "engine/Performance.h"

#include <algorithm>
#include <cmath>

namespace torvo
{
Performance::Performance()
{
    for (int m = 0; m < kDeepAntal; ++m)
        deep[m] = spec (m).def;
}

void Performance::render (Panel& panel, MidiEngine& engine) const
{
    panel = base;
    std::copy (std::begin (deep), std::end (deep), std::begin (engine.deep));
    panel.direction = deep[0];
    panel.swing = (float) deep[1] * 0.01f;
    panel.portA = std::max (panel.portA, (float) deep[7] * 0.01f);
    panel.portB = std::max (panel.portB, (float) deep[7] * 0.01f);
    setVariation (engine);
}

void Performance::setVariation (MidiEngine& engine) const
{
    const int bars = std::max (1, deep[30]);
    engine.variation = (barCount % bars == 0) ? (float) deep[31] : 0.0f;
}

void Performance::positionReset (bool fromHost, double ppq)
{
    barPhase = (fromHost && std::isfinite (ppq) && ppq > 0.0) ? std::fmod (ppq, 4.0) : 0.0;
    barCount = 0;
    evaluated = false;
}

bool Performance::chooseMemory (bool atBar, bool motorRuns)
{
    const int chain = deep[29];
    const int bars = std::max (1, deep[30]);
    if (atBar)
    {
        ++barCount;
        if (barCount % bars == 0 && chain > 0)
            chainPos = (chainPos + 1) % chain;
    }
    int wanted;
    if (chain > 0)
        wanted = deep[134 + (chainPos % chain)];
    else
    {
        chainPos = 0;
        wanted = deep[26];
    }
    if (wanted < 0 || wanted > 8 || (wanted > 0 && memory[wanted - 1].length == 0))
        wanted = 0;
    const bool changed = wanted != memoryIndex;
    memoryIndex = wanted;
    shownMemory.exchange (wanted);
    evaluated = atBar || motorRuns;
    return changed;
}
} // namespace torvo
