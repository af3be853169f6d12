/*
 * Publishes fields between two counter bumps, so 0 becomes 1, then 2, and NavMotor::update()
 * discards a read during which the counter moved.
 */
#include "family/NavWriter.h"

#include <atomic>
#include <cstring>

namespace sb
{
namespace
{
template <typename T>
void put (uint8_t* base, int at, T v)
{
    std::memcpy (base + at, &v, sizeof (T));
}

void bump (uint8_t* base)
{
    int64_t seq;
    std::memcpy (&seq, base + Nav::kSeqAt, sizeof (seq));
    put (base, Nav::kSeqAt, seq + 1);
}
} // namespace

void publish (Nav& nav, int64_t now, int32_t kind, float level)
{
    if (! nav.mapped())
        return;
    auto* base = static_cast<uint8_t*> (nav.address);
    bump (base);
    std::atomic_thread_fence (std::memory_order_release);
    put (base, Nav::kTimeAt, now);
    // NavMotor::update() goes inactive unless both flags are nonzero.
    put<int32_t> (base, Nav::kFlagAAt, 1);
    put<int32_t> (base, Nav::kFlagBAt, 1);
    put (base, Nav::kKindAt, kind);
    put (base, Nav::kLevelAt, level);
    // Any finite value passes the reader's check here.
    put (base, Nav::kSecondAt, 0.0f);
    std::atomic_thread_fence (std::memory_order_release);
    bump (base);
}
} // namespace sb
