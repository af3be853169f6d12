/*
 * Plays the plug-in in a test host while a second Nav object publishes song state into the
 * plug-in's own file, and counts the note-ons that come out. Whether the notes are muted depends
 * on the published kind, the action set for it and the age of the stamp.
 */
#include "family/NavWriter.h"
#include "host.h"

#include <gtest/gtest.h>

// The song engine heard through the plug-in: what its state does to the notes played.
namespace
{
int64_t now()
{
    return juce::Time::currentTimeMillis();
}
} // namespace

TEST (Nav, BreakMutesUnlessItsActionPlays)
{
    struct Case
    {
        int kind;
        int action; // for that kind
        bool plays;
    };
    const Case cases[] = { { 4, 0, false }, { 4, 1, true }, { 1, 0, false }, { 3, 0, true }, { 3, 6, false } };
    for (const auto& c : cases)
    {
        test::Host h;
        sb::Nav writer;
        ASSERT_TRUE (writer.open (h.proc.navFile.getFullPathName().toStdString()));
        ASSERT_TRUE (h.nav().mapped());
        h.set ("nav", 1.0f);
        h.setDeep (torvo::djup::navSektion[c.kind - 1], (float) c.action);
        h.head.playing = true;
        int notes = 0;
        for (int b = 0; b < 60; ++b)
        {
            // Published anew for each block, because a stamp that has reached 500 ms no longer
            // counts.
            sb::publish (writer, now(), c.kind, 0.5f);
            for (const auto& e : h.block (512))
                notes += (e.status & 0xF0) == 0x90 ? 1 : 0;
        }
        EXPECT_EQ (notes > 0, c.plays) << "kind " << c.kind << " action " << c.action;
    }
}

TEST (Nav, AStaleWriterLetsItPlay)
{
    test::Host h;
    sb::Nav writer;
    ASSERT_TRUE (writer.open (h.proc.navFile.getFullPathName().toStdString()));
    h.set ("nav", 1.0f);
    h.head.playing = true;
    // Stamped 600 ms back and not renewed, so kind 4 is already out of date in the first block.
    sb::publish (writer, now() - 600, 4, 0.5f);
    int notes = 0;
    for (int b = 0; b < 60; ++b)
        for (const auto& e : h.block (512))
            notes += (e.status & 0xF0) == 0x90 ? 1 : 0;
    EXPECT_GT (notes, 0);
}
