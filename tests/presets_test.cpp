/*
 * Checks the bank of 1024 presets against values held here, independently of the code that builds
 * them. Entries are fetched by index from presets() and compared in three ways: whole entries
 * against a worked table, the hand-written ones through a checksum over their fields, and the full
 * bank against rules on ranges and distinct names. The comparison helpers carry on after a wrong
 * value, so one run shows the wrong fields of an entry together. Nothing is changed in the bank,
 * so the tests can run in whatever order.
 */
#include "presets/Presets.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>

using torvo::Preset;
using torvo::presets;
using torvo::programText;

namespace
{
using Row = std::array<float, 12>;
using Notes = std::array<int32_t, 12>;

// Parameter indices written out by hand from the panel's lists.
enum Speed : int32_t
{
    s1_4 = 2,
    s1_8 = 3,
    s1_8T = 4,
    s1_16 = 5,
    s1_16T = 6,
    s1_32 = 7
};
// Unscoped, so that a name compares directly with a preset's integer field. The values count up by
// one from LAST at 0, which makes g3_4 2 and g2_1 8, the highest index the range test allows;
// inserting a name in the middle would shift those after it.
enum Gear : int32_t
{
    LAST = 0,
    g1_1,
    g3_4,
    g2_3,
    g1_2,
    g5_4,
    g4_3,
    g3_2,
    g2_1
};
enum Mode : int32_t
{
    modeA = 0,
    modeB,
    modeC,
    modeD,
    modeE,
    modeF
};

// Filled by position in kWorked, so the field order here and the value order there must agree. Two
// neighbours of the same type swapped, such as vaxelB and langdB, would still compile and only
// show up as wrong values.
struct Expected
{
    int index;
    const char* category;
    const char* name;
    int32_t mode, reset, speed;
    float duty, portA, portB;
    int32_t vaxelB, langdB, vaxelC, langdC;
    Notes a;
    Row b, c, slap;
    int32_t skipStep;
    // Bit 0 is step 1 and bit 11 is step 12. The RATCHET entry shows how the mask goes with
    // skipStep, which counts from 1 and uses 0 for none: skipStep 5 comes with 0xFEF, where bit 4
    // is clear.
    uint16_t onMask;
    Row tid;
    float kryp, kall;
    int32_t ctill;
};

// Taking the array by reference keeps its length in the type, so a row of another size would not
// compile. Steps are printed from 1, as in the presets' own numbering.
void expectRow (const float (&got)[12], const Row& want, const char* what)
{
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_FLOAT_EQ (got[i], want[i]) << what << " step " << i + 1;
}

void expectPreset (const Expected& e)
{
    SCOPED_TRACE ("bank entry " + std::to_string (e.index));
    const Preset& p = presets()[static_cast<size_t> (e.index)];
    // ASSERT leaves this helper only, so after a null category the caller's loop still goes on to
    // its next entry. The trace above adds the bank index to each failure, which the messages
    // below do not carry.
    ASSERT_NE (p.category, nullptr);
    EXPECT_STREQ (p.category, e.category);
    EXPECT_EQ (p.name, e.name);
    EXPECT_EQ (p.mode, e.mode);
    EXPECT_EQ (p.reset, e.reset);
    EXPECT_EQ (p.speedIndex, e.speed);
    EXPECT_FLOAT_EQ (p.duty, e.duty);
    EXPECT_FLOAT_EQ (p.portA, e.portA);
    EXPECT_FLOAT_EQ (p.portB, e.portB);
    EXPECT_EQ (p.vaxelB, e.vaxelB);
    EXPECT_EQ (p.langdB, e.langdB);
    EXPECT_EQ (p.vaxelC, e.vaxelC);
    EXPECT_EQ (p.langdC, e.langdC);
    for (size_t i = 0; i < e.a.size(); ++i)
        EXPECT_EQ (p.aSemitones[i], e.a[i]) << "row A step " << i + 1;
    expectRow (p.b, e.b, "row B");
    expectRow (p.c, e.c, "row C");
    expectRow (p.slap, e.slap, "drag");
    EXPECT_EQ (p.skipStep, e.skipStep);
    EXPECT_EQ (p.onMask, e.onMask);
    expectRow (p.tid, e.tid, "length");
    EXPECT_FLOAT_EQ (p.kryp, e.kryp);
    EXPECT_FLOAT_EQ (p.kall, e.kall);
    EXPECT_EQ (p.ctill, e.ctill);
}

constexpr Row kNone {};
constexpr Row kHalf { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };

// clang-format off
// Worked through the themed and family rules outside this code base, one float rounding per
// operation: negative strides that wrap, each special-cased theme (1, 2, 10, 11), duty clamped at
// the top, a loop length other than 8 for STEP IN, KRYP/KALLSTART/C-patch, and family entries
// that shift, clamp, re-enable step 2 and keep the copied fields.
const Expected kWorked[] = {
    { 197, "SERIAL 24", "Dubbelspår / Skugga", 4, 0, 5, 0.58f, 0.08f, 0.35f, 0, 9, 2, 5,
      { 5, 0, 10, 7, 3, 0, 3, 7, 10, 0, 12, 7 },
      { 0.2916667f, 0.9166666f, 0.5f, 0.5f, 0.7916666f, 0.7083333f, 0.0f, 0.9166666f, 0.7916666f, 0.125f, 0.5f, 0.625f },
      { 1.0f, 0.52f, 0.62f, 1.0f, 0.42f, 0.52f, 1.0f, 0.32f, 0.42f, 1.0f, 0.62f, 0.32f },
      { 0.0f, 0.31f, 0.0f, 0.31f, 0.0f, 0.31f, 0.0f, 0.31f, 0.0f, 0.31f, 0.0f, 0.31f },
      0, 0x993,
      { 0.58f, 0.46f, 0.46f, 0.58f, 0.46f, 0.46f, 0.58f, 0.46f, 0.46f, 0.58f, 0.46f, 0.46f },
      0.0f, 0.0f, 0 },
    { 221, "CLOCK CV", "Pendeltåg / Rost", 1, 0, 4, 0.39999998f, 0.0f, 0.07f, 1, 9, 4, 11,
      { 0, 12, 7, 5, 3, 0, 2, 7, 0, 0, 5, 7 },
      { 0.14f, 0.38666672f, 0.6333333f, 0.88f, 0.6333333f, 0.38666672f, 0.14f, 0.38666672f, 0.6333333f, 0.88f, 0.6333333f, 0.38666672f },
      { 0.36f, 0.56000006f, 0.76000005f, 0.96000004f, 0.76f, 0.56000006f, 0.36f, 0.56000006f, 0.76000005f, 0.96000004f, 0.76f, 0.56000006f },
      { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
      0, 0xEDB,
      { 0.67f, 0.415f, 0.415f, 0.67f, 0.415f, 0.415f, 0.67f, 0.415f, 0.415f, 0.67f, 0.415f, 0.415f },
      0.505f, 0.12f, 2 },
    { 60, "ACID", "Lacknafta / Svänghjul", 1, 9, 5, 0.78f, 0.28f, 0.04f, 1, 6, 0, 7,
      { 0, 0, 3, 7, 1, 12, 0, 10, 7, 0, 3, 0 },
      { 0.96f, 0.25666666f, 0.29500002f, 0.96f, 0.37166667f, 0.41000003f, 0.96f, 0.48666668f, 0.525f, 0.96f, 0.6016667f, 0.18f },
      { 1.0f, 0.38666666f, 0.42f, 1.0f, 0.48666668f, 0.52f, 1.0f, 0.5866667f, 0.62f, 1.0f, 0.68666667f, 0.32f },
      { 0.0f, 0.48f, 0.0f, 0.48f, 0.0f, 0.48f, 0.0f, 0.48f, 0.0f, 0.48f, 0.0f, 0.48f },
      0, 0xF7D,
      { 0.62f, 0.44f, 0.44f, 0.62f, 0.44f, 0.44f, 0.62f, 0.44f, 0.44f, 0.62f, 0.44f, 0.44f },
      0.0f, 0.0f, 0 },
    { 71, "INDUSTRIAL", "Pressverk / Hjulspår", 1, 0, 5, 0.26999998f, 0.0f, 0.07f, 8, 7, 2, 11,
      { 0, 0, -5, 0, -12, 1, 1, 6, 7, 0, -12, 6 },
      { 0.83f, 0.11f, 0.83f, 0.11f, 0.83f, 0.11f, 0.83f, 0.11f, 0.83f, 0.11f, 0.83f, 0.11f },
      { 1.0f, 0.68666667f, 0.35333332f, 1.0f, 0.48666668f, 0.55333334f, 1.0f, 0.68666667f, 0.35333332f, 1.0f, 0.48666668f, 0.55333334f },
      { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
      0, 0xF5B,
      { 0.75f, 0.375f, 0.375f, 0.75f, 0.375f, 0.375f, 0.75f, 0.375f, 0.375f, 0.75f, 0.375f, 0.375f },
      0.0f, 0.0f, 0 },
    { 226, "DARK AMBIENT", "Djuphamn / Backgång", 1, 10, 2, 0.97f, 0.48f, 0.14f, 4, 11, 2, 7,
      { 0, 1, 5, -12, -10, -5, 0, 7, 1, 0, -5, -12 },
      { 0.38666672f, 0.75666666f, 0.6333333f, 0.26333332f, 0.38666672f, 0.75666666f, 0.6333333f, 0.26333332f, 0.38666672f, 0.75666666f, 0.6333333f, 0.26333332f },
      { 1.0f, 0.48666668f, 0.5866667f, 0.68666667f, 0.38666666f, 1.0f, 0.5866667f, 0.68666667f, 0.38666666f, 0.48666668f, 1.0f, 0.68666667f },
      { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
      0, 0xFFF,
      { 0.62f, 0.44f, 0.44f, 0.62f, 0.44f, 0.44f, 0.62f, 0.44f, 0.44f, 0.62f, 0.44f, 0.44f },
      0.0f, 0.0f, 0 },
    { 248, "RATCHET", "Torvkrans / Omväg", 1, 7, 7, 0.08f, 0.0f, 0.14f, 8, 8, 8, 5,
      { 0, 3, 3, 12, 7, 0, 0, 12, 0, 7, 12, 10 },
      { 0.51f, 0.14f, 0.51f, 0.88f, 0.51f, 0.14f, 0.51f, 0.88f, 0.51f, 0.14f, 0.51f, 0.88f },
      { 1.0f, 0.32f, 0.42f, 0.52f, 1.0f, 0.32f, 0.42f, 0.52f, 1.0f, 0.32f, 0.42f, 0.52f },
      { 0.0f, 0.33f, 0.0f, 0.33f, 0.0f, 0.33f, 0.0f, 0.33f, 0.0f, 0.33f, 0.0f, 0.33f },
      5, 0xFEF,
      { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f },
      0.0f, 0.0f, 0 },
    { 979, "Sub Bass", "Sub Bass / Eko II", 1, 0, 5, 0.56f, 0.09f, 0.21000001f, 0, 5, 1, 3,
      { 0, -7, -1, -8, 3, -4, -3, -4, 3, -8, -2, 5 },
      { 0.94866085f, 0.8547133f, 0.5752286f, 0.2563942f, 0.06498131f, 0.10111043f, 0.34588373f, 0.67126954f, 0.90707064f, 0.9299481f, 0.72793543f, 0.4066983f },
      { 1.0f, 0.69f, 0.83f, 0.37f, 1.0f, 0.65f, 0.78999996f, 0.92999995f, 1.0f, 0.61f, 0.75f, 0.89f },
      { 0.0f, 0.18f, 0.0f, 0.18f, 0.0f, 0.18f, 0.0f, 0.18f, 0.0f, 0.18f, 0.0f, 0.18f },
      0, 0x557,
      { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f },
      0.0f, 0.0f, 0 },
    { 766, "Clock Lab", "Clock Lab / Fasfel II", 1, 0, 6, 0.78f, 0.23f, 0.14f, 7, 7, 5, 9,
      { 0, 11, 12, 1, 10, 4, 2, 5, 12, 2, 11, 10 },
      { 0.9280975f, 0.5661432f, 0.13072458f, 0.10545206f, 0.5183936f, 0.91090655f, 0.8470347f, 0.39771897f, 0.062004566f, 0.21276212f, 0.68254846f, 0.9495822f },
      { 1.0f, 0.77f, 0.90999997f, 0.45f, 1.0f, 0.73f, 0.87f, 0.41f, 1.0f, 0.69f, 0.83f, 0.37f },
      { 0.0f, 0.15f, 0.0f, 0.15f, 0.0f, 0.15f, 0.0f, 0.15f, 0.0f, 0.15f, 0.0f, 0.15f },
      0, 0xFFF,
      { 0.73f, 0.385f, 0.385f, 0.73f, 0.385f, 0.385f, 0.73f, 0.385f, 0.385f, 0.73f, 0.385f, 0.385f },
      0.0f, 0.0f, 0 },
    { 657, "Electro", "Electro / Eftertryck II", 1, 0, 5, 0.52f, 0.0f, 0.07f, 1, 7, 4, 5,
      { 0, -8, -11, -11, 5, -3, -2, -12, -5, 4, -2, 6 },
      { 0.51226485f, 0.9490919f, 0.5691745f, 0.06345239f, 0.35166013f, 0.90964735f, 0.7226262f, 0.13072458f, 0.21040785f, 0.8167596f, 0.8470347f, 0.24617171f },
      { 1.0f, 0.45f, 0.59f, 0.73f, 1.0f, 0.41f, 0.54999995f, 0.69f, 1.0f, 0.37f, 0.51f, 0.65f },
      { 0.0f, 0.22f, 0.0f, 0.22f, 0.0f, 0.22f, 0.0f, 0.22f, 0.0f, 0.22f, 0.0f, 0.22f },
      0, 0xB6F,
      { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f },
      0.0f, 0.0f, 2 },
    { 573, "Modular", "Modular / Rost II", 1, 0, 5, 0.76f, 0.19f, 0.07f, 2, 9, 6, 11,
      { 7, 1, -2, 4, -5, 4, 8, 0, 4, 5, 9, 7 },
      { 0.06577608f, 0.052451372f, 0.09970021f, 0.20112774f, 0.3430062f, 0.506133f, 0.66842973f, 0.80793035f, 0.9057542f, 0.94866085f, 0.9308434f, 0.8547133f },
      { 1.0f, 0.63f, 0.77f, 0.90999997f, 1.0f, 0.59f, 0.73f, 0.87f, 1.0f, 0.54999995f, 0.69f, 0.83f },
      { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
      0, 0xEDB,
      { 0.67f, 0.415f, 0.415f, 0.67f, 0.415f, 0.415f, 0.67f, 0.415f, 0.415f, 0.67f, 0.415f, 0.415f },
      0.505f, 0.12f, 0 },
    { 583, "Dark Ambient", "Dark Ambient / Hjulspår I", 1, 0, 2, 0.32f, 0.16f, 0.07f, 0, 7, 0, 11,
      { 2, 3, -2, 5, 7, 3, 7, 10, 12, 12, 10, 7 },
      { 0.09830859f, 0.34013593f, 0.6655822f, 0.9044187f, 0.9317186f, 0.73320264f, 0.4127071f, 0.13787094f, 0.052451372f, 0.20112774f, 0.506133f, 0.80793035f },
      { 1.0f, 0.80999994f, 0.35f, 0.49f, 1.0f, 0.77f, 0.90999997f, 0.45f, 1.0f, 0.73f, 0.87f, 0.41f },
      { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
      0, 0xF5B,
      { 0.75f, 0.375f, 0.375f, 0.75f, 0.375f, 0.375f, 0.75f, 0.375f, 0.375f, 0.75f, 0.375f, 0.375f },
      0.0f, 0.12f, 0 },
};
// clang-format on
} // namespace

// The bank as these tests index it: 0 to 31 hand-written, themed entries from 32, families from
// 288, 1024 in total. Moving a boundary means changing the indices written out below as well.
constexpr size_t kFactory = 32;

// The hand-written entries lead the bank, each category in one run, under names of their own; the
// generated entries after them are all named "family / variant".
TEST (PresetFactory, HandWrittenEntriesLeadTheBankInCategoryRuns)
{
    // closed collects the categories whose run has ended. With the categories A, A, B, A, the
    // change to B puts A into closed, and the last A is then found there and reported as a return.
    std::set<std::string> names, closed;
    for (size_t i = 0; i < kFactory; ++i)
    {
        const Preset& p = presets()[i];
        ASSERT_NE (p.category, nullptr) << "entry " << i;
        EXPECT_EQ (p.name.find (" / "), std::string::npos) << "entry " << i << ": " << p.name;
        EXPECT_TRUE (names.insert (p.name).second) << "entry " << i << ": " << p.name;
        // i > 0 has to come first, because i - 1 would wrap around for an unsigned 0. One side is
        // made a std::string so that the text is compared and not the pointers.
        if (i > 0 && std::string (presets()[i - 1].category) != p.category)
            closed.insert (presets()[i - 1].category);
        EXPECT_EQ (closed.count (p.category), 0u) << "entry " << i << " returns to " << p.category;
    }
    for (size_t i = kFactory; i < 1024; ++i)
        EXPECT_NE (presets()[i].name.find (" / "), std::string::npos) << "entry " << i << ": " << presets()[i].name;
}

// Any change to a hand-written entry, field by field, changes this sum.
TEST (PresetFactory, HandWrittenEntriesKeepTheirChecksum)
{
    // Each byte is xored in before a multiplication that wraps modulo 2^64, so the sum depends on
    // byte order too. The start value and the order of the add calls are part of the result;
    // changing either needs a new expected constant.
    uint64_t fnv = 1469598103934665603ull;
    auto add = [&fnv] (const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i)
            fnv = (fnv ^ static_cast<const uint8_t*> (data)[i]) * 1099511628211ull;
    };
    // The extra byte is the terminating zero. It keeps neighbouring texts apart: without it "ab"
    // followed by "c" would feed in the same bytes as "a" followed by "bc".
    auto addText = [&add] (const std::string& t) { add (t.c_str(), t.size() + 1); };
    for (size_t i = 0; i < kFactory; ++i)
    {
        const Preset& p = presets()[i];
        addText (p.category);
        addText (p.name);
        // onMask is widened because the elements of the braced list must share one type. It
        // therefore enters the sum as four bytes, not two, and adding it at its own width would
        // change the result.
        for (int32_t v : { p.mode, p.reset, p.speedIndex, p.vaxelB, p.langdB, p.vaxelC, p.langdC, p.skipStep,
                           int32_t { p.onMask }, p.ctill })
            add (&v, sizeof v);
        for (float v : { p.duty, p.portA, p.portB, p.kryp, p.kall })
            add (&v, sizeof v);
        add (p.aSemitones, sizeof p.aSemitones);
        // Pointers to whole arrays keep the length in the type, so sizeof *row covers twelve
        // floats, 48 bytes. With the rows listed by name they would decay to float pointers, and
        // only the first element would be counted.
        for (const auto* row : { &p.b, &p.c, &p.slap, &p.tid })
            add (*row, sizeof *row);
    }
    EXPECT_EQ (fnv, 0x1d4cdf5c0ebc9d7eull) << std::hex << fnv;
}

TEST (PresetFactory, EntryZeroProgramText)
{
    // The escapes are UTF-8 bytes: C2 B7 is the middle dot between category and name, and C3 A4 is
    // the letter ä. Writing them out makes the test independent of the source file's encoding.
    EXPECT_EQ (programText (0), "MINIMAL \xC2\xB7 Dimmaig tegel");
    EXPECT_EQ (programText (4), "MINIMAL \xC2\xB7 K\xC3\xA4llarvalv");
}

TEST (PresetEmpty, DefaultIsTheEmptyEntry)
{
    const Preset p;
    EXPECT_EQ (p.category, nullptr);
    EXPECT_TRUE (p.name.empty());
    // 0xFFF is twelve set bits, so a fresh preset has its steps on. That and the length row at one
    // half are the defaults that are not zero, null or empty.
    EXPECT_EQ (p.onMask, 0xFFF);
    expectRow (p.tid, kHalf, "length");
    EXPECT_EQ (p.mode + p.reset + p.speedIndex + p.vaxelB + p.langdB + p.vaxelC + p.langdC + p.skipStep + p.ctill, 0);
    expectRow (p.b, kNone, "row B");
    expectRow (p.c, kNone, "row C");
    expectRow (p.slap, kNone, "drag");
    for (int32_t v : p.aSemitones)
        EXPECT_EQ (v, 0);
    EXPECT_FLOAT_EQ (p.duty + p.portA + p.portB + p.kryp + p.kall, 0.0f);
}

TEST (BankThemes, FirstThemedEntry)
{
    const Preset& p = presets()[32];
    EXPECT_STREQ (p.category, "HYPNOTIC");
    EXPECT_EQ (p.name, "Spiral / Original");
    EXPECT_EQ (p.mode, modeB);
    EXPECT_EQ (p.reset, 12);
    EXPECT_EQ (p.speedIndex, s1_16);
    EXPECT_FLOAT_EQ (p.duty, 0.46f);
    EXPECT_FLOAT_EQ (p.portB, 0.0f);
    EXPECT_EQ (p.vaxelB, g3_4);
    EXPECT_EQ (p.vaxelC, g1_2);
    EXPECT_EQ (p.langdB, 12);
    EXPECT_EQ (p.langdC, 12);
    const Notes a { 0, 0, 7, 0, 3, 0, 7, 10, 0, 7, 3, 0 };
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ (p.aSemitones[i], a[i]) << "step " << i + 1;
    // 0.14 climbing by 0.74 / 6 to 0.88 at step 7, then back down.
    const Row rowB { 0.14f, 0.263333f, 0.386667f, 0.51f, 0.633333f, 0.756667f,
                     0.88f, 0.756667f, 0.633333f, 0.51f, 0.386667f, 0.263333f };
    // The expected values are rounded to six decimals, so an absolute tolerance is used;
    // EXPECT_FLOAT_EQ allows only a few units in the last place and would reject 0.263333 for
    // 0.2633333.
    for (size_t i = 0; i < rowB.size(); ++i)
        EXPECT_NEAR (p.b[i], rowB[i], 1e-5f) << "step " << i + 1;
    for (size_t i : { 0u, 4u, 8u })
        EXPECT_FLOAT_EQ (p.c[i], 1.0f) << "step " << i + 1;
}

TEST (BankThemes, AcidWithOmvag)
{
    const Preset& p = presets()[56];
    EXPECT_STREQ (p.category, "ACID");
    EXPECT_EQ (p.name, "Lacknafta / Omv\xC3\xA4g");
    EXPECT_EQ (p.skipStep, 7);
    EXPECT_FLOAT_EQ (p.portB, 0.04f);
    // i counts from 0, so odd i means steps 2, 4, 6 and so on, while the row B accents sit on
    // steps 1, 5 and 9. Entry 60 in kWorked has the same theme name but accents on steps 1, 4, 7
    // and 10 and a drag of 0.48, so these values belong to the variant and not to the theme alone.
    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_FLOAT_EQ (p.slap[i], i % 2 == 1 ? 0.33f : 0.0f) << "step " << i + 1;
        if (i % 4 == 0)
            EXPECT_FLOAT_EQ (p.b[i], 0.96f) << "step " << i + 1;
        else
            EXPECT_LT (p.b[i], 0.9f) << "step " << i + 1;
    }
}

TEST (BankThemes, LastFormIsOneTime)
{
    struct Case
    {
        int index;
        int32_t mode;
    };
    // Counted in runs of sixteen from 32, entries 47 and 207 are both at position 15: 207 - 32 is
    // 175, or 10 * 16 + 15. Entries 46 and 206 come just before them and show the neighbouring
    // mode, B against C and E against F.
    for (const Case& k : { Case { 207, modeF }, Case { 47, modeC }, Case { 46, modeB }, Case { 206, modeE } })
        EXPECT_EQ (presets()[static_cast<size_t> (k.index)].mode, k.mode) << "entry " << k.index;
}

TEST (BankFamilies, FirstFamilyEntry)
{
    const Preset& p = presets()[288];
    EXPECT_STREQ (p.category, "Berlin School");
    EXPECT_EQ (p.name, "Berlin School / Original I");
    EXPECT_EQ (p.mode, modeB);
    EXPECT_EQ (p.speedIndex, s1_8T);
    EXPECT_FLOAT_EQ (p.duty, 0.18f);
    const Notes a { 0, -4, 3, -4, 3, -4, 3, 6, 0, 3, -1, -4 };
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ (p.aSemitones[i], a[i]) << "step " << i + 1;
    // Steps 1, 5 and 9 are at full. The others climb by 0.14 a step and drop by 0.60 when they get
    // too high: 0.77 at step 4 plus two steps is 1.05, which becomes 0.45 at step 6.
    const Row rowC { 1.0f, 0.49f, 0.63f, 0.77f, 1.0f, 0.45f, 0.59f, 0.73f, 1.0f, 0.41f, 0.55f, 0.69f };
    expectRow (p.c, rowC, "row C");
}

TEST (BankFamilies, NotesInRangeAndFirstTwoStepsPlay)
{
    for (size_t i = 288; i < 1024; ++i)
    {
        const Preset& p = presets()[i];
        // The two lowest bits are steps 1 and 2. Masking with 0x3 leaves the other ten free, so a
        // variant may still silence later steps, as 0x557 does for steps 4 and 6 in the worked
        // table.
        EXPECT_EQ (p.onMask & 0x3, 0x3) << "entry " << i;
        EXPECT_EQ (p.reset, 0) << "entry " << i;
        EXPECT_EQ (p.skipStep, 0) << "entry " << i;
        for (int32_t v : p.aSemitones)
        {
            EXPECT_GE (v, -12) << "entry " << i;
            EXPECT_LE (v, 12) << "entry " << i;
        }
    }
}

TEST (BankWorked, EntriesMatchHandComputedValues)
{
    for (const auto& e : kWorked)
        expectPreset (e);
}

TEST (BankWorked, EveryEntryStaysInItsParameterRange)
{
    for (size_t i = 0; i < 1024; ++i)
    {
        SCOPED_TRACE ("entry " + std::to_string (i));
        const Preset& p = presets()[i];
        EXPECT_TRUE (p.mode >= 0 && p.mode <= 5);
        EXPECT_TRUE (p.reset >= 0 && p.reset <= 13);
        EXPECT_TRUE (p.speedIndex >= 0 && p.speedIndex <= 7);
        EXPECT_TRUE (p.vaxelB >= 0 && p.vaxelB <= 8 && p.vaxelC >= 0 && p.vaxelC <= 8);
        // The loop lengths start at 1, unlike the other integer fields here, whose lowest value is
        // 0. A default Preset has 0 in both and would fail, so a bank entry has to set them.
        EXPECT_TRUE (p.langdB >= 1 && p.langdB <= 12 && p.langdC >= 1 && p.langdC <= 12);
        EXPECT_TRUE (p.skipStep >= 0 && p.skipStep <= 12);
        EXPECT_TRUE (p.ctill >= 0 && p.ctill <= 3);
        EXPECT_EQ (p.onMask & 0xF000, 0);
        // Written as two comparisons that must both hold, so a NaN fails as well, since it
        // compares false with either limit.
        for (float v : { p.duty, p.portA, p.portB, p.kryp, p.kall })
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << v;
        for (int s = 0; s < 12; ++s)
            for (float v : { p.b[s], p.c[s], p.slap[s], p.tid[s] })
                EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << "step " << s + 1 << ": " << v;
    }
}

TEST (BankText, EveryProgramHasADistinctName)
{
    std::set<std::string> seen;
    for (int i = 0; i < 1024; ++i)
    {
        const std::string t = programText (i);
        const Preset& p = presets()[static_cast<size_t> (i)];
        ASSERT_NE (p.category, nullptr) << "entry " << i;
        EXPECT_FALSE (p.name.empty()) << "entry " << i;
        EXPECT_EQ (t, std::string (p.category) + " \xC2\xB7 " + p.name);
        // insert reports false in second when the text is already present. The set holds the full
        // program text, so the same name under two categories would still count as distinct.
        EXPECT_TRUE (seen.insert (t).second) << "duplicate " << t;
    }
}

TEST (BankText, OutOfRangeIsEmpty)
{
    // -1 and 1024 are the nearest indices outside the bank on either side, the others lie far out.
    // The check on 1023 below is the counterpart: the last valid entry must still give its text,
    // so an upper limit one too low is noticed.
    for (int i : { -1, -1024, 1024, 5000 })
        EXPECT_EQ (programText (i), "") << i;
    EXPECT_EQ (programText (1023), "Orbit \xC2\xB7 Orbit / Sista turen II");
}
