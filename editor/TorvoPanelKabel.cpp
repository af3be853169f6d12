/*
 * Turns clicks on the painted jacks into parameter writes. jackVid maps a position to a jack code;
 * mouseDown then empties an input, toggles a step's RESET cable or opens the cable menu, whose
 * choice comes back later through kabelVal. Cables have two stores: a step's k value holds its
 * plug in STEP IN or START/STOP IN, while the single reset value names the step wired to RESET IN,
 * or 0.
 */
#include "editor/TorvoPanel.h"

#include "engine/Begrepp.h"
#include "plugin/PluginProcessor.h"

namespace
{
// The cable menu's items.
enum Val : int
{
    // Starts at 1 because JUCE returns 0 for a menu closed without a choice.
    tillReset = 1,
    tillStegIn,
    tillStartStopp,
    draUr
};
} // namespace

void TorvoPanel::mouseDown (const juce::MouseEvent& e)
{
    if (deep.isVisible())
        return;

    if (titleArea.contains (e.getPosition()))
    {
        about.setVisible (true);
        about.toFront (false);
        return;
    }

    const int n = jackVid (e.position);
    if (n > 12)
    {
        // RESET IN holds one cable; STEP IN and START/STOP IN let go of all theirs.
        const auto skrivning = processor.skrivning();
        // For STEP IN the loop looks for 14 - 13 = 1, for START/STOP IN for 15 - 13 = 2, so plugs
        // in the other input stay.
        if (n == kResetIn)
            skriv (torvo::Param::reset, 0);
        else
            for (int i = 1; i <= 12; ++i)
                if (heltal (raa.k[i - 1]) == n - kResetIn)
                    skriv (torvo::steg (torvo::StegFalt::k, i), torvo::kabelIngen);
        repaint();
        return;
    }
    if (n == 0)
        return;

    if (e.mods.isCtrlDown() || e.mods.isRightButtonDown())
    {
        oppnaKabelMeny (n);
        return;
    }

    const auto skrivning = processor.skrivning();
    skriv (torvo::steg (torvo::StegFalt::k, n), torvo::kabelIngen);
    // With the cable already on step 5, a click on 5 writes 0 and pulls it; with it on step 3, the
    // same click writes 5 and so moves it.
    skriv (torvo::Param::reset, heltal (raa.reset) == n ? 0 : n);
    repaint();
}

int TorvoPanel::jackVid (juce::Point<float> p)
{
    if (p.x >= 295.0f && p.x < 321.0f)
    {
        // The STEP IN zone starts where the RESET IN zone ends.
        if (p.y >= 487.0f && p.y < 513.0f)
            return kResetIn;
        if (p.y >= 513.0f && p.y < 536.0f)
            return kStepIn;
        if (p.y >= 536.0f && p.y < 559.0f)
            return kStartStopIn;
    }
    if (p.y < 501.0f || p.y >= 535.0f)
        return 0;
    for (int i = 1; i <= 12; ++i)
    {
        // Step 1 covers x from 344 up to 378, step 2 starts at 422; with the y band above, each
        // zone is a 34-pixel square centred on trigJack.
        const float x0 = 344.0f + (float) (kStegSteg * (i - 1));
        if (p.x >= x0 && p.x < x0 + 34.0f)
            return i;
    }
    return 0;
}

juce::String TorvoPanel::getTooltip()
{
    return tipAt (getMouseXYRelative().toFloat());
}

juce::String TorvoPanel::tipAt (juce::Point<float> p) const
{
    if (deep.isVisible() || about.isVisible())
        return {};
    const int n = jackVid (p);
    const char* const text[4] = {
        "TRIG OUT: klicka för att koppla stegets kabel till RESET IN, högerklicka för fler val.",
        "RESET IN: sekvensen börjar om efter steget med kabeln, en kortare slinga. Klicka för att dra ur.",
        "STEP IN: steg med kabel hit hoppas över. Klicka för att dra ur alla.",
        "START/STOP IN: sekvensen stannar vid steg med kabel hit. Klicka för att dra ur alla.",
    };
    if (n == 0)
        return {};
    return sprak::tr (text[n > 12 ? n - 12 : 0]);
}

void TorvoPanel::oppnaKabelMeny (int n)
{
    const int r = heltal (raa.reset);
    const int k = heltal (raa.k[n - 1]);
    juce::PopupMenu menu;
    // A menu of its own finds no look through the panel: without this it wears the framework's.
    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader (sprak::tr ("TRIG OUT ") + juce::String (n));
    menu.addItem (tillReset, sprak::tr ("Till RESET IN (kortare slinga)"), true, r == n);
    menu.addItem (tillStegIn, sprak::tr ("Till STEP IN (hoppa över steget)"), true, k == torvo::kabelStegIn);
    menu.addItem (tillStartStopp, sprak::tr ("Till START/STOP IN (stanna här)"), true, k == torvo::kabelStartStoppIn);
    menu.addSeparator();
    menu.addItem (draUr, sprak::tr ("Dra ur kabeln"), true, false);

    // The menu answers after this method has returned, when the panel may be gone; the safe
    // pointer is then null and the choice is dropped.
    juce::Component::SafePointer<TorvoPanel> self (this);
    menu.showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (this).withDeletionCheck (*this).withMousePosition(),
        [self, n, r] (int result) {
            if (self != nullptr)
                self->kabelVal (n, r, result);
        });
}

void TorvoPanel::kabelVal (int n, int r, int result)
{
    if (n >= 1 && n <= 12)
    {
        const auto skrivning = processor.skrivning();
        // Plugs the step into k, or empties it, and frees RESET IN if this step held that cable
        // when the menu opened.
        const auto kabel = [this, n, r] (torvo::Kabel k) {
            skriv (torvo::steg (torvo::StegFalt::k, n), k);
            if (r == n)
                skriv (torvo::Param::reset, 0);
        };
        switch (result)
        {
            case tillReset:
                skriv (torvo::Param::reset, n);
                skriv (torvo::steg (torvo::StegFalt::k, n), torvo::kabelIngen);
                break;
            case tillStegIn: kabel (torvo::kabelStegIn); break;
            case tillStartStopp: kabel (torvo::kabelStartStoppIn); break;
            case draUr: kabel (torvo::kabelIngen); break;
            // A dismissed menu gives 0 and lands here, writing nothing.
            default: break;
        }
    }
    repaint();
}
