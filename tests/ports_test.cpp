/*
 * Checks clock, transport, learning, recording and port opening by feeding events in and stepping
 * time by hand, with no waiting. Two doubles override virtual calls of TorvoPorts: one keeps the
 * sent bytes with their virtual time, the other fails each attempt to make a port and logs its
 * tick. The host tests share one path: settings or fields are set, MIDI goes in through a block
 * where needed, and timerCallback is called before the parameters are read, because the checks are
 * on what the timer has applied.
 */
#include "alloc_hook.h"
#include "host.h"

#include <gtest/gtest.h>

namespace djup = torvo::djup;

namespace
{
// The virtual clock `at` stays where the last run left it, so a second runFor continues from
// there: 50 ms from 0 polls at 0 to 49 and leaves 50.
struct Recorder : TorvoPorts
{
    std::vector<std::pair<double, int>> sent;
    double at = 0.0;
    void send (juce::uint8 byte) override { sent.push_back ({ at, byte }); }

    // Runs the sender for the given milliseconds in 1 ms polls.
    void runFor (double ms, bool& sending, double& next)
    {
        for (double end = at + ms; at < end; at += 1.0)
            clockStep (at, sending, next);
    }
};

juce::MidiMessage timed (int byte, double seconds)
{
    juce::MidiMessage m ((juce::uint8) byte);
    m.setTimeStamp (seconds);
    return m;
}
} // namespace

TEST (Ports, IncomingClockMeasuresTheTempo)
{
    TorvoPorts p;
    // MIDI clock has 24 ticks to a quarter note: at 120 BPM a beat is 0.5 s and a tick about 20.83
    // ms. A single tick gives no interval, so the first reading stays 0.
    const double tick = 60.0 / 120.0 / 24.0;
    p.handleIncomingMidiMessage (nullptr, timed (0xF8, 10.0));
    EXPECT_DOUBLE_EQ (p.clockInBpm.load(), 0.0);
    p.handleIncomingMidiMessage (nullptr, timed (0xF8, 10.0 + tick));
    EXPECT_NEAR (p.clockInBpm.load(), 120.0, 1e-9);
    for (int i = 2; i < 50; ++i)
        p.handleIncomingMidiMessage (nullptr, timed (0xF8, 10.0 + i * tick));
    EXPECT_NEAR (p.clockInBpm.load(), 120.0, 1e-6);

    TorvoPorts slow;
    for (int i = 0; i < 10; ++i)
        slow.handleIncomingMidiMessage (nullptr, timed (0xF8, i * 0.3));
    EXPECT_DOUBLE_EQ (slow.clockInBpm.load(), 0.0);
}

TEST (Ports, TransportCommands)
{
    TorvoPorts p;
    p.handleIncomingMidiMessage (nullptr, timed (0xFA, 0));
    p.handleIncomingMidiMessage (nullptr, timed (0xFC, 0));
    EXPECT_EQ (p.transportCommand.load(), -1); // the later command wins
    p.handleIncomingMidiMessage (nullptr, timed (0xFB, 0));
    EXPECT_EQ (p.transportCommand.load(), 1);
    p.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_EQ (p.transportCommand.load(), 1);
}

TEST (Ports, ClockOutSchedule)
{
    struct Case
    {
        double bpm, interval;
    };
    // A tick lasts 2500 / BPM ms. At 600 BPM that would be 4.17 ms and at 5 BPM 500 ms, but the
    // expected intervals are 5 and 250, so these cases also pin both limits of the interval.
    for (const auto& c : { Case { 120.0, 2500.0 / 120.0 }, Case { 600.0, 5.0 }, Case { 5.0, 250.0 } })
    {
        Recorder r;
        bool sending = false;
        double next = 0.0;
        r.clockOutBpm = c.bpm;
        r.runFor (50, sending, next);
        EXPECT_TRUE (r.sent.empty()) << "stopped: nothing is sent";
        r.clockOutRunning = true;
        r.runFor (1000, sending, next);
        ASSERT_GE (r.sent.size(), 3u);
        EXPECT_EQ (r.sent[0], (std::pair<double, int> { 50.0, 0xFA }));
        EXPECT_EQ (r.sent[1], (std::pair<double, int> { 50.0, 0xF8 }));
        // Ticks land on a 1 ms poll at their time, and the schedule does not drift.
        for (size_t i = 2; i < r.sent.size(); ++i)
            EXPECT_NEAR (r.sent[i].first, 50.0 + (double) (i - 1) * c.interval, 1.0) << c.bpm << " " << i;
        // The last poll is at 1049, 999 ms after the start. At 120 BPM, 999 / 20.83 truncates to
        // 47; the start byte and the first tick make it 49.
        EXPECT_EQ (r.sent.size(), 2u + (size_t) (999.0 / c.interval));
        r.clockOutRunning = false;
        const auto before = r.sent.size();
        // At intervals of 5 and 250 ms another tick would fall due at 1050, the very poll that
        // sees the stop; only the stop byte may go out.
        r.runFor (5, sending, next);
        ASSERT_EQ (r.sent.size(), before + 1);
        EXPECT_EQ (r.sent.back().second, 0xFC);
    }
}

TEST (Ports, TimerTurnsLearnedControllersIntoParameters)
{
    test::Host h;
    h.proc.inlarning.mal = 0; // a1
    juce::MidiBuffer in;
    in.addEvent (juce::MidiMessage::controllerEvent (1, 21, 127), 5);
    h.block (64, in);
    EXPECT_EQ (h.proc.inlarning.karta[21].load(), 0);
    EXPECT_EQ (h.proc.inlarning.senasteCc.load(), 21);
    h.proc.timerCallback();
    EXPECT_FLOAT_EQ (h.proc.parameters.getRawParameterValue ("a1")->load(), 1.0f);
    juce::MidiBuffer zero;
    zero.addEvent (juce::MidiMessage::controllerEvent (1, 21, 0), 0);
    h.block (64, zero);
    h.proc.timerCallback();
    EXPECT_FLOAT_EQ (h.proc.parameters.getRawParameterValue ("a1")->load(), 0.0f);
    // -1 marks a value as taken. 0 could not do so, as it is a real controller position, the one
    // just applied.
    EXPECT_EQ (h.proc.inlarning.varde[21].load(), -1);

    h.proc.inlarning.karta[22] = 5000; // out of range: ignored
    h.proc.inlarning.varde[22] = 64;
    h.proc.timerCallback();
    EXPECT_EQ (h.proc.inlarning.varde[22].load(), -1);
}

TEST (Ports, TimerTurnsRecordedNotesIntoKnobs)
{
    struct Case
    {
        bool range5;
        int row;
        int value;
        float knob;
    };
    // Row 0 is centred on note 48: 12 semitones move the knob by 12/24 normally but by 12/120 with
    // range5, hence 1.0 and 0.6. Row 2 takes 0 and 127 to the knob's ends.
    const Case cases[] = { { false, 0, 48 + 12, 1.0f }, { false, 0, 48 - 12, 0.0f }, { true, 0, 48 + 12, 0.6f },
                           { false, 1, 48 + 30, 1.0f }, { false, 2, 127, 1.0f },     { false, 2, 0, 0.0f } };
    for (const auto& c : cases)
    {
        test::Host h;
        h.set ("range5", c.range5 ? 1.0f : 0.0f);
        h.proc.inspelning.noter[(size_t) (c.row * 12 + 3)] = c.value;
        h.proc.timerCallback();
        const char* const rows[] = { "a4", "b4", "c4" };
        EXPECT_FLOAT_EQ (h.proc.parameters.getRawParameterValue (rows[c.row])->load(), c.knob)
            << "row " << c.row << " value " << c.value;
    }
}

TEST (Ports, IncomingNotesAreRecordedIntoUnlockedSteps)
{
    test::Host h;
    h.setDeep (djup::spelaIn, 1.0f);  // record into row A
    h.setDeep (djup::sparr[1], 1.0f); // step 2 locked
    juce::MidiBuffer in;
    // One note per step: 52 goes to step 1 as 0.5 + 4/24. 55 falls on the locked step and is
    // dropped, not moved on, so 44 still lands in step 3.
    in.addEvent (juce::MidiMessage::noteOn (1, 52, (juce::uint8) 90), 0);
    in.addEvent (juce::MidiMessage::noteOn (1, 55, (juce::uint8) 90), 1);
    in.addEvent (juce::MidiMessage::noteOn (1, 44, (juce::uint8) 90), 2);
    h.block (64, in);
    h.proc.timerCallback();
    auto knob = [&] (const char* id) { return h.proc.parameters.getRawParameterValue (id)->load(); };
    EXPECT_FLOAT_EQ (knob ("a1"), 0.5f + 4.0f / 24.0f);
    EXPECT_FLOAT_EQ (knob ("a2"), 0.5f); // locked
    EXPECT_FLOAT_EQ (knob ("a3"), 0.5f - 4.0f / 24.0f);
}

TEST (Ports, PortsThatCannotBeCreatedStayAbsent)
{
    test::Host h;
    h.setDeep (djup::klockaIn, 1.0f);
    h.setDeep (djup::klockaUt, 1.0f);
    for (int i = 0; i < 3; ++i)
        h.proc.timerCallback(); // retried every tick; nothing breaks where MIDI is missing
    h.setDeep (djup::klockaIn, 0.0f);
    h.setDeep (djup::klockaUt, 0.0f);
    h.proc.timerCallback();
    EXPECT_EQ (h.proc.ports.clockInput, nullptr);
    EXPECT_EQ (h.proc.ports.clockOutput, nullptr);
}

namespace
{
// A machine without MIDI: no port can ever be made. Logs when the tries happen.
struct NoMidi : TorvoPorts
{
    struct Log
    {
        int tries = 0, last = -1, longestGap = 0;
        bool gapShrank = false;
        void at (int tick)
        {
            // The first try has no predecessor and counts as gap 0. Each gap is compared with the
            // longest so far before that is updated, and gapShrank stays set once true.
            const int gap = last < 0 ? 0 : tick - last;
            gapShrank = gapShrank || gap < longestGap;
            longestGap = std::max (longestGap, gap);
            last = tick;
            ++tries;
        }
    };
    Log in, out;
    int tick = 0;
    std::unique_ptr<juce::MidiInput> makeInput() override
    {
        in.at (tick);
        return {};
    }
    std::unique_ptr<juce::MidiOutput> makeOutput() override
    {
        out.at (tick);
        return {};
    }
};
} // namespace

TEST (Ports, FailedPortsAreRetriedEverLessOftenWithoutGrowing)
{
    NoMidi ports;
    constexpr int kTicks = 100000; // about 33 minutes of 20 ms ticks
    {
        rt::Watch watch;
        for (; ports.tick < kTicks; ++ports.tick)
        {
            ports.openInput();
            ports.openOutput();
        }
        if (rt::hooked())
        {
            EXPECT_EQ (watch.allocations(), 0);
        }
    }
    for (const auto* log : { &ports.in, &ports.out })
    {
        EXPECT_FALSE (log->gapShrank);
        EXPECT_EQ (log->longestGap, 257); // about 5 s, and no longer
        EXPECT_LE (log->tries, kTicks / 257 + 10);
        EXPECT_GE (log->tries, kTicks / 257); // it never gives up
    }

    // Switched off and on again: tried at once, then backing off from the start.
    ports.closeInput();
    ports.closeOutput();
    const int inBefore = ports.in.tries, outBefore = ports.out.tries;
    // Tries at the first and third tick but not the second show the wait starting short again; a
    // kept wait of 257 ticks would allow at most one try here.
    for (int i = 0; i < 3; ++i, ++ports.tick)
    {
        ports.openInput();
        ports.openOutput();
    }
    EXPECT_EQ (ports.in.tries, inBefore + 2); // at the first and the third tick
    EXPECT_EQ (ports.out.tries, outBefore + 2);
}
