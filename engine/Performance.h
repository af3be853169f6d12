#pragma once

#include "engine/MidiEngine.h"
#include "engine/Panel.h"
#include "engine/Params.h"

#include <atomic>

namespace torvo
{
struct MemorySlot
{
    float value[120] {};
    int length = 0;
    std::atomic<int> seq { 0 };
};

// Memories, morph, rotation and bars layered over the panel.
struct Performance
{
    MemorySlot memory[8];
    Panel base;
    int deep[kDeepAntal] {};
    std::atomic<int> shownMemory { 0 };
    double barPhase = 0.0;
    int barCount = 0;
    int chainPos = 0;
    int memoryIndex = 0;
    bool evaluated = false;

    Performance();

    void render (Panel& panel, MidiEngine& engine) const;
    // Bar phase from the host position when it is followed, else from zero.
    void positionReset (bool fromHost, double ppq);
    // Picks the memory in play; true when it changed. atBar counts the bar first.
    bool chooseMemory (bool atBar, bool motorRuns);
    void setVariation (MidiEngine& engine) const;
};
} // namespace torvo
