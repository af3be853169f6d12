#pragma once

#include <cstdint>

namespace rt
{
// False in sanitizer builds, whose runtimes own malloc and the mutexes.
bool hooked();

// Counts heap calls and mutex locks made by the calling thread while a Watch is
// alive. allocations() counts every operator new and delete (aligned ones too),
// malloc, calloc, realloc, the aligned allocators and free of a pointer; locks()
// counts pthread_mutex_lock and pthread_mutex_trylock, for the whole test binary.
struct Watch
{
    Watch();
    ~Watch();
    int64_t allocations() const;
    int64_t locks() const;
};
} // namespace rt
