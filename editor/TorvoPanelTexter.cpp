#include "editor/TorvoPanel.h"

#include "engine/Motor.h"
#include "plugin/PluginProcessor.h"
#include "presets/Presets.h"

#include <cmath>

namespace
{
juce::String u8 (const char* s)
{
    return juce::String::fromUTF8 (s);
}

juce::String fix (double x, int d)
{
    return juce::String (x, d);
}

int avrunda (double v)
{
    return (int) std::nearbyint (v); // ties to even
}
} // namespace

void TorvoPanel::vardeTexter()
{
    // The range is read at every request, so a RANGE 5V change shows at the next repaint.
    auto volt = [this] (double v) {
        const bool fem = pa (raa.range5);
        const double u = juce::jlimit (0.0, 1.0, v);
        const double volts = (2.0 * u - 1.0) * (fem ? 5.0 : 1.0);
        return juce::String (volts > 0.004 ? "+" : "") + fix (volts, fem ? 1 : 2) + " V";
    };
    auto voltC = [] (double v) { return fix (juce::jlimit (0.0, 1.0, v) * 5.0, 1) + " V"; };
    auto slap = [] (double v) {
        return v < 0.005 ? juce::String ("-") : juce::String (avrunda (v * 45.0)) + " %";
    };
    auto tid = [] (double v) {
        return std::abs (v - 0.5) < 0.004 ? juce::String ("1x") : fix (std::pow (2.0, (v - 0.5) * 2.0), 2) + "x";
    };
    for (int j = 0; j < 12; ++j)
    {
        rowA[j].ratt.textFromValueFunction = volt;
        rowB[j].ratt.textFromValueFunction = volt;
        rowC[j].ratt.textFromValueFunction = voltC;
        rowSlap[j].ratt.textFromValueFunction = slap;
        rowTid[j].ratt.textFromValueFunction = tid;
    }

    speedKnob.ratt.textFromValueFunction = [this] (double v) {
        if (pa (raa.synk))
            return juce::String (torvo::kSynkNamn[juce::jlimit (0, 7, (int) std::floor (v * 8.0))]);
        return fix (0.25 * std::pow (120.0, juce::jlimit (0.0, 1.0, v)), 2) + " Hz";
    };
    modeKnob.ratt.textFromValueFunction = [] (double v) {
        return juce::String::charToString ((juce::juce_wchar) ('a' + juce::jlimit (0, 5, juce::roundToInt (v))));
    };
    for (auto* k : { &linKnob, &x2Knob, &d2Knob })
        k->ratt.textFromValueFunction = [] (double v) { return fix (v, 1) + " V"; };
    for (auto* k : { &grundKnob, &trigNoteKnob })
        k->ratt.textFromValueFunction = [] (double v) {
            return juce::MidiMessage::getMidiNoteName (juce::roundToInt (v), true, true, 3);
        };
    for (auto* k : { &vaxelBKnob, &vaxelCKnob })
        k->ratt.textFromValueFunction = [] (double v) {
            return sprak::tr (torvo::kVaxelNamn[juce::jlimit (0, 8, juce::roundToInt (v))]);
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

    const char* const vaxel = "VÄXEL: släpp rad %s från A. LÅST = som originalet. Med ett annat förhållande "
                              "och en egen LÄNGD rör sig mönstret mot takten.";
    const struct
    {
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
    };
    for (const auto& t : tips)
        t.client.setTooltip (t.text);
}

void TorvoPanel::texter()
{
    viewButton.setButtonText (sprak::val ("ENKEL / DJUP", "SIMPLE / DEEP"));
    panicButton.setButtonText (sprak::val ("PANIK", "PANIC"));
    bankButton.setButtonText ("BANK");

    if (deep.page >= 0)
        deep.show (deep.page);

    auto fyll = [] (juce::ComboBox& box, std::initializer_list<const char*> items) {
        const int index = box.getSelectedItemIndex();
        box.clear (juce::dontSendNotification);
        int id = 1;
        for (const char* s : items)
            box.addItem (sprak::tr (s), id++);
        if (index >= 0)
            box.setSelectedItemIndex (index, juce::dontSendNotification);
    };
    fyll (ctillBox, { "AV", "→ LIN IN", "→ ×2 / V", "→ ×½ / V" });
    for (auto& b : destBoxes)
        fyll (b, { "AV", "TON", "CC", "BEND", "VEL" });

    for (auto* b : { &synkButton, &range5Button, &followButton, &midiStepButton, &navButton, &slapButton,
                     &tidButton, &lasButton, &homeButton, &startStopButton, &stepButton })
    {
        auto it = sourceTexts.find (b);
        if (it == sourceTexts.end())
            it = sourceTexts.emplace (b, b->getButtonText()).first;
        b->setButtonText (sprak::tr (it->second));
    }
    for (auto& b : trigButtons)
        b.setButtonText ("MIDI");
    slumpButtons[5].setButtonText (sprak::tr ("ALLT"));
    slumpButtons[3].setButtonText (sprak::tr ("SLÄP"));
    slumpButtons[4].setButtonText (sprak::tr ("TID"));

    fyllPresets();

    for (const auto& [client, text] : sourceTips)
        client->setTooltip (sprak::tr (text));

    ritaOmAllt();
}

void TorvoPanel::fyllPresets()
{
    presetBox.clear (juce::dontSendNotification);
    const auto& bank = torvo::presets();
    auto* root = presetBox.getRootMenu();
    juce::PopupMenu grupp;
    juce::String kategori;
    bool har = false;
    for (size_t i = 0; i < bank.size(); ++i)
    {
        const auto& e = bank[i];
        const auto namn = juce::String::fromUTF8 (e.category != nullptr ? e.category : "");
        if (har && namn != kategori)
        {
            root->addSubMenu (kategori, grupp);
            grupp = {};
        }
        kategori = namn;
        har = true;
        const int id = (int) i + 1;
        grupp.addItem (id, juce::String (id).paddedLeft ('0', 3) + "  " + juce::String::fromUTF8 (e.name.c_str()));
    }
    if (har)
        root->addSubMenu (kategori, grupp);
    presetBox.setSelectedId (processor.currentProgram.load() + 1, juce::dontSendNotification);
}

void TorvoPanel::panik()
{
    processor.panicRequest.exchange (true);
    for (auto& v : processor.ccValue)
        v.exchange (-1);
    for (int m : { 5, 6, 7, 8, 9, 10, 11, 12, 13, 31, 25 })
        skriv (torvo::deepId (m), 0);
    skriv ("kall", 0);
    skriv ("kryp", 0);
    for (auto& r : processor.recorded)
        r.exchange (-1);
    processor.learnTarget.exchange (-1);
    processor.recordCounter.exchange (0);
}
