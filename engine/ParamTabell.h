#pragma once

#include "engine/Panel.h"
#include "engine/Params.h"

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

// The 320 parameters in the hosts' order: what each is, and which panel field it fills.
// The layout hosts see, the raw-value wiring, the panel's fill and copy and the writers'
// names all come from here.
namespace torvo
{
enum class Slag : unsigned char
{
    flyttal,
    brytare,
    heltal,
    val
};

// How a value reads, on the panel and in hosts alike: its number; x 100 rounded; the step length's
// factor; a row's volts around the middle (RANGE 5V) or row C's 0..5 V; an input's volts; drag's
// share of the step; SPEED's rate (SYNK); a note's name; a deep switch's on or off. Switches and
// choices read by their kind.
enum class Text : unsigned char
{
    plain,
    percent,
    factor,
    volt,
    voltC,
    voltIn,
    slap,
    speed,
    ton,
    paAv
};

// A short text made at compile time.
struct Kort
{
    char text[24] {};

    constexpr Kort() = default;
    constexpr Kort (const char* s) { lagg (s); }
    constexpr Kort& lagg (const char* s)
    {
        std::size_t n = langd();
        while (*s != 0)
            text[n++] = *s++;
        text[n] = 0;
        return *this;
    }
    // A number of 0 or more.
    constexpr Kort& lagg (int tal)
    {
        char siffror[12] {};
        int n = 0;
        do
        {
            siffror[n++] = (char) ('0' + tal % 10);
            tal /= 10;
        } while (tal > 0);
        char vand[12] {};
        for (int i = 0; i < n; ++i)
            vand[i] = siffror[n - 1 - i];
        return lagg (vand);
    }
    constexpr std::size_t langd() const
    {
        std::size_t n = 0;
        while (text[n] != 0)
            ++n;
        return n;
    }
};

// The panel field a parameter fills, if any: a field of its own, or one step of a row.
struct Falt
{
    float Panel::*flyttal = nullptr;
    bool Panel::*brytare = nullptr;
    int Panel::*heltal = nullptr;
    float (Panel::*flyttalRad)[kStegAntal] = nullptr;
    bool (Panel::*brytareRad)[kStegAntal] = nullptr;
    int (Panel::*heltalRad)[kStegAntal] = nullptr;
    int steg = 0;

    constexpr Falt() = default;
    constexpr Falt (float Panel::*f) : flyttal (f) {}
    constexpr Falt (bool Panel::*f) : brytare (f) {}
    constexpr Falt (int Panel::*f) : heltal (f) {}
    constexpr Falt (float (Panel::*r)[kStegAntal], int s) : flyttalRad (r), steg (s) {}
    constexpr Falt (bool (Panel::*r)[kStegAntal], int s) : brytareRad (r), steg (s) {}
    constexpr Falt (int (Panel::*r)[kStegAntal], int s) : heltalRad (r), steg (s) {}

    constexpr bool arRad() const { return flyttalRad != nullptr || brytareRad != nullptr || heltalRad != nullptr; }
    constexpr bool finns() const { return flyttal != nullptr || brytare != nullptr || heltal != nullptr || arRad(); }
};

// One parameter as hosts see it. A text too long for its Kort does not compile.
struct ParamPost
{
    Kort id;
    Kort namn;
    Slag slag = Slag::flyttal;
    float min = 0.0f, max = 1.0f, def = 0.0f;
    Text text = Text::plain;
    Val val;
    int version = 1;
    Falt falt;
};

// The eight parameters of every step, in host order: a1 b1 c1 t1 slap1 on1 tid1 k1 a2 ...
enum class StegFalt : int
{
    a,
    b,
    c,
    t,
    slap,
    on,
    tid,
    k
};
constexpr int kStegFalt = (int) StegFalt::k + 1;

// A parameter by its place in the hosts' list. The panel's and the MIDI outputs' by these
// names (their IDs), a step's by steg(), a deep setting's by deep(): a parameter that does
// not exist cannot be named.
enum class Param : int
{
    mode = kStegAntal * kStegFalt,
    reset,
    speed,
    synk,
    lin,
    x2,
    d2,
    ctill,
    duty,
    portA,
    portB,
    range5,
    vard,
    midisteg,
    slapPa,
    vaxelB,
    vaxelC,
    langdB,
    langdC,
    nav,
    tidPa,
    tidLas,
    kryp,
    kall,
    destA,
    ccA,
    destB,
    ccB,
    destC,
    ccC,
    destAB,
    ccAB,
    grund,
    kanal,
    trignot,
    trigkanal,
    clockSource,
    keyboard,
    multi,
    pulseNote,
    gateC,
    fine,
    clockDepth
};
constexpr int kForstaDeep = (int) Param::clockDepth + 1;
static_assert (kForstaDeep + kDeepAntal == kParamAntal);

constexpr int nr (Param p)
{
    return (int) p;
}
// Step 1..12.
constexpr Param steg (StegFalt f, int steg1)
{
    return Param ((steg1 - 1) * kStegFalt + (int) f);
}
constexpr Param deep (int m)
{
    return Param (kForstaDeep + m);
}

// The list as it stood before the learn map carried IDs: its parameters are those of version 2
// or less, 181 of them deep settings. Every parameter added since takes version 3.
constexpr int kForraAntal = 320, kForraDeep = 181;

namespace tabell
{
inline constexpr const char* kModeVal[] = { "a", "b", "c", "d", "e", "f" };
inline constexpr const char* kResetVal[] = { "-", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12" };
inline constexpr const char* kCtillVal[] = { "AV", "→ LIN IN", "→ ×2 / V", "→ ×½ / V" };
inline constexpr const char* kCtillEn[] = { "OFF", "→ LIN IN", "→ ×2 / V", "→ ×½ / V" };
inline constexpr const char* kVaxelVal[] = { "LÅST", "1:1", "3:4", "2:3", "1:2", "5:4", "4:3", "3:2", "2:1" };
inline constexpr const char* kVaxelEn[] = { "LOCKED", "1:1", "3:4", "2:3", "1:2", "5:4", "4:3", "3:2", "2:1" };
inline constexpr const char* kUtVal[] = { "AV", "TON", "CC", "BEND", "VEL" };
inline constexpr const char* kUtEn[] = { "OFF", "NOTE", "CC", "BEND", "VEL" };
inline constexpr const char* kKallaVal[] = { "C OUT", "A OUT", "B OUT", "A+B OUT" };
inline constexpr const char* kKabelVal[] = { "-", "STEP IN", "START/STOP IN" };

constexpr ParamPost flyttal (const char* id, const char* namn, float max, float def, Falt f = {},
                             Text text = Text::plain)
{
    ParamPost p;
    p.id = id;
    p.namn = namn;
    p.slag = Slag::flyttal;
    p.max = max;
    p.def = def;
    p.text = text;
    p.falt = f;
    return p;
}

constexpr ParamPost brytare (const char* id, const char* namn, bool def, Falt f = {})
{
    auto p = flyttal (id, namn, 1.0f, def ? 1.0f : 0.0f, f);
    p.slag = Slag::brytare;
    return p;
}

constexpr ParamPost heltal (const char* id, const char* namn, int min, int max, int def, Falt f = {})
{
    auto p = flyttal (id, namn, (float) max, (float) def, f);
    p.slag = Slag::heltal;
    p.min = (float) min;
    return p;
}

// A choice whose texts read the same in both languages, or its Swedish and English texts.
template <std::size_t N>
constexpr ParamPost val (const char* id, const char* namn, const char* const (&sv)[N], const char* const (&en)[N],
                         int def, Falt f = {})
{
    auto p = heltal (id, namn, 0, (int) N - 1, def, f);
    p.slag = Slag::val;
    p.val = { sv, en, (int) N };
    return p;
}
template <std::size_t N>
constexpr ParamPost val (const char* id, const char* namn, const char* const (&texter)[N], int def, Falt f = {})
{
    return val (id, namn, texter, texter, def, f);
}

constexpr ParamPost medText (ParamPost p, Text text)
{
    p.text = text;
    return p;
}
// A parameter added since the learn map carried IDs (kForraListan).
constexpr ParamPost nyare (ParamPost p)
{
    p.version = 3;
    return p;
}

// Where the MIDI learn list files a parameter: the panel's four sections, then the DEEP view's
// pages from djup onwards.
enum class LarSektion : int
{
    klocka,
    rader,
    slapLangd,
    utgangar,
    djup,
    djupNav = djup + (int) Sida::nav
};
constexpr int kLarSektioner = (int) LarSektion::djup + kSidAntal;
// The panel's sections by name; the DEEP view's are its pages'.
inline constexpr const char* kPanelSektion[(int) LarSektion::djup][2] = { { "KLOCKA", "CLOCK" },
                                                                          { "RAD A, B, C", "ROWS A, B, C" },
                                                                          { "SLÄP OCH LÄNGD", "DRAG AND LENGTH" },
                                                                          { "UTGÅNGAR", "OUTPUTS" } };

// How the learn list names a parameter, in the panel's words; a step's number goes between the
// name and its ending.
struct Lar
{
    const char* sv = nullptr;
    const char* en = nullptr;
    LarSektion sektion = LarSektion::klocka;
    const char* svEfter = "";
    const char* enEfter = "";

    constexpr bool finns() const { return sv != nullptr && en != nullptr && *sv != 0 && *en != 0; }
};

// A step's parameter with its ID prefix and its name's texts before and after the number.
struct StegPost
{
    const char* prefix;
    const char* fore;
    const char* efter;
    ParamPost post;
    Lar lar;
};

// A step's row fills the field of its step, if it fills one.
constexpr ParamPost stegPost (const StegPost& s, int steg1)
{
    auto p = s.post;
    p.id = Kort (s.prefix).lagg (steg1);
    p.namn = Kort (s.fore).lagg (steg1).lagg (s.efter);
    p.falt.steg = steg1 - 1;
    return p;
}

inline constexpr StegPost kSteg[kStegFalt] = {
    { "a", "A ", "", flyttal ("", "", 1.0f, 0.5f, { &Panel::a, 0 }, Text::volt), { "A ", "A ", LarSektion::rader } },
    { "b", "B ", "", flyttal ("", "", 1.0f, 0.5f, { &Panel::b, 0 }, Text::volt), { "B ", "B ", LarSektion::rader } },
    { "c", "C ", "", flyttal ("", "", 1.0f, 0.7f, { &Panel::c, 0 }, Text::voltC), { "C ", "C ", LarSektion::rader } },
    { "t", "TRIG ", "", brytare ("", "", false), { "TRIG OUT ", "TRIG OUT ", LarSektion::utgangar, " MIDI", " MIDI" } },
    { "slap",
      "SLAP ",
      "",
      flyttal ("", "", 1.0f, 0.0f, { &Panel::slap, 0 }, Text::slap),
      { "SLÄP ", "DRAG ", LarSektion::slapLangd } },
    { "on",
      "STEG ",
      " PA",
      brytare ("", "", true, { &Panel::on, 0 }),
      { "STEG ", "STEP ", LarSektion::rader, " PÅ", " ON" } },
    { "tid",
      "TID ",
      "",
      flyttal ("", "", 1.0f, 0.5f, { &Panel::tid, 0 }, Text::factor),
      { "TID ", "TIME ", LarSektion::slapLangd } },
    { "k", "KABEL ", "", val ("", "", kKabelVal, 0, { &Panel::k, 0 }), { "KABEL ", "CABLE ", LarSektion::klocka } },
};

struct PanelPost
{
    Param param;
    ParamPost post;
    Lar lar;
};

// The panel's and the MIDI outputs' parameters, in the order of Param.
inline constexpr PanelPost kPanel[] = {
    { Param::mode, val ("mode", "MODE", kModeVal, 1, &Panel::mode), { "MODE", "MODE", LarSektion::klocka } },
    { Param::reset,
      val ("reset", "RESET", kResetVal, 0, &Panel::reset),
      { "RESET-KABEL", "RESET CABLE", LarSektion::klocka } },
    { Param::speed,
      flyttal ("speed", "SPEED", 1.0f, 0.7f, &Panel::speed, Text::speed),
      { "SPEED", "SPEED", LarSektion::klocka } },
    { Param::synk, brytare ("synk", "SYNK", true, &Panel::synk), { "SYNK", "SYNC", LarSektion::klocka } },
    { Param::lin,
      flyttal ("lin", "LINEAR IN", 5.0f, 0.0f, &Panel::lin, Text::voltIn),
      { "LIN IN", "LIN IN", LarSektion::klocka } },
    { Param::x2,
      flyttal ("x2", "x2-VOLT", 5.0f, 0.0f, &Panel::x2, Text::voltIn),
      { "×2 / V", "×2 / V", LarSektion::klocka } },
    { Param::d2,
      flyttal ("d2", "/2-VOLT", 5.0f, 0.0f, &Panel::d2, Text::voltIn),
      { "×½ / V", "×½ / V", LarSektion::klocka } },
    { Param::ctill,
      val ("ctill", "C OUT TILL", kCtillVal, kCtillEn, 0, &Panel::ctill),
      { "C OUT TILL KLOCKAN", "C OUT TO THE CLOCK", LarSektion::klocka } },
    { Param::duty,
      flyttal ("duty", "DUTY", 1.0f, 0.5f, &Panel::duty, Text::percent),
      { "DUTY", "DUTY", LarSektion::klocka } },
    { Param::portA,
      flyttal ("portA", "PORT-A", 1.0f, 0.0f, &Panel::portA, Text::percent),
      { "PORT-A", "PORT-A", LarSektion::klocka } },
    { Param::portB,
      flyttal ("portB", "PORT-B", 1.0f, 0.0f, &Panel::portB, Text::percent),
      { "PORT-B", "PORT-B", LarSektion::klocka } },
    { Param::range5,
      brytare ("range5", "RANGE 5V", false, &Panel::range5),
      { "RANGE 5V", "RANGE 5V", LarSektion::rader } },
    { Param::vard, brytare ("vard", "FOLJ DAW", true), { "FÖLJ DAW", "FOLLOW DAW", LarSektion::klocka } },
    { Param::midisteg, brytare ("midisteg", "MIDI STEG", false), { "MIDI STEG", "MIDI STEP", LarSektion::klocka } },
    { Param::slapPa,
      brytare ("slapPa", "SLAP PA", false, &Panel::slapPa),
      { "SLÄP PÅ", "DRAG ON", LarSektion::slapLangd } },
    { Param::vaxelB,
      val ("vaxelB", "VAXEL B", kVaxelVal, kVaxelEn, 0, &Panel::vaxelB),
      { "VÄXEL B", "GEAR B", LarSektion::slapLangd } },
    { Param::vaxelC,
      val ("vaxelC", "VAXEL C", kVaxelVal, kVaxelEn, 0, &Panel::vaxelC),
      { "VÄXEL C", "GEAR C", LarSektion::slapLangd } },
    { Param::langdB,
      heltal ("langdB", "LANGD B", 1, 12, 12, &Panel::langdB),
      { "LÄNGD B", "LENGTH B", LarSektion::slapLangd } },
    { Param::langdC,
      heltal ("langdC", "LANGD C", 1, 12, 12, &Panel::langdC),
      { "LÄNGD C", "LENGTH C", LarSektion::slapLangd } },
    { Param::nav, brytare ("nav", "NAV", false), { "NAV", "NAV", LarSektion::djupNav } },
    { Param::tidPa, brytare ("tidPa", "TID PA", false, &Panel::tidPa), { "TID PÅ", "TIME ON", LarSektion::slapLangd } },
    { Param::tidLas,
      brytare ("tidLas", "LAS TAKT", true, &Panel::tidLas),
      { "LÅS TAKT", "LOCK BAR", LarSektion::slapLangd } },
    { Param::kryp,
      flyttal ("kryp", "KRYP", 1.0f, 0.0f, &Panel::kryp, Text::percent),
      { "KRYP", "CREEP", LarSektion::rader } },
    { Param::kall,
      flyttal ("kall", "KALLSTART", 1.0f, 0.0f, &Panel::kall, Text::percent),
      { "KALLSTART", "COLD START", LarSektion::rader } },
    { Param::destA, val ("destA", "A UT", kUtVal, kUtEn, 1), { "A UT", "A OUT", LarSektion::utgangar } },
    { Param::ccA, heltal ("ccA", "A CC", 0, 127, 1), { "A CC", "A CC", LarSektion::utgangar } },
    { Param::destB, val ("destB", "B UT", kUtVal, kUtEn, 2), { "B UT", "B OUT", LarSektion::utgangar } },
    { Param::ccB, heltal ("ccB", "B CC", 0, 127, 74), { "B CC", "B CC", LarSektion::utgangar } },
    { Param::destC, val ("destC", "C UT", kUtVal, kUtEn, 4), { "C UT", "C OUT", LarSektion::utgangar } },
    { Param::ccC, heltal ("ccC", "C CC", 0, 127, 71), { "C CC", "C CC", LarSektion::utgangar } },
    { Param::destAB, val ("destAB", "AB UT", kUtVal, kUtEn, 0), { "A+B UT", "A+B OUT", LarSektion::utgangar } },
    { Param::ccAB, heltal ("ccAB", "AB CC", 0, 127, 16), { "A+B CC", "A+B CC", LarSektion::utgangar } },
    { Param::grund,
      medText (heltal ("grund", "GRUNDTON", 24, 96, 48), Text::ton),
      { "GRUNDTON", "ROOT NOTE", LarSektion::utgangar } },
    { Param::kanal, heltal ("kanal", "MIDI-KANAL", 1, 16, 1), { "KANAL", "CHANNEL", LarSektion::utgangar } },
    { Param::trignot,
      medText (heltal ("trignot", "TRIG-TON", 0, 115, 36), Text::ton),
      { "TRIG-TON", "TRIG NOTE", LarSektion::utgangar } },
    { Param::trigkanal,
      heltal ("trigkanal", "TRIG-KANAL", 1, 16, 10),
      { "TRIG-KANAL", "TRIG CHANNEL", LarSektion::utgangar } },
    { Param::clockSource,
      val ("clockSource", "CLOCK SOURCE", kKallaVal, 0, &Panel::clockSource),
      { "KLOCKKÄLLA", "CLOCK SOURCE", LarSektion::klocka } },
    { Param::keyboard, brytare ("keyboard", "KEY TRANSPOSE", false), { "KEY", "KEY", LarSektion::utgangar } },
    { Param::multi, brytare ("multi", "MULTIPLE TRIG", false), { "M.TRIG", "M.TRIG", LarSektion::klocka } },
    { Param::pulseNote,
      heltal ("pulseNote", "MULTIPLE TRIG NOTE", 0, 127, 60),
      { "M.TRIG-TON", "M.TRIG NOTE", LarSektion::klocka } },
    { Param::gateC, brytare ("gateC", "C DUTY", false), { "C DUTY", "C DUTY", LarSektion::klocka } },
    { Param::fine,
      brytare ("fine", "A+B FINE", false, &Panel::fine),
      { "A+B FINE", "A+B FINE", LarSektion::utgangar } },
    { Param::clockDepth,
      flyttal ("clockDepth", "CLOCK DEPTH", 1.0f, 1.0f, &Panel::clockDepth, Text::percent),
      { "CV %", "CV %", LarSektion::klocka } },
};
constexpr bool iOrdning()
{
    for (std::size_t i = 0; i < std::size (kPanel); ++i)
        if (nr (kPanel[i].param) != nr (Param::mode) + (int) i)
            return false;
    return std::size (kPanel) == kForstaDeep - kStegAntal * kStegFalt;
}
static_assert (iOrdning(), "one entry for each name, in the order of the names");

// The editor attaches by ID and the learn list shows both names: none may be missing.
constexpr bool allaBeskrivna()
{
    for (const auto& p : kPanel)
        if (p.post.id.langd() == 0 || p.post.namn.langd() == 0 || ! p.lar.finns())
            return false;
    for (const auto& s : kSteg)
        if (! s.lar.finns())
            return false;
    return true;
}
static_assert (allaBeskrivna(), "every panel entry needs its ID, its name and its learn names");

constexpr std::array<ParamPost, kParamAntal> bygg()
{
    std::array<ParamPost, kParamAntal> t {};
    for (int s = 1; s <= kStegAntal; ++s)
        for (int f = 0; f < kStegFalt; ++f)
            t[(std::size_t) nr (steg (StegFalt (f), s))] = stegPost (kSteg[f], s);
    for (std::size_t i = 0; i < std::size (kPanel); ++i)
        t[(std::size_t) nr (kPanel[i].param)] = kPanel[i].post;
    for (int m = 0; m < kDeepAntal; ++m)
    {
        const auto s = spec (m);
        auto p = heltal ("tv2_", s.en, s.min, s.max, s.def);
        if (s.val.antal > 0)
        {
            p.slag = Slag::val;
            p.val = s.val;
        }
        else if (s.min == 0 && s.max == 1)
            p.text = Text::paAv;
        p.id.lagg (m);
        p.namn.lagg (" ").lagg (m);
        p.version = m < kForraDeep ? 2 : 3;
        t[(std::size_t) nr (deep (m))] = p;
    }
    return t;
}
} // namespace tabell

inline constexpr std::array<ParamPost, kParamAntal> kParamTabell = tabell::bygg();

// A saved state without IDs names its learned parameters by places in this list.
constexpr bool iForraListan (int i)
{
    return kParamTabell[(std::size_t) i].version <= 2;
}
constexpr int forraAntal()
{
    int n = 0;
    for (int i = 0; i < kParamAntal; ++i)
        n += iForraListan (i) ? 1 : 0;
    return n;
}
static_assert (forraAntal() == kForraAntal, "a parameter added since takes version 3");
constexpr std::array<int, kForraAntal> forraListan()
{
    std::array<int, kForraAntal> t {};
    std::size_t n = 0;
    for (int i = 0; i < kParamAntal; ++i)
        if (iForraListan (i))
            t[n++] = i;
    return t;
}
inline constexpr std::array<int, kForraAntal> kForraListan = forraListan();

// Every parameter's ID, made once per process: a copy is a reference count, not an allocation.
const juce::String& paramId (Param p);

// What a value's text depends on besides the value; hosts read English.
struct TextLage
{
    bool range5 = kParamTabell[(std::size_t) nr (Param::range5)].def > 0.5f;
    bool synk = kParamTabell[(std::size_t) nr (Param::synk)].def > 0.5f;
    bool engelska = true;
};
// A plain value's text as the panel and hosts show it.
juce::String vardeText (Param p, float plain, const TextLage& lage);
// The plain value a text names, read as vardeText writes it (a choice in either language, a bare
// number for any kind); nothing for a text it cannot read.
std::optional<float> vardeFranText (Param p, const juce::String& text, const TextLage& lage);

// The whole row that step parameter I fills one step of.
template <std::size_t I, typename P>
constexpr auto& radAv (P& panel)
{
    constexpr Falt f = kParamTabell[I].falt;
    static_assert (f.arRad());
    if constexpr (f.flyttalRad != nullptr)
        return panel.*(f.flyttalRad);
    else if constexpr (f.brytareRad != nullptr)
        return panel.*(f.brytareRad);
    else
        return panel.*(f.heltalRad);
}

// The panel field parameter I fills, as a reference of the field's own type.
template <std::size_t I, typename P>
constexpr auto& faltAv (P& panel)
{
    constexpr Falt f = kParamTabell[I].falt;
    static_assert (f.finns());
    if constexpr (f.arRad())
        return radAv<I> (panel)[f.steg];
    else if constexpr (f.flyttal != nullptr)
        return panel.*(f.flyttal);
    else if constexpr (f.brytare != nullptr)
        return panel.*(f.brytare);
    else
        return panel.*(f.heltal);
}

// Calls f with std::integral_constant<std::size_t, I> for every parameter I that fills a panel
// field: unrolled, so that each call compiles to plain loads and stores. In runs of 32, as a fold
// over all 320 at once nests deeper than clang allows.
template <std::size_t B, typename F, std::size_t... I>
constexpr void varjeFalt (F& f, std::index_sequence<I...>)
{
    (
        [&f] {
            if constexpr (B + I < kParamAntal && kParamTabell[B + I].falt.finns())
                f (std::integral_constant<std::size_t, B + I> {});
        }(),
        ...);
}

template <typename F, std::size_t... R>
constexpr void varjeFalt (F&& f, std::index_sequence<R...>)
{
    (varjeFalt<R * 32> (f, std::make_index_sequence<32> {}), ...);
}

template <typename F>
constexpr void varjeFalt (F&& f)
{
    varjeFalt (f, std::make_index_sequence<(kParamAntal + 31) / 32> {});
}

constexpr bool panelBorjarVidStandard()
{
    const Panel p {};
    bool lika = true;
    varjeFalt ([&p, &lika] (auto i) {
        constexpr std::size_t I = decltype (i)::value;
        const float v = (float) faltAv<I> (p), def = kParamTabell[I].def;
        lika = lika && ! (v < def || def < v);
    });
    return lika;
}
static_assert (panelBorjarVidStandard(), "a panel field starts at its parameter's default");
} // namespace torvo
