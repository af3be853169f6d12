/*
 * Turns the interface's Swedish texts into English and tracks which of the two languages is in
 * use. The Swedish text is itself the lookup key, so callers pass it to tr() and get it back
 * unchanged while Swedish is active or when no translation exists. Two function-local statics hold
 * the state: the language, and whether a choice has been made; until starta() or vaxla() has run,
 * text stays Swedish. starta() takes the saved setting or else the computer's language, vaxla()
 * flips the choice and saves it, and the button paints whichever is current.
 */
#include "lang/Sprak.h"

#include <clocale>
#include <cstdlib>
#include <string>

#if JUCE_MAC
#include <CoreFoundation/CoreFoundation.h>
#endif

namespace sprak
{
// Each row pairs the Swedish key with its English text. The key must equal the string given to
// tr() to the letter, including case, punctuation and line breaks, so a Swedish wording has to
// change here and at its caller together; otherwise tr() finds no row and shows Swedish. kOrdAntal
// must follow the number of rows: one row too many does not compile, and one too few leaves an
// unfilled row at the end for karta() to read.
const Ord kOrdlista[kOrdAntal] = {
    { "SEKVENSER · TQ-77 STIL · SMEDJEBORG", "SEQUENCER · TQ-77 STYLE · SMEDJEBORG" },
    { "KEY: MIDI 60 = grundton. Andra toner transponerar nästa steg.",
      "KEY: MIDI 60 = root. Other notes transpose the next step." },
    { "M.TRIG: samma ton på varje aktivt steg, med DUTY på TRIG-kanalen.",
      "M.TRIG: one fixed note per active step, using DUTY on the TRIG channel." },
    { "C DUTY: C återgår till noll efter pulsen för CC och bend.",
      "C DUTY: C returns to zero after the pulse for CC and bend." },
    { "A+B FINE: dela B med 12 i mixern för finjustering.",
      "A+B FINE: divide B by 12 in the mixer for fine adjustments." },
    { "KLOCKA", "CLOCK" },
    { "SEKVENS", "SEQUENCE" },
    { "3 KANALER × 12 STEG", "3 CHANNELS × 12 STEPS" },
    { "KLOCKA IN", "CLOCK IN" },
    { "MIDI UT", "MIDI OUT" },
    { "RÖST", "VOICE" },
    { "STEGAT", "STEPPED" },
    { "KONTINUERLIGT", "CONTINUOUS" },
    { "EN GÅNG", "ONE-TIME" },
    { "  ·  A + B I SERIE", "  ·  A + B IN SERIES" },
    { "SYNK", "SYNC" },
    { "FÖLJ DAW", "FOLLOW DAW" },
    { "MIDI STEG", "MIDI STEP" },
    { "GRUNDTON", "ROOT NOTE" },
    { "KANAL", "CHANNEL" },
    { "TRIG-TON", "TRIG NOTE" },
    { "TRIG-KANAL", "TRIG CHAN" },
    { "SÅG / FYRKANT", "SAW / SQUARE" },
    { "VOLYM", "VOLUME" },
    { "AV", "OFF" },
    { "TON", "NOTE" },
    { "C OUT: ingen kabel", "C OUT: no cable" },
    { "SYNK PÅ: klockan följer DAW:ens tempo och SPEED väljer steglängd. AV: fri klocka i Hz, som originalet.",
      "SYNC ON: the clock follows the DAW tempo and SPEED picks the step length. OFF: free clock in Hz, like the original." },
    { "RANGE: ±1 V (en oktav åt varje håll) eller ±5 V för kanal A och B.",
      "RANGE: ±1 V (one octave each way) or ±5 V for channels A and B." },
    { "FÖLJ DAW: sekvensen startar och stoppar med DAW:ens play.",
      "FOLLOW DAW: the sequence starts and stops with the DAW's play." },
    { "MIDI STEG: varje MIDI-ton in flyttar sekvensen ett steg, som STEP-ingången på originalet.",
      "MIDI STEP: every incoming MIDI note moves the sequence one step, like the STEP input on the original." },
    { "RÖST: den inbyggda synten. A styr tonen, B filtret, C volymen. Stäng av när du skickar MIDI till en egen synt.",
      "VOICE: the built-in synth. A sets the pitch, B the filter, C the volume. Turn it off when you send MIDI to your own synth." },
    { "START/STOP: kör sekvensen i klockans takt. Ett tryck till stoppar och nollställer (läge b, c, e, f).",
      "START/STOP: runs the sequence on the clock. Press again to stop and reset (modes b, c, e, f)." },
    { "STEP: ett steg framåt per tryck. Fungerar i alla lägen.",
      "STEP: one step forward per press. Works in every mode." },
    { "TRIG OUT som MIDI: steget skickar en egen ton (TRIG-TON + steget) på TRIG-KANAL. Bra till en trummaskin.",
      "TRIG OUT as MIDI: the step sends its own note (TRIG NOTE + step) on TRIG CHANNEL. Great for a drum machine." },
    { "Klockan styrs av vald utgång, begränsad till 0–5 V.",
      "The selected output drives the clock, limited to 0–5 V." },
    { "På nittiotalet lärde jag mig hur techno ska kännas, en lördagsnatt i taget, på ",
      // The About story, in the order AboutOverlay joins its pieces.
      "In the nineties I learned how techno should feel, one Saturday night at a time, at " },
    { ". Klubben låg i ett gammalt båtvarv där plåttaket skallrade av basen, kedjorna klirrade i takbalkarna och kondensen droppade ner på dansgolvet. Där förstod jag att techno inte ska låta rent. Den ska kännas i bröstet och genom golvet.\n\nNär någon säger att min musik låter som ett fuktigt betonggolv tar jag det som en komplimang. Det är precis där den ska stå.\n\n",
      ". The club was an old boatyard where the tin roof rattled with the bass, chains clinked in the roof beams and condensation dripped onto the dance floor. That is where I understood that techno is not meant to sound clean. It should be felt in your chest and through the floor.\n\nWhen someone says my music sounds like a damp concrete floor, I take it as a compliment. That is exactly where it belongs.\n\n" },
    { "TEGEL, BALKEN och DIMMA", "TEGEL, BALKEN and DIMMA" },
    { " byggs här i SMEDJEBORG för att låta som det golvet.",
      " are built here in SMEDJEBORG to sound like that floor." },

    { "SLÄP", "DRAG" },
    { "STEG PÅ/AV: tänt = steget spelar. Släck det för att tysta steget medan sekvensen går. Spänningen stegar ändå vidare.",
      "STEP ON/OFF: lit = the step plays. Switch it off to mute the step while the sequence runs. The voltage still steps on." },
    { "SLÄP PÅ/AV: av = allt rakt på rutnätet, som originalet. På = SLÄP-raden flyttar stegen lite efter.",
      "DRAG ON/OFF: off = everything dead straight on the grid, like the original. On = the DRAG row pushes the steps a little late." },
    { "SLUMP", "RANDOM" },
    { "ALLT", "ALL" },
    { "SLUMP: nytt mönster i alla rader. Tonerna tas ur en technoskala, så det låter musik direkt.",
      "RANDOM: a new pattern in every row. The notes come from a techno scale, so it sounds like music straight away." },
    { "NAV: följ låtmotorn i VINSCH, TEGEL eller LOKSTALLET. TORVO tystnar i intro och break.",
      "NAV: follow the song engine in VINSCH, TEGEL or LOKSTALLET. TORVO goes quiet in the intro and break." },
    { "NAV: följ låtmotorn i VINSCH, TEGEL eller LOKSTALLET. TORVO tystnar i intro och break och filtret lyfter mot droppet.",
      "NAV: follow the song engine in VINSCH, TEGEL or LOKSTALLET. TORVO goes quiet in the intro and break, and the filter lifts towards the drop." },
    { "VÄXEL B", "GEAR B" },
    { "VÄXEL C", "GEAR C" },
    { "LÄNGD B", "LENGTH B" },
    { "LÄNGD C", "LENGTH C" },
    { "LÅST", "LOCKED" },
    { "KALLSTART", "COLD START" },
    { "TID", "TIME" },
    { "LÅS", "LOCK" },
    { "HEM", "HOME" },
    { "KRYP", "CREEP" },
    { "TID PÅ/AV: egen längd på varje steg, från halva till dubbla. Av = alla steg lika långa, som originalet.",
      "TIME ON/OFF: its own length for every step, from half to double. Off = all steps the same length, like the original." },
    { "LÅS TAKT: varvet blir lika långt som utan TID, bara stegen inuti skevas. Av = varvet glider mot takten.",
      "LOCK BAR: the loop stays as long as without TIME, only the steps inside get skewed. Off = the loop drifts against the bar." },
    { "HEM: allt som krupit går tillbaka till där rattarna står.",
      "HOME: everything that crept moves back to where the knobs are." },
    { "KRYP: rattarna kryper lite för varje varv, som slitna potentiometrar. Mönstret lever utan att du rör det. HEM drar tillbaka allt.",
      "CREEP: the knobs creep a little every loop, like worn potentiometers. The pattern lives without you touching it. HOME pulls everything back." },
    { "Till RESET IN (kortare slinga)", "To RESET IN (shorter loop)" },
    { "Till STEP IN (hoppa över steget)", "To STEP IN (skip the step)" },
    { "Till START/STOP IN (stanna här)", "To START/STOP IN (stop here)" },
    { "Dra ur kabeln", "Unplug the cable" },
    { "KALLSTART: tonhöjden varierar vid start. Effekten avtar med tiden.",
      "COLD START: pitch varies on startup and settles over time." },
    { "VÄXEL: släpp rad B från A. LÅST = som originalet. Med ett annat förhållande och en egen LÄNGD rör sig mönstret mot takten.",
      "GEAR: release row B from A. LOCKED = like the original. With another ratio and its own LENGTH the pattern moves against the beat." },
    { "VÄXEL: släpp rad C från A. LÅST = som originalet. Med ett annat förhållande och en egen LÄNGD rör sig mönstret mot takten.",
      "GEAR: release row C from A. LOCKED = like the original. With another ratio and its own LENGTH the pattern moves against the beat." },
    { "Byggt i ett båtvarv.", "Built in a boatyard." },
    { "Klicka för att stänga", "Click to close" },

    // Help for every other control.
    { "SPEED: klockans takt. Med SYNK väljer den notvärde, 1/1 till 1/32; utan SYNK går den fritt från 0,25 till 30 Hz.",
      "SPEED: the clock rate. With SYNC it picks a note value, 1/1 to 1/32; without SYNC it runs free from 0.25 to 30 Hz." },
    { "MODE: a–c är tre rader om 12 steg, d–f en rad om 24 (A och sedan B). a och d stegar bara med STEP, b och e går runt, c och f går ett varv och stannar.",
      "MODE: a–c are three rows of 12 steps, d–f one row of 24 (A, then B). a and d move only with STEP, b and e loop, c and f play once and stop." },
    { "PORT-A: glid mellan tonerna på A. Skickas som portamento till synten.",
      "PORT-A: glide between the notes of A, sent to your synth as portamento." },
    { "PORT-B: glid mellan tonerna på B. Skickas som portamento till synten.",
      "PORT-B: glide between the notes of B, sent to your synth as portamento." },
    { "DUTY: hur länge tonen hålls, från 3 % till 96 % av steget.",
      "DUTY: how long each note is held, from 3 % to 96 % of the step." },
    { "LIN IN: spänning in i klockan. Linjär: 5 V dubblar takten.",
      "LIN IN: voltage into the clock. Linear: 5 V doubles the rate." },
    { "×2 / V: varje volt dubblar klockans takt.", "×2 / V: every volt doubles the clock rate." },
    { "×½ / V: varje volt halverar klockans takt.", "×½ / V: every volt halves the clock rate." },
    { "Utgången som matar klockingången: C, A, B eller A+B.",
      "The output that feeds the clock input: C, A, B or A+B." },
    { "CV %: hur mycket av utgångens spänning som når klockan.",
      "CV %: how much of the output's voltage reaches the clock." },
    { "M.TRIG-TON: tonen som M.TRIG skickar på varje aktivt steg.",
      "M.TRIG NOTE: the note M.TRIG sends on every active step." },
    { "LÄNGD B: hur många steg rad B går innan den börjar om. Med en VÄXEL blir mönstret polymetriskt.",
      "LENGTH B: how many steps row B runs before it starts over. With a GEAR the pattern turns polymetric." },
    { "LÄNGD C: hur många steg rad C går innan den börjar om. Med en VÄXEL blir mönstret polymetriskt.",
      "LENGTH C: how many steps row C runs before it starts over. With a GEAR the pattern turns polymetric." },
    { "GRUNDTON: tonen som 0 V spelar. Allt räknas härifrån.",
      "ROOT NOTE: the note 0 V plays. Everything counts from here." },
    { "KANAL: MIDI-kanalen för tonerna och controllerna.", "CHANNEL: the MIDI channel for the notes and controllers." },
    { "TRIG-TON: där TRIG OUT-tonerna börjar. Varje steg får en egen ton uppåt härifrån.",
      "TRIG NOTE: where the TRIG OUT notes start. Each step gets its own note counting up from here." },
    { "TRIG-KANAL: MIDI-kanalen för TRIG OUT och M.TRIG, ofta 10 för trummor.",
      "TRIG CHANNEL: the MIDI channel for TRIG OUT and M.TRIG, often 10 for drums." },
    { "PROGRAM: välj bland bankens 1024 program. En stjärna betyder att du har ändrat något sedan det lästes in.",
      "PROGRAM: pick one of the bank's 1024 programs. A star means you have changed something since it was loaded." },
    { "<: förra programmet i banken.", "<: the previous program in the bank." },
    { ">: nästa program i banken.", ">: the next program in the bank." },
    { "SLUMP A: nya spänningar i rad A, ur technoskalan.", "RANDOM A: new voltages in row A, from the techno scale." },
    { "SLUMP B: nya spänningar i rad B.", "RANDOM B: new voltages in row B." },
    { "SLUMP C: nya spänningar i rad C.", "RANDOM C: new voltages in row C." },
    { "SLUMP SLÄP: ny släpning på stegen, och SLÄP på.", "RANDOM DRAG: new drag on the steps, and DRAG on." },
    { "SLUMP TID: nya steglängder, och TID på.", "RANDOM TIME: new step lengths, and TIME on." },
    { "RESET: tillbaka till första steget.", "RESET: back to the first step." },
    { "PANIK: tystar alla toner och nollar mekaniken, KRYP och KALLSTART.",
      "PANIC: silences every note and zeroes the mechanics, CREEP and COLD START." },
    { "ENKEL / DJUP: växla mellan panelen och DJUP-sidorna med alla extra inställningar.",
      "SIMPLE / DEEP: switch between the panel and the DEEP pages with every extra setting." },
    { "BANK: programbläddraren, favoriterna och din egen bank med sparade inställningar.",
      "BANK: the program browser, your favourites and your own bank of saved settings." },
    { "RAD A: stegets spänning. A UT gör den till ton, CC, bend eller anslag.",
      "ROW A: the step's voltage. A OUT turns it into a note, CC, bend or velocity." },
    { "RAD B: stegets spänning. B UT gör den till ton, CC, bend eller anslag.",
      "ROW B: the step's voltage. B OUT turns it into a note, CC, bend or velocity." },
    { "RAD C: stegets spänning, 0–5 V. C UT gör den till MIDI, och via C OUT kan den driva klockan.",
      "ROW C: the step's voltage, 0–5 V. C OUT turns it into MIDI, and through C OUT it can drive the clock." },
    { "SLÄP: hur långt efter rutnätet steget spelar, upp till 45 % av steget, när SLÄP är på.",
      "DRAG: how late after the grid the step plays, up to 45 % of a step, while DRAG is on." },
    { "TID: stegets längd, från halva till dubbla, när TID är på.",
      "TIME: the step's length, from half to double, while TIME is on." },
    { "A UT: vad utgången blir i MIDI: AV, TON, CC, BEND eller VEL (anslag).",
      "A OUT: what the output becomes in MIDI: OFF, NOTE, CC, BEND or VEL (velocity)." },
    { "A CC: controllernumret utgången skickar när den står på CC.",
      "A CC: the controller number the output sends when set to CC." },
    { "B UT: vad utgången blir i MIDI: AV, TON, CC, BEND eller VEL (anslag).",
      "B OUT: what the output becomes in MIDI: OFF, NOTE, CC, BEND or VEL (velocity)." },
    { "B CC: controllernumret utgången skickar när den står på CC.",
      "B CC: the controller number the output sends when set to CC." },
    { "C UT: vad utgången blir i MIDI: AV, TON, CC, BEND eller VEL (anslag).",
      "C OUT: what the output becomes in MIDI: OFF, NOTE, CC, BEND or VEL (velocity)." },
    { "C CC: controllernumret utgången skickar när den står på CC.",
      "C CC: the controller number the output sends when set to CC." },
    { "A+B UT: vad utgången blir i MIDI: AV, TON, CC, BEND eller VEL (anslag).",
      "A+B OUT: what the output becomes in MIDI: OFF, NOTE, CC, BEND or VEL (velocity)." },
    { "A+B CC: controllernumret utgången skickar när den står på CC.",
      "A+B CC: the controller number the output sends when set to CC." },
    { "TRIG OUT: klicka för att koppla stegets kabel till RESET IN, högerklicka för fler val.",
      "TRIG OUT: click to cable this step to RESET IN, right-click for more." },
    { "RESET IN: sekvensen börjar om efter steget med kabeln, en kortare slinga. Klicka för att dra ur.",
      "RESET IN: the sequence starts over after the cabled step, a shorter loop. Click to unplug." },
    { "STEP IN: steg med kabel hit hoppas över. Klicka för att dra ur alla.",
      "STEP IN: steps cabled here are skipped. Click to unplug them all." },
    { "START/STOP IN: sekvensen stannar vid steg med kabel hit. Klicka för att dra ur alla.",
      "START/STOP IN: the sequence stops at steps cabled here. Click to unplug them all." },
};

// Index from Swedish to English, built from kOrdlista at the first call and reused afterwards. A
// function-local static is initialised once even if several threads arrive together, and nothing
// changes the map later.
const std::unordered_map<std::string, const char*>& karta()
{
    static const auto k = [] {
        std::unordered_map<std::string, const char*> m;
        m.reserve (kOrdAntal);
        // emplace keeps the entry that is already there, so if a Swedish text were listed twice,
        // the first translation would win.
        for (const auto& o : kOrdlista)
            m.emplace (o.sv, o.en);
        return m;
    }();
    return k;
}

// True means English. The reference lets starta() and vaxla() assign the value, while engelska()
// reads it.
bool& lage()
{
    // The computer's language is asked for at the first call only. That query also runs when the
    // caller is about to overwrite the result, because the static must be initialised before it
    // can be assigned.
    static bool en = ! svenskDator();
    return en;
}

// Tells whether lage() holds a real choice yet. It turns true in starta() or vaxla() and is not
// set back.
bool& laddat()
{
    static bool klart = false;
    return klart;
}

// The one question the text functions and the button ask. Before a choice is loaded it answers
// false, so early texts come out in Swedish even on an English computer.
bool engelska()
{
    // laddat() comes first so that an early call stops there and does not trigger the system
    // language query inside lage().
    return laddat() && lage();
}

// Looks the text up exactly as given, then once more without its surrounding whitespace. Text
// without a row comes back unchanged, so a missing translation shows as Swedish rather than as a
// blank. The result is a string for the language of this moment: after a switch the caller has to
// ask again.
juce::String tr (const juce::String& s)
{
    // In Swedish the key is already the wanted text, so no lookup is made and the map need not
    // even be built.
    if (! engelska() || s.isEmpty())
        return s;

    const auto& k = karta();
    // The untrimmed text goes first because some keys carry their own spaces, such as "  ·  A + B
    // I SERIE"; trimming at once would miss those rows.
    if (auto hit = k.find (s.toStdString()); hit != k.end())
        return juce::String::fromUTF8 (hit->second);

    // Second try, for callers that pad a known text with whitespace for layout.
    const auto t = s.trim();
    // If trimming removed nothing, the same key has just failed and a second search would fail
    // too. Text of only whitespace has nothing to translate.
    if (t.isEmpty() || t == s)
        return s;

    auto hit = k.find (t.toStdString());
    if (hit == k.end())
        return s;

    // The padding on both sides is put back around the translation. For " KLOCKA " the trimmed
    // text starts at 1 and is 6 long, so the result is the one space before it, "CLOCK", and
    // whatever follows from index 7: " CLOCK ".
    const int fore = s.indexOf (t);
    return s.substring (0, fore) + juce::String::fromUTF8 (hit->second) + s.substring (fore + t.length());
}

// Literals are decoded as UTF-8 explicitly, since Å, Ä, Ö and signs such as · take more than one
// byte and would not match their keys if read byte by byte.
juce::String tr (const char* s)
{
    return tr (juce::String::fromUTF8 (s));
}

// Chooses between two texts the caller supplies, without consulting the table. A pair given here
// therefore needs no row in kOrdlista, and like tr() it yields Swedish until a choice is loaded.
juce::String val (const char* swedish, const char* english)
{
    return juce::String::fromUTF8 (engelska() ? english : swedish);
}

// Compares only the first two letters, ignoring case, so "sv", "SV" and "sv_SE.UTF-8" all count as
// Swedish. An empty code or "C" does not.
static bool arSvenska (const juce::String& kod)
{
    return kod.substring (0, 2).equalsIgnoreCase ("sv");
}

#if JUCE_MAC
// Copies a CFString into a JUCE string, so the result outlives the CoreFoundation object it came
// from. Ownership of s stays with the caller.
static juce::String cfText (CFStringRef s)
{
    if (s == nullptr)
        return {};
    // 64 bytes including the terminator is ample for a language code. A longer text makes the
    // conversion fail and comes back empty, which arSvenska() reads as not Swedish.
    char buf[64] = {};
    if (! CFStringGetCString (s, buf, (CFIndex) sizeof (buf), kCFStringEncodingUTF8))
        return {};
    return juce::String::fromUTF8 (buf);
}

// Swedish if either the current locale's language or the first preferred language is Swedish. The
// second is consulted only when the first says no.
bool svenskDator()
{
    juce::String kod;
    if (auto loc = CFLocaleCopyCurrent())
    {
        // CFLocaleGetValue returns a reference owned by the locale, so the text must be copied
        // before the locale is released and must not be released itself.
        kod = cfText ((CFStringRef) CFLocaleGetValue (loc, kCFLocaleLanguageCode));
        CFRelease (loc);
    }
    if (arSvenska (kod))
        return true;

    juce::String forst;
    if (auto lista = CFLocaleCopyPreferredLanguages())
    {
        // The list may be empty, and asking an empty CFArray for index 0 is out of bounds. Only
        // the top preference counts: Swedish further down does not make the computer Swedish.
        if (CFArrayGetCount (lista) > 0)
            forst = cfText ((CFStringRef) CFArrayGetValueAtIndex (lista, 0));
        // A Copy function hands over ownership, so the array is released here, after its string
        // has been copied out.
        CFRelease (lista);
    }
    return arSvenska (forst);
}
#else
// An unset variable becomes an empty string, the same as one set to nothing. The search in
// svenskDator() relies on that to skip both alike.
static juce::String miljo (const char* namn)
{
    const char* v = std::getenv (namn);
    return v != nullptr ? juce::String::fromUTF8 (v) : juce::String();
}

// Asks JUCE for the user's language and puts the process locale back afterwards.
static juce::String juceSprak()
{
    // JUCE's query sets the process locale from the environment and leaves it so;
    // a host's number parsing must not change behind its back.
    const char* nu = std::setlocale (LC_ALL, nullptr);
    // The name is copied before JUCE is called, because the pointer from setlocale may refer to
    // storage that a later setlocale call overwrites. Restoring through the bare pointer could
    // then set the wrong locale.
    const std::string gammal = nu != nullptr ? nu : "C";
    auto kod = juce::SystemStats::getUserLanguage();
    // This must come after the query and before the return, so that the caller sees the locale it
    // had.
    std::setlocale (LC_ALL, gammal.c_str());
    return kod;
}

// Variant for platforms other than macOS: the environment first, then JUCE if it names no
// language, and last the LANGUAGE list.
bool svenskDator()
{
    // POSIX order: the first non-empty of these names the messages' language.
    juce::String kod;
    // The search stops at the first non-empty name, Swedish or not. With LC_ALL=en_US and
    // LANG=sv_SE the code is en_US, and LANG is not looked at.
    for (const char* namn : { "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        kod = miljo (namn);
        if (kod.isNotEmpty())
            break;
    }
    // Reached when none of the three variables has a value, so the locale is touched only when the
    // environment gives no answer.
    if (kod.isEmpty())
        kod = juceSprak();
    if (arSvenska (kod))
        return true;

    // LANGUAGE may hold several codes separated by colons, in order of preference, and only the
    // first is tested: "sv:en" is Swedish, "en:sv" is not. Without a colon the whole value is
    // used.
    return arSvenska (miljo ("LANGUAGE").upToFirstOccurrenceOf (":", false, false));
}
#endif

// Both reading and writing take their options from here, so they agree on file name, folder and
// format. Changing the name, suffix or folder makes getDefaultFile() point elsewhere, and a
// language saved earlier would no longer be found.
juce::PropertiesFile::Options installningar()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "SMEDJEBORG";
    o.filenameSuffix = ".settings";
    o.folderName = "Vinterljus";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    // Key names are case-sensitive, so the "sprak" read by starta() must be spelled exactly as
    // vaxla() writes it.
    o.ignoreCaseOfKeyNames = false;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    // Delay before JUCE saves a change by itself; vaxla() does not wait for it, as it saves
    // directly.
    o.millisecondsBeforeSaving = 3000;
    // Without a lock, reads and writes are not coordinated between processes.
    o.processLock = nullptr;
    return o;
}

// Loads the language from the given file and marks it as chosen. The file is only read: a language
// taken from the computer is not saved, so it is worked out again at the next start until the user
// switches.
void starta (const juce::File& fil)
{
    const juce::PropertiesFile fs (fil, installningar());
    // Empty when the file or the key is missing, which is the normal state before the first
    // switch.
    const auto v = fs.getValue ("sprak");
    // A saved value beats the computer's language. "en" gives English, and any other non-empty
    // value gives Swedish.
    lage() = v.isNotEmpty() ? v == "en" : ! svenskDator();
    // From here on engelska() answers from lage() instead of a fixed false.
    laddat() = true;
}

void starta()
{
    starta (installningar().getDefaultFile());
}

// Flips the language for the running process and stores it for the next start. Nothing is
// repainted here, and strings fetched earlier through tr() or val() keep their old language until
// they are fetched again.
void vaxla (const juce::File& fil)
{
    // Before a choice is loaded the texts are Swedish whatever lage() would say, so the first
    // switch must go to English. Negating lage() on an English computer would give Swedish, and
    // the press would seem to do nothing.
    const bool en = laddat() ? ! lage() : true;
    lage() = en;
    laddat() = true;

    // Opening the file loads what it already holds, so saving writes its other keys back along
    // with the language.
    juce::PropertiesFile fs (fil, installningar());
    fs.setValue ("sprak", en ? "en" : "sv");
    // Written at once, since fs lives only to the end of this function.
    fs.saveIfNeeded();
}

void vaxla()
{
    vaxla (installningar().getDefaultFile());
}

// The string given to the base class is the button's name and text; what is seen on screen is
// drawn by paintButton().
Knapp::Knapp() : juce::Button ("SV | EN")
{
    // Both languages stand in the tooltip itself, so it needs no tr() and stays right after a
    // switch.
    setTooltip ("Svenska / English");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Draws a frame with SV in the left half and EN in the right, lighting the language in use rather
// than the one a click would lead to. The language is read at every paint, so a repaint is enough
// to show a switch. The pressed state is ignored.
void Knapp::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it sharp.
    // jmax stops the size from going negative when the button is less than a pixel wide or high.
    const juce::Rectangle<float> ram (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));

    // Under the pointer the frame takes the lit text's colour at alpha 0xb2, 178 of 255 or about
    // 70 %.
    g.setColour (shouldDrawButtonAsHighlighted ? juce::Colour (kTand).withAlpha ((juce::uint8) 0xb2)
                                               : juce::Colour (kRam));
    g.drawRoundedRectangle (ram, 3.0f, 1.0f);

    // The text grows with the height up to 11: a height of 16 gives 15 × 0.72 = 10.8, while 20
    // would give 13.68 and is held at 11.
    g.setFont (juce::Font (juce::FontOptions (juce::jmin ((h - 1.0f) * 0.72f, 11.0f), juce::Font::bold)));
    const bool en = engelska();
    // The two halves share the width inside the frame. At a width of 41 each is 20 wide, SV from
    // 0.5 to 20.5 and EN from 20.5 to 40.5, so they meet without overlapping.
    const float halv = (w - 1.0f) / 2.0f;
    g.setColour (juce::Colour (en ? kDov : kTand));
    g.drawText ("SV", juce::Rectangle<float> (0.5f, 0.5f, halv, h - 1.0f), juce::Justification::centred, false);
    g.setColour (juce::Colour (en ? kTand : kDov));
    g.drawText ("EN", juce::Rectangle<float> (halv + 0.5f, 0.5f, halv, h - 1.0f), juce::Justification::centred, false);
}
} // namespace sprak
