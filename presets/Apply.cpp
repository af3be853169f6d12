// Turning a bank entry into parameter values, as one bracketed batch of host gestures.
#include "plugin/PluginProcessor.h"
#include "presets/Presets.h"

namespace
{
// Deep settings that belong to the set-up rather than to the pattern.
bool keptByPresets (int m)
{
    using namespace torvo::djup;
    return m == klockaIn || m == klockaUt || m == utseende || m == tra || utKanal.har (m) || extraCc.har (m) || ccFormat.har (m)
           || nrpn.har (m) || navSektion.har (m) || m == dawRutnat || m == maxNot || m == baraANoter;
}
} // namespace

void TorvoProcessor::applyPreset (int index)
{
    if (index < 0 || index >= torvo::kPresetBankSize)
        return;
    const auto e = torvo::bankPost (index);
    presetSeq.fetch_add (1);
    currentProgram.exchange (index);

    for (int m = 0; m < torvo::kDeepAntal; ++m)
    {
        const int def = torvo::spec (m).def;
        if (! keptByPresets (m) && torvo::rawInt (deepParam[m]) != def)
            skrivParam (torvo::deepId (m), (float) def);
    }

    skrivParam ("range5", 0.0f);
    skrivParam ("mode", (float) e.mode);
    skrivParam ("reset", (float) e.reset);
    skrivParam ("speed", ((float) e.speedIndex + 0.5f) * 0.125f);
    skrivParam ("synk", 1.0f);
    skrivParam ("duty", e.duty);
    skrivParam ("portA", e.portA);
    skrivParam ("portB", e.portB);
    skrivParam ("vaxelB", (float) e.vaxelB);
    skrivParam ("langdB", (float) e.langdB);
    skrivParam ("vaxelC", (float) e.vaxelC);
    skrivParam ("langdC", (float) e.langdC);
    bool anyDrag = false, anyLength = false;
    for (int i = 1; i <= 12; ++i)
    {
        const auto s = (size_t) (i - 1);
        skrivParam (torvo::stegId ("a", i), juce::jlimit (0.0f, 1.0f, torvo::rattFranHalvtoner ((float) e.aSemitones[s], false)));
        skrivParam (torvo::stegId ("b", i), e.b[s]);
        skrivParam (torvo::stegId ("c", i), e.c[s]);
        skrivParam (torvo::stegId ("slap", i), e.slap[s]);
        skrivParam (torvo::stegId ("k", i), i == e.skipStep ? 1.0f : 0.0f);
        anyDrag = anyDrag || e.slap[s] > 0.001f;
    }
    skrivParam ("slapPa", anyDrag ? 1.0f : 0.0f);
    for (int i = 1; i <= 12; ++i)
    {
        const auto s = (size_t) (i - 1);
        skrivParam (torvo::stegId ("on", i), ((e.onMask >> s) & 1) != 0 ? 1.0f : 0.0f);
        skrivParam (torvo::stegId ("tid", i), e.tid[s]);
        anyLength = anyLength || ! juce::exactlyEqual (e.tid[s], 0.5f);
    }
    skrivParam ("tidPa", anyLength ? 1.0f : 0.0f);
    skrivParam ("tidLas", 1.0f);
    skrivParam ("kryp", e.kryp);
    skrivParam ("kall", e.kall);
    skrivParam ("clockDepth", e.ctill == 0 ? 1.0f : 0.2f);

    begaran.hem.exchange (true);
    skrivParam ("lin", 0.0f);
    skrivParam ("x2", 0.0f);
    skrivParam ("d2", 0.0f);
    skrivParam ("ctill", (float) e.ctill);
    skrivParam ("clockSource", 0.0f);

    begaran.omstart.exchange (true);
    presetSeq.fetch_add (1);
    andrad.store (false);
}
