// The clock ports against real clients of the ALSA sequencer: this test is another program's
// port, connected as a user would connect it. Runs only where /dev/snd/seq exists
// (tests/alsa_run.sh brings it up in an emulated machine elsewhere).
#include "host.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace djup = torvo::djup;

namespace
{
using Clock = std::chrono::steady_clock;

// An ALSA client with one port that sends to and receives from TORVO's; what arrives is
// stamped by the kernel on the client's own queue, in seconds.
struct Client
{
    snd_seq_t* seq = nullptr;
    int port = -1, queue = -1;
    struct Received
    {
        int type;
        double at;
    };

    Client()
    {
        if (snd_seq_open (&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
            throw std::runtime_error ("no ALSA sequencer");
        snd_seq_set_client_name (seq, "torvo-alsa-test");
        queue = snd_seq_alloc_queue (seq);
        snd_seq_port_info_t* info;
        snd_seq_port_info_alloca (&info);
        snd_seq_port_info_set_name (info, "test");
        snd_seq_port_info_set_capability (info, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
                                                    | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
        snd_seq_port_info_set_type (info, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        snd_seq_port_info_set_timestamping (info, 1);
        snd_seq_port_info_set_timestamp_real (info, 1);
        snd_seq_port_info_set_timestamp_queue (info, queue);
        snd_seq_create_port (seq, info);
        port = snd_seq_port_info_get_port (info);
        snd_seq_start_queue (seq, queue, nullptr);
        snd_seq_drain_output (seq);
    }
    ~Client() { snd_seq_close (seq); }
    Client (const Client&) = delete;

    // The addresses of every port of that name, in client order.
    std::vector<snd_seq_addr_t> find (const char* name) const
    {
        std::vector<snd_seq_addr_t> found;
        snd_seq_client_info_t* c;
        snd_seq_port_info_t* p;
        snd_seq_client_info_alloca (&c);
        snd_seq_port_info_alloca (&p);
        snd_seq_client_info_set_client (c, -1);
        while (snd_seq_query_next_client (seq, c) >= 0)
        {
            snd_seq_port_info_set_client (p, snd_seq_client_info_get_client (c));
            snd_seq_port_info_set_port (p, -1);
            while (snd_seq_query_next_port (seq, p) >= 0)
                if (std::strcmp (snd_seq_port_info_get_name (p), name) == 0)
                    found.push_back (*snd_seq_port_info_get_addr (p));
        }
        return found;
    }
    void sendTo (snd_seq_addr_t a) { ASSERT_GE (snd_seq_connect_to (seq, port, a.client, a.port), 0); }
    void listenTo (snd_seq_addr_t a) { ASSERT_GE (snd_seq_connect_from (seq, port, a.client, a.port), 0); }

    void send (snd_seq_event_type_t type)
    {
        snd_seq_event_t ev;
        snd_seq_ev_clear (&ev);
        snd_seq_ev_set_source (&ev, port);
        snd_seq_ev_set_subs (&ev);
        snd_seq_ev_set_direct (&ev);
        ev.type = type;
        snd_seq_event_output_direct (seq, &ev);
    }

    // Clock at bpm for the given seconds, each tick at its own time, not after the last.
    void clock (double bpm, double seconds)
    {
        const auto interval = std::chrono::duration<double> (2.5 / bpm);
        const auto start = Clock::now();
        for (int i = 0; i < (int) (seconds * bpm / 2.5); ++i)
        {
            std::this_thread::sleep_until (start + std::chrono::duration_cast<Clock::duration> (interval * i));
            send (SND_SEQ_EVENT_CLOCK);
        }
    }

    std::vector<Received> drain()
    {
        std::vector<Received> got;
        snd_seq_event_t* ev = nullptr;
        while (snd_seq_event_input (seq, &ev) >= 0 && ev != nullptr)
            got.push_back ({ ev->type, ev->time.time.tv_sec + ev->time.time.tv_nsec * 1.0e-9 });
        return got;
    }
};

// A host whose ports the housekeeping timer opens, and blocks played at the sound card's pace.
struct Rig : test::Host
{
    Rig() : Host (48000.0, 480) {}
    void ports (bool in, bool out)
    {
        setDeep (djup::klockaIn, in ? 1.0f : 0.0f);
        setDeep (djup::klockaUt, out ? 1.0f : 0.0f);
        proc.timerCallback();
    }
    std::vector<test::Event> play (double seconds, bool realTime)
    {
        std::vector<test::Event> all;
        const auto start = Clock::now();
        for (int i = 0; i < (int) (seconds * 100); ++i)
        {
            if (realTime)
                std::this_thread::sleep_until (start + std::chrono::milliseconds (10 * i));
            const auto out = block (480);
            all.insert (all.end(), out.begin(), out.end());
        }
        return all;
    }
};

// The clock input's running average of tick intervals, each late by the delivery's own delay:
// measured within 0.15% in the emulated machine; 1% leaves room for a loaded one.
constexpr double kTempoTolerance = 0.01;
// The port thread looks every millisecond, so a tick leaves up to about 1 ms late; the
// emulated machine's scheduler adds its own lateness on top, now and then a few ms when the
// machine around it is loaded. Most ticks must keep the millisecond pace, and none may wait as
// long as a block (10 ms), which is what a clock sent only at block boundaries would do.
constexpr double kClockJitter = 0.0025;
constexpr double kClockWorst = 0.008;
} // namespace

TEST (AlsaClock, PortsComeAndGoWithTheirSwitchesInEachInstance)
{
    Client k;
    Rig first, second;
    first.ports (true, false);
    EXPECT_EQ (k.find ("TORVO CLOCK IN").size(), 1u);
    EXPECT_EQ (k.find ("TORVO CLOCK OUT").size(), 0u);
    first.ports (true, true);
    second.ports (true, true);
    EXPECT_EQ (k.find ("TORVO CLOCK IN").size(), 2u);
    EXPECT_EQ (k.find ("TORVO CLOCK OUT").size(), 2u);
    first.ports (false, false);
    EXPECT_EQ (k.find ("TORVO CLOCK IN").size(), 1u);
    EXPECT_EQ (k.find ("TORVO CLOCK OUT").size(), 1u);
    second.ports (false, false);
    EXPECT_TRUE (k.find ("TORVO CLOCK IN").empty());
    EXPECT_TRUE (k.find ("TORVO CLOCK OUT").empty());
}

TEST (AlsaClock, OutsideClockDrivesOneInstanceAndItsTempo)
{
    Rig driven, other;
    driven.head.present = false;
    other.head.present = false;
    driven.ports (true, false);
    other.ports (true, false);
    auto k = std::make_unique<Client>();
    const auto ins = k->find ("TORVO CLOCK IN");
    ASSERT_EQ (ins.size(), 2u);
    k->sendTo (ins[0]); // the first made is the first instance's

    k->send (SND_SEQ_EVENT_START);
    k->clock (120.0, 1.0);
    driven.play (0.01, false);
    other.play (0.01, false);
    EXPECT_TRUE (driven.motor().running);
    EXPECT_FALSE (other.motor().running);
    std::printf ("clock in at 120 bpm reads as %.2f bpm\n", driven.panel().bpm);
    EXPECT_NEAR (driven.panel().bpm, 120.0, 120.0 * kTempoTolerance);
    const int at120 = (int) test::noteOns (driven.play (8.0, false)).size();

    k->clock (90.0, 1.5);
    // The client goes away mid-stream: the last tempo holds.
    k.reset();
    driven.play (0.01, false);
    std::printf ("clock in at 90 bpm reads as %.2f bpm\n", driven.panel().bpm);
    EXPECT_NEAR (driven.panel().bpm, 90.0, 90.0 * kTempoTolerance);
    const int at90 = (int) test::noteOns (driven.play (8.0, false)).size();
    ASSERT_GT (at120, 16);
    EXPECT_NEAR ((double) at90 / at120, 0.75, 0.75 * 2 * kTempoTolerance + 1.0 / at120);
    EXPECT_NEAR (other.panel().bpm, 120.0, 1e-9); // its own, untouched

    // Stop, continue and start from a new client.
    Client again;
    again.sendTo (ins[0]);
    const std::pair<snd_seq_event_type_t, bool> commands[] = { { SND_SEQ_EVENT_STOP, false },
                                                               { SND_SEQ_EVENT_CONTINUE, true },
                                                               { SND_SEQ_EVENT_STOP, false },
                                                               { SND_SEQ_EVENT_START, true } };
    for (const auto& [type, runs] : commands)
    {
        again.send (type);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        driven.play (0.01, false);
        EXPECT_EQ (driven.motor().running, runs) << "after event type " << (int) type;
    }
    driven.ports (false, false);
    other.ports (false, false);
}

TEST (AlsaClock, ClockOutSendsStartTicksAtTheTempoAndStop)
{
    Rig h;
    h.ports (false, true);
    Client stays;
    auto leaves = std::make_unique<Client>();
    const auto outs = stays.find ("TORVO CLOCK OUT");
    ASSERT_EQ (outs.size(), 1u);
    stays.listenTo (outs[0]);
    leaves->listenTo (outs[0]);

    h.play (0.2, true);
    EXPECT_TRUE (stays.drain().empty()); // stopped: the port exists and says nothing
    h.head.playing = true;
    h.play (1.0, true);
    leaves.reset(); // a listener disappears mid-stream
    h.play (1.0, true);
    h.head.playing = false;
    h.play (0.2, true);
    const auto got = stays.drain();

    ASSERT_GE (got.size(), 3u);
    EXPECT_EQ (got.front().type, SND_SEQ_EVENT_START);
    EXPECT_EQ (got.back().type, SND_SEQ_EVENT_STOP);
    std::vector<double> ticks;
    for (const auto& m : got)
        if (m.type == SND_SEQ_EVENT_CLOCK)
            ticks.push_back (m.at);
    // Two seconds at 120 bpm: 96 ticks, the blocks' 10 ms pace either way.
    EXPECT_NEAR ((double) ticks.size(), 96.0, 2.0);
    ASSERT_GT (ticks.size(), 10u);
    const double mean = (ticks.back() - ticks.front()) / (double) (ticks.size() - 1);
    std::vector<double> off;
    for (size_t i = 1; i < ticks.size(); ++i)
        off.push_back (std::abs (ticks[i] - ticks[i - 1] - 2.5 / 120.0));
    std::sort (off.begin(), off.end());
    const double typical = off[off.size() * 9 / 10], worst = off.back();
    std::printf ("clock out at 120 bpm: %zu ticks, mean interval %.3f ms, deviation 90%% %.3f ms, worst %.3f ms\n",
                 ticks.size(), mean * 1000.0, typical * 1000.0, worst * 1000.0);
    EXPECT_NEAR (mean, 2.5 / 120.0, 0.0002);
    EXPECT_LT (typical, kClockJitter);
    EXPECT_LT (worst, kClockWorst);
    h.ports (false, false);
}

TEST (AlsaClock, IncomingMessagesAreStampedFinerThanAMillisecond)
{
    // In whole milliseconds a tick 20.8 ms after the last reads as 20 or 21: 125 or 119 bpm.
    struct Stamps : juce::MidiInputCallback
    {
        std::mutex guard;
        std::vector<double> at;
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            const std::scoped_lock lock { guard };
            at.push_back (m.getTimeStamp());
        }
    } stamps;
    juce::ScopedJuceInitialiser_GUI gui;
    auto input = juce::MidiInput::createNewDevice ("stamp test", &stamps);
    ASSERT_NE (input, nullptr);
    input->start();
    Client k;
    const auto port = k.find ("stamp test");
    ASSERT_EQ (port.size(), 1u);
    k.sendTo (port[0]);
    k.clock (120.0, 0.5);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    input->stop();
    const std::scoped_lock lock { stamps.guard };
    ASSERT_GE (stamps.at.size(), 20u);
    const auto whole = std::count_if (stamps.at.begin(), stamps.at.end(), [] (double t) {
        return std::abs (t * 1000.0 - std::round (t * 1000.0)) < 1.0e-9;
    });
    EXPECT_LT (whole, (long) stamps.at.size() / 2);
    // On the clock the port object reads, the high-resolution millisecond counter.
    EXPECT_NEAR (stamps.at.back(), juce::Time::getMillisecondCounterHiRes() * 0.001, 0.5);
}
