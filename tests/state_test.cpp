/*
 * Saves and loads the processor's state the way a host does, and checks the block's layout, the
 * round trip, and the treatment of older, out-of-range, damaged and malformed states. A test
 * typically builds a block with save(), rootWith(), wrap() or test::stateBlock(), hands it to
 * setStateInformation, then reads parameters, program, memories or learn map back. Where a block
 * must be refused, a save before and a save after have to be equal byte for byte. Many tests first
 * move the instrument away from its defaults, so that a leftover or an unwanted reset shows up as
 * a difference.
 */
#include "host.h"

#include "plugin/PluginEditor.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <random>
#include <set>

namespace djup = torvo::djup;

namespace
{
juce::MemoryBlock save (TorvoProcessor& p)
{
    juce::MemoryBlock b;
    p.getStateInformation (b);
    return b;
}

// Reads with the framework's own reader, so the checks on a saved block don't lean on the
// processor's reader. The result is null when the header isn't recognised.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& b)
{
    return juce::AudioProcessor::getXmlFromBinary (b.getData(), (int) b.getSize());
}

// The text is parsed and written out again, so it must be well-formed: the parse result is
// dereferenced unchecked. Malformed or very deeply nested texts go through test::stateBlock
// instead.
juce::MemoryBlock wrap (const juce::String& xmlText)
{
    juce::MemoryBlock b;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), b);
    return b;
}

// A state block whose root carries the given attributes and no parameters.
juce::MemoryBlock rootWith (const juce::String& attributes)
{
    return wrap ("<TORVO " + attributes + "/>");
}

// Skips the 8 header bytes, four of magic and four of length, and relies on the block's closing
// zero to end the string.
juce::String textOf (const juce::MemoryBlock& b)
{
    return juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (b.getData()) + 8));
}

// Gives the text as written in the block, not a parsed number, so two instruments can be compared
// on exactly what they save.
juce::String savedValue (TorvoProcessor& p, const juce::String& id)
{
    const auto xml = xmlOf (save (p));
    const auto* child = xml->getChildByAttribute ("id", id);
    return child != nullptr ? child->getStringAttribute ("value") : "(none)";
}

// An instrument with something in every part of its state, to see that a refused text
// changes none of it.
struct Loaded
{
    test::Host h;
    Loaded()
    {
        // The program is chosen first, so that a2 below is a change made on top of it.
        h.proc.setCurrentProgram (5);
        float values[torvo::kMinnesVarden];
        for (int j = 0; j < torvo::kMinnesVarden; ++j)
            values[j] = (float) (j % 9) / 9.0f;
        h.proc.minne (1).write (values, 6);
        // The map is indexed by controller number and holds a parameter index: controller 74 moves
        // parameter 17.
        h.proc.inlarning.karta[74] = 17;
        h.set ("a2", 0.875f);
    }
};

// There is no comma at the end, so repeat ("-1", 3) gives "-1,-1,-1" and callers add their own
// comma when they join it to something.
juce::String repeat (const juce::String& item, int n)
{
    juce::StringArray a;
    for (int i = 0; i < n; ++i)
        a.add (item);
    return a.joinIntoString (",");
}

} // namespace

TEST (State, FreshInstrumentLayout)
{
    test::Host h;
    const auto b = save (h.proc);
    const auto* bytes = static_cast<const uint8_t*> (b.getData());
    // Nine bytes are the frame alone: magic, length and the closing zero. Anything above that is
    // text.
    ASSERT_GT (b.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The length field counts the text only, without the 8 header bytes and the closing zero: a
    // block of 109 bytes says 100.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) b.getSize() - 9);
    EXPECT_EQ (bytes[b.getSize() - 1], 0);
    const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes + 8));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TORVO "));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = xmlOf (b);
    ASSERT_NE (xml, nullptr);
    // The order of the root's attributes is part of the layout: presetIndex at 0, memory0 to
    // memory7 at 1 to 8, ccMapping at 9.
    EXPECT_EQ (xml->getAttributeName (0), "presetIndex");
    EXPECT_EQ (xml->getIntAttribute ("presetIndex"), -1);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (xml->getAttributeName (1 + i), "memory" + juce::String (i));
        // An empty memory is written as its length alone, without the list of values behind it.
        EXPECT_EQ (xml->getStringAttribute ("memory" + juce::String (i)), "0");
    }
    EXPECT_EQ (xml->getAttributeName (9), "ccMapping");
    // One entry for each of the 128 controllers, where -1 means that no parameter is learned.
    EXPECT_EQ (xml->getStringAttribute ("ccMapping"), repeat ("-1", 128));
    // One child per parameter and none besides, also for parameters still at their default.
    EXPECT_EQ (xml->getNumChildElements(), torvo::kParamAntal);
}

TEST (State, RoundTripKeepsEverything)
{
    juce::MemoryBlock first;
    {
        // This host is gone before the block is loaded, so the bytes alone carry the state over.
        test::Host h;
        h.proc.setCurrentProgram (12);
        h.set ("a4", 0.125f);
        h.set ("mode", 4.0f);
        h.setDeep (djup::fro, 777.0f);
        h.setDeep (djup::modul (0).djup, -33.0f);
        // Ten values belong to a step: the first six get fractions below 1 and the other four get
        // whole numbers up to 16. The fractions differ from place to place, so a value read into
        // the wrong place shows; place 13 holds 13/120, which is checked below.
        float values[torvo::kMinnesVarden];
        for (int j = 0; j < torvo::kMinnesVarden; ++j)
            values[j] = j % 10 < 6 ? (float) j / 120.0f : (float) (j % 17);
        h.proc.minne (2).write (values, 7);
        h.proc.inlarning.karta[20] = 5;
        // Both ends of the map at once: the last controller, and 319, the highest parameter index
        // the map takes.
        h.proc.inlarning.karta[127] = 319;
        first = save (h.proc);
    }
    test::Host fresh;
    fresh.proc.setStateInformation (first.getData(), (int) first.getSize());
    // The block is compared before single values are read: equal bytes cover what the spot checks
    // below leave out.
    EXPECT_EQ (save (fresh.proc), first);
    EXPECT_FLOAT_EQ (test::plain (fresh.proc, "a4"), 0.125f);
    EXPECT_FLOAT_EQ (test::plain (fresh.proc, torvo::deepId (djup::fro)), 777.0f);
    EXPECT_FLOAT_EQ (test::plain (fresh.proc, torvo::deepId (djup::modul (0).djup)), -33.0f);
    EXPECT_EQ (fresh.proc.currentProgram.load(), 12);
    EXPECT_EQ (fresh.proc.inlarning.karta[20].load(), 5);
    EXPECT_EQ (fresh.proc.minne (2).length.load(), 7);
    EXPECT_FLOAT_EQ (fresh.proc.minne (2).value[13].load(), 13.0f / 120.0f);
    EXPECT_TRUE (fresh.proc.begaran.omstart.load()); // a running sequence restarts
    // The counter must be even again once the load has returned.
    EXPECT_EQ (fresh.proc.presetSeq.load() % 2, 0);
    EXPECT_TRUE (fresh.proc.andrad.load()); // changed after program 12 was chosen
}

// The changed-program mark travels with the state; a state saved before it was kept, or an
// untouched program, reopens unmarked, whatever the instrument showed before.
TEST (State, ChangedMarkIsRestored)
{
    const struct
    {
        const char* attributes;
        bool marked;
    } cases[] = {
        { "presetIndex=\"12\" andrad=\"1\"", true },
        { "presetIndex=\"12\" andrad=\"0\"", false },
        { "presetIndex=\"12\"", false },
        { "presetIndex=\"12\" andrad=\"yes\"", false },
    };
    for (const auto& c : cases)
    {
        test::Host h;
        // The instrument is on another program with a knob moved before the load, so the unmarked
        // cases need the load to clear the mark.
        h.proc.setCurrentProgram (3);
        h.set ("a1", 0.3f);
        const auto b = rootWith (c.attributes);
        h.proc.setStateInformation (b.getData(), (int) b.getSize());
        EXPECT_EQ (h.proc.andrad.load(), c.marked) << c.attributes;
    }
    // The other half uses a real save: a program chosen and left alone writes andrad as "0", and
    // loading that over a changed instrument leaves it unmarked.
    test::Host h;
    h.proc.setCurrentProgram (5);
    const auto untouched = save (h.proc);
    test::Host fresh;
    fresh.set ("a1", 0.3f);
    fresh.proc.setStateInformation (untouched.getData(), (int) untouched.getSize());
    EXPECT_FALSE (fresh.proc.andrad.load());
    EXPECT_EQ (xmlOf (untouched)->getStringAttribute ("andrad"), "0");
}

TEST (State, BytesThatAreNotAStateChangeNothing)
{
    test::Host h;
    // Moved off its default, so a load that resets the instrument before refusing the block would
    // be seen too.
    h.set ("a1", 0.3f);
    const auto before = save (h.proc);
    auto good = before;
    std::vector<juce::MemoryBlock> bad;
    // Exactly the header with no text behind it, and below it a block too short to hold even the
    // header.
    bad.emplace_back (good.getData(), 8);
    bad.emplace_back (good.getData(), 3);
    auto magic = good;
    static_cast<uint8_t*> (magic.getData())[0] ^= 1;
    bad.push_back (magic);
    auto zeroLength = good;
    // Seen as 32-bit words, the block has its magic in word 0 and its text length in word 1.
    static_cast<uint32_t*> (zeroLength.getData())[1] = 0;
    bad.push_back (zeroLength);
    auto negative = good;
    // As a signed 32-bit number this length is the lowest negative one, so a check for zero alone
    // would let it through.
    static_cast<uint32_t*> (negative.getData())[1] = 0x80000000u;
    bad.push_back (negative);
    // Well-formed XML in a correct frame, refused for the name of its root.
    bad.push_back (wrap ("<OTHER presetIndex=\"3\"/>"));
    juce::MemoryBlock garbage (good.getData(), 8);
    // The borrowed header still states the length of the full text, but only 16 bytes follow it
    // and no closing zero. The reader has to stop at the size it was given, not at the stated
    // length.
    garbage.append ("not < xml at all", 16);
    bad.push_back (garbage);
    for (const auto& b : bad)
    {
        h.proc.setStateInformation (b.getData(), (int) b.getSize());
        EXPECT_EQ (save (h.proc), before) << b.getSize();
    }
    h.proc.setStateInformation (nullptr, 0);
    EXPECT_EQ (save (h.proc), before);
}

TEST (State, MemoryTexts)
{
    struct Case
    {
        const char* what;
        juce::String text;
        int length;
        float firstValue; // a of step 1
        float fourthLast; // Chance of step 1
    };
    // A text holds the length and then 120 values. Place 0 is limited to 0..1 and place 6 to
    // 0..100, so 2.5 becomes 1 in the first and stays 2.5 in the second. Lengths are limited to
    // 0..12, and a length of 0 doesn't discard the values. An unreadable value, or one too large
    // for a float such as 1e99, becomes 0. With 119 values the text is dropped whole, leaving
    // length and values at 0.
    const Case cases[] = {
        { "8 steps of 2.5", "8," + repeat ("2.5", 120), 8, 1.0f, 2.5f },
        { "negative length keeps the values", "-3," + repeat ("0.25", 120), 0, 0.25f, 0.25f },
        { "zero length", "0," + repeat ("0.75", 120), 0, 0.75f, 0.75f },
        { "too long a length", "40," + repeat ("0.5", 120), 12, 0.5f, 0.5f },
        { "infinite as a float", "4,1e99," + repeat ("150", 119), 4, 0.0f, 100.0f },
        { "negative values", "5,-0.3," + repeat ("-7", 119), 5, 0.0f, 0.0f },
        { "unreadable", " 6,abc," + repeat ("x", 119), 6, 0.0f, 0.0f },
        { "hex is not decimal", "4,0x7f,0.5,0.5,0.5,0.5,0.5,0x7f," + repeat ("0.5", 113), 4, 0.0f, 0.0f },
        { "wrong count", "8," + repeat ("0.5", 119), 0, 0.0f, 0.0f },
        { "empty", "", 0, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        test::Host h;
        // Only memory3 is given, and the instrument is new in each case, so the values read below
        // come from this text or from its refusal.
        const auto b = rootWith ("memory3=\"" + c.text + "\"");
        h.proc.setStateInformation (b.getData(), (int) b.getSize());
        const auto& slot = h.proc.minne (3);
        EXPECT_EQ (slot.length.load(), c.length) << c.what;
        EXPECT_FLOAT_EQ (slot.value[0].load(), c.firstValue) << c.what;
        EXPECT_FLOAT_EQ (slot.value[6].load(), c.fourthLast) << c.what;
        EXPECT_EQ (slot.seq.load() % 2, 0) << c.what;
    }
}

TEST (State, LearnMapAndProgramAreClamped)
{
    struct Case
    {
        juce::String attributes;
        int entry0, entry1, program;
    };
    // Indices are limited to -1..319 and programs to -1..1023: 5000 becomes 319 in the map and
    // 1023 as a program. 99999999999 doesn't fit in 32 bits and must end at 319 rather than wrap
    // round. A map of 127 entries is ignored whole, and without a presetIndex there is no program.
    const Case cases[] = {
        { "ccMapping=\"5000,-7," + repeat ("3", 126) + "\" presetIndex=\"5000\"", 319, -1, 1023 },
        { "ccMapping=\"" + repeat ("3", 127) + "\" presetIndex=\"-5\"", -1, -1, -1 },
        { "ccMapping=\"12,99999999999," + repeat ("1", 126) + "\"", 12, 319, -1 },
    };
    for (const auto& c : cases)
    {
        test::Host h;
        // Entry 0 and the program hold something before the load, so a map or a program the state
        // lacks has to clear them, not leave them standing.
        h.proc.inlarning.karta[0] = 44;
        h.proc.setCurrentProgram (3);
        const auto b = rootWith (c.attributes);
        h.proc.setStateInformation (b.getData(), (int) b.getSize());
        EXPECT_EQ (h.proc.inlarning.karta[0].load(), c.entry0) << c.attributes;
        EXPECT_EQ (h.proc.inlarning.karta[1].load(), c.entry1) << c.attributes;
        EXPECT_EQ (h.proc.currentProgram.load(), c.program) << c.attributes;
    }
}

// A state saved by a version whose list lacked CLOCK DEPTH (the panel's last entry): every
// deep setting stood one place earlier. Its learned knobs stay on their parameters.
TEST (State, LearnMapKeepsItsParametersWhenTheListGrows)
{
    const int missing = torvo::nr (torvo::Param::clockDepth);
    // Gives a parameter's index in the list without the missing entry. If that entry stood at 100,
    // parameter 101 would have had index 100, while 99 keeps its own.
    auto older = [missing] (torvo::Param p) {
        return juce::String (torvo::nr (p) - (torvo::nr (p) > missing ? 1 : 0));
    };
    struct Case
    {
        // The first goes into ccMapping and the second into ccMappingId, where an entry is
        // "index:ID", or "-1" alone for a free controller.
        juce::String index, withId;
        int expected;
    };
    const auto mutation = torvo::deep (djup::mutation), fro = torvo::deep (djup::fro);
    const auto a3 = torvo::steg (torvo::StegFalt::a, 3);
    // The ID decides only while the index in front of it agrees with ccMapping. In the first case
    // both lists say the same old index, so the ID leads to the parameter's present one. In the
    // last case ccMapping says 7 and the pair says something else, so the pair is out of date. An
    // ID that no parameter has leaves the controller free, even though its index is in range.
    const Case cases[] = {
        { older (mutation), older (mutation) + ":" + torvo::paramId (mutation), torvo::nr (mutation) },
        { older (a3), older (a3) + ":a3", torvo::nr (a3) },
        { "-1", "-1", -1 },
        // a parameter since taken away
        { "200", "200:tv2_9999", -1 },
        // saved again by a reader without IDs, which relearned the knob: its index wins
        { "7", older (fro) + ":" + torvo::paramId (fro), 7 },
    };
    juce::StringArray map, withIds;
    for (const auto& c : cases)
    {
        map.add (c.index);
        withIds.add (c.withId);
    }
    // Both lists are filled up to 128 entries, since a map with another count is ignored.
    for (int c = (int) std::size (cases); c < 128; ++c)
    {
        map.add ("-1");
        withIds.add ("-1");
    }
    test::Host h;
    const auto b = rootWith ("ccMapping=\"" + map.joinIntoString (",") + "\" ccMappingId=\""
                             + withIds.joinIntoString (",") + "\"");
    h.proc.setStateInformation (b.getData(), (int) b.getSize());
    for (size_t c = 0; c < std::size (cases); ++c)
        EXPECT_EQ (h.proc.inlarning.karta[c].load(), cases[c].expected) << cases[c].withId;

    // and it is written again the same way, the indices first
    const auto xml = xmlOf (save (h.proc));
    // The index written is the present one, not the older one the state came with, and the same
    // number stands before the colon, so the two lists agree at the next load.
    EXPECT_TRUE (xml->getStringAttribute ("ccMapping").startsWith (juce::String (torvo::nr (mutation)) + ","));
    EXPECT_TRUE (xml->getStringAttribute ("ccMappingId")
                     .startsWith (juce::String (torvo::nr (mutation)) + ":" + torvo::paramId (mutation) + ","));
}

TEST (State, OlderStatesGetDeepDefaults)
{
    test::Host h;
    // These three are moved off their defaults so that each has to be set by the load, whether the
    // state names it or not.
    h.setDeep (djup::mutation, 80.0f);
    h.setDeep (djup::kedjeplats[7], 2.0f);
    h.set ("a2", 0.9f);
    // No version and a single PARAM: everything but a2 has to come from the defaults. For
    // kedjeplats[7] that is 8, not 0.
    const auto b = wrap ("<TORVO skala=\"1.25\"><PARAM id=\"a2\" value=\"0.2\"/></TORVO>");
    h.proc.setStateInformation (b.getData(), (int) b.getSize());
    EXPECT_FLOAT_EQ (test::plain (h.proc, torvo::deepId (djup::mutation)), 0.0f);
    EXPECT_FLOAT_EQ (test::plain (h.proc, torvo::deepId (djup::kedjeplats[7])), 8.0f);
    EXPECT_FLOAT_EQ (test::plain (h.proc, "a2"), 0.2f);
    EXPECT_FLOAT_EQ (test::plain (h.proc, "a3"), 0.5f); // no child: the default
    const auto xml = xmlOf (save (h.proc));
    // skala belongs to no parameter, yet it is kept on the root through a load and the next save.
    EXPECT_EQ (xml->getStringAttribute ("skala"), "1.25");
}

// The steps that upgrade an older state go by the version it says: only a state of version 0
// (none said) from before the deep settings is read without its deep entries.
TEST (State, UpgradeStepsGoByTheVersionTheStateSays)
{
    struct Case
    {
        const char* version;
        float mutation;
    };
    // An unreadable version counts as 0, so the entry is skipped and mutation gets its default 0.
    // A version above the present one is read like the present one. Whatever came in, the next
    // save says "1".
    const Case cases[] = { { "", 0.0f },
                           { " version=\"0\"", 0.0f },
                           { " version=\"1\"", 40.0f },
                           { " version=\"9\"", 40.0f },
                           { " version=\"x\"", 0.0f } };
    for (const auto& c : cases)
    {
        test::Host h;
        const auto b = wrap (juce::String ("<TORVO") + c.version + "><PARAM id=\"" + torvo::deepId (djup::mutation)
                             + "\" value=\"40\"/></TORVO>");
        h.proc.setStateInformation (b.getData(), (int) b.getSize());
        EXPECT_FLOAT_EQ (test::plain (h.proc, torvo::deepId (djup::mutation)), c.mutation) << c.version;
        EXPECT_EQ (xmlOf (save (h.proc))->getStringAttribute ("version"), "1");
    }
}

TEST (State, GarbageNeverCrashesOrTears)
{
    test::Host h;
    const auto good = save (h.proc);
    // The seed is fixed, so a failing round comes back in the next run.
    std::mt19937 rng (99);
    for (int i = 0; i < 300; ++i)
    {
        // Each round damages a new copy of the good block, but the instrument is the same
        // throughout and carries on from whatever the previous round left in it.
        auto b = good;
        auto* bytes = static_cast<uint8_t*> (b.getData());
        const int flips = 1 + (int) (rng() % 20);
        // Bytes are changed only from position 8 on. The header stays intact, so damage gets as
        // far as the text instead of being turned away at the magic.
        for (int f = 0; f < flips; ++f)
            bytes[8 + rng() % (b.getSize() - 8)] = (uint8_t) rng();
        // The block is also cut at a random place, from 0 bytes up to its full size, which is why
        // 1 is added before the remainder is taken.
        const int size = (int) (rng() % (b.getSize() + 1));
        h.proc.setStateInformation (b.getData(), size);
        EXPECT_EQ (h.proc.presetSeq.load() % 2, 0);
        for (const auto* p : h.proc.getParameters())
            ASSERT_TRUE (std::isfinite (p->getValue()));
        // The instrument also has to run with the values that were just loaded, not merely hold
        // them.
        h.block (64);
    }
}

// Inputs the fuzzer found that made the framework's XML parser read past the text.
TEST (State, TextsThatOverranTheParserAreRefused)
{
    test::Host h;
    const auto before = save (h.proc);
    const std::vector<std::vector<uint8_t>> inputs {
        std::vector<uint8_t> { 0x56, 0x43, 0x32, 0x21, 0xa5, 0xff, 0x65, 0x28, 0x3c, 0x3f, 0x3e, 0x65, 0x28,
                               0x3c, 0x3f, 0x3f, 0x3f, 0x3c, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3,
                               0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3,
                               0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3,
                               0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0x3f, 0x3f, 0x74,
                               0x3e, 0x2e, 0x74, 0x74, 0x3f, 0x3f, 0x3e, 0x64, 0x74, 0x2e, 0x74, 0x74 },
        std::vector<uint8_t> {
            0x56, 0x43, 0x32, 0x21, 0xa5, 0xff, 0x3c, 0x3c, 0x3c, 0x41, 0x74, 0x74, 0x74, 0x74, 0x74, 0x74, 0x74, 0x74,
            0x74, 0x74, 0x74, 0x74, 0x74, 0x74, 0x74, 0x74, 0x74, 0x74, 0x3e, 0x74, 0x74, 0x74, 0x74, 0x74, 0x74, 0x74,
            0x74, 0x74, 0x74, 0x6c, 0x26, 0x6c, 0x6c, 0x6c, 0x3d, 0x6c, 0x6c, 0x6c, 0x6c, 0x6c, 0x6c, 0x6c, 0x6c, 0x6c,
            0x6c, 0x6c, 0x6c, 0x6c, 0x6c, 0x6c, 0x6c, 0x6c, 0x6c, 0x6c, 0x2a, 0x6e, 0x6c, 0x6c, 0x6c, 0x6c, 0x6c, 0x6c,
            0x6c, 0x6c, 0x6c, 0x6c, 0x56, 0x43, 0x32, 0x21, 0x25, 0x25, 0x25, 0x25, 0x25, 0x6c, 0x6c, 0x6c, 0x6c, 0xe9,
            0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9, 0xe9,
            0xe9, 0xe9, 0xe9, 0x25, 0x3b, 0x25, 0x25, 0x25, 0x25, 0x56, 0x43, 0x32, 0x21, 0x5b, 0x25 },
        { 0x56, 0x43, 0x32, 0x21, 0x09, 0x00, 0x00, 0x00, '<', 'T', ' ', 'a', '=', '"', '&', '#', 'x' },
    };
    for (const auto& bytes : inputs)
    {
        // Each input lies in a buffer of its own, so a read past its last byte leaves that buffer,
        // where a memory checker can report it.
        h.proc.setStateInformation (bytes.data(), (int) bytes.size());
        EXPECT_EQ (save (h.proc), before);
    }
}

TEST (State, ALengthCountingTheClosingZeroEndsTheTextThere)
{
    test::Host h;
    h.proc.setCurrentProgram (7);
    const auto saved = save (h.proc);
    auto counted = saved;
    // The length now takes in the closing zero as well, which must not become part of the text.
    static_cast<uint32_t*> (counted.getData())[1] += 1;
    auto trailing = saved;
    trailing.append ("junk that is not xml", 20);
    // One for the closing zero and 20 for the junk behind it. The text has to end at the zero,
    // before the junk.
    static_cast<uint32_t*> (trailing.getData())[1] += 21;
    for (const auto* b : { &counted, &trailing })
    {
        test::Host fresh;
        fresh.proc.setStateInformation (b->getData(), (int) b->getSize());
        EXPECT_EQ (fresh.proc.currentProgram.load(), 7) << b->getSize();
        EXPECT_EQ (save (fresh.proc), saved);
    }
}

// A host may switch the process to a locale with a decimal comma; a memory must still read
// back as it was written.
TEST (State, MemoriesIgnoreTheHostsNumberLocale)
{
    const auto folder = juce::File::createTempFile ("locale");
    folder.createDirectory();
    const auto command = "localedef -c -i sv_SE -f UTF-8 '" + folder.getFullPathName()
                         + "/sv_SE.UTF-8' >/dev/null 2>&1";
    const int made = std::system (command.toRawUTF8());
    // Copied into a string of its own, as a later setlocale may overwrite the text the pointer
    // leads to.
    const std::string before = std::setlocale (LC_NUMERIC, nullptr);
    const char* locpath = std::getenv ("LOCPATH");
    // Later tests in this process see the environment and locale as they were, also after a skip.
    const juce::ScopeGuard restore { [before, folder, had = locpath != nullptr,
                                      old = juce::String (locpath != nullptr ? locpath : "")] {
        std::setlocale (LC_NUMERIC, before.c_str());
        if (had)
            setenv ("LOCPATH", old.toRawUTF8(), 1);
        else
            unsetenv ("LOCPATH");
        folder.deleteRecursively();
    } };
    // LOCPATH must be set before setlocale is called, since the C library looks there for the
    // locale just made.
    setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
    if (made != 0 || std::setlocale (LC_NUMERIC, "sv_SE.UTF-8") == nullptr)
        GTEST_SKIP() << "no sv_SE locale can be made here";
    // Proves that the comma is in force; without it the rest would pass without testing anything.
    ASSERT_EQ (std::string (std::localeconv()->decimal_point), ",");

    // 0.5 and 42.25 are exact in binary, so the comparison at the end has no rounding to allow
    // for.
    float values[torvo::kMinnesVarden];
    for (int j = 0; j < torvo::kMinnesVarden; ++j)
        values[j] = j % 10 < 6 ? 0.5f : 42.25f;
    // Saving and loading both happen under the comma locale, and the old one is put back before
    // the checks.
    juce::MemoryBlock saved;
    {
        test::Host h;
        h.proc.minne (4).write (values, 9);
        saved = save (h.proc);
    }
    test::Host fresh;
    fresh.proc.setStateInformation (saved.getData(), (int) saved.getSize());
    std::setlocale (LC_NUMERIC, before.c_str());

    EXPECT_TRUE (xmlOf (saved)->getStringAttribute ("memory4").startsWith ("9,0.50000000,0.50000000,"));
    const auto& slot = fresh.proc.minne (4);
    EXPECT_EQ (slot.length.load(), 9);
    for (int j = 0; j < torvo::kMinnesVarden; ++j)
        ASSERT_FLOAT_EQ (slot.value[j].load(), values[j]) << j;
}

// Nesting this deep overflowed the parser's stack, in a state and in a bank file just under
// the bank's size limit.
TEST (State, DeepNestingIsRefusedWhole)
{
    Loaded l;
    const auto before = save (l.h.proc);
    // A level takes 7 characters, 3 to open and 4 to close, so 557000 levels make about 3.9
    // million characters.
    for (const int levels : { 30000, 557000 })
    {
        const auto text = "<TORVO presetIndex=\"9\">" + juce::String::repeatedString ("<a>", levels)
                          + juce::String::repeatedString ("</a>", levels) + "</TORVO>";
        // The text is framed by test::stateBlock, as wrap() would first run this nesting through
        // the framework's parser.
        const auto b = test::stateBlock (text);
        l.h.proc.setStateInformation (b.getData(), (int) b.getSize());
        // Refused whole means that the root's own presetIndex isn't applied either: the program
        // stays at 5 and doesn't become 9.
        EXPECT_EQ (save (l.h.proc), before) << levels;
    }
}

TEST (State, UnknownElementsAreNotKept)
{
    juce::MemoryBlock saved;
    {
        test::Host h;
        h.proc.setCurrentProgram (12);
        h.set ("a4", 0.125f);
        saved = save (h.proc);
    }
    // Put in ahead of the first real PARAM: a nested unknown element, a PARAM whose ID no
    // parameter has, and a lower-case param that names a4. Element names are matched by case, so
    // a4 must keep 0.125 and not take 0.5.
    auto text = textOf (saved).replaceFirstOccurrenceOf (
        "<PARAM ", "<extra n=\"1\"><inner><innermost/></inner></extra>"
                   "<PARAM id=\"nosuch\" value=\"1\"/><param id=\"a4\" value=\"0.5\"/><PARAM ");
    text = text.replace ("</TORVO>", juce::String::repeatedString ("<junk/>", 2000) + "</TORVO>");
    test::Host fresh;
    const auto b = test::stateBlock (text);
    fresh.proc.setStateInformation (b.getData(), (int) b.getSize());
    EXPECT_FLOAT_EQ (test::plain (fresh.proc, "a4"), 0.125f);
    // The state tree in memory is counted as well: one child per parameter, with nothing left of
    // the 2000 junk elements.
    EXPECT_EQ (fresh.proc.parameters.tillstand().getNumChildren(), torvo::kParamAntal);
    EXPECT_EQ (save (fresh.proc), saved);
}

TEST (State, ParameterValuesAreFiniteDecimalNumbersInRange)
{
    struct Case
    {
        const char* value;
        float a1; // range 0..1, default 0.5
    };
    // Text that isn't a plain finite decimal number gives the default 0.5, also when only a blank
    // or a tail is wrong. A readable number outside the range goes to the nearest end: 7 gives 1
    // and -3 gives 0. -1e300 is far outside a float but still finite as a double, so it goes to 0,
    // whereas 1e400 is finite in neither and gives the default.
    const Case cases[] = {
        { "nan", 0.5f },
        { "NaN", 0.5f },
        { "inf", 0.5f },
        { "-inf", 0.5f },
        { "abc", 0.5f },
        { "0,5", 0.5f },
        { "0x7f", 0.5f },
        { "", 0.5f },
        { " 0.25", 0.5f },
        { "0.25 ", 0.5f },
        { "0.25abc", 0.5f },
        { ".", 0.5f },
        { "1e", 0.5f },
        { "1e99999999999", 0.5f },
        { "-1e99999999999", 0.5f },
        { "1e400", 0.5f },
        { "0.000000000000000000000000000000000000000000000000001", 0.5f }, // longer than any number we write
        { "0.25", 0.25f },
        { "+0.25", 0.25f },
        { "2.5e-1", 0.25f },
        { ".25", 0.25f },
        { "-0", 0.0f },
        { "7", 1.0f },
        { "-3", 0.0f },
        { "1e30", 1.0f },
        { "-1e300", 0.0f },
    };
    for (const auto& c : cases)
    {
        test::Host h;
        // Neither the default nor an expected result, so a value that was merely left alone can't
        // pass.
        h.set ("a1", 0.75f);
        const auto b = test::stateBlock ("<TORVO presetIndex=\"2\"><PARAM id=\"a1\" value=\"" + juce::String (c.value)
                                         + "\"/></TORVO>");
        h.proc.setStateInformation (b.getData(), (int) b.getSize());
        EXPECT_EQ (h.proc.currentProgram.load(), 2) << c.value; // the rest of the state applies
        EXPECT_FLOAT_EQ (test::plain (h.proc, "a1"), c.a1) << c.value;
        // The saved text must match that of an instrument set directly to the expected value, so
        // "-0" and "+0.25" leave no trace of their spelling.
        test::Host reference;
        reference.set ("a1", c.a1);
        EXPECT_EQ (savedValue (h.proc, "a1"), savedValue (reference.proc, "a1")) << c.value;
    }
}

// The framework's parser applied what it could read of a malformed text.
TEST (State, TextThatIsNotWellFormedChangesNothing)
{
    // The sound text that each fault below is cut into. It holds a program, a memory, a learn map
    // and two parameters, so a load that applied only part of it would show.
    const juce::String good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TORVO presetIndex=\"9\" memory1=\"0\" "
                              "ccMapping=\""
                              + repeat ("-1", 128)
                              + "\"><PARAM id=\"a2\" value=\"0.25\"/>"
                                "<PARAM id=\"mode\" value=\"3\"></PARAM></TORVO>";
    // Each case swaps one piece of the sound text for a faulty one. The control character's
    // literal is split in two because the 5 after it would otherwise be read as part of the \x01
    // escape.
    const struct
    {
        const char* what;
        juce::String from, to;
    } faults[] = {
        { "unquoted attribute in the root", "presetIndex=\"9\"", "junk=3 presetIndex=\"9\"" },
        { "unquoted value in a PARAM", "value=\"0.25\"", "value=0.25" },
        { "attribute without a value", "<PARAM id=\"a2\"", "<PARAM id=\"a2\" flag" },
        { "PARAM cut off", "value=\"0.25\"/>", "value=\"0.25\"" },
        { "no blank between attributes", "id=\"a2\" value", "id=\"a2\"value" },
        { "same attribute twice", "id=\"a2\"", "id=\"a2\" id=\"a3\"" },
        { "close tag of another name", "</PARAM>", "</PARAMS>" },
        { "close tag missing", "</PARAM>", "" },
        { "root never closed", "</TORVO>", "" },
        { "a second root", "</TORVO>", "</TORVO><TORVO/>" },
        { "text after the root", "</TORVO>", "</TORVO> tail" },
        { "text between elements", "<PARAM id=\"mode\"", "text<PARAM id=\"mode\"" },
        { "markup in a value", "value=\"0.25\"", "value=\"<0.25\"" },
        { "bare ampersand", "value=\"0.25\"", "value=\"0&25\"" },
        { "unknown entity", "value=\"0.25\"", "value=\"&nbsp;0.25\"" },
        { "reference to no character", "value=\"0.25\"", "value=\"&#0;\"" },
        { "reference past Unicode", "value=\"0.25\"", "value=\"&#x110000;\"" },
        { "control character", "value=\"0.25\"",
          "value=\"0.2\x01"
          "5\"" },
        { "comment", "<PARAM id=\"mode\"", "<!-- c --><PARAM id=\"mode\"" },
        { "processing instruction", "<PARAM id=\"mode\"", "<?pi x?><PARAM id=\"mode\"" },
        { "tag name missing", "<PARAM id=\"mode\"", "< PARAM id=\"mode\"" },
    };
    for (const auto& f : faults)
    {
        const auto text = good.replace (f.from, f.to);
        // Makes sure the fault really went in: if the piece to replace no longer occurred, the
        // sound text would be tested instead.
        ASSERT_NE (text, good) << f.what;
        Loaded l;
        const auto before = save (l.h.proc);
        const auto b = test::stateBlock (text);
        l.h.proc.setStateInformation (b.getData(), (int) b.getSize());
        EXPECT_EQ (save (l.h.proc), before) << f.what;
    }
    // The same text without a fault loads, so the refusals above come from the faults and not from
    // something else in the text.
    Loaded l;
    const auto b = test::stateBlock (good);
    l.h.proc.setStateInformation (b.getData(), (int) b.getSize());
    EXPECT_EQ (l.h.proc.currentProgram.load(), 9);
    EXPECT_FLOAT_EQ (test::plain (l.h.proc, "a2"), 0.25f);
    EXPECT_FLOAT_EQ (test::plain (l.h.proc, "mode"), 3.0f);
}

TEST (State, ProgramIndexClampsAndUnreadableMeansNone)
{
    // Numbers outside the int range are clamped, not wrapped: 2147483648 is one past the largest
    // int and gives 1023, and -2147483649 gives -1. 1e26 is still a finite number and clamps to
    // 1023, but 1e99999999999 is not and means no program, like unreadable text.
    const struct
    {
        const char* text;
        int program;
    } cases[] = {
        { "12", 12 },
        { "-2147483649", -1 },
        { "2147483648", 1023 },
        { "1e26", 1023 },
        { "99999999999999999999", 1023 },
        { "1e99999999999", -1 },
        { "abc", -1 },
        { "", -1 },
        { "0x10", -1 },
        { "nan", -1 },
        { "-5", -1 },
        { "5000", 1023 },
    };
    for (const auto& c : cases)
    {
        test::Host h;
        // Program 3 is chosen first and is no case's answer, so a load that left the program alone
        // would fail.
        h.proc.setCurrentProgram (3);
        const auto b = rootWith ("presetIndex=\"" + juce::String (c.text) + "\"");
        h.proc.setStateInformation (b.getData(), (int) b.getSize());
        EXPECT_EQ (h.proc.currentProgram.load(), c.program) << c.text;
    }
}

TEST (State, TheEditorScaleIsANumberOrAbsent)
{
    // An unreadable scale is not only passed over by the editor but also dropped from the state,
    // so the next save has no skala attribute at all.
    const struct
    {
        const char* text;
        float scale;
        const char* saved;
    } cases[] = { { "1.25", 1.25f, "1.25" },
                  { "1e99999999999", 0.85f, "(none)" },
                  { "nan", 0.85f, "(none)" },
                  { "1,2", 0.85f, "(none)" },
                  { "0x1", 0.85f, "(none)" } };
    for (const auto& c : cases)
    {
        test::Host h;
        const auto b = rootWith ("skala=\"" + juce::String (c.text) + "\"");
        h.proc.setStateInformation (b.getData(), (int) b.getSize());
        // No screen to fit: an absent or unreadable scale falls back to 0.85.
        EXPECT_FLOAT_EQ (TorvoEditor::skala (h.proc.parameters.tillstand(), {}), c.scale) << c.text;
        EXPECT_EQ (xmlOf (save (h.proc))->getStringAttribute ("skala", "(none)"), c.saved) << c.text;
    }
}

TEST (State, TheRootIsAlwaysSavedAsTORVO)
{
    test::Host h;
    // The root's name is accepted in lower case, unlike PARAM, but the next save writes it in
    // capitals.
    const auto b = test::stateBlock ("<torvo presetIndex=\"3\"/>");
    h.proc.setStateInformation (b.getData(), (int) b.getSize());
    EXPECT_EQ (h.proc.currentProgram.load(), 3);
    EXPECT_EQ (xmlOf (save (h.proc))->getTagName(), "TORVO");
}

// A host that moved every parameter after saving gets exactly the saved values back, even
// where the stale value rounds to the saved one (an on/off at 0.53), and hears of each change.
TEST (State, RestoreGivesEveryParameterItsSavedValue)
{
    struct Heard : juce::AudioProcessorListener
    {
        // A set, so it tells which parameters were heard of but not how often.
        std::set<int> changed;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            changed.insert (index);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };
    test::Host h;
    const auto& params = h.proc.getParameters();
    std::mt19937 rng (13);
    std::uniform_real_distribution<float> any (0.0f, 1.0f);
    std::vector<float> saved;
    for (auto* p : params)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Going to the plain value and back snaps the random number to one the parameter can
        // really hold, so an on/off is saved as 0 or 1.
        ranged->setValueNotifyingHost (ranged->convertTo0to1 (ranged->convertFrom0to1 (any (rng))));
        saved.push_back (p->getValue());
    }
    const auto state = save (h.proc);
    std::vector<float> moved;
    for (auto* p : params)
    {
        // These values are not snapped, so an on/off can stand between 0 and 1 when the state is
        // loaded.
        p->setValueNotifyingHost (any (rng));
        moved.push_back (p->getValue());
    }

    Heard heard;
    // Listening starts after the parameters were moved, so only the restore's own notifications
    // are counted. It has to end before heard goes out of scope, as the host outlives it.
    h.proc.addListener (&heard);
    h.proc.setStateInformation (state.getData(), (int) state.getSize());
    h.proc.removeListener (&heard);
    for (int i = 0; i < params.size(); ++i)
    {
        // Compared exactly, with no float tolerance: a value that only rounds to the saved one is
        // a failure.
        EXPECT_EQ (params[i]->getValue(), saved[(size_t) i]) << params[i]->getName (40);
        // A notification is demanded only where the moved value differs from the saved one; for
        // the others either outcome is accepted.
        if (! juce::exactlyEqual (moved[(size_t) i], saved[(size_t) i]))
        {
            EXPECT_TRUE (heard.changed.count (i) == 1) << params[i]->getName (40);
        }
    }
    EXPECT_EQ (save (h.proc), state);
}
