#include "editor/TorvoPanel.h"

#include "plugin/PluginProcessor.h"

void TorvoPanel::timerCallback()
{
    const int step = processor.visning.stegA.load();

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

    // A cable, a step switch or the mode changed from elsewhere would otherwise wait for the next step.
    const auto sig = malat();
    const bool patchad = sig != lastMalat;
    lastMalat = sig;

    if (running || step != lastStep || lastRunning || processor.visning.grind.load() || patchad)
    {
        lastStep = step;
        lastRunning = running;
        for (auto area : { clockArea, rowsArea })
            if (const auto r = area.getIntersection (getLocalBounds()); ! r.isEmpty())
                repaint (r);
    }

    startStopButton.setToggleState (running, juce::dontSendNotification);
}

juce::int64 TorvoPanel::malat() const
{
    juce::int64 v = juce::jlimit (0, 15, heltal (raa.reset));
    for (int i = 0; i < 12; ++i)
        v = (v << 3) | (juce::int64) (juce::jlimit (0, 3, heltal (raa.k[i])) | (pa (raa.on[i]) ? 4 : 0));
    v = (v << 3) | juce::jlimit (0, 7, heltal (raa.mode));
    return (v << 2) | (pa (raa.vaxelB) ? 1 : 0) | (pa (raa.vaxelC) ? 2 : 0);
}
