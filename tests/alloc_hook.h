#pragma once

#include <cstdint>

namespace rt
{
// False in sanitizer builds, whose runtimes own malloc and the mutexes.
bool hooked();

// Counts heap allocations and mutex locks made by the calling thread while a
// Watch is alive. The hooks cover operator new, malloc, calloc, realloc and
// pthread_mutex_lock for the whole test binary.
struct Watch
{
    Watch();
    ~Watch();
    int64_t allocations() const;
    int64_t locks() const;
};
} // namespace rt
