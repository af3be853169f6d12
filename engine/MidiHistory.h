#pragma once

#include <atomic>
#include <cstdint>

namespace torvo
{
// Ring of the last 32768 messages sent, read by the drag export while the audio
// thread writes it. A word: tick << 24 | status << 16 | data1 << 8 | data2.
struct MidiHistory
{
    static constexpr uint64_t kSize = 32768;
    static constexpr uint64_t kMask = kSize - 1;

    // The slots start unwritten: a reader looks only below writeIndex, and the quarter of a
    // megabyte of each instance becomes memory only as it is played into.
    MidiHistory() noexcept {} // NOLINT(modernize-use-equals-default): = default would zero the slots
    std::atomic<uint64_t> slots[kSize];
    std::atomic<uint64_t> writeIndex { 0 };
    double baseTick = 0.0;

    void store (int64_t tick, uint8_t status, uint8_t d1, uint8_t d2) noexcept
    {
        const auto word = ((uint64_t) tick << 24) | ((uint64_t) status << 16) | ((uint64_t) d1 << 8) | d2;
        const auto i = writeIndex.load (std::memory_order_relaxed);
        slots[i & kMask].exchange (word);
        writeIndex.exchange (i + 1);
    }
};
} // namespace torvo
