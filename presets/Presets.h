#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace torvo
{
constexpr int kPresetBankSize = 1024;

// One preset as the parameters see it. Default construction gives the empty entry: every
// step on at nominal length, everything else zero, so an unfilled slot plays a plain row.
struct Preset
{
    const char* category = nullptr; // null only in an empty entry
    std::string name;
    int32_t mode = 0;       // 0..5 = modes a..f
    int32_t reset = 0;      // 0 none, n = loop of n - 1 steps
    int32_t speedIndex = 0; // SYNK division 0..7
    float duty = 0.0f;
    float portA = 0.0f;
    float portB = 0.0f;
    int32_t vaxelB = 0; // gear index 0..8, 0 = locked
    int32_t langdB = 0;
    int32_t vaxelC = 0;
    int32_t langdC = 0;
    int32_t aSemitones[12] {}; // -12..12 from the root; 15 occurs and is clamped when applied
    float b[12] {};
    float c[12] {};
    float slap[12] {};
    int32_t skipStep = 0;    // step 1..12 cabled to STEP IN, 0 none
    uint16_t onMask = 0xFFF; // bit i = step i + 1 plays
    float tid[12] { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    float kryp = 0.0f;
    float kall = 0.0f;
    int32_t ctill = 0; // 0 none, 1 LIN IN, 2 x2-VOLT, 3 /2-VOLT
};

// The whole bank, by reference to a fixed array so callers get the size with the data.
// Entries 0..31 are the factory presets. The first call builds it (thread-safe static
// initialisation, so a concurrent first call waits); afterwards it is immutable and may be
// read from any thread, audio thread included, without a lock. Only the names and browsing
// need it, so a processor does not build it: never call it for the first time from the
// audio thread, building allocates.
const std::array<Preset, kPresetBankSize>& presets();

// Entry 0..1023 as the bank holds it but without its name, made on the spot from the tables:
// no bank, no allocation, so a program change may use it on any thread. Outside 0..1023 the
// empty entry.
Preset bankPost (int index);

// "category · name" for 0..1023 (an empty category for an empty entry), else an empty text.
std::string programText (int index);

// The category as browsers show it: spellings that differ only in the case of their letters
// read as the first of them in the bank. Empty outside 0..1023.
const char* kategori (int index);
} // namespace torvo
