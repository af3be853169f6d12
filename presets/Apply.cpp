// Turning a bank entry into parameter values, as one bracketed batch of host gestures.
#include "plugin/PluginProcessor.h"
#include "presets/Presets.h"

// The entry is computed before the write turn is taken, and the turn is then held until the method
// returns, so a second writer cannot mix its values into this batch. An index outside the bank
// leaves everything untouched, the current program included.
void TorvoProcessor::applyPreset (int index, bool fromHost)
{
    using P = torvo::Param;
    using S = torvo::StegFalt;
    if (index < 0 || index >= torvo::kPresetBankSize)
        return;
    const auto e = torvo::bankPost (index);
    const auto skriv = skrivning();
    currentProgram.exchange (index);

    for (int m = 0; m < torvo::kDeepAntal; ++m)
    {
        const auto s = torvo::spec (m);
        // Values marked behalls survive a program change. The others go back to their defaults,
        // and one already there is skipped, which spares the host a gesture.
        if (! s.behalls && torvo::rawInt (deepParam[m]) != s.def)
            skrivParam (torvo::deep (m), (float) s.def);
    }

    skrivParam (P::range5, 0.0f);
    skrivParam (P::mode, (float) e.mode);
    skrivParam (P::reset, (float) e.reset);
    // The knob's travel is split into eight equal slots and the value lands mid-slot, away from
    // the edges: index 4 gives 4.5 * 0.125 = 0.5625.
    skrivParam (P::speed, ((float) e.speedIndex + 0.5f) * 0.125f);
    skrivParam (P::synk, 1.0f);
    skrivParam (P::duty, e.duty);
    skrivParam (P::portA, e.portA);
    skrivParam (P::portB, e.portB);
    skrivParam (P::vaxelB, (float) e.vaxelB);
    skrivParam (P::langdB, (float) e.langdB);
    skrivParam (P::vaxelC, (float) e.vaxelC);
    skrivParam (P::langdC, (float) e.langdC);
    bool anyDrag = false, anyLength = false;
    for (int i = 1; i <= 12; ++i)
    {
        const auto s = (size_t) (i - 1);
        skrivParam (torvo::steg (S::a, i),
                    juce::jlimit (0.0f, 1.0f, torvo::rattFranHalvtoner ((float) e.aSemitones[s], false)));
        skrivParam (torvo::steg (S::b, i), e.b[s]);
        skrivParam (torvo::steg (S::c, i), e.c[s]);
        skrivParam (torvo::steg (S::slap, i), e.slap[s]);
        // skipStep counts from 1, so its 0 matches no step and writes 0 to all twelve.
        skrivParam (torvo::steg (S::k, i), i == e.skipStep ? 1.0f : 0.0f);
        anyDrag = anyDrag || e.slap[s] > 0.001f;
    }
    skrivParam (P::slapPa, anyDrag ? 1.0f : 0.0f);
    for (int i = 1; i <= 12; ++i)
    {
        const auto s = (size_t) (i - 1);
        skrivParam (torvo::steg (S::on, i), ((e.onMask >> s) & 1) != 0 ? 1.0f : 0.0f);
        skrivParam (torvo::steg (S::tid, i), e.tid[s]);
        anyLength = anyLength || ! juce::exactlyEqual (e.tid[s], 0.5f);
    }
    skrivParam (P::tidPa, anyLength ? 1.0f : 0.0f);
    skrivParam (P::tidLas, 1.0f);
    skrivParam (P::kryp, e.kryp);
    skrivParam (P::kall, e.kall);
    skrivParam (P::clockDepth, e.ctill == 0 ? 1.0f : 0.2f);

    begaran.hem.exchange (true);
    skrivParam (P::lin, 0.0f);
    skrivParam (P::x2, 0.0f);
    skrivParam (P::d2, 0.0f);
    skrivParam (P::ctill, (float) e.ctill);
    skrivParam (P::clockSource, 0.0f);

    begaran.omstart.exchange (true);
    // Cleared after the last write, because a parameter change reported to the listener sets the
    // flag again.
    andrad.store (false);
    if (! fromHost)
        updateHostDisplay (ChangeDetails {}.withProgramChanged (true));
}
