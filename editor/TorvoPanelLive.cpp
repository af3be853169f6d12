#include "editor/TorvoPanel.h"

#include "plugin/PluginProcessor.h"

void TorvoPanel::timerCallback()
{
    if (deep.isVisible())
    {
        deep.folj();
        if (deep.page == 2)
        {
            bool andrad = false;
            for (int j = 0; j < 6; ++j)
            {
                const int v = heltal (raa.modulUt[j]);
                if (v != deep.moduleOut[j])
                {
                    deep.moduleOut[j] = v;
                    andrad = true;
                }
            }
            if (andrad)
                deep.repaint();
        }
        // The deep view's tabs can leave the library page behind the BANK button's back.
        djupKnappar();
    }

    const int look = heltal (raa.panel) + 3 * heltal (raa.tra);
    if (look != lastLook)
    {
        lastLook = look;
        ritaOmAllt();
    }

    if (deep.isVisible())
        return;

    visaProgram (false);

    const bool running = processor.visning.gar.load();
    const bool synk = pa (raa.synk);
    const bool r5 = pa (raa.range5);
    if (synk != lastSynk || r5 != lastRange5)
    {
        lastSynk = synk;
        lastRange5 = r5;
        ritaOmAllt();
    }

    // A cable, a step switch or the mode changed from elsewhere: jacks, cables, shading and mode display.
    const auto sig = malat();
    if (sig != lastMalat)
        for (auto area : { clockArea, rowsArea })
            if (const auto r = area.getIntersection (getLocalBounds()); ! r.isEmpty())
                repaint (r);
    lastMalat = sig;

    // Only the lights and the lamp that changed, the gate closing included: the window then redraws
    // a few lamps per step instead of both areas on every tick.
    const auto visat = ljus();
    for (int bit = 0; bit <= kLampa; ++bit)
        if ((((visat ^ lastLjus) >> bit) & 1) != 0)
            repaint (ljusRuta (bit));
    lastLjus = visat;

    startStopButton.setToggleState (running, juce::dontSendNotification);
}

juce::uint64 TorvoPanel::ljus() const
{
    const int n = juce::jlimit (0, 5, heltal (raa.mode));
    const int s = processor.visning.stegA.load();
    const int sb = processor.visning.stegB.load();
    const int sc = processor.visning.stegC.load();
    const bool gearB = pa (raa.vaxelB);
    const bool gearC = pa (raa.vaxelC);
    juce::uint64 v = processor.visning.grind.load() ? juce::uint64 { 1 } << kLampa : 0;
    if (s < 0)
        return v;
    for (int j = 0; j < 12; ++j)
    {
        const bool kort = j == s % 12;
        const bool a = n < 3 ? kort : j == s;
        const bool b = n < 3 ? (gearB ? j == sb : kort) : j == s - 12;
        const bool c = gearC ? j == sc : kort;
        v |= (juce::uint64) ((a ? 1 : 0) | (b ? 2 : 0) | (c ? 4 : 0)) << (3 * j);
    }
    return v;
}

juce::Rectangle<int> TorvoPanel::ljusRuta (int bit) const
{
    // The antialiased edge reaches a pixel past the ellipse.
    return ljusYta (bit).getSmallestIntegerContainer().expanded (2);
}

juce::Rectangle<float> TorvoPanel::ljusYta (int bit) const
{
    if (bit == kLampa)
        return { (float) (speedKnob.getRight() - 14), (float) (speedKnob.getY() + 2), 8.0f, 8.0f };
    const float y[3] = { 68.0f, 165.0f, 265.0f };
    return { 379.0f + (float) (kStegSteg * (bit / 3)), y[bit % 3], 7.0f, 7.0f };
}

juce::int64 TorvoPanel::malat() const
{
    juce::int64 v = juce::jlimit (0, 15, heltal (raa.reset));
    for (int i = 0; i < 12; ++i)
        v = (v << 3) | (juce::int64) (juce::jlimit (0, 3, heltal (raa.k[i])) | (pa (raa.on[i]) ? 4 : 0));
    v = (v << 3) | juce::jlimit (0, 7, heltal (raa.mode));
    return (v << 2) | (pa (raa.vaxelB) ? 1 : 0) | (pa (raa.vaxelC) ? 2 : 0);
}
