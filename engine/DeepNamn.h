#pragma once

// Where each deep setting sits among the 181; its parameter is "tv2_" and that index,
// so the order is fixed by hosts' saved sessions and never changes.
namespace torvo::djup
{
// A run of settings with one meaning, one per step, output, slot or section.
struct Grupp
{
    int forsta, antal;
    constexpr int operator[] (int i) const { return forsta + i; }
    constexpr int sista() const { return forsta + antal - 1; }
    constexpr bool har (int m) const { return m >= forsta && m < forsta + antal; }
};

enum : int
{
    riktning,
    tyngd,
    flyttaA,
    flyttaB,
    flyttaC,
    mutation,
    glapp,
    troghet,
    slitage,
    magnetism,
    smitta,
    torvbrott,
    svanghjul,
    minnesfel,
    aterfodelse,
    fro,
    skala,
    tonart,
    ackordA,
    foljAckord,
    mikrotoner,
    lfo1Steg,
    lfo2Steg,
    klockaIn,
    klockaUt,
    spelaIn,
    minne,
    mot,
    morph,
    kedja,
    takter,
    variation,
    utseende,
    tra,
    fastAntal
};

// Per step 1..12, index 0..11.
constexpr Grupp chans { fastAntal, 12 };
constexpr Grupp studs { chans.forsta + 12, 12 };
constexpr Grupp vartVarv { studs.forsta + 12, 12 };
constexpr Grupp sparr { vartVarv.forsta + 12, 12 };
constexpr Grupp stegKanal { sparr.forsta + 12, 12 };
// Per pitch class C..B: in the custom scale, and its tuning.
constexpr Grupp egenTon { stegKanal.forsta + 12, 12 };
constexpr Grupp cent { egenTon.forsta + 12, 12 };
// Per output A, B, C, AB.
constexpr Grupp utKanal { cent.forsta + 12, 4 };
constexpr Grupp extraCc { utKanal.forsta + 4, 4 };
constexpr Grupp ccFormat { extraCc.forsta + 4, 4 };
constexpr Grupp nrpn { ccFormat.forsta + 4, 4 };
// The memory each of the eight chain slots plays.
constexpr Grupp kedjeplats { nrpn.forsta + 4, 8 };
// The action for each song section, in the follower's order after "none".
constexpr Grupp navSektion { kedjeplats.forsta + 8, 6 };
// Six modules of five settings each.
constexpr Grupp moduler { navSektion.forsta + 6, 30 };

struct Modul
{
    int in1, in2, typ, ut, djup;
};
constexpr Modul modul (int j)
{
    const int m = moduler.forsta + 5 * j;
    return { m, m + 1, m + 2, m + 3, m + 4 };
}
constexpr int modulFalt = 5;

constexpr int dawRutnat = moduler.forsta + moduler.antal;
constexpr int maxNot = dawRutnat + 1;
constexpr int baraANoter = maxNot + 1;
constexpr int antal = baraANoter + 1;
} // namespace torvo::djup
