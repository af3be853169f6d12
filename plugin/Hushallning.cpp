/*
 * Runs an owner's recurring work on a timer that stops when the work does. The watcher thread
 * polls flags and posts a message for each raised one; on the message thread that leads to vacka,
 * which starts the timer if there is work. Each tick runs under the same lock that slapp takes to
 * clear the owner.
 */
#include "plugin/Hushallning.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>

void Hushallning::vacka()
{
    // Also asked from inside a pass, whose writes reach the processor's listeners.
    if (isTimerRunning())
        return;
    // timerCallback holds this non-recursive mutex for its whole pass, so a nested call must
    // return above or it would deadlock.
    const std::lock_guard<std::mutex> g (regel);
    if (agare == nullptr || ! agare->harArbete())
        return;
    sjalv = shared_from_this();
    startTimer (20);
}

void Hushallning::slapp()
{
    const std::lock_guard<std::mutex> g (regel);
    agare = nullptr;
}

void Hushallning::timerCallback()
{
    // Let go of only after the lock: the last hold on this object may be the one it keeps.
    std::shared_ptr<Hushallning> sista;
    const std::lock_guard<std::mutex> g (regel);
    ++slag;
    if (agare != nullptr)
    {
        agare->timerCallback();
        if (agare->harArbete())
            return;
    }
    stopTimer();
    sista = std::move (sjalv);
}

Vaktare::~Vaktare()
{
    // The notify ends a wait that may have no timeout; -1 then waits for run to return.
    signalThreadShouldExit();
    notify();
    stopThread (-1);
}

void Vaktare::bevaka (const std::shared_ptr<Hushallning>& h)
{
    const std::lock_guard<std::mutex> g (regel);
    const bool finns = std::any_of (bevakade.begin(), bevakade.end(), [&h] (const auto& w) { return w.lock() == h; });
    if (! finns)
        bevakade.push_back (h);
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::low);
    notify();
}

void Vaktare::glom (const Hushallning* h)
{
    const std::lock_guard<std::mutex> g (regel);
    bevakade.erase (std::remove_if (bevakade.begin(), bevakade.end(),
                                    [h] (const auto& w) { return w.expired() || w.lock().get() == h; }),
                    bevakade.end());
}

void Vaktare::run()
{
    while (! threadShouldExit())
    {
        bool tomt = false;
        {
            const std::lock_guard<std::mutex> g (regel);
            for (const auto& w : bevakade)
                if (auto h = w.lock(); h != nullptr && h->behov.exchange (false))
                {
                    // The flag is already cleared, so a later raise posts again; the message holds
                    // only a weak pointer.
                    ++h->postade;
                    juce::MessageManager::callAsync ([w] {
                        if (auto kvar = w.lock())
                            kvar->vacka();
                    });
                }
            tomt = bevakade.empty();
        }
        // With nothing watched it sleeps until notified; a notify that arrives just before the
        // wait still ends it.
        wait (tomt ? -1 : 20);
    }
}
