/*
 * Computes the 1024 entries of the preset bank from small constant tables. An index falls into one
 * of three ranges: 32 hand-set factory rows, 256 themed entries that cross a theme with a form,
 * and 736 family entries that take a themed one and overwrite much of it. bankPost works out a
 * single entry from its index alone and leaves the name unset; presets() keeps a full copy with
 * names, built on first use, and the category and program texts are read from that copy. The
 * generators use no random source, so an index gives the same entry each time.
 */
#include "presets/Presets.h"

#include "engine/Motor.h"
#include "engine/ParamTabell.h"

#include <cctype>
#include <cmath>
#include <initializer_list>

namespace torvo
{
namespace
{
constexpr int kSteps = 12;
constexpr int kFactoryCount = 32;
constexpr int kThemeCount = 16;
constexpr int kFormCount = 16;
constexpr int kFamilyCount = 23;
constexpr int kFamilyWidth = 32;
constexpr int kThemedStart = kFactoryCount;
// The ranges lie end to end: factory 0 to 31, themed 32 to 287, family 288 to 1023. A row added to
// any table moves every later index, and with it the program numbers that hosts and saved states
// may hold.
constexpr int kFamilyStart = kThemedStart + kThemeCount * kFormCount;
static_assert (kFamilyStart + kFamilyCount * kFamilyWidth == kPresetBankSize, "the bank must come out exactly full");

using Row = std::array<float, kSteps>;

// The tables below keep the panel's own names for divisions and gears, so each row reads
// like the panel it was set up on; the panel's lists turn the names into parameter indices.

constexpr bool sameText (const char* a, const char* b)
{
    // Stops at the first difference or at the end of a. The final comparison is then true only if
    // both texts ended together, so a name that is merely the start of another does not match.
    while (*a != '\0' && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a == *b;
}

template <size_t N>
constexpr int32_t indexOf (const char* const (&names)[N], const char* name)
{
    for (size_t i = 0; i < N; ++i)
        if (sameText (names[i], name))
            return static_cast<int32_t> (i);
    // No match gives -1, which allNamesKnown turns into a build error for the names in the tables.
    return -1;
}

constexpr int32_t speedIndex (const char* name)
{
    return indexOf (kSynkNamn, name);
}
constexpr int32_t gearIndex (const char* name)
{
    return indexOf (tabell::kVaxelVal, name);
}

// C++ % keeps the dividend's sign; the negative strides need the non-negative remainder.
int mod (int x, int n)
{
    // n must be positive. For example -1 % 12 is -1 in C++, and adding 12 gives 11, the last place
    // in a row.
    const int r = x % n;
    return r < 0 ? r + n : r;
}

float clampf (float x, float lo, float hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}
int32_t clampi (int32_t x, int32_t lo, int32_t hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

//==============================================================================
enum RowId
{
    kDash,
    kB1,
    kB2,
    kB3,
    kC1,
    kC2,
    kC3,
    kC4,
    kC5,
    kC6,
    kC7,
    kS1,
    kS2,
    kS3,
    // Sizes the table in namedRow, so it has to stay last.
    kRowIdCount
};

// Repeats the cycle until the twelve places are filled and cuts it off there: four values go in
// three times, a single value gives a flat row. The list must not be empty, since the index would
// then never advance.
Row repeated (std::initializer_list<float> cycle)
{
    Row r {};
    size_t i = 0;
    while (i < r.size())
        for (float v : cycle)
            if (i < r.size())
                r[i++] = v;
    return r;
}

// The rows are built once, on the first call, and live until the program ends, so the reference
// stays valid. The language lets only one thread build them while others wait.
const Row& namedRow (RowId id)
{
    static const std::array<Row, kRowIdCount> rows = [] {
        std::array<Row, kRowIdCount> t {};
        // All zeros: used as the drag row it leaves every slap value at 0, so applyPreset writes
        // slapPa as off.
        t[kDash] = Row {};
        t[kB1] = { 0.3f, 0.45f, 0.62f, 0.75f, 0.62f, 0.45f, 0.3f, 0.22f, 0.35f, 0.55f, 0.7f, 0.5f };
        // A straight rise from 0.15 on the first step to 0.15 + 0.07 * 11 = 0.92 on the last.
        for (int i = 0; i < kSteps; ++i)
            t[kB2][static_cast<size_t> (i)] = 0.15f + 0.07f * static_cast<float> (i);
        t[kB3] = repeated ({ 0.5f });
        t[kC1] = repeated ({ 1.0f, 0.45f, 0.6f, 0.45f });
        t[kC2] = repeated ({ 1.0f, 0.4f, 0.55f });
        t[kC3] = repeated ({ 0.5f });
        t[kC4] = { 1.0f, 0.2f, 0.7f, 0.2f, 0.5f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f };
        t[kC5] = { 1.0f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 1.0f, 0.2f, 0.2f, 0.2f, 0.5f, 0.2f };
        t[kC6] = { 1.0f, 0.3f, 0.3f, 0.9f, 0.3f, 0.3f, 0.9f, 0.3f, 0.3f, 0.9f, 0.3f, 0.3f };
        t[kC7] = { 1.0f, 0.1f, 0.6f, 0.1f, 1.0f, 0.1f, 0.1f, 0.6f, 0.1f, 1.0f, 0.1f, 0.1f };
        t[kS1] = { 0.0f, 0.25f, 0.0f, 0.45f, 0.0f, 0.2f, 0.0f, 0.55f, 0.0f, 0.25f, 0.0f, 0.4f };
        t[kS2] = { 0.0f, 0.0f, 0.6f, 0.0f, 0.0f, 0.3f, 0.0f, 0.0f, 0.7f, 0.0f, 0.2f, 0.0f };
        t[kS3] = { 0.0f, 0.15f, 0.1f, 0.3f, 0.0f, 0.15f, 0.1f, 0.35f, 0.0f, 0.2f, 0.1f, 0.3f };
        return t;
    }();
    return rows[static_cast<size_t> (id)];
}

// One factory entry as typed in the table. The mode is a letter from a to f, notes are in
// semitones, and the value rows are referred to by RowId so that many entries can share them.
// stepIn becomes the entry's skipStep: a step number from 1, or 0 for none.
struct FactoryRow
{
    const char* category;
    const char* name;
    char mode;
    int32_t reset;
    const char* speed;
    float duty, portA, portB;
    const char* vaxelB;
    int32_t langdB;
    const char* vaxelC;
    int32_t langdC;
    int32_t stepIn;
    int32_t a[kSteps];
    RowId b, c, drag;
};

// clang-format off
constexpr FactoryRow kFactory[kFactoryCount] = {
    { "MINIMAL", "Dimmaig tegel",       'b',  9, "1/16",  0.35f, 0.0f,  0.2f,  "3:4",  5, "LÅST", 12, 0, { 0, 0, 7, 0, 0, 3, 0, 10, 0, 0, 5, 0 },        kB1, kC1, kS1 },
    { "MINIMAL", "Perlon-häng",         'b',  8, "1/16",  0.25f, 0.0f,  0.3f,  "2:3",  7, "LÅST", 12, 0, { 0, 12, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0 },       kB2, kC2, kS2 },
    { "MINIMAL", "Glapp i torvon",      'b',  0, "1/16",  0.3f,  0.1f,  0.0f,  "3:4",  9, "3:4",   5, 4, { 0, 0, 0, 3, 0, 0, 5, 0, 0, 0, 3, 7 },        kB1, kC1, kS3 },
    { "MINIMAL", "Klick och tystnad",   'b',  6, "1/16T", 0.15f, 0.0f,  0.0f,  "LÅST", 12, "LÅST", 12, 0, { 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0 },       kB3, kC4, kS2 },
    { "MINIMAL", "Källarvalv",          'b', 11, "1/16",  0.45f, 0.2f,  0.4f,  "4:3",  4, "LÅST", 12, 0, { 0, -5, 0, -2, 0, -5, 0, 0, -7, 0, -2, 0 },    kB2, kC1, kS1 },
    { "MINIMAL", "Mikroskiften",        'b',  0, "1/16",  0.3f,  0.0f,  0.1f,  "5:4", 11, "1:2",   7, 0, { 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 5, 0 },        kB1, kC2, kS3 },
    { "MINIMAL", "Båtvarvet 4:00",      'b', 10, "1/16",  0.4f,  0.15f, 0.3f,  "3:4",  6, "2:3",   8, 0, { 0, 0, 7, 0, 10, 0, 0, 7, 0, 12, 0, 0 },      kB1, kC1, kS1 },
    { "MINIMAL", "Ett snäpp i taget",   'a',  0, "1/16",  0.5f,  0.0f,  0.0f,  "LÅST", 12, "LÅST", 12, 0, { 0, 2, 3, 5, 7, 8, 10, 12, 10, 8, 7, 5 },     kB2, kC3, kDash },
    { "TECHNO",  "Rullande bas",        'b',  9, "1/16",  0.55f, 0.0f,  0.25f, "3:4",  5, "LÅST", 12, 0, { 0, 0, 12, 0, 0, 0, 10, 0, 0, 12, 0, 7 },     kB1, kC1, kDash },
    { "TECHNO",  "Drumcode 1997",       'b',  0, "1/16",  0.5f,  0.0f,  0.2f,  "LÅST", 12, "LÅST", 12, 0, { 0, 0, 0, 0, 3, 0, 0, 0, 5, 0, 3, 0 },        kB2, kC1, kDash },
    { "TECHNO",  "Hypnos 3:4",          'b',  0, "1/16",  0.45f, 0.1f,  0.3f,  "3:4", 12, "LÅST", 12, 0, { 0, 7, 0, 3, 0, 7, 0, 10, 0, 7, 0, 3 },       kB1, kC2, kDash },
    { "TECHNO",  "Filtret som vandrar", 'b',  7, "1/16",  0.5f,  0.0f,  0.5f,  "5:4",  9, "LÅST", 12, 0, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },        kB2, kC1, kDash },
    { "TECHNO",  "Stålpressen",         'b',  0, "1/16",  0.7f,  0.0f,  0.0f,  "LÅST", 12, "2:3",   9, 0, { 0, -12, 0, 0, -12, 0, 0, 0, -12, 0, 0, 0 },  kB1, kC1, kDash },
    { "TECHNO",  "Sodium",              'b', 11, "1/16",  0.4f,  0.25f, 0.3f,  "2:3",  7, "LÅST", 12, 0, { 0, 3, 7, 10, 7, 3, 0, 3, 7, 10, 12, 10 },    kB1, kC2, kDash },
    { "TECHNO",  "Tunnelbana",          'e',  0, "1/16",  0.5f,  0.0f,  0.2f,  "LÅST", 12, "3:4",  10, 0, { 0, 0, 5, 0, 0, 7, 0, 0, 5, 0, 3, 0 },        kB2, kC1, kS3 },
    { "TECHNO",  "Peak 05:30",          'b',  0, "1/32",  0.5f,  0.0f,  0.3f,  "5:4", 12, "LÅST", 12, 0, { 0, 0, 12, 0, 0, 12, 0, 0, 12, 0, 10, 12 },   kB2, kC1, kDash },
    { "ELECTRO", "Miami 808",           'b',  0, "1/16",  0.6f,  0.0f,  0.2f,  "LÅST", 12, "LÅST", 12, 0, { 0, 0, -5, 0, 0, 0, 3, 0, -5, 0, 0, 0 },      kB1, kC5, kDash },
    { "ELECTRO", "E Reddi Rolling",     'b',  9, "1/16",  0.55f, 0.2f,  0.25f, "3:4",  5, "LÅST", 12, 0, { 0, 0, 12, 0, 10, 0, 7, 0, 0, 3, 0, 5 },      kB1, kC1, kDash },
    { "ELECTRO", "Robotlinje",          'e',  0, "1/16",  0.7f,  0.3f,  0.2f,  "LÅST", 12, "LÅST", 12, 0, { 0, 3, 7, 10, 12, 10, 7, 3, 0, -2, 0, 3 },    kB2, kC1, kDash },
    { "ELECTRO", "Breakdance",          'b',  0, "1/16",  0.45f, 0.0f,  0.3f,  "LÅST", 12, "LÅST", 12, 0, { 0, 0, 0, 7, 0, 0, 5, 0, 0, 3, 0, 0 },        kB1, kC6, kDash },
    { "ELECTRO", "Kraftverk",           'b',  0, "1/16",  0.5f,  0.0f,  0.0f,  "LÅST", 12, "LÅST", 12, 0, { 0, 12, 7, 12, 0, 12, 7, 12, 3, 15, 10, 15 }, kB3, kC1, kDash },
    { "ELECTRO", "Snubblande klocka",   'b',  0, "1/16",  0.5f,  0.0f,  0.2f,  "LÅST", 12, "LÅST", 12, 0, { 0, 0, 7, 0, 3, 0, 0, 5, 0, 7, 0, 3 },        kB1, kC7, kDash },
    { "ELECTRO", "Detroit 4 AM",        'b',  8, "1/16",  0.45f, 0.15f, 0.35f, "2:3",  7, "LÅST", 12, 0, { 0, 3, 0, 7, 0, 10, 0, 7, 0, 0, 0, 0 },       kB2, kC2, kS3 },
    { "ELECTRO", "Cyberbas",            'b',  0, "1/16T", 0.6f,  0.1f,  0.2f,  "3:4", 12, "LÅST", 12, 0, { 0, 0, 12, 0, 0, 10, 0, 0, 7, 0, 5, 0 },      kB1, kC2, kDash },
    { "TQ-77",   "12 steg rakt",        'b',  0, "1/16",  0.5f,  0.0f,  0.0f,  "LÅST", 12, "LÅST", 12, 0, { 0, 3, 5, 7, 10, 12, 10, 7, 5, 3, 0, -2 },    kB3, kC3, kDash },
    { "TQ-77",   "8 steg (kabel 9)",    'b',  9, "1/16",  0.5f,  0.0f,  0.0f,  "LÅST", 12, "LÅST", 12, 0, { 0, 0, 7, 0, 3, 0, 10, 0, 0, 0, 0, 0 },       kB1, kC1, kDash },
    { "TQ-77",   "7 mot 4/4",           'b',  8, "1/16",  0.5f,  0.0f,  0.0f,  "LÅST", 12, "LÅST", 12, 0, { 0, 5, 0, 7, 0, 3, 10, 0, 0, 0, 0, 0 },       kB1, kC3, kDash },
    { "TQ-77",   "24 steg i serie",     'e',  0, "1/16",  0.5f,  0.15f, 0.15f, "LÅST", 12, "LÅST", 12, 0, { 0, 2, 3, 5, 7, 8, 10, 12, 10, 8, 7, 5 },     kB3, kC1, kDash },
    { "TQ-77",   "En gång",             'c',  0, "1/8T",  0.6f,  0.2f,  0.0f,  "LÅST", 12, "LÅST", 12, 0, { 12, 10, 7, 5, 3, 0, -2, -5, -7, -9, -10, -12 }, kB2, kC3, kDash },
    { "TQ-77",   "Portamento-glid",     'b',  0, "1/8T",  0.9f,  0.5f,  0.3f,  "LÅST", 12, "LÅST", 12, 0, { 0, 12, 0, 7, 0, 10, 0, 3, 0, 12, 0, 5 },     kB1, kC3, kDash },
    { "TQ-77",   "Manualens exempel",   'b',  0, "1/8T",  0.5f,  0.0f,  0.0f,  "LÅST", 12, "LÅST", 12, 0, { 0, 2, 4, 5, 7, 9, 11, 12, 11, 9, 7, 5 },     kB2, kC3, kDash },
    { "TQ-77",   "Stegat för hand",     'a',  0, "1/16",  0.5f,  0.0f,  0.0f,  "LÅST", 12, "LÅST", 12, 0, { 0, 3, 7, 12, 7, 3, 0, 3, 7, 12, 15, 12 },    kB3, kC3, kDash },
};
// clang-format on

void copyRow (float (&dst)[kSteps], const Row& src)
{
    for (size_t i = 0; i < src.size(); ++i)
        dst[i] = src[i];
}

Preset fromFactoryRow (const FactoryRow& r)
{
    Preset p;
    p.category = r.category;
    // The letter becomes a number counted from 'a', so 'b' gives 1 and 'e' gives 4.
    p.mode = static_cast<int32_t> (r.mode - 'a');
    p.reset = r.reset;
    p.speedIndex = speedIndex (r.speed);
    p.duty = r.duty;
    p.portA = r.portA;
    p.portB = r.portB;
    p.vaxelB = gearIndex (r.vaxelB);
    p.langdB = r.langdB;
    p.vaxelC = gearIndex (r.vaxelC);
    p.langdC = r.langdC;
    p.skipStep = r.stepIn;
    for (int i = 0; i < kSteps; ++i)
        p.aSemitones[i] = r.a[i];
    copyRow (p.b, namedRow (r.b));
    copyRow (p.c, namedRow (r.c));
    copyRow (p.slap, namedRow (r.drag));
    return p; // onMask, tid, kryp, kall and ctill keep the empty entry's values, as every factory row has them
}

//==============================================================================
struct Theme
{
    const char* category;
    const char* name;
    int32_t notes[kSteps];
    int loop;
    const char* speed;
    const char* vaxelB;
    const char* vaxelC;
    float duty, portA;
};

// clang-format off
constexpr Theme kThemes[kThemeCount] = {
    { "HYPNOTIC",     "Spiral",       { 0, 0, 7, 0, 3, 0, 7, 10, 0, 7, 3, 0 },            11, "1/16",  "3:4",  "1:2",  0.46f, 0.06f },
    { "ACID",         "Lacknafta",    { 0, 12, 0, 3, 0, 7, 10, 0, 12, 1, 7, 3 },          8,  "1/16",  "1:1",  "LÅST", 0.7f,  0.28f },
    { "INDUSTRIAL",   "Pressverk",    { 0, -12, 1, 0, 6, -5, 0, -12, 6, 1, 0, 7 },        12, "1/16",  "2:1",  "3:4",  0.19f, 0.0f },
    { "DUB",          "Kopparkabel",  { 0, -5, 7, 10, 2, 0, 5, 7, -5, 2, 0, 10 },         8,  "1/8",   "1:2",  "2:3",  0.32f, 0.11f },
    { "POLYMETER",    "Differential", { 0, 2, 3, 7, 10, 5, 3, 0, 7, 5, 10, 2 },           7,  "1/16",  "4:3",  "2:3",  0.52f, 0.0f },
    { "BASS",         "Bottenplatta", { -12, 0, -12, -5, -12, -9, 0, -12, -2, -5, -12, 0 }, 8, "1/16",  "LÅST", "1:1",  0.62f, 0.09f },
    { "DETROIT",      "Nattlinje",    { 0, 7, 3, 10, 2, 5, 9, 7, 0, 3, 2, 10 },           12, "1/16",  "2:3",  "1:1",  0.41f, 0.04f },
    { "BROKEN",       "Skev axel",    { 0, -12, 7, 0, 10, 7, 3, -5, 0, 5, 2, 7 },         11, "1/16T", "5:4",  "3:2",  0.27f, 0.0f },
    { "GENERATIVE",   "Sporer",       { 0, 2, 7, 9, 4, 7, 2, 12, 9, 4, 0, 7 },            11, "1/8T",  "3:4",  "4:3",  0.83f, 0.19f },
    { "VINTAGE",      "Bakelit",      { 0, 4, 7, 12, 11, 7, 4, 2, 0, -5, 2, 7 },          12, "1/8",   "LÅST", "LÅST", 0.77f, 0.16f },
    { "SERIAL 24",    "Dubbelspår",   { 0, 3, 7, 10, 0, 5, 7, 12, 0, 10, 7, 3 },          12, "1/16",  "LÅST", "3:4",  0.58f, 0.08f },
    { "CLOCK CV",     "Pendeltåg",    { 0, 0, 5, 7, 0, 12, 7, 5, 3, 0, 2, 7 },            12, "1/8T",  "1:1",  "1:2",  0.48f, 0.0f },
    { "DARK AMBIENT", "Djuphamn",     { -12, -5, 0, 1, 7, 0, -5, -10, -12, 5, 1, 0 },     9,  "1/4",   "1:2",  "3:4",  0.95f, 0.48f },
    { "RATCHET",      "Torvkrans",    { 0, 12, 0, 0, 7, 12, 3, 3, 0, 10, 12, 7 },         6,  "1/32",  "2:1",  "2:1",  0.16f, 0.0f },
    { "MODULAR",      "Korskoppling", { 0, 6, 7, 1, 0, 10, 6, 3, 7, 1, 0, -5 },           10, "1/16T", "3:2",  "5:4",  0.3f,  0.23f },
    { "TRANCE",       "Norrsken",     { 0, 7, 12, 3, 7, 10, 0, 7, 12, 5, 10, 7 },         12, "1/16",  "3:4",  "2:3",  0.64f, 0.05f },
};
// clang-format on

// A mistyped division or gear name in the tables would otherwise become a silent wrong index.
constexpr bool allNamesKnown()
{
    // Runs at compile time only. The mode letters are checked as well, since one outside a to f
    // would give a number outside 0 to 5.
    for (const FactoryRow& r : kFactory)
        if (speedIndex (r.speed) < 0 || gearIndex (r.vaxelB) < 0 || gearIndex (r.vaxelC) < 0 || r.mode < 'a'
            || r.mode > 'f')
            return false;
    for (const Theme& t : kThemes)
        if (speedIndex (t.speed) < 0 || gearIndex (t.vaxelB) < 0 || gearIndex (t.vaxelC) < 0)
            return false;
    return true;
}
static_assert (allNamesKnown(), "every division, gear and mode name in the tables must be one the panel has");

// How a themed entry walks through its theme. Step m reads note rotation + m * stride, wrapped to
// twelve. The strides in the table (1, -1, 5 and 7) share no factor with 12, so the walk meets
// each of the twelve places once; a stride of 2 or 3 would repeat some and miss others. accent is
// the distance between accented steps.
struct Form
{
    const char* name;
    int rotation, stride, accent;
    int32_t langdB, langdC;
    // Room for six steps and the closing 0, which the longest lists use up.
    int stepsOff[7]; // 1-based step numbers, 0-terminated
    float drag, swing;
};

// clang-format off
const Form kForms[kFormCount] = {
    { "Original",    0,  1, 4, 12, 12, { 0 },                    0.0f,  0.0f },
    { "Eftertryck",  1,  1, 3,  7,  5, { 2, 5, 8, 11, 0 },       0.22f, 0.0f },
    { "Backgång",    11, -1, 5, 11,  7, { 0 },                    0.0f,  0.12f },
    { "Eko",         2,  1, 4,  5,  3, { 2, 4, 6, 8, 10, 12, 0 }, 0.18f, 0.0f },
    { "Femslag",     4,  5, 5,  5,  7, { 5, 10, 0 },              0.0f,  0.0f },
    { "Skugga",      5, -1, 3,  9,  5, { 3, 4, 6, 7, 10, 11, 0 }, 0.31f, 0.08f },
    { "Dubbelslag",  7,  1, 2,  4,  9, { 4, 7, 10, 0 },           0.12f, 0.0f },
    { "Hjulspår",    3,  7, 3,  7, 11, { 3, 6, 8, 0 },            0.0f,  0.25f },
    { "Omväg",       8, -1, 4,  8,  5, { 5, 0 },                  0.33f, 0.0f },
    { "Spricka",     9,  5, 5,  3,  7, { 3, 6, 8, 11, 0 },        0.0f,  0.34f },
    { "Glöd",        10, 1, 6, 11,  6, { 0 },                    0.08f, 0.1f },
    { "Skärva",      6,  7, 2,  5,  4, { 3, 5, 6, 8, 10, 11, 0 }, 0.42f, 0.0f },
    { "Svänghjul",   1, -1, 3,  6,  7, { 2, 8, 0 },               0.48f, 0.12f },
    { "Rost",        4,  1, 4,  9, 11, { 3, 6, 9, 0 },            0.0f,  0.17f },
    { "Fasfel",      7,  5, 5,  7,  9, { 0 },                    0.15f, 0.23f },
    { "Sista turen", 2, -1, 6, 11,  5, { 4, 7, 0 },               0.07f, 0.06f },
};
// clang-format on

const char* const kFamilies[kFamilyCount] = {
    "Berlin School", "Hypnotic",     "Birmingham", "Detroit",  "Acid",         "Dub",        "Industrial", "EBM",
    "Modular",       "Dark Ambient", "Krautrock",  "Electro",  "Minimal Wave", "Polyrhythm", "Clock Lab",  "Vintage",
    "Live",          "Self Playing", "Rust",       "Nocturne", "Motorik",      "Sub Bass",   "Orbit",
};

// Bit 0 is step 1. The list { 5, 10, 0 } clears bits 4 and 9, which turns 0xFFF into 0xDEF.
uint16_t stepsOn (const Form& f)
{
    unsigned mask = 0xFFFu;
    for (int s : f.stepsOff)
    {
        // The 0 must end the loop before the shift below, which would otherwise be by -1.
        if (s == 0)
            break;
        mask &= ~(1u << (s - 1));
    }
    return static_cast<uint16_t> (mask);
}

// Entry for theme k and form l, both 0 to 15. Most values combine the two directly; the tests on k
// and l give single themes and forms a treatment of their own, and they go by position, so
// reordering either table would hand that treatment to another row.
Preset themed (int k, int l)
{
    const Theme& t = kThemes[k];
    const Form& f = kForms[l];
    Preset p;
    p.category = t.category;
    // The last form is meant to be heard once, so it takes the one-time variant of its mode.
    p.mode = (k == 10 ? 4 : 1) + (l == 15 ? 1 : 0);
    // The reset is the step after the last one played: a loop of 8 gives 9. A loop of 12 needs
    // none and gives 0.
    p.reset = t.loop == kSteps ? 0 : t.loop + 1;
    p.speedIndex = speedIndex (t.speed);
    // The offset follows the form in a cycle of five: 0, 0.04, 0.08, -0.08, -0.04. The clamp
    // matters for extreme themes: 0.95 + 0.08 = 1.03 is held at 0.97.
    p.duty = clampf (t.duty + 0.04f * static_cast<float> (mod (l + 2, 5) - 2), 0.08f, 0.97f);
    p.portA = t.portA;
    p.portB = k == 1 ? 0.04f : 0.07f * static_cast<float> (l % 6);
    p.vaxelB = gearIndex (t.vaxelB);
    p.langdB = f.langdB;
    p.vaxelC = gearIndex (t.vaxelC);
    p.langdC = f.langdC;
    p.onMask = stepsOn (f);
    // Form 8 skips the step before the loop's last one, so a loop of 11 gives step 10. The
    // shortest loop in the table is 6, which keeps the result a valid step number.
    p.skipStep = (l == 8 && k != 10) ? t.loop - 1 : 0;
    // Theme 8 gets more with each form, from 0.18 up to 0.555, while form 13 gives any theme 0.18
    // + 0.325 = 0.505.
    p.kryp = (k == 8 || l == 13) ? 0.18f + 0.025f * static_cast<float> (l) : 0.0f;
    p.kall = (l == 13 || k == 9) ? 0.12f : 0.0f;
    p.ctill = k == 11 ? l % 3 + 1 : 0;

    for (int m = 0; m < kSteps; ++m)
    {
        // Backward forms go below zero here, which is why mod is needed: rotation 1 with stride -1
        // reads places 1, 0, 11, 10 and so on.
        const int idx = mod (f.rotation + m * f.stride, kSteps);
        // g is a sawtooth in twelfths, from 0 to 11/12, that climbs by one, two or three twelfths
        // a step depending on the form.
        const float g = static_cast<float> (mod (k + l + m * (l % 3 + 1), kSteps)) / 12.0f;
        // Folds the sawtooth into a triangle: 0 when g is 0, 1 when g is 0.5, and 1/6 when g is
        // 11/12.
        const float w = 1.0f - std::fabs (2.0f * g - 1.0f);
        const bool accent = m % f.accent == 0;

        // Forms 0, 4, 8 and 12 open on the theme's own first note whatever their rotation.
        p.aSemitones[m] = (m == 0 && l % 4 == 0) ? t.notes[0] : t.notes[idx];

        if (k == 10)
        {
            // Theme 10 fills row b with notes instead of a contour. Each is taken five places
            // further on than the one in the first row, an octave lower on every third step, and
            // turned into a knob value that is held within 0 to 1.
            const int32_t note = t.notes[mod (idx + 5, kSteps)] - (m % 3 == 0 ? 12 : 0);
            p.b[m] = clampf (rattFranHalvtoner (static_cast<float> (note), false), 0.0f, 1.0f);
        }
        else if (k == 1)
            p.b[m] = accent ? 0.96f : 0.18f + 0.46f * g;
        else if (k == 2)
            p.b[m] = m % 2 == 0 ? 0.83f : 0.11f;
        else
            p.b[m] = 0.14f + 0.74f * w;

        p.c[m] = k == 11 ? 0.36f + 0.6f * w : (accent ? 1.0f : 0.32f + 0.4f * g);
        // Drag falls on the even-numbered steps only, since m counts from 0.
        p.slap[m] = m % 2 == 1 ? f.drag : 0.0f;
        // What the first step of each group of three gains, the other two give back in halves, so
        // the three values still add up to 1.5: a swing of 0.34 gives 0.84, 0.33 and 0.33. Without
        // swing each value is exactly 0.5, which applyPreset takes to mean that no step length is
        // set.
        p.tid[m] = m % 3 == 0 ? 0.5f + f.swing : 0.5f - f.swing / 2.0f;
    }
    return p;
}

// A family entry starts from a themed one.
Preset family (int c, int g)
{
    // c is the family, 0 to 22, and g the variant, 0 to 31. Portamento, gears, lengths, drag, step
    // lengths, kryp, kall and ctill stay as the themed entry set them; the three value rows are
    // rewritten in full below.
    Preset p = themed (c % kThemeCount, g % kFormCount);
    p.category = kFamilies[c];
    p.mode = 1;
    p.reset = 0;
    p.skipStep = 0;
    // Steps 1 and 2 always play so every family entry starts audibly, whatever form it borrowed.
    p.onMask = static_cast<uint16_t> (p.onMask | 0x3u);

    // These are bare positions in the same list that speedIndex searches, so they must be changed
    // by hand if that list is reordered. allNamesKnown does not see them.
    if (c == 9)
        p.speedIndex = 2;
    else if (c == 14)
        p.speedIndex = 6;
    else
        p.speedIndex = g % 2 == 1 ? 5 : 4;

    // Runs from 0.18 for the first variant to 0.80 for the last, inside the valid range without a
    // clamp.
    p.duty = 0.18f + 0.02f * static_cast<float> (g);

    const Theme& t = kThemes[(g / kFormCount + c) % kThemeCount];
    const int32_t shift = c == 21 ? -7 : 0;
    for (int l = 0; l < kSteps; ++l)
    {
        // Every fourth step keeps the theme's note; the others move by -4 to 4 semitones. With g
        // 3, l 1 and c 2, mod (5, 9) - 4 gives 1.
        const int32_t d = l % 4 == 0 ? 0 : mod (g + l * c, 9) - 4;
        // The variant also rotates the theme, by g places. The clamp is needed for family 21: its
        // shift takes a note of -12 to -19 before the move is added.
        p.aSemitones[l] = clampi (t.notes[mod (g + l, kSteps)] + shift + d, -12, 12);
        // Multiplied left to right, each step rounded to float, so the angle is reproducible.
        const float angle = 0.37f * static_cast<float> (g + l) * static_cast<float> (c % 4 + 1);
        // The sine keeps the value within 0.05 and 0.95, so no clamp is needed.
        p.b[l] = 0.5f + 0.45f * std::sin (angle);
        // Off the accents the value lies between 0.35 and 0.35 + 0.02 * 29 = 0.93, always below
        // the accent's 1.0.
        p.c[l] = l % 4 == 0 ? 1.0f : 0.35f + 0.02f * static_cast<float> (mod (c + g + 7 * l, 30));
    }
    return p;
}

// Splits the index as bankPost does, and the two must agree or names would land on the wrong
// entries. It checks no range, so i has to lie within the bank. Index 50 gives theme 1 and form 2,
// "Lacknafta / Backgång"; index 337 gives family 1 and variant 17, "Hypnotic / Eftertryck II".
std::string name (int i)
{
    if (i < kThemedStart)
        return kFactory[i].name;
    if (i < kFamilyStart)
    {
        const int k = (i - kThemedStart) / kFormCount, l = (i - kThemedStart) % kFormCount;
        return std::string (kThemes[k].name) + " / " + kForms[l].name;
    }
    const int c = (i - kFamilyStart) / kFamilyWidth, g = (i - kFamilyStart) % kFamilyWidth;
    return std::string (kFamilies[c]) + " / " + kForms[g % kFormCount].name + (g < kFormCount ? " I" : " II");
}

std::array<Preset, kPresetBankSize> buildBank()
{
    std::array<Preset, kPresetBankSize> bank {};
    for (int i = 0; i < kPresetBankSize; ++i)
    {
        bank[(size_t) i] = bankPost (i);
        bank[(size_t) i].name = name (i);
    }
    return bank;
}
} // namespace

// Needs neither the stored bank nor a name, so loading one program does not build all the others.
// An index outside the bank gives an empty entry.
Preset bankPost (int index)
{
    if (index < 0 || index >= kPresetBankSize)
        return {};
    if (index < kThemedStart)
        return fromFactoryRow (kFactory[index]);
    if (index < kFamilyStart)
        return themed ((index - kThemedStart) / kFormCount, (index - kThemedStart) % kFormCount);
    return family ((index - kFamilyStart) / kFamilyWidth, (index - kFamilyStart) % kFamilyWidth);
}

// The first call pays for all the entries and their strings; later calls only return the
// reference, which stays valid until the program ends.
const std::array<Preset, kPresetBankSize>& presets()
{
    static const std::array<Preset, kPresetBankSize> bank = buildBank();
    return bank;
}

// Gives categories that differ only in letter case one shared pointer, with the spelling that
// comes first in the bank: the family "Detroit" comes back as the theme's "DETROIT". The table is
// made at the first call, whatever the index, and an index outside the bank gives an empty text.
const char* kategori (int index)
{
    static const auto tabell = [] {
        // ASCII letters fold; other bytes must match, which is all the bank's names need.
        auto lika = [] (const char* a, const char* b) {
            // The casts matter: the names hold bytes above 127, and tolower is undefined for the
            // negative values a signed char would give.
            for (; *a != 0 && *b != 0; ++a, ++b)
                if (std::tolower ((unsigned char) *a) != std::tolower ((unsigned char) *b))
                    return false;
            return *a == *b;
        };
        const auto& bank = presets();
        std::array<const char*, kPresetBankSize> t {};
        for (size_t i = 0; i < bank.size(); ++i)
        {
            t[i] = bank[i].category != nullptr ? bank[i].category : "";
            // Earlier entries already carry their shared pointer, so the first match is final and
            // the search can stop.
            for (size_t j = 0; j < i; ++j)
                if (lika (t[j], t[i]))
                {
                    t[i] = t[j];
                    break;
                }
        }
        return t;
    }();
    return index >= 0 && index < kPresetBankSize ? tabell[(size_t) index] : "";
}

// Shows the category as the entry spells it, not as kategori merges it: index 640 reads "Electro",
// a middle dot, then "Electro / Original I".
std::string programText (int index)
{
    if (index < 0 || index >= kPresetBankSize)
        return {};
    const Preset& p = presets()[static_cast<size_t> (index)];
    // The two escaped bytes are the middle dot in UTF-8, so the result has to be read as UTF-8.
    return std::string (p.category != nullptr ? p.category : "") + " \xC2\xB7 " + p.name;
}
} // namespace torvo
