/*
 * Plays the processor block by block through a test host and checks what each run sends and leaves
 * behind: MIDI events, transport, tempo, the history ring and the motor's clock. A test sets
 * parameters, the play head or request flags, calls block(), then reads the returned events and
 * the engine state, so whatever a block should react to has to be set before the call. Returned
 * events carry samples counted from the host's start rather than the block's: offset 0 in the
 * second block of 64 reads as 64. The RealTime tests call processBlock directly inside an
 * rt::Watch and count heap and lock calls, which means something only where the hook is active.
 */
#include "alloc_hook.h"
#include "host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace djup = torvo::djup;

using test::Event;

namespace
{
// Pairs are sample offset and message. addEvent keeps the buffer sorted by offset, and events at
// the same offset stay in the order listed.
juce::MidiBuffer incoming (std::initializer_list<std::pair<int, juce::MidiMessage>> events)
{
    juce::MidiBuffer b;
    for (const auto& [offset, m] : events)
        b.addEvent (m, offset);
    return b;
}

// A note sounding on the pitch output, as a played step leaves it.
void sound (test::Host& h, int note, int channel)
{
    // The note-on goes into a buffer that is thrown away, so a test never sees it in its output.
    // What remains is the engine's record of a sounding note, which a later block has to release.
    // The history ring is the processor's own, so a test that counts its messages must read the
    // index after this call.
    juce::MidiBuffer scratch;
    torvo::MidiUt ut { scratch, *h.proc.history, h.ticksPerSample(), h.sampleRate };
    // The channel counts from 1: channel 3 is later released with status 0x82.
    h.midiEngine().noteOn (ut, 0, h.panel(), torvo::slotA, note, channel, 0, 100, 6000.0, 1, false, INT64_MAX);
}
} // namespace

TEST (BlockLoop, AudioIsAlwaysSilentAndEmptyBlocksDoNothing)
{
    // The channels are filled with 0.7 first, so a magnitude of exactly zero can only come from
    // the block having cleared them.
    test::Host h;
    h.audio.clear();
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (h.audio.getWritePointer (ch), 0.7f, h.maxBlock);
    h.block (h.maxBlock);
    EXPECT_EQ (h.audio.getMagnitude (0, h.maxBlock), 0.0f);

    // A block of zero samples still has to empty the MIDI buffer. Otherwise the host would get its
    // own input back as output.
    juce::AudioBuffer<float> none (2, 0);
    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    h.proc.processBlock (none, m);
    EXPECT_TRUE (m.isEmpty());
}

TEST (BlockLoop, IncomingMidiIsNeverPassedThrough)
{
    test::Host h;
    h.set ("keyboard", 1.0f);
    const auto out = h.block (256, incoming ({ { 0, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90) },
                                               { 10, juce::MidiMessage::controllerEvent (1, 7, 100) },
                                               { 20, juce::MidiMessage::noteOff (1, 64) },
                                               { 30, juce::MidiMessage::pitchWheel (2, 100) } }));
    EXPECT_TRUE (out.empty());
    // 64 - 60 = 4 semitones. The note-off at sample 20 does not take the transposition back.
    EXPECT_EQ (h.keyboardTranspose(), 4); // the note was read, not echoed
}

// A note on the keyboard input moves every later step by its distance from middle C, in the
// blocks after it too, until the keyboard is switched off again.
TEST (BlockLoop, KeyboardTranspositionLastsUntilTheKeyboardIsOff)
{
    // Two runs differ only in one incoming note at block 40, so the plain run gives the expected
    // time and pitch of each step in the keyed run. At 64 samples and 48 kHz the 2400 blocks last
    // 3.2 s, and the keyboard goes off halfway, at 1.6 s.
    constexpr int blocks = 2400, noteAt = 40, offAt = 1200;
    auto play = [] (bool key) {
        test::Host h (48000.0, 64);
        h.set ("keyboard", 1.0f);
        h.head.playing = true;
        std::vector<std::pair<int, int>> ons; // block, note
        for (int b = 0; b < blocks; ++b)
        {
            // Set before the block is played, so block 1200 is already back at the plain pitch.
            if (b == offAt)
                h.set ("keyboard", 0.0f);
            const auto in = key && b == noteAt
                                ? incoming ({ { 0, juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90) } })
                                : juce::MidiBuffer {};
            for (const auto& e : test::noteOns (h.block (64, in)))
                ons.emplace_back (b, e.d1);
        }
        return ons;
    };
    const auto plain = play (false), keyed = play (true);
    // The sizes must agree before the loop pairs the notes by index. A transposition may change
    // pitches but not the number of notes.
    ASSERT_EQ (keyed.size(), plain.size());
    int moved = 0, after = 0;
    for (size_t i = 0; i < plain.size(); ++i)
    {
        const int b = plain[i].first;
        // Note 67 lies 7 semitones above 60. It arrives at offset 0, so a step in block 40 itself
        // is expected to be shifted as well.
        const int shift = b >= noteAt && b < offAt ? 7 : 0;
        EXPECT_EQ (keyed[i].second, plain[i].second + shift) << "block " << b;
        // Block 40 is left out of this count, so the minimum below proves that the shift outlives
        // the block that brought the note.
        moved += shift != 0 && b > noteAt;
        after += b >= offAt;
    }
    EXPECT_GE (moved, 3);
    EXPECT_GE (after, 3);
}

// An odd presetSeq means that values are being written. A block that meets it must not read the
// parameters, but it still has to release sounding notes, or they would hang for as long as the
// write lasts.
TEST (BlockLoop, BlockDuringPresetWriteOnlyReleasesNotes)
{
    test::Host h;
    h.block (64);
    sound (h, 60, 3);
    const auto before = h.panel();
    h.set ("a1", 0.9f);
    h.proc.presetSeq.fetch_add (1); // a writer is busy
    const auto out = h.block (64);
    ASSERT_EQ (out.size(), 1u);
    // Status 0x82 is a note-off on channel 3, and sample 64 is the first sample of the second
    // block.
    EXPECT_EQ (out[0], (Event { 64, 0x82, 60, 0 }));
    EXPECT_FLOAT_EQ (h.panel().a[0], before.a[0]); // the half-written panel is not used
    // The count is even again, so the next block takes the new a1.
    h.proc.presetSeq.fetch_add (1);
    h.block (64);
    EXPECT_FLOAT_EQ (h.panel().a[0], 0.9f);
}

// The expected order is first the note-off for the sounding note, then three messages for each of
// 16 channels: sustain off (64), all notes off (123) and pitch bend at centre. That makes 1 + 48 =
// 49 messages, all on the block's first sample.
TEST (BlockLoop, PanicReleasesThenSilencesEveryChannel)
{
    test::Host h;
    h.block (64);
    sound (h, 67, 5);
    // Both requests are raised together, and the one panic block has to consume the reset as well
    // as the panic.
    h.proc.begaran.nollstall = true;
    h.proc.begaran.panik = true;
    // Read after sound(), so that only what the panic block sends is counted.
    const auto before = h.proc.history->writeIndex.load();
    const auto out = h.block (64);
    ASSERT_EQ (out.size(), 1u + 48u);
    EXPECT_EQ (out[0], (Event { 64, 0x84, 67, 0 }));
    for (int ch = 0; ch < 16; ++ch)
    {
        EXPECT_EQ (out[(size_t) (1 + 3 * ch)], (Event { 64, 0xB0 + ch, 64, 0 }));
        EXPECT_EQ (out[(size_t) (2 + 3 * ch)], (Event { 64, 0xB0 + ch, 123, 0 }));
        EXPECT_EQ (out[(size_t) (3 + 3 * ch)], (Event { 64, 0xE0 + ch, 0x00, 0x40 }));
    }
    EXPECT_FALSE (h.proc.begaran.nollstall.load());
    EXPECT_EQ (h.proc.visning.stegA.load(), -1);
    // Every message also went to the history ring, in order.
    ASSERT_EQ (h.proc.history->writeIndex.load() - before, 49u);
    // The low 24 bits of a slot hold status and two data bytes, so the last message, pitch bend
    // centre on channel 16, reads 0xEF0040. The mask wraps the running index into the ring.
    const auto last = h.proc.history->slots[(before + 48) & torvo::MidiHistory::kMask].load();
    EXPECT_EQ (last & 0xFFFFFF, 0xEF0040u);
}

// History times are counted from baseTick, so a kind of block that left it alone would put all
// later messages too early. The tick is 1/960 of a quarter note: 480 samples are 10 ms, which at
// 150 bpm is 0.025 quarters or 24 ticks.
TEST (BlockLoop, EveryKindOfBlockMovesTheHistoryClockOn)
{
    enum Kind
    {
        played,
        panicked,
        duringPreset,
        bypassed
    };
    for (const Kind kind : { played, panicked, duringPreset, bypassed })
    {
        test::Host h;
        h.head.bpm = 150.0;
        h.block (64);
        const double before = h.proc.history->baseTick;
        if (kind == panicked)
            h.proc.begaran.panik = true;
        if (kind == duringPreset)
            h.proc.presetSeq.fetch_add (1);
        if (kind == bypassed)
        {
            // Bypass has its own entry point, so h.block() cannot reach it. The view borrows the
            // host's channels and cuts them to 480 samples.
            juce::AudioBuffer<float> view (h.audio.getArrayOfWritePointers(), 2, 480);
            h.proc.processBlockBypassed (view, h.midi);
        }
        else
            h.block (480);
        EXPECT_DOUBLE_EQ (h.proc.history->baseTick - before, 24.0) << kind; // 480 x 16 x 150 / 48000
    }
}

TEST (BlockLoop, HistoryTicksFollowTheTempo)
{
    test::Host h;
    h.head.bpm = 150.0;
    h.block (480); // baseTick grows by 480 x 16 x 150 / 48000 = 24
    h.proc.begaran.panik = true;
    h.block (64);
    // The first block sends nothing, so slot 0 holds the panic's first message. The bits above the
    // low 24 are its tick, which is 24 because the message sits at offset 0 of a block starting
    // there.
    const auto first = h.proc.history->slots[0].load();
    EXPECT_EQ (first >> 24, 24u);
}

TEST (BlockLoop, FollowsHostStartStopAndJumps)
{
    test::Host h;
    h.head.playing = false;
    h.block (512);
    EXPECT_FALSE (h.motor().running);
    EXPECT_FALSE (h.panel().dawGrid);

    h.head.playing = true;
    h.block (512);
    EXPECT_TRUE (h.motor().running);
    EXPECT_TRUE (h.panel().dawGrid); // SYNK on, DAW grid on, continuous mode

    // A smooth transport keeps the bar phase running with the host.
    for (int i = 0; i < 10; ++i)
        h.block (512);
    EXPECT_NEAR (h.performance().barPhase, std::fmod (h.head.ppq, 4.0), 1e-6);

    // A jump of more than 0.05 quarter notes restarts at the new position.
    h.head.ppq = 10.5;
    // 10.5 quarters is 2.5 into a bar of four, and the phase is read after the block has moved on
    // by 100 samples, about 0.0042 quarters at 120 bpm.
    h.block (100);
    const double oneBlock = 100 * 120.0 / (60.0 * 48000.0);
    EXPECT_NEAR (h.performance().barPhase, 2.5 + oneBlock, 1e-9);

    // A drift below the threshold is not a jump.
    h.head.ppq += 0.04;
    // The expected phase grows by one block only: the 0.04 the host moved is not added, since
    // below the threshold the loop keeps its own count.
    const double phase = h.performance().barPhase;
    h.block (100);
    EXPECT_NEAR (h.performance().barPhase, phase + oneBlock, 1e-9);

    h.head.playing = false;
    h.block (512);
    EXPECT_FALSE (h.motor().running);
    EXPECT_FALSE (h.panel().dawGrid);
}

TEST (BlockLoop, WithoutFollowingTheHostTransportIsIgnored)
{
    struct Case
    {
        const char* what;
        bool follow;
        int clockIn;
    };
    // Two separate reasons to ignore a playing host: following is switched off, or the clock input
    // is on, which takes over the transport even while following is on.
    for (const auto& c : { Case { "FOLJ DAW off", false, 0 }, Case { "clock in", true, 1 } })
    {
        test::Host h;
        h.set ("vard", c.follow ? 1.0f : 0.0f);
        h.setDeep (djup::klockaIn, (float) c.clockIn);
        h.head.playing = true;
        h.block (512);
        h.block (512);
        EXPECT_FALSE (h.motor().running) << c.what;
        EXPECT_FALSE (h.panel().dawGrid) << c.what;
    }
}

TEST (BlockLoop, ClockInTempoWinsOnceMeasured)
{
    test::Host h;
    h.setDeep (djup::klockaIn, 1.0f);
    h.head.bpm = 100.0;
    // No clock has been measured yet, so the host's 100 bpm still applies although the input is
    // switched on.
    h.block (64);
    EXPECT_DOUBLE_EQ (h.panel().bpm, 100.0);
    h.proc.ports.clockInBpm = 133.0;
    h.block (64);
    EXPECT_DOUBLE_EQ (h.panel().bpm, 133.0);
    // The tempo the block settled on is also handed to the clock output, so an outside clock is
    // passed on at its own tempo.
    EXPECT_DOUBLE_EQ (h.proc.ports.clockOutBpm.load(), 133.0);
}

TEST (BlockLoop, ClockInStartAndStopDriveTheMotor)
{
    test::Host h (48000.0, 512, false);
    h.setDeep (djup::klockaIn, 1.0f);
    h.block (64);
    // Positive starts and negative stops. There is no play head here, so the motor can only be
    // following the command.
    h.proc.ports.transportCommand = 1;
    h.block (64);
    EXPECT_TRUE (h.motor().running);
    EXPECT_TRUE (h.proc.ports.clockOutRunning.load());
    h.proc.ports.transportCommand = -1;
    h.block (64);
    EXPECT_FALSE (h.motor().running);
}

TEST (BlockLoop, HostTempoThatIsNotUsableKeepsTheLastOne)
{
    test::Host h;
    // One good block first gives the loop a tempo to hold. The bad values then follow each other
    // in the same host, so 90 has to survive zero, a negative, NaN and infinity in turn.
    h.head.bpm = 90.0;
    h.block (64);
    for (double bad : { 0.0, -5.0, std::nan (""), HUGE_VAL })
    {
        h.head.bpm = bad;
        h.block (64);
        EXPECT_DOUBLE_EQ (h.panel().bpm, 90.0) << bad;
    }
}

TEST (BlockLoop, NonFiniteHostPositionIsNoPosition)
{
    test::Host h;
    h.head.playing = true;
    h.block (512);
    // NaN compares false with everything, so it has to be caught as missing before it reaches the
    // jump test or the bar phase.
    h.head.ppq = std::nan ("");
    h.block (512);
    EXPECT_TRUE (h.motor().running); // no jump is seen in a position that is not there
    EXPECT_FALSE (h.lastPpqValid());
}

// Hosts that report the position only when the transport changes.
TEST (BlockLoop, MissingPositionContinuesTheLastOne)
{
    test::Host h;
    h.head.playing = true;
    h.head.ppq = 8.0;
    h.block (512);
    ASSERT_TRUE (h.motor().running);
    h.head.present = false;
    const double start = h.performance().barPhase;
    for (int i = 0; i < 40; ++i)
    {
        h.block (512);
        ASSERT_TRUE (h.motor().running) << "block " << i;
        ASSERT_TRUE (h.panel().dawGrid) << "block " << i;
    }
    // No restart happened: the bar phase ran on for all 40 blocks.
    const double quarters = 40 * 512 * 120.0 / (60.0 * 48000.0);
    // 40 blocks of 512 samples at 120 bpm are about 0.853 quarters. A restart at 8.0 in any of
    // them would have set the phase back to the start of the bar.
    EXPECT_NEAR (h.performance().barPhase, std::fmod (start + quarters, 4.0), 1e-6);

    // When the host speaks again at the place the blocks reached, nothing jumps.
    h.head.present = true;
    // 41 blocks, because the one played before the host went silent counts too.
    h.head.ppq = 8.0 + 41 * 512 * 120.0 / (60.0 * 48000.0);
    const double phase = h.performance().barPhase;
    h.block (512);
    EXPECT_NEAR (h.performance().barPhase, std::fmod (phase + 512 * 120.0 / (60.0 * 48000.0), 4.0), 1e-6);

    // A stop that arrives as a position is still a stop.
    h.head.playing = false;
    h.block (512);
    EXPECT_FALSE (h.motor().running);
}

// Hosts that give no quarter notes but samples at a tempo, or a bar count in a time
// signature, and speak only once (as an LV2 host does) still place the song.
TEST (BlockLoop, PositionFromSamplesOrBars)
{
    using Info = juce::AudioPlayHead::PositionInfo;
    // Hands out its position once and then reports none. getPosition() is const, so the stored
    // value has to be mutable to be emptied by the exchange.
    struct Once : juce::AudioPlayHead
    {
        mutable juce::Optional<PositionInfo> info;
        juce::Optional<PositionInfo> getPosition() const override { return std::exchange (info, {}); }
    };
    auto play = [] (auto given) {
        // Declared before the host, so it is destroyed after the processor that holds a pointer to
        // it.
        Once head;
        // The optional must hold a value before the setters below can reach into it.
        head.info = Info();
        head.info->setIsPlaying (true);
        head.info->setBpm (120.0);
        given (*head.info);
        test::Host h;
        h.proc.setPlayHead (&head);
        std::vector<Event> all;
        for (int b = 0; b < 24; ++b)
        {
            const auto out = h.block (512);
            all.insert (all.end(), out.begin(), out.end());
        }
        return std::make_pair (all, h.motor().step);
    };
    struct Case
    {
        const char* what;
        std::function<void (Info&)> given;
        double ppq;
    };
    // Each case states the quarter note its position amounts to. 127200 samples are 2.65 s, or 5.3
    // quarters at 120 bpm. Bars count from zero, so bar 1 starts one whole bar in: 5 quarters in
    // 5/4, and 7 x 4/8 = 3.5 in 7/8.
    const Case cases[] = {
        { "samples at the tempo", [] (Info& i) { i.setTimeInSamples (127200); }, 5.3 },
        { "bar 1 of 5/4",
          [] (Info& i) {
              i.setBarCount (1);
              i.setTimeSignature (juce::AudioPlayHead::TimeSignature { 5, 4 });
          },
          5.0 },
        { "bar 1 of 7/8",
          [] (Info& i) {
              i.setBarCount (1);
              i.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
          },
          3.5 },
    };
    const auto fromZero = play ([] (Info& i) { i.setPpqPosition (0.0); });
    for (const auto& c : cases)
    {
        const auto expected = play ([&] (Info& i) { i.setPpqPosition (c.ppq); });
        // Without this check, a position that was ignored and played from zero could pass as
        // correct.
        ASSERT_NE (expected, fromZero) << c.what;
        EXPECT_EQ (play (c.given), expected) << c.what;
    }
}

TEST (BlockLoop, StandaloneWithoutPlayHeadUsesStartStop)
{
    test::Host h (48000.0, 512, false);
    h.block (64);
    EXPECT_FALSE (h.motor().running);
    // One request flag serves both ways: it starts a stopped motor and stops a running one. The
    // block clears it, so it has to be raised again for the stop.
    h.proc.begaran.startStopp = true;
    h.block (64);
    EXPECT_TRUE (h.motor().running);
    h.proc.begaran.startStopp = true;
    h.block (64);
    EXPECT_FALSE (h.motor().running);

    h.set ("mode", 0.0f); // stepped modes never run on the clock
    h.block (64);
    h.proc.begaran.startStopp = true;
    h.block (64);
    EXPECT_FALSE (h.motor().running);
}

TEST (BlockLoop, BusesProgramsAndFlags)
{
    test::Host h;
    EXPECT_EQ (h.proc.getName(), "TORVO");
    EXPECT_EQ (h.proc.getNumPrograms(), 1024);
    // With no program chosen the processor keeps -1 for itself but tells the host 0, since a host
    // expects an index within the list.
    EXPECT_EQ (h.proc.getCurrentProgram(), 0);
    EXPECT_EQ (h.proc.currentProgram.load(), -1);
    EXPECT_FALSE (h.proc.isMidiEffect());
    EXPECT_TRUE (h.proc.acceptsMidi());
    EXPECT_TRUE (h.proc.producesMidi());
    EXPECT_EQ (h.proc.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (h.proc.getBusCount (true), 0);
    ASSERT_EQ (h.proc.getBusCount (false), 1);
    EXPECT_EQ (h.proc.getBus (false, 0)->getName(), "Output");

    auto layout = h.proc.getBusesLayout();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (h.proc.checkBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (h.proc.checkBusesLayoutSupported (layout));

    // 5000 is beyond the 1024 programs, so nothing is chosen and the stored value stays -1.
    h.proc.setCurrentProgram (5000);
    EXPECT_EQ (h.proc.currentProgram.load(), -1);
    h.proc.setCurrentProgram (17);
    EXPECT_EQ (h.proc.getCurrentProgram(), 17);
}

// After the first block, nothing the block loop does may allocate or lock.
TEST (RealTime, NoAllocationOrLockInProcessBlock)
{
    if (! rt::hooked())
        GTEST_SKIP() << "sanitizer build: the runtime owns malloc";
    test::Host h;
    // These switches open the paths that read incoming notes and controllers, so that the watched
    // blocks run through them too.
    h.set ("keyboard", 1.0f);
    h.set ("midisteg", 1.0f);
    h.setDeep (djup::foljAckord, 1.0f);
    h.setDeep (djup::spelaIn, 1.0f);
    h.proc.inlarning.mal = 12;
    h.head.playing = true;

    juce::MidiBuffer in;
    for (int i = 0; i < 40; ++i)
        in.addEvent (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 100), i * 11);
    in.addEvent (juce::MidiMessage::controllerEvent (1, 20, 64), 3);
    in.addEvent (juce::MidiMessage::noteOff (1, 41), 500);

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    h.proc.processBlock (audio, midi); // the first block takes the reserved storage

    std::mt19937 rng (7);
    int64_t allocations = 0, locks = 0;
    for (int b = 0; b < 400; ++b)
    {
        // Block lengths vary from 1 to 512 samples. The seed is fixed, so a failure repeats.
        const int n = 1 + (int) (rng() % 512);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, n);
        midi.clear();
        for (const auto m : in)
            if (m.samplePosition < n)
                midi.addEvent (m.data, m.numBytes, m.samplePosition);
        switch (b % 9)
        {
            case 1: h.proc.begaran.panik = true; break;
            case 2: h.head.ppq += 7.0; break;
            case 3: h.head.playing = ! h.head.playing; break;
            // Cases 4 and 5 are a pair: the first makes the counter odd, so that block meets a
            // busy writer, and the next makes it even again. Removing one would swap busy and free
            // blocks from round to round.
            case 4: h.proc.presetSeq.fetch_add (1); break;
            case 5: h.proc.presetSeq.fetch_add (1); break;
            case 6:
                h.proc.begaran.startStopp = true;
                h.proc.begaran.steg = true;
                break;
            case 7: h.head.present = ! h.head.present; break;
            case 8: sound (h, 50 + b % 20, 1 + b % 16); break;
            default:
                h.proc.begaran.nollstall = true;
                h.proc.begaran.hem = true;
                break;
        }
        // Created after the input has been filled and the requests set, so the test's own work is
        // not counted.
        rt::Watch w;
        h.proc.processBlock (view, midi);
        allocations += w.allocations();
        locks += w.locks();
        // processBlock is called directly here, so the test moves the play head itself: 2 quarters
        // per second is 120 bpm. Otherwise a still position would look like a jump.
        h.head.ppq += n / 48000.0 * 2.0;
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

// Guards the test above: zero counts prove nothing unless the hook is known to count. The buffer
// has no reserved storage, so its first event must allocate.
TEST (RealTime, TheHookSeesAllocations)
{
    if (! rt::hooked())
        GTEST_SKIP();
    std::mutex mutex;
    juce::MidiBuffer grows;
    rt::Watch w;
    grows.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 0);
    EXPECT_GE (w.allocations(), 1);
    // cppcheck-suppress localMutex ; locking is the point: the hook must see it
    const std::lock_guard<std::mutex> lock (mutex);
    EXPECT_GE (w.locks(), 1);
}

// Each way to reach the heap or a lock that the audio thread must not use, on its own.
TEST (RealTime, TheHookSeesEveryHeapAndLockCall)
{
    if (! rt::hooked())
        GTEST_SKIP();
    // Allocated before any Watch exists, so the "free" case counts the free alone.
    void* kept = std::malloc (16);
    std::mutex mutex;
    const std::pair<const char*, std::function<void()>> cases[] = {
        { "aligned new",
          [] { ::operator delete (::operator new (64, std::align_val_t (64)), std::align_val_t (64)); } },
        { "posix_memalign",
          [] {
              void* p = nullptr;
              if (posix_memalign (&p, 64, 64) == 0)
                  std::free (p);
          } },
        { "aligned_alloc",
          [] {
              // The volatile pointer keeps the compiler from dropping an allocation that is freed
              // unused.
              void* volatile p = std::aligned_alloc (64, 64);
              std::free (p);
          } },
        { "free",
          [&kept] {
              std::free (kept);
              kept = nullptr;
          } },
        { "try-lock",
          [&mutex] {
              if (mutex.try_lock())
                  mutex.unlock();
          } },
    };
    for (const auto& [name, call] : cases)
    {
        rt::Watch w;
        call();
        // The sum is tested because the try-lock shows up in locks() and the other cases in
        // allocations().
        EXPECT_GE (w.allocations() + w.locks(), 1) << name;
    }
}

// Stopped, the loop passes over samples in bulk; a note stepping the sequence from the
// keyboard must still sound on its own sample, and the drift clock keep every sample.
TEST (BlockLoop, StoppedStepFromKeyboardLandsOnItsSample)
{
    // The first, second, a middle and the last sample of the block, where a bulk pass could end
    // one sample early or late.
    for (const int at : { 0, 1, 300, 511 })
    {
        test::Host h;
        h.set ("midisteg", 1.0f);
        h.head.playing = false;
        h.block (512);
        juce::MidiBuffer in;
        in.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), at);
        const auto out = h.block (512, in);
        // A note-on with velocity 0 is a release in MIDI, so it does not count as a sounding note.
        const auto on = std::find_if (out.begin(), out.end(),
                                      [] (const test::Event& e) { return (e.status & 0xf0) == 0x90 && e.d2 > 0; });
        ASSERT_NE (on, out.end()) << "note at " << at;
        EXPECT_EQ (on->sample, 512 + at);
        // Added up one sample at a time on purpose. Repeated rounding gives a slightly different
        // double than 1024 / 48000, and the comparison is exact, so the bulk path must round in
        // the same way.
        double clock = 0.0;
        for (int i = 0; i < 1024; ++i)
            clock += 1.0 / 48000.0;
        EXPECT_EQ (h.motor().elapsed, clock);
    }
}

// A stopped instance left alone takes its short way; whatever then comes still wakes it, on
// the block it comes in, and its clock has run on as sample by sample.
TEST (BlockLoop, ARestingInstanceWakesForWhateverComes)
{
    juce::MidiBuffer stepNote;
    stepNote.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 100);
    const std::pair<const char*, std::function<juce::MidiBuffer (test::Host&)>> cases[] {
        { "step request",
          [] (test::Host& h) {
              h.proc.begaran.steg = true;
              return juce::MidiBuffer();
          } },
        { "start request",
          [] (test::Host& h) {
              h.proc.begaran.startStopp = true;
              return juce::MidiBuffer();
          } },
        { "host starts",
          [] (test::Host& h) {
              h.head.playing = true;
              return juce::MidiBuffer();
          } },
        { "MIDI step note", [&] (test::Host&) { return stepNote; } },
    };
    for (const auto& [name, wake] : cases)
    {
        test::Host h;
        h.set ("midisteg", 1.0f);
        h.head.playing = false;
        for (int b = 0; b < 20; ++b)
            EXPECT_TRUE (h.block (512).empty()) << name;
        double clock = 0.0;
        for (int i = 0; i < 20 * 512; ++i)
            clock += 1.0 / 48000.0;
        EXPECT_EQ (h.motor().elapsed, clock) << name;

        // wake() runs while the argument is evaluated, so its request or play head change is in
        // place before the block starts.
        const auto out = h.block (512, wake (h));
        EXPECT_TRUE (std::any_of (out.begin(), out.end(), [] (const test::Event& e) {
            return (e.status & 0xf0) == 0x90 && e.d2 > 0;
        })) << name;
    }

    test::Host h;
    h.head.playing = false;
    for (int b = 0; b < 20; ++b)
        h.block (512);
    // A turned knob makes no sound by itself, so this case checks the panel instead: the resting
    // path must still notice changed parameters.
    h.set ("mode", 3.0f);
    h.block (512);
    EXPECT_EQ (h.panel().mode, 3);
}

// The output's quick way to the buffer's end leaves the buffer as the buffer's own insertion
// would, whatever it meets: times back and forth, two-byte messages, events it did not send,
// a buffer cleared between sends.
TEST (BlockLoop, SendsLeaveTheBufferAsItsOwnInsertionWould)
{
    struct Steg
    {
        int offset, status;
        bool frammande = false, tom = false; // added by someone else / the buffer emptied first
    };
    // The sequences go in turn through equal offsets, a step back in time, program change and
    // channel pressure with their single data byte, an event the sender did not add, and a buffer
    // emptied behind its back. In the last two, whatever the sender remembers about the buffer's
    // end is out of date.
    const std::vector<std::vector<Steg>> fall {
        { { 0, 0x90 }, { 0, 0x80 }, { 5, 0xB0 }, { 5, 0xE0 }, { 63, 0x91 } },
        { { 10, 0x90 }, { 3, 0x80 }, { 10, 0xB0 }, { 2, 0x90 }, { 11, 0x80 } },
        { { 4, 0x90 }, { 4, 0xC0 }, { 6, 0xD0 }, { 5, 0x90 }, { 7, 0x80 } },
        { { 8, 0x90 }, { 20, 0x90, true }, { 9, 0x80 }, { 30, 0x80 }, { 1, 0xB0 } },
        { { 30, 0x90 }, { 2, 0x80, false, true }, { 1, 0xB0 }, { 40, 0xB0 } },
    };
    auto history = std::make_unique<torvo::MidiHistory>();
    for (size_t f = 0; f < fall.size(); ++f)
    {
        juce::MidiBuffer midi, facit;
        // One sender lives through the whole sequence, so anything it remembers from one send is
        // still there at the next.
        torvo::MidiUt ut { midi, *history, 1.0, 48000.0 };
        for (const auto& s : fall[f])
        {
            const juce::uint8 bytes[3] { (juce::uint8) s.status, 60, 100 };
            if (s.tom)
            {
                midi.clear();
                facit.clear();
            }
            // The buffer's own insertion is the reference. It works out the length from the status
            // byte, so a 0xC0 message is stored as two bytes although three are passed.
            facit.addEvent (bytes, 3, s.offset);
            if (s.frammande)
                midi.addEvent (bytes, 3, s.offset);
            else
                ut.send (s.offset, s.status, 60, 100);
        }
        // The sizes must match first, since std::equal reads as many bytes from the second buffer
        // as the first one holds. Comparing raw bytes covers times, lengths and order at once.
        ASSERT_EQ (midi.data.size(), facit.data.size()) << f;
        EXPECT_TRUE (std::equal (midi.data.begin(), midi.data.end(), facit.data.begin())) << f;
    }
}
