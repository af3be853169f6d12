#pragma once

// Where each deep setting sits among the 181; its parameter is "tv2_" and that index,
// so the order is fixed by hosts' saved sessions and never changes.
namespace torvo::djup
{
// A run of settings with one meaning, one per step, output, slot or section; a module's field
// recurs every avstand settings.
struct Grupp
{
    int forsta, antal, avstand = 1;
    constexpr int operator[] (int i) const { return forsta + i * avstand; }
    constexpr int sista() const { return (*this)[antal - 1]; }
    constexpr bool har (int m) const { return m >= forsta && m <= sista() && (m - forsta) % avstand == 0; }
    // The run of n that starts where this one ends.
    constexpr Grupp nasta (int n) const { return { forsta + antal, n }; }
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
constexpr Grupp studs = chans.nasta (12);
constexpr Grupp vartVarv = studs.nasta (12);
constexpr Grupp sparr = vartVarv.nasta (12);
constexpr Grupp stegKanal = sparr.nasta (12);
// Per pitch class C..B: in the custom scale, and its tuning.
constexpr Grupp egenTon = stegKanal.nasta (12);
constexpr Grupp cent = egenTon.nasta (12);
// Per output A, B, C, AB.
constexpr Grupp utKanal = cent.nasta (4);
constexpr Grupp extraCc = utKanal.nasta (4);
constexpr Grupp ccFormat = extraCc.nasta (4);
constexpr Grupp nrpn = ccFormat.nasta (4);
// The memory each of the eight chain slots plays.
constexpr Grupp kedjeplats = nrpn.nasta (8);
// The action for each song section, in the follower's order after "none".
constexpr Grupp navSektion = kedjeplats.nasta (6);
// Six modules of five settings each.
struct Modul
{
    int in1, in2, typ, ut, djup;
};
constexpr int modulFalt = 5;
constexpr Grupp moduler = navSektion.nasta (6 * modulFalt);
constexpr Modul modul (int j)
{
    const int m = moduler.forsta + modulFalt * j;
    return { m, m + 1, m + 2, m + 3, m + 4 };
}

constexpr int dawRutnat = moduler.forsta + moduler.antal;
constexpr int maxNot = dawRutnat + 1;
constexpr int baraANoter = maxNot + 1;
constexpr int antal = baraANoter + 1;
} // namespace torvo::djup
