#include "host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace djup = torvo::djup;

// The framework's own step of its message loop: the loop that a stop ends can never run again.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Runs the message loop for about the given time, the way a host's idle loop would.
void dispatch (int ms)
{
    for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
         juce::Time::getMillisecondCounter() < end;)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Dispatches until the condition holds or the time is up; whether it held.
bool dispatchUntil (const std::function<bool()>& done, int ms = 3000)
{
    for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
         ! done() && juce::Time::getMillisecondCounter() < end;)
        dispatch (10);
    return done();
}

// Plays blocks on a thread of its own, as a host's audio thread does, each with the incoming
// MIDI the test hands it; the message loop stays free for the housekeeping.
struct AudioThread
{
    test::Host& host;
    std::mutex lock; // only between the test and this thread, never inside a block
    juce::MidiBuffer next;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;

    explicit AudioThread (test::Host& h) : host (h)
    {
        thread = std::thread ([this] {
            while (! stop.load())
            {
                juce::MidiBuffer in;
                {
                    const std::lock_guard<std::mutex> g (lock);
                    in.swapWith (next);
                }
                host.block (256, in);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    }
    ~AudioThread()
    {
        stop = true;
        thread.join();
    }
    void send (const juce::MidiMessage& m)
    {
        const std::lock_guard<std::mutex> g (lock);
        next.addEvent (m, 0);
    }
};

// A host whose message thread waits for a worker, without dispatching, while the worker builds,
// plays and drops processors: every one of them must be done with, whatever it had to do.
void buildAndDrop (int times, bool work)
{
    for (int i = 0; i < times; ++i)
    {
        TorvoProcessor proc;
        proc.setPlayConfigDetails (0, 2, 48000.0, 256);
        proc.prepareToPlay (48000.0, 256);
        if (work)
        {
            test::setPlain (proc, torvo::deepId (djup::klockaIn), 1.0f);
            test::setPlain (proc, torvo::deepId (djup::spelaIn), 1.0f);
            proc.inlarning.mal = 0;
        }
        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 9, 100), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 1);
        proc.processBlock (audio, midi);
        proc.releaseResources();
    }
}
} // namespace

TEST (Lifecycle, BuiltAndDroppedWhileTheMessageThreadWaits)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const bool work : { false, true })
    {
        std::promise<void> done;
        auto finished = done.get_future();
        std::thread worker ([work, &done] {
            buildAndDrop (200, work);
            done.set_value();
        });
        // The message thread blocks here, as a host's that waits for a scan or a session load.
        if (finished.wait_for (std::chrono::seconds (120)) != std::future_status::ready)
        {
            worker.detach();
            FAIL() << "a worker's construction or destruction waited for the message thread";
        }
        worker.join();
        // The wakings the watcher posted meanwhile find their processors gone.
        dispatch (50);
    }
}

// The same while the message loop runs: a processor built or dropped on the worker meets the
// housekeeping of those before it, running or stopping on the message thread, and an editor.
TEST (Lifecycle, BuiltAndDroppedWhileTheMessageLoopRuns)
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::vector<std::weak_ptr<Hushallning>> gone;
    std::mutex goneLock;
    std::atomic<bool> finished { false }, keptWritten { false };
    std::thread worker ([&] {
        for (int i = 0; i < 200; ++i)
        {
            auto proc = std::make_unique<TorvoProcessor>();
            proc->setPlayConfigDetails (0, 2, 48000.0, 256);
            proc->prepareToPlay (48000.0, 256);
            // Clock in wanted: the housekeeping runs, and is still running when the processor goes.
            test::setPlain (*proc, torvo::deepId (djup::klockaIn), i % 2 == 0 ? 1.0f : 0.0f);
            if (i % 20 == 0)
            {
                juce::WaitableEvent closed;
                juce::MessageManager::callAsync ([&] {
                    std::unique_ptr<juce::AudioProcessorEditor> editor (proc->createEditor());
                    editor->setVisible (true);
                    closed.signal();
                });
                closed.wait();
            }
            juce::Thread::sleep (i % 10 == 0 ? 60 : i % 3);
            {
                const std::lock_guard<std::mutex> g (goneLock);
                gone.push_back (Titthal::hushallning (*proc));
            }
            proc.reset();
        }
        {
            // One built here that lives until its housekeeping, on the message thread, has turned
            // a controller its audio thread learned into a value.
            TorvoProcessor kept;
            kept.setPlayConfigDetails (0, 2, 48000.0, 256);
            kept.prepareToPlay (48000.0, 256);
            kept.inlarning.karta[9] = kept.parameters.getParameter ("a1")->getParameterIndex();
            juce::AudioBuffer<float> audio (2, 256);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 9, 127), 0);
            kept.processBlock (audio, midi);
            for (int wait = 0; wait < 400 && kept.inlarning.varde[9].load() >= 0; ++wait)
                juce::Thread::sleep (5);
            keptWritten = kept.parameters.getRawParameterValue ("a1")->load() > 0.99f;
        }
        finished = true;
    });
    EXPECT_TRUE (dispatchUntil ([&] { return finished.load(); }, 120000));
    worker.join();
    EXPECT_TRUE (keptWritten.load());
    // A housekeeping left running stops at its next tick and is freed there.
    EXPECT_TRUE (dispatchUntil (
        [&] { return std::all_of (gone.begin(), gone.end(), [] (const auto& w) { return w.expired(); }); }));
}

// An instance with nothing to do costs the message thread nothing: no housekeeping tick, no
// message posted, while blocks play.
TEST (Lifecycle, AnIdleInstancePostsNothing)
{
    test::Host h (48000.0, 256);
    const auto hus = Titthal::hushallning (h.proc);
    {
        AudioThread audio (h);
        dispatch (1000);
        EXPECT_GT (audio.blocks.load(), 50);
    }
    EXPECT_EQ (hus->slag.load(), 0);
    EXPECT_EQ (hus->postade.load(), 0);
    EXPECT_FALSE (hus->gar());
}

// Each kind of work starts the housekeeping on the message thread, from the audio thread's
// mailboxes or a switch, and it stops once the work is done.
TEST (Lifecycle, EachKindOfWorkStartsTheHousekeepingAndItStopsAfter)
{
    struct Fall
    {
        const char* what;
        std::function<void (test::Host&, AudioThread&)> start;
        std::function<bool (test::Host&)> done;
        std::function<void (test::Host&)> end;
    };
    const auto a1 = [] (test::Host& h) { return test::plain (h.proc, "a1"); };
    const std::vector<Fall> fall {
        { "a learned controller",
          [] (test::Host& h, AudioThread& audio) {
              h.proc.inlarning.karta[9] = h.proc.parameters.getParameter ("a1")->getParameterIndex();
              audio.send (juce::MidiMessage::controllerEvent (1, 9, 127));
          },
          [a1] (test::Host& h) { return a1 (h) > 0.99f; }, [] (test::Host&) {} },
        { "a recorded note",
          [] (test::Host& h, AudioThread& audio) {
              h.setDeep (djup::spelaIn, 1.0f);
              audio.send (juce::MidiMessage::noteOn (1, 48 + 12, (juce::uint8) 100));
          },
          [a1] (test::Host& h) { return a1 (h) > 0.99f; }, [] (test::Host& h) { h.setDeep (djup::spelaIn, 0.0f); } },
        { "clock in", [] (test::Host& h, AudioThread&) { h.setDeep (djup::klockaIn, 1.0f); },
          [] (test::Host& h) { return Titthal::hushallning (h.proc)->slag.load() >= 5; },
          [] (test::Host& h) { h.setDeep (djup::klockaIn, 0.0f); } },
        { "clock out", [] (test::Host& h, AudioThread&) { h.setDeep (djup::klockaUt, 1.0f); },
          [] (test::Host& h) { return Titthal::hushallning (h.proc)->slag.load() >= 5; },
          [] (test::Host& h) { h.setDeep (djup::klockaUt, 0.0f); } },
    };
    for (const auto& f : fall)
    {
        test::Host h (48000.0, 256);
        h.set ("grund", 48.0f);
        h.set ("a1", 0.5f);
        const auto hus = Titthal::hushallning (h.proc);
        AudioThread audio (h);
        f.start (h, audio);
        EXPECT_TRUE (dispatchUntil ([&] { return f.done (h); })) << f.what;
        EXPECT_GT (hus->slag.load(), 0) << f.what;
        f.end (h);
        EXPECT_TRUE (dispatchUntil ([&] { return ! hus->gar(); })) << f.what << ": still running after the work";
        const int ticks = hus->slag.load();
        dispatch (200);
        EXPECT_EQ (hus->slag.load(), ticks) << f.what << ": ticks after it stopped";
    }
}
