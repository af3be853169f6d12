/*
 * Layers stored pattern memories, a morph between two of them and a knob rotation over a base
 * panel, and writes the result into a panel and an engine. chooseMemory settles which memory
 * plays, and rendering then reads that index, so a new choice shows only at the next render. Slots
 * are shared between threads through a sequence counter, and a reader that meets a writer falls
 * back on its last whole copy. The bar count drives both the chain of memories and the bars that
 * get variation.
 */
#include "engine/Performance.h"

#include <algorithm>
#include <cmath>

namespace torvo
{
namespace
{
// A row turned by shift steps, each knob taking bleed of the one before it.
void rotate (float* row, int shift, float bleed)
{
    if (shift == 0 && bleed <= 0.0f)
        return;
    float in[12];
    std::copy (row, row + 12, in);
    for (int j = 0; j < 12; ++j)
    {
        // The remainder of a negative number is negative in C++, hence the added 12: shift 3 at j
        // = 1 gives -2, then 10, so knob 10 lands on 1.
        const int c = ((j - shift) % 12 + 12) % 12;
        const int p = (c + 11) % 12;
        row[j] = in[c] + (in[p] - in[c]) * bleed;
    }
}
} // namespace

Performance::Performance()
{
    for (int m = 0; m < kDeepAntal; ++m)
        deep[m] = spec (m).def;
}

void MemorySlot::write (const float* values, int newLength)
{
    // Odd from here to the second add, which is how read knows that the values are in flux.
    seq.fetch_add (1);
    for (int j = 0; j < kMinnesVarden; ++j)
        value[j].exchange (values[j]);
    length.exchange (newLength);
    seq.fetch_add (1);
}

int MemorySlot::read (float* out) const
{
    const int before = seq.load();
    if ((before & 1) != 0)
        return kBusy;
    const int len = length.load();
    // An empty slot leaves out untouched, so callers must look at the length before using the
    // values.
    if (len == 0)
        return seq.load() == before ? 0 : kBusy;
    for (int j = 0; j < kMinnesVarden; ++j)
        out[j] = value[j].load();
    // An unchanged counter proves that no write began during the copy.
    return seq.load() == before ? len : kBusy;
}

int Performance::readMemory (int slot, float* out)
{
    const int len = memory[slot].read (out);
    if (len == MemorySlot::kBusy)
    {
        // The failed read may have left a mix of old and new values in out; this overwrites all of
        // it.
        std::copy (std::begin (kept[slot]), std::end (kept[slot]), out);
        return keptLength[slot];
    }
    keptLength[slot] = len;
    if (len > 0)
        std::copy (out, out + kMinnesVarden, std::begin (kept[slot]));
    return len;
}

void Performance::capture (const Panel& p, const int* d, float* out)
{
    for (int i = 0; i < 12; ++i)
    {
        float* v = out + kMinnesFalt * i;
        v[0] = p.a[i];
        v[1] = p.b[i];
        v[2] = p.c[i];
        v[3] = p.slap[i];
        v[4] = p.tid[i];
        v[5] = p.on[i] ? 1.0f : 0.0f;
        for (int k = 0; k < kMinnesDjupAntal; ++k)
            v[kMinnesPanel + k] = (float) d[kMinnesDjup[(size_t) k].grupp[i]];
    }
}

void Performance::render (Panel& panel, MidiEngine& engine)
{
    panel = base;
    renderOnBase (panel, engine);
}

void Performance::renderOnBase (Panel& panel, MidiEngine& engine)
{
    // Memories and morph change only the engine's copy below, so deep keeps the settings as they
    // were set.
    std::copy (std::begin (deep), std::end (deep), std::begin (engine.deep));

    float from[kMinnesVarden], to[kMinnesVarden];
    const int memoryLength = memoryIndex >= 1 && memoryIndex <= 8 ? readMemory (memoryIndex - 1, from) : 0;
    const int target = deep[djup::mot];
    // The range test comes first, since it guards the index into the slots.
    const bool targetValid = target >= 1 && target <= 8 && readMemory (target - 1, to) > 0;
    const float morph = (float) deep[djup::morph] / 100.0f;

    if (memoryLength != 0)
        panel.reset = memoryLength == 12 ? 0 : memoryLength + 1;
    if (memoryLength != 0 || (morph > 0.0f && targetValid))
    {
        // Taken before the loop overwrites the panel; it stands in for whichever side of the morph
        // has no memory.
        float current[kMinnesVarden];
        capture (panel, engine.deep, current);
        if (memoryLength == 0)
            std::copy (std::begin (current), std::end (current), std::begin (from));
        if (! targetValid)
            std::copy (std::begin (current), std::end (current), std::begin (to));
        for (int i = 0; i < 12; ++i)
        {
            float r[kMinnesFalt] {};
            for (int v = 0; v < kMinnesFalt; ++v)
                r[v] = from[kMinnesFalt * i + v] + (to[kMinnesFalt * i + v] - from[kMinnesFalt * i + v]) * morph;
            panel.a[i] = r[0];
            panel.b[i] = r[1];
            panel.c[i] = r[2];
            panel.slap[i] = r[3];
            panel.tid[i] = r[4];
            // On/off blends as 0 and 1, so a step going from off to on switches at morph 50.
            panel.on[i] = r[5] >= 0.5f;
            for (int k = 0; k < kMinnesDjupAntal; ++k)
            {
                const auto& d = kMinnesDjup[(size_t) k];
                engine.deep[d.grupp[i]] = std::clamp ((int) std::lroundf (r[kMinnesPanel + k]), d.min, d.max);
            }
        }
        panel.slapPa = panel.tidPa = true;
    }

    // A setting of 100 gives 0.5, the midpoint between a knob and its neighbour.
    const float bleed = (float) deep[djup::smitta] * 0.005f;
    rotate (panel.a, deep[djup::flyttaA], bleed);
    rotate (panel.b, deep[djup::flyttaB], bleed);
    rotate (panel.c, deep[djup::flyttaC], bleed);

    panel.direction = deep[djup::riktning];
    panel.swing = (float) deep[djup::tyngd] * 0.01f;
    panel.portA = std::max (panel.portA, (float) deep[djup::troghet] * 0.01f);
    panel.portB = std::max (panel.portB, (float) deep[djup::troghet] * 0.01f);
    setVariation (engine);
}

void Performance::setVariation (MidiEngine& engine) const
{
    // At least 1, as it divides below; with 4, bars 0, 4 and 8 get the variation and the others 0.
    const int bars = std::max (1, deep[djup::takter]);
    engine.variation = (barCount % bars == 0) ? (float) deep[djup::variation] : 0.0f;
}

void Performance::positionReset (bool fromHost, double ppq)
{
    barPhase = (fromHost && std::isfinite (ppq) && ppq > 0.0) ? std::fmod (ppq, 4.0) : 0.0;
    barCount = 0;
    evaluated = false;
}

bool Performance::chooseMemory (bool atBar, bool motorRuns)
{
    const int chain = deep[djup::kedja];
    const int bars = std::max (1, deep[djup::takter]);
    if (atBar)
    {
        ++barCount;
        // With 2 bars a place and a chain of 3, bars 2, 4 and 6 move to places 1, 2 and 0.
        if (barCount % bars == 0 && chain > 0)
            chainPos = (chainPos + 1) % chain;
    }
    int wanted;
    // The remainder keeps the place inside a chain that was shortened since the last bar.
    if (chain > 0)
        wanted = deep[djup::kedjeplats[chainPos % chain]];
    else
    {
        chainPos = 0;
        wanted = deep[djup::minne];
    }
    // An empty or out-of-range choice becomes 0, which plays the panel without a memory.
    if (wanted < 0 || wanted > 8 || (wanted > 0 && memory[wanted - 1].length.load() == 0))
        wanted = 0;
    const bool changed = wanted != memoryIndex;
    memoryIndex = wanted;
    shownMemory.exchange (wanted);
    evaluated = atBar || motorRuns;
    return changed;
}
} // namespace torvo
