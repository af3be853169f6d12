#pragma once

#include <atomic>
#include <mutex>

namespace torvo
{
// The writers' side of a sequence counter: writers that change many parameters at once take
// turns, and the counter is odd from the first of a writer's values to its last. The reader
// (the block loop) only loads the counter; the lock is the writers' alone.
class Skrivtur
{
public:
    explicit Skrivtur (std::atomic<int>& raknare) : seq (raknare) {}

private:
    friend class Skrivning;
    std::atomic<int>& seq;
    // Recursive with a depth, so that a writer that calls another on its own thread brackets
    // both once, where a second bracket would make the counter even in the middle.
    std::recursive_mutex las;
    int antalInne = 0;
};

// One writer's turn: from construction to destruction. A writer of one value alone takes its
// turn without the counter (udda false), since a single value is never half read.
class Skrivning
{
public:
    explicit Skrivning (Skrivtur& t, bool udda = true) : tur (t), raknas (udda)
    {
        tur.las.lock();
        if (raknas && tur.antalInne++ == 0)
            tur.seq.fetch_add (1);
    }
    ~Skrivning()
    {
        if (raknas && --tur.antalInne == 0)
            tur.seq.fetch_add (1);
        tur.las.unlock();
    }
    Skrivning (const Skrivning&) = delete;
    Skrivning& operator= (const Skrivning&) = delete;

private:
    Skrivtur& tur;
    const bool raknas;
};
} // namespace torvo
