// States saved by earlier versions must load the same forever: hosts keep them in
// their sessions, users in their banks. Each file in states/ has beside it the values
// it loaded to in the version that saved it.
#include "host.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
juce::String number (double v)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", v);
    return text;
}

// Everything a state sets, one line each: parameters (normalised), program, memories, learn map.
juce::String loaded (TorvoProcessor& p)
{
    juce::String out;
    for (auto* param : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            out << withId->paramID << " " << number (param->getValue()) << "\n";
    out << "presetIndex " << p.getCurrentProgram() << "\n";
    for (int i = 0; i < 8; ++i)
    {
        float values[torvo::kMinnesVarden];
        const int length = p.minne (i).read (values);
        out << "memory" << i << " " << length;
        for (int j = 0; length > 0 && j < torvo::kMinnesVarden; ++j)
            out << " " << number (values[j]);
        out << "\n";
    }
    for (int c = 0; c < 128; ++c)
        if (p.inlarning.karta[(size_t) c].load() >= 0)
            out << "cc" << c << " " << p.inlarning.karta[(size_t) c].load() << "\n";
    return out;
}

juce::File statesFolder()
{
    return juce::File (TORVO_SAVED_STATES);
}
} // namespace

TEST (SavedStates, EachLoadsToTheValuesRecordedBesideIt)
{
    const auto files = statesFolder().findChildFiles (juce::File::findFiles, false, "*.torvo");
    ASSERT_GE (files.size(), 5);
    for (const auto& file : files)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block));
        test::Host h;
        test::heavy (h.proc); // what the processor held before must not show through
        h.proc.setStateInformation (block.getData(), (int) block.getSize());
        const auto expected = file.withFileExtension ("values").loadFileAsString();
        ASSERT_TRUE (expected.isNotEmpty()) << file.getFileName();
        const auto got = loaded (h.proc);
        const auto want = juce::StringArray::fromLines (expected), have = juce::StringArray::fromLines (got);
        ASSERT_EQ (want.size(), have.size()) << file.getFileName();
        for (int i = 0; i < want.size(); ++i)
            EXPECT_EQ (have[i], want[i]) << file.getFileName();
    }
}

TEST (SavedStates, CarryTheirFormatVersion)
{
    test::Host h;
    juce::MemoryBlock block;
    h.proc.getStateInformation (block);
    const auto xml = TorvoProcessor::readStateXml (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("version"), "1");
}

// Hosts store a session's program by its number: program n must go on setting the same values.
TEST (SavedStates, EveryProgramKeepsItsNumberAndValues)
{
    test::Host h;
    juce::String all;
    for (int n = 0; n < h.proc.getNumPrograms(); ++n)
    {
        h.proc.setCurrentProgram (n);
        all << h.proc.getProgramName (n) << "\n" << loaded (h.proc);
    }
    uint64_t fnv = 1469598103934665603ull;
    for (const char* c = all.toRawUTF8(); *c != 0; ++c)
        fnv = (fnv ^ (uint8_t) *c) * 1099511628211ull;
    EXPECT_EQ (juce::String::toHexString ((juce::int64) fnv), "dfbd71730e0a0779");
}
