#pragma once

#include <cstdint>

// The codes the panel and the deep settings store, by name, and the limits a block is held to.
namespace torvo
{
// What a mode does with the clock: the mode modulo 3.
enum class Korsatt
{
    stegvis, // a, d: only STEP moves it
    lopande, // b, e: runs until stopped, wrapping at the end
    engang   // c, f: one pass, then back to the first step
};
constexpr Korsatt korsatt (int mode)
{
    return (Korsatt) (mode % 3);
}
// Modes d, e, f play rows A and B in series, as one row of 24 steps.
constexpr bool enRad (int mode)
{
    return mode >= 3;
}
constexpr int radLangd (int mode)
{
    return enRad (mode) ? 24 : 12;
}
// Steps in a pass: up to the column patched to RESET IN, else the whole row.
constexpr int loopLength (int mode, int reset)
{
    return reset >= 2 ? reset - 1 : radLangd (mode);
}

// Where a step's trigger cable is patched.
enum Kabel : int
{
    kabelIngen = 0,
    kabelStegIn = 1,      // the step is passed over
    kabelStartStoppIn = 2 // the sequence stops on reaching it
};

// Where a module sends its value: its "Out" choice, and the index into MidiEngine::mod.
enum ModMal : int
{
    malAv,
    malTon,
    malAnslag,
    malChans,
    malStuds,
    malKlocka,
    malPulsbredd,
    malCcA,
    malCcB,
    kModMalAntal
};

// A step ends once its phase is this near 1: a rate that divides the step evenly must not
// lose a sample to the rounding of the sum of its increments.
inline constexpr double kFasSlut = 0.9999999999;

// Past this many events in one block the rest of it is silenced, so the host's buffer holds.
inline constexpr int kMaxEventsPerBlock = 1900;
// What the sample that reaches the cap can add past it, with room to spare: a change of memory
// at its bar releasing everything (at most 26 events), one tick (nine slots ending and
// re-striking, notes released and replaced, nine note-ons with four bends, portamento, four
// outputs of NRPN with their extra controllers: under 80), and the release after it (26).
inline constexpr int kMestPerSampel = 192;
// The output buffer's storage, reserved before the first block.
inline constexpr int kReserveBytes = 24576;
// A MIDI buffer keeps each three-byte event after its time and its size.
inline constexpr int kBytePerHandelse = (int) (sizeof (int32_t) + sizeof (uint16_t) + 3);
static_assert ((kMaxEventsPerBlock + kMestPerSampel) * kBytePerHandelse <= kReserveBytes,
               "a capped block must fit the reserved output, or the host's buffer grows on the audio thread");
} // namespace torvo
