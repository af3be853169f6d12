#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class TorvoProcessor;

// The processor's 20 ms housekeeping on the message thread, kept apart from the processor so
// that a processor built or torn down on another thread never starts or stops a timer itself.
// Only the message thread starts and stops the timer, and only while there is work. A running
// timer holds itself alive: a processor that goes meanwhile only lets go of it under the lock,
// and the next tick, on the message thread, stops it and frees it.
class Hushallning : private juce::Timer, public std::enable_shared_from_this<Hushallning>
{
public:
    explicit Hushallning (TorvoProcessor& p) : agare (&p) {}

    // Any thread, the audio thread too: only a flag, which the watcher takes to the message thread.
    void paminn() { behov.store (true); }
    // Message thread: starts the timer when the processor has work.
    void vacka();
    // Any thread, from the processor's destructor: no pass touches the processor after this,
    // and one that is running is waited for.
    void slapp();

    // Set by paminn, taken by the watcher.
    std::atomic<bool> behov { false };
    // For the tests: timer passes run, and wakings posted to the message thread.
    std::atomic<int> slag { 0 }, postade { 0 };
    // Message thread.
    bool gar() const { return isTimerRunning(); }

private:
    void timerCallback() override;

    std::mutex regel;
    TorvoProcessor* agare;
    std::shared_ptr<Hushallning> sjalv;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Hushallning)
};

// One thread for the process that takes the audio thread's flags to the message thread: the
// audio thread may not post a message (that locks and allocates), and a message thread that
// looked for work itself would have to wake for every idle instance. It looks every 20 ms, and
// only while some instance is prepared for blocks; an instance with nothing raised costs it a
// load of one flag and posts nothing.
class Vaktare : private juce::Thread
{
public:
    Vaktare() : juce::Thread ("Torvo vakt") {}
    ~Vaktare() override;

    // Any thread but the audio thread: watch this instance's flag from now, or no longer.
    void bevaka (const std::shared_ptr<Hushallning>& h);
    void glom (const Hushallning* h);

private:
    void run() override;

    std::mutex regel;
    std::vector<std::weak_ptr<Hushallning>> bevakade;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vaktare)
};
