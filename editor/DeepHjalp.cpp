// What each deep setting does, in both languages, for the DEEP view's help texts.
#include "editor/DeepPanel.h"

#include "engine/DeepNamn.h"
#include "lang/Sprak.h"

namespace
{
namespace djup = torvo::djup;

// One help text and the settings it serves. Rows are filled in by position, settings first, then
// Swedish, then English; as both texts have the same type, swapping them would compile and show
// the wrong language. The strings are literals, so a row owns nothing and a pointer to it stays
// good for the whole run.
struct Hjalp
{
    // Says which settings share the text, through har(). A row gives it either as a first setting
    // and a count, as in { djup::flyttaA, 3 } for the shifts of rows A, B and C, or as a
    // ready-made group such as djup::chans. The kModul rows leave it empty, because hjalp() picks
    // them by index and does not ask their group.
    djup::Grupp grupp;
    // Percent signs here are plain text, as nothing formats the string printf-style: "44 %" comes
    // out as written. The one marker is the exact pair %s, so the space in "Maxnot % steg" keeps
    // that text from being taken for one.
    const char* sv;
    // Has to carry the marker wherever the Swedish text does, or the row letter would go missing
    // in one language.
    const char* en;
};

// One row per run of settings with the same meaning; %s is the row's letter where it has one.
const Hjalp kHjalp[] = {
    { { djup::riktning, 1 },
      "Riktning: hur stegen gås igenom: framåt, bakåt, pendel, slump eller vandring ett steg åt gången.",
      "Direction: how the steps are walked: forward, reverse, pendulum, random, or a walk one step either way." },
    { { djup::tyngd, 1 },
      "Tyngd: skjuter vartannat steg efter, upp till 44 % av ett steg.",
      "Swing: pushes every other step late, up to 44 % of a step." },
    { { djup::flyttaA, 3 },
      "Flytta %s: roterar rad %s hela steg. Positivt värde spelar mönstret senare.",
      "Shift %s: rotates row %s by whole steps. A positive value plays the pattern later." },
    { { djup::mutation, 1 },
      "Mutation: vid varje nytt varv kan olåsta steg flytta två halvtoner upp eller ner, högst en oktav bort. Högre = oftare.",
      "Mutation: at each new loop unlocked steps may move two semitones up or down, at most an octave away. Higher = more often." },
    { { djup::glapp, 1 },
      "Glapp: en glappande kontakt. Ibland tystnar ett steg, ibland studsar det en gång extra.",
      "Contact: a loose contact. Now and then a step drops out, or bounces once more." },
    { { djup::troghet, 1 },
      "Tröghet: minsta glid på A och B, som tröga rattar. PORT-A och PORT-B kan ge mer.",
      "Inertia: a minimum glide on A and B, like stiff knobs. PORT-A and PORT-B can add more." },
    { { djup::slitage, 1 },
      "Slitage: tonhöjden vandrar slumpvis och mer för varje varv, upp till ±3 halvtoner.",
      "Wear: pitch wanders at random, more with every loop, up to ±3 semitones." },
    { { djup::magnetism, 1 },
      "Magnetism: drar tonerna mot grundtonens oktaver.",
      "Magnet: pulls the notes towards the octaves of the root." },
    { { djup::smitta, 1 },
      "Smitta: varje steg tar lite av grannstegets spänning, upp till hälften.",
      "Bleed: every step takes some of its neighbour's voltage, up to half." },
    { { djup::torvbrott, 1 },
      "Torvbrott: ibland hoppar klockan till dubbel eller halv fart.",
      "Fracture: now and then the clock jumps to double or half speed." },
    { { djup::svanghjul, 1 },
      "Svänghjul: tempoändringar tar tid, som med ett tungt svänghjul. Efter omstart rullar det igång från en fjärdedels fart.",
      "Flywheel: tempo changes take time, as with a heavy flywheel. After a restart it spins up from a quarter of the speed." },
    { { djup::minnesfel, 1 },
      "Minnesfel: chansen att ett varv glömmer förra varvets mutation och spelar som förut.",
      "Recall: the chance that a loop forgets the last loop's mutation and plays as before." },
    { { djup::aterfodelse, 1 },
      "Återfödelse: efter så här många varv nollas all mutation och mönstret börjar om. 0 = aldrig.",
      "Rebirth: after this many loops all mutation is cleared and the pattern starts afresh. 0 = never." },
    { { djup::fro, 1 },
      "Frö: där slumpen börjar. Samma frö spelar ut likadant efter varje omstart.",
      "Seed: where the randomness starts. The same seed plays out the same way after every restart." },
    { { djup::skala, 1 },
      "Skala: tonerna rättas till närmaste ton i skalan. Egen = tonklasserna du slår på nedanför.",
      "Scale: notes snap to the nearest note of the scale. Custom = the pitch classes you switch on below." },
    { { djup::tonart, 1 }, "Tonart: skalans grundton.", "Tonic: the root of the scale." },
    { { djup::ackordA, 1 },
      "Ackord A: lägger ett ackord ovanpå varje ton från A, utan skalrättning.",
      "Chord A: stacks a chord on every note of A, not quantised." },
    { { djup::foljAckord, 1 },
      "Följ ackord: tonerna du håller på ditt MIDI-klaviatur blir skalan.",
      "Held notes: the notes you hold on your MIDI keyboard become the scale." },
    { { djup::mikrotoner, 1 },
      "Mikrotoner: varje ton får en pitchbend med tonklassens Cent. Ställ syntens bend på ±2 halvtoner.",
      "Microtuning: every note gets a pitch bend of its pitch class's Cents. Set your synth's bend range to ±2 semitones." },
    { { djup::lfo1Steg, 2 },
      "LFO-steg: hur många steg ett varv av LFO:n tar. LFO:erna är källor för modulerna.",
      "LFO steps: how many steps one cycle of the LFO takes. The LFOs are sources for the modules." },
    { { djup::klockaIn, 1 },
      "Klocka in: följ MIDI-klocka från porten TORVO CLOCK IN i stället för DAW:en.",
      "Clock in: follow MIDI clock from the TORVO CLOCK IN port instead of the DAW." },
    { { djup::klockaUt, 1 },
      "Klocka ut: skicka MIDI-klocka på porten TORVO CLOCK OUT.",
      "Clock out: send MIDI clock on the TORVO CLOCK OUT port." },
    { { djup::spelaIn, 1 },
      "Spela in: tonerna du spelar skrivs in i vald rad, ett steg per ton. Spärrade steg hoppas över.",
      "Record: the notes you play are written into the chosen row, one step per note. Locked steps are skipped." },
    { { djup::minne, 1 },
      "Minne: vilket minne som spelar. Panel = rattarna som de står.",
      "Memory: which memory plays. Panel = the knobs as they stand." },
    { { djup::mot, 1 }, "Mot: minnet som Morph glider mot.", "Target: the memory Morph moves towards." },
    { { djup::morph, 1 },
      "Morph: blandar det spelande minnet med Mot, 0–100 %.",
      "Morph: blends the playing memory with Target, 0–100 %." },
    { { djup::kedja, 1 },
      "Kedja: spelar så här många kedjeplatser i tur och ordning och byter efter Takter. 0 = av.",
      "Chain: plays this many chain slots in turn, moving on after Bars. 0 = off." },
    { { djup::takter, 1 },
      "Takter: hur många takter varje kedjeplats varar, och hur ofta Variation slår till.",
      "Bars: how many bars each chain slot lasts, and how often Variation strikes." },
    { { djup::variation, 1 },
      "Variation: extra mutation på var Takter:e takt.",
      "Variation: extra mutation on every Bars-th bar." },
    { { djup::utseende, 1 },
      "Panel: panelens finish: original, verkstad eller nattskift.",
      "Panel: the panel's finish: original, workshop or night shift." },
    { { djup::tra, 1 }, "Trä: träsidor på panelen.", "Wood: wooden cheeks on the panel." },
    { djup::chans, "Chans: hur ofta steget spelar, i procent.", "Chance: how often the step plays, in percent." },
    { djup::studs, "Studs: antal toner i steget, 1–8.", "Ratchet: the number of notes in the step, 1–8." },
    { djup::vartVarv, "Vart varv: steget spelar bara vart N:e varv.", "Every N: the step plays only every N-th loop." },
    { djup::sparr, "Spärr: skyddar steget mot mutation och inspelning.",
      "Lock: keeps the step safe from mutation and recording." },
    { djup::stegKanal, "Kanal: stegets egen MIDI-kanal. 0 = utgångens kanal.",
      "Channel: the step's own MIDI channel. 0 = the output's channel." },
    { djup::egenTon, "Egen: tonklassen hör till den egna skalan, räknat från Tonart.",
      "Custom: this pitch class belongs to the custom scale, counted from the tonic." },
    { djup::cent, "Cent: finstämning av tonklassen, ±100 cent, när Mikrotoner är på.",
      "Cents: fine tuning of the pitch class, ±100 cents, while Microtuning is on." },
    { djup::utKanal, "Kanal: utgångens egen MIDI-kanal. 0 = KANAL på panelen.",
      "Channel: the output's own MIDI channel. 0 = CHANNEL on the panel." },
    { djup::extraCc, "Extra CC: skickar samma värde på ett controllernummer till. -1 = inget.",
      "Extra CC: sends the same value on one more controller number. -1 = none." },
    { djup::ccFormat, "Format: controllern som 7 bitar, 14 bitar eller NRPN.",
      "Format: the controller as 7-bit, 14-bit or NRPN." },
    { djup::nrpn, "NRPN: numret som används när Format är NRPN.", "NRPN: the number used when Format is NRPN." },
    { djup::kedjeplats, "Kedja: minnet på den här platsen i kedjan.", "Chain: the memory at this place in the chain." },
    { djup::navSektion,
      "NAV: vad TORVO gör i den här delen av låten: klassisk, spela, gles, bygg, studs, halvfart eller tyst.",
      "NAV: what TORVO does in this part of the song: classic, play, sparse, build, burst, half speed or mute." },
    { { djup::dawRutnat, 1 },
      "DAW-rutnät: stegen låses till DAW:ens rutnät. Kräver SYNK och FÖLJ DAW i läge b, c, e eller f.",
      "DAW grid: the steps lock to the DAW's grid. Needs SYNC and FOLLOW DAW in mode b, c, e or f." },
    { { djup::maxNot, 1 },
      "Maxnot % steg: med DAW-rutnät blir ingen ton längre än så här stor del av steget.",
      "Max note % step: with DAW grid no note lasts longer than this share of the step." },
    { { djup::baraANoter, 1 },
      "Bara A-noter: bara rad A spelar toner. B, C och trig skickar inga.",
      "A notes only: only row A plays notes. B, C and the triggers send none." },
};

// The five settings of each modulation module, found by their place in the module.
const Hjalp kModul[djup::modulFalt] = {
    { {}, "In 1: modulens första källa.", "In 1: the module's first source." },
    { {},
      "In 2: modulens andra källa. Den sätter också periodens längd.",
      "In 2: the module's second source. It also sets the period." },
    { {}, "Modul: hur källorna blandas till en signal.", "Module: how the sources are turned into one signal." },
    { {},
      "Ut: vad modulen styr: ton, anslag, chans, studs, klocka, pulsbredd eller CC.",
      "Out: what the module drives: pitch, velocity, chance, ratchet, clock, duty or a CC." },
    { {}, "Djup: hur mycket, och åt vilket håll, ±100 %.", "Depth: how much, and which way, ±100 %." },
};
} // namespace

// Turns a setting's number into its help text in one of the two languages. Module settings are
// answered from kModul by arithmetic, the others by a search through kHjalp, and the shift
// settings then get their row letter filled in. It keeps no state and chooses the language anew at
// each call.
juce::String DeepPanel::hjalp (int m)
{
    // Null stands for not found. The lookups point h into the constant tables above, so no text is
    // copied until a row has been chosen.
    const Hjalp* h = nullptr;
    // Modules follow one another with the same fields in the same order, so the remainder gives
    // the field whichever module it is. With five fields, offset 7 from forsta gives 7 % 5 = 2,
    // the Modul row, for the second module; offset 10 gives 0, In 1 of the third. The kModul rows
    // therefore have to stay in field order. The har() test comes first because a number below
    // forsta could give a negative remainder, and so an index before the table.
    if (djup::moduler.har (m))
        h = &kModul[(m - djup::moduler.forsta) % djup::modulFalt];
    // Runs through the whole table without stopping at a match, so if two groups held the same
    // setting the later row would win, and a match here also replaces a text found in kModul. As
    // long as the groups stay apart, the order of the rows does not matter.
    for (const auto& rad : kHjalp)
        if (rad.grupp.har (m))
            h = &rad;
    // A setting without a row gets an empty string. Nothing fails at compile time, so a new
    // setting has no help until a row is written for it.
    if (h == nullptr)
        return {};
    // The test relies on the three shift settings being numbered in a row, A to C, just as their
    // kHjalp row does.
    const bool flytta = m >= djup::flyttaA && m <= djup::flyttaC;
    // The offset from flyttaA picks the letter: flyttaA + 1 gives 'A' + 1, that is B. The cast is
    // there because the sum is an int while charToString() takes a juce_wchar.
    const auto rad = flytta ? juce::String::charToString ((juce::juce_wchar) ('A' + m - djup::flyttaA))
                            : juce::String();
    // replace() swaps every occurrence, so the English text for row B begins "Shift B: rotates row
    // B by whole steps". For the other settings rad is empty and their texts hold no %s, so they
    // pass through unchanged. A marker added to another row would simply vanish unless rad gets a
    // value for it.
    return sprak::val (h->sv, h->en).replace ("%s", rad);
}
