#pragma once

#include "engine/MidiEngine.h"
#include "engine/Panel.h"
#include "engine/Params.h"

#include <atomic>

namespace torvo
{
// kMinnesFalt values per step i from kMinnesFalt x i: a, b, c, slap, tid, on, then the deep
// settings memories carry (kMinnesDjup: Chance, Ratchet, Every N, Channel).
constexpr int kMinnesPanel = 6;
constexpr int kMinnesFalt = kMinnesPanel + kMinnesDjupAntal;
constexpr int kMinnesVarden = kMinnesFalt * kStegAntal;
static_assert (kMinnesVarden == 120, "saved states hold 120 values a memory: another count needs a reader step "
                                     "for the states saved before");

// One pattern memory, shared with the message thread under its sequence counter.
struct MemorySlot
{
    std::atomic<float> value[kMinnesVarden] {};
    std::atomic<int> length { 0 };
    std::atomic<int> seq { 0 };

    // Message thread: replaces the slot; a reader that overlaps it discards its copy.
    void write (const float* values, int newLength);
    // Copies a non-empty slot: its length, 0 when empty, kBusy while a writer is at it.
    static constexpr int kBusy = -1;
    int read (float* out) const;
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

    void render (Panel& panel, MidiEngine& engine);
    // The same, on a panel that already holds base.
    void renderOnBase (Panel& panel, MidiEngine& engine);
    // The panel's own step values in memory layout, for storing it into a slot.
    static void capture (const Panel& panel, const int* deep, float* out);
    // Bar phase from the host position when it is followed, else from zero.
    void positionReset (bool fromHost, double ppq);
    // Picks the memory in play; true when it changed. atBar counts the bar first.
    bool chooseMemory (bool atBar, bool motorRuns);
    void setVariation (MidiEngine& engine) const;

private:
    // The last whole copy of each slot, played while a writer is at it.
    float kept[8][kMinnesVarden] {};
    int keptLength[8] {};

    int readMemory (int slot, float* out);
};
} // namespace torvo
