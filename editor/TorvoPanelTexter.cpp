/*
 * Supplies the words on the panel: value texts, help, captions, box lists and the preset menu.
 * hjalpTexter hands out the Swedish help, and texter is the pass to run after a language change:
 * it refills the lists, translates captions and tips from their stored Swedish sources, rebuilds
 * the presets through fyllPresets and repaints last. visaProgram keeps the preset box in step with
 * the processor, also from the timer, and remembers the starred item in markerat. panik stands
 * apart and resets running state instead of text.
 */
#include "editor/TorvoPanel.h"

#include "engine/Motor.h"
#include "plugin/PluginProcessor.h"
#include "presets/Presets.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The literals hold UTF-8 such as Å and ±, which juce::String's plain char constructor does not
// decode.
juce::String u8 (const char* s)
{
    return juce::String::fromUTF8 (s);
}

// A choice's text in the language on show.
juce::String valText (torvo::Param p, int i)
{
    // The flags come in the same order as in vardeText below: RANGE 5V off, SYNK on, then the
    // language. The first two are fixed here because a list entry is not rebuilt when those
    // switches move.
    return torvo::vardeText (p, (float) i, { false, true, sprak::engelska() });
}

} // namespace

// The function stored in the knob captures this panel, so it must not be called after the panel is
// gone; p is copied, so the caller's argument need not live on.
void TorvoPanel::vardeText (Knob& k, torvo::Param p)
{
    // RANGE 5V, SYNK and the language are read at every request, so a change shows at the next repaint.
    k.ratt.textFromValueFunction = [this, p] (double v) {
        return torvo::vardeText (p, (float) v, { pa (raa.range5), pa (raa.synk), sprak::engelska() });
    };
}

void TorvoPanel::hjalpTexter()
{
    for (auto& b : trigButtons)
        b.setTooltip (u8 ("TRIG OUT som MIDI: steget skickar en egen ton (TRIG-TON + steget) på TRIG-KANAL. "
                          "Bra till en trummaskin."));
    for (auto& b : stepOnButtons)
        b.setTooltip (u8 ("STEG PÅ/AV: tänt = steget spelar. Släck det för att tysta steget medan sekvensen går. "
                          "Spänningen stegar ändå vidare."));

    // A template for two tips: %s is swapped by a plain text replace, not by printf, giving rad B
    // or rad C.
    const char* const vaxel = "VÄXEL: släpp rad %s från A. LÅST = som originalet. Med ett annat förhållande "
                              "och en egen LÄNGD rör sig mönstret mot takten.";
    const struct
    {
        // Sliders, buttons and combo boxes all derive from this JUCE class, which lets one table
        // serve every kind of control. The reference must name the control that shows the tip,
        // hence ratt for the knobs.
        juce::SettableTooltipClient& client;
        juce::String text;
    } tips[] = {
        { krypKnob.ratt, u8 ("KRYP: rattarna kryper lite för varje varv, som slitna potentiometrar. Mönstret lever "
                             "utan att du rör det. HEM drar tillbaka allt.") },
        { kallKnob.ratt, u8 ("KALLSTART: tonhöjden varierar vid start. Effekten avtar med tiden.") },
        { vaxelBKnob.ratt, u8 (vaxel).replace ("%s", "B") },
        { vaxelCKnob.ratt, u8 (vaxel).replace ("%s", "C") },
        { startStopButton, u8 ("START/STOP: kör sekvensen i klockans takt. Ett tryck till stoppar och nollställer "
                               "(läge b, c, e, f).") },
        { stepButton, u8 ("STEP: ett steg framåt per tryck. Fungerar i alla lägen.") },
        { synkButton, u8 ("SYNK PÅ: klockan följer DAW:ens tempo och SPEED väljer steglängd. AV: fri klocka i Hz, "
                          "som originalet.") },
        { range5Button, u8 ("RANGE: ±1 V (en oktav åt varje håll) eller ±5 V för kanal A och B.") },
        { followButton, u8 ("FÖLJ DAW: sekvensen startar och stoppar med DAW:ens play.") },
        { midiStepButton, u8 ("MIDI STEG: varje MIDI-ton in flyttar sekvensen ett steg, som STEP-ingången på "
                              "originalet.") },
        { navButton, u8 ("NAV: följ låtmotorn i VINSCH, TEGEL eller LOKSTALLET. TORVO tystnar i intro och break.") },
        { keyButton, u8 ("KEY: MIDI 60 = grundton. Andra toner transponerar nästa steg.") },
        { multiButton, u8 ("M.TRIG: samma ton på varje aktivt steg, med DUTY på TRIG-kanalen.") },
        { gateCButton, u8 ("C DUTY: C återgår till noll efter pulsen för CC och bend.") },
        { fineButton, u8 ("A+B FINE: dela B med 12 i mixern för finjustering.") },
        { ctillBox, u8 ("Klockan styrs av vald utgång, begränsad till 0–5 V.") },
        { slapButton, u8 ("SLÄP PÅ/AV: av = allt rakt på rutnätet, som originalet. På = SLÄP-raden flyttar stegen "
                          "lite efter.") },
        { tidButton, u8 ("TID PÅ/AV: egen längd på varje steg, från halva till dubbla. Av = alla steg lika långa, "
                         "som originalet.") },
        { lasButton, u8 ("LÅS TAKT: varvet blir lika långt som utan TID, bara stegen inuti skevas. Av = varvet "
                         "glider mot takten.") },
        { homeButton, u8 ("HEM: allt som krupit går tillbaka till där rattarna står.") },
        { slumpButtons[5], u8 ("SLUMP: nytt mönster i alla rader. Tonerna tas ur en technoskala, så det låter musik "
                               "direkt.") },
        { languageButton, "Svenska / English" },
        { speedKnob.ratt,
          u8 ("SPEED: klockans takt. Med SYNK väljer den notvärde, 1/1 till 1/32; utan SYNK går den fritt från 0,25 till 30 Hz.") },
        { modeKnob.ratt,
          u8 ("MODE: a–c är tre rader om 12 steg, d–f en rad om 24 (A och sedan B). a och d stegar bara med STEP, b och e går runt, c och f går ett varv och stannar.") },
        { portAKnob.ratt, u8 ("PORT-A: glid mellan tonerna på A. Skickas som portamento till synten.") },
        { portBKnob.ratt, u8 ("PORT-B: glid mellan tonerna på B. Skickas som portamento till synten.") },
        { dutyKnob.ratt, u8 ("DUTY: hur länge tonen hålls, från 3 % till 96 % av steget.") },
        { linKnob.ratt, u8 ("LIN IN: spänning in i klockan. Linjär: 5 V dubblar takten.") },
        { x2Knob.ratt, u8 ("×2 / V: varje volt dubblar klockans takt.") },
        { d2Knob.ratt, u8 ("×½ / V: varje volt halverar klockans takt.") },
        { clockSourceBox, u8 ("Utgången som matar klockingången: C, A, B eller A+B.") },
        { clockDepthKnob.ratt, u8 ("CV %: hur mycket av utgångens spänning som når klockan.") },
        { pulseNoteKnob.ratt, u8 ("M.TRIG-TON: tonen som M.TRIG skickar på varje aktivt steg.") },
        { langdBKnob.ratt,
          u8 ("LÄNGD B: hur många steg rad B går innan den börjar om. Med en VÄXEL blir mönstret polymetriskt.") },
        { langdCKnob.ratt,
          u8 ("LÄNGD C: hur många steg rad C går innan den börjar om. Med en VÄXEL blir mönstret polymetriskt.") },
        { grundKnob.ratt, u8 ("GRUNDTON: tonen som 0 V spelar. Allt räknas härifrån.") },
        { kanalKnob.ratt, u8 ("KANAL: MIDI-kanalen för tonerna och controllerna.") },
        { trigNoteKnob.ratt, u8 ("TRIG-TON: där TRIG OUT-tonerna börjar. Varje steg får en egen ton uppåt härifrån.") },
        { trigKanalKnob.ratt, u8 ("TRIG-KANAL: MIDI-kanalen för TRIG OUT och M.TRIG, ofta 10 för trummor.") },
        { presetBox,
          u8 ("PROGRAM: välj bland bankens 1024 program. En stjärna betyder att du har ändrat något sedan det lästes in.") },
        { prevButton, u8 ("<: förra programmet i banken.") },
        { nextButton, u8 (">: nästa program i banken.") },
        { slumpButtons[0], u8 ("SLUMP A: nya spänningar i rad A, ur technoskalan.") },
        { slumpButtons[1], u8 ("SLUMP B: nya spänningar i rad B.") },
        { slumpButtons[2], u8 ("SLUMP C: nya spänningar i rad C.") },
        { slumpButtons[3], u8 ("SLUMP SLÄP: ny släpning på stegen, och SLÄP på.") },
        { slumpButtons[4], u8 ("SLUMP TID: nya steglängder, och TID på.") },
        { resetButton, u8 ("RESET: tillbaka till första steget.") },
        { panicButton, u8 ("PANIK: tystar alla toner och nollar mekaniken, KRYP och KALLSTART.") },
        { viewButton, u8 ("ENKEL / DJUP: växla mellan panelen och DJUP-sidorna med alla extra inställningar.") },
        { bankButton, u8 ("BANK: programbläddraren, favoriterna och din egen bank med sparade inställningar.") },
    };
    for (const auto& t : tips)
        t.client.setTooltip (t.text);

    const struct
    {
        // Points at the first of twelve knobs; the loop below relies on that length.
        Knob* row;
        const char* text;
    } rader[] = {
        { rowA, "RAD A: stegets spänning. A UT gör den till ton, CC, bend eller anslag." },
        { rowB, "RAD B: stegets spänning. B UT gör den till ton, CC, bend eller anslag." },
        { rowC, "RAD C: stegets spänning, 0–5 V. C UT gör den till MIDI, och via C OUT kan den driva klockan." },
        { rowSlap, "SLÄP: hur långt efter rutnätet steget spelar, upp till 45 % av steget, när SLÄP är på." },
        { rowTid, "TID: stegets längd, från halva till dubbla, när TID är på." },
    };
    for (const auto& r : rader)
        for (int j = 0; j < 12; ++j)
            r.row[j].ratt.setTooltip (u8 (r.text));

    // Same order as destBoxes and ccKnobs, and as the dest table in texter: index 3 is A+B in all
    // of them. Reordering one alone would put the wrong name on a control.
    const char* const utgang[4] = { "A", "B", "C", "A+B" };
    for (int k = 0; k < 4; ++k)
    {
        destBoxes[k].setTooltip (
            u8 ("%s UT: vad utgången blir i MIDI: AV, TON, CC, BEND eller VEL (anslag).").replace ("%s", utgang[k]));
        ccKnobs[k].ratt.setTooltip (
            u8 ("%s CC: controllernumret utgången skickar när den står på CC.").replace ("%s", utgang[k]));
    }
}

// Can be run any number of times: each text is made from a fixed source or from the parameter
// table, never from what is on show.
void TorvoPanel::texter()
{
    viewButton.setButtonText (sprak::val ("ENKEL / DJUP", "SIMPLE / DEEP"));
    panicButton.setButtonText (sprak::val ("PANIK", "PANIC"));
    bankButton.setButtonText ("BANK");

    if (deep.page >= 0)
        deep.show (deep.page);

    // The attachments match by place, so the lists are the table's.
    auto fyll = [] (juce::ComboBox& box, torvo::Param p) {
        // Read before clear, which drops the selection. A box with nothing selected gives -1 and
        // is left that way.
        const int index = box.getSelectedItemIndex();
        box.clear (juce::dontSendNotification);
        // Item IDs are the index plus one, as JUCE keeps 0 for no selection: choice 2 has ID 3.
        for (int i = 0; i < torvo::kParamTabell[(size_t) torvo::nr (p)].val.antal; ++i)
            box.addItem (valText (p, i), i + 1);
        // Silent like the clear above; a notification would make the attachment treat the refill
        // as a choice by the user.
        if (index >= 0)
            box.setSelectedItemIndex (index, juce::dontSendNotification);
    };
    fyll (ctillBox, torvo::Param::ctill);
    fyll (clockSourceBox, torvo::Param::clockSource);
    // Listed in the order of destBoxes, since the loop pairs them by index.
    const torvo::Param dest[4] = { torvo::Param::destA, torvo::Param::destB, torvo::Param::destC,
                                   torvo::Param::destAB };
    for (size_t k = 0; k < 4; ++k)
        fyll (destBoxes[k], dest[k]);

    for (auto* b : { &synkButton, &range5Button, &followButton, &midiStepButton, &navButton, &slapButton, &tidButton,
                     &lasButton, &homeButton, &startStopButton, &stepButton })
    {
        // The first pass stores the caption the button was given as its source, and later passes
        // translate that. Taking the caption on show instead would look up English text after the
        // first switch. The Swedish captions must therefore be set before the first call.
        auto it = sourceTexts.find (b);
        if (it == sourceTexts.end())
            it = sourceTexts.emplace (b, b->getButtonText()).first;
        b->setButtonText (sprak::tr (it->second));
    }
    for (auto& b : trigButtons)
        b.setButtonText ("MIDI");
    // These get their Swedish source written out each time, so they need no entry in sourceTexts.
    slumpButtons[5].setButtonText (sprak::tr ("ALLT"));
    slumpButtons[3].setButtonText (sprak::tr ("SLÄP"));
    slumpButtons[4].setButtonText (sprak::tr ("TID"));

    fyllPresets();

    // Works from the stored Swedish tip for the same reason as the captions above, so switching
    // back and forth loses nothing.
    for (const auto& [client, text] : sourceTips)
        client->setTooltip (sprak::tr (text));

    // Comes last, so the repaint picks up all the new texts at once.
    ritaOmAllt();
}

// index counts from 0 and must lie inside the bank: 41 gives "042" and the name. Numbers past 999
// keep their four digits, since the padding only sets a least width.
juce::String TorvoPanel::presetText (int index)
{
    return juce::String (index + 1).paddedLeft ('0', 3) + "  "
           + juce::String::fromUTF8 (torvo::presets()[(size_t) index].name.c_str());
}

void TorvoPanel::fyllPresets()
{
    // Clearing also empties the root menu, so the sub-menus added below do not pile up at each
    // language change.
    presetBox.clear (juce::dontSendNotification);
    // One sub-menu per category, wherever in the bank its programs lie.
    std::vector<std::pair<const char*, juce::PopupMenu>> grupper;
    for (int i = 0; i < torvo::kPresetBankSize; ++i)
    {
        const char* k = torvo::kategori (i);
        // Compares pointers, not letters: programs share a group when kategori returns the very
        // same pointer for them. The groups keep the order in which they first turn up in the
        // bank.
        auto g = std::find_if (grupper.begin(), grupper.end(), [k] (const auto& x) { return x.first == k; });
        if (g == grupper.end())
            g = grupper.insert (grupper.end(), { k, juce::PopupMenu() });
        // ID i + 1 is what visaProgram selects by, so both must keep the same offset.
        g->second.addItem (i + 1, presetText (i));
    }
    // Added only once every group is complete, because addSubMenu takes the menu by value and
    // later items would not reach it.
    for (auto& [k, meny] : grupper)
        presetBox.getRootMenu()->addSubMenu (juce::String::fromUTF8 (k), meny);
    // The new items carry no star, so there is none to take away. The forced call then restores
    // the selection that clear removed, which the usual early return might skip.
    markerat = 0;
    visaProgram (true);
}

void TorvoPanel::visaProgram (bool alltid)
{
    // Program 4 becomes ID 5, while -1 becomes 0, which selects nothing and lets the box show
    // INIT.
    const int id = processor.currentProgram.load() + 1;
    const bool andrad = processor.andrad.load();
    // The timer calls with false, so on most ticks nothing is touched; a change of program or of
    // the star alone gets past this.
    if (! alltid && id == presetBox.getSelectedId() && andrad == visatAndrad)
        return;
    visatAndrad = andrad;
    // The old star goes first. Moving from a changed program 5 to a changed program 6 would
    // otherwise leave both marked in the menu.
    if (markerat > 0)
        presetBox.changeItemText (markerat, presetText (markerat - 1));
    // 0 means that no item is starred; with no program selected the star goes on the INIT text
    // instead.
    markerat = andrad && id > 0 ? id : 0;
    if (markerat > 0)
        presetBox.changeItemText (markerat, presetText (markerat - 1) + "  *");
    presetBox.setTextWhenNothingSelected (andrad ? "INIT  *" : "INIT");
    // Follows the item texts, so the box picks up the starred wording, and stays silent so that
    // showing a program does not load it.
    presetBox.setSelectedId (id, juce::dontSendNotification);
}

void TorvoPanel::panik()
{
    // Raised as a flag for the processor to act on; the panel sends no note-offs itself.
    processor.begaran.panik.exchange (true);
    for (auto& v : processor.inlarning.varde)
        v.exchange (-1);
    using namespace torvo::djup;
    // Held until the method returns, so it spans all the parameter writes below.
    const auto skrivning = processor.skrivning();
    // Only the listed DEEP parameters go to 0. Step rows, cables, mode and clock settings are not
    // written, so the pattern stays as it was.
    for (int m :
         { mutation, glapp, troghet, slitage, magnetism, smitta, torvbrott, svanghjul, minnesfel, variation, spelaIn })
        skriv (torvo::deep (m), 0);
    skriv (torvo::Param::kall, 0);
    skriv (torvo::Param::kryp, 0);
    // Sets each recorded note slot to -1, then the learn target likewise, and finishes with the
    // recorder's count at 0, so the slots are emptied before the count starts over.
    for (auto& r : processor.inspelning.noter)
        r.exchange (-1);
    processor.inlarning.mal.exchange (-1);
    processor.inspelning.raknare.exchange (0);
}
