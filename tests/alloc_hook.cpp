/*
 * Stands in front of the C and C++ heap calls and two pthread mutex calls, counts them, and hands
 * the work on to glibc or the next library. Each thread has its own switch and counters: a Watch
 * zeroes them and turns the switch on, and its destructor turns it off. A call is meant to count
 * once, so functions that forward to another hook leave the counting to that one. In address or
 * thread sanitizer builds the hooks are left out and both counts stay 0.
 */
#include "alloc_hook.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TORVO_NO_HOOKS 1
#endif

#ifdef TORVO_NO_HOOKS
namespace rt
{
bool hooked()
{
    return false;
}
Watch::Watch() {}
Watch::~Watch() {}
int64_t Watch::allocations() const
{
    return 0;
}
int64_t Watch::locks() const
{
    return 0;
}
} // namespace rt
#else

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <new>

// glibc's own entry points. Calling plain malloc from the malloc below would recurse without end.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);
extern "C" void* __libc_memalign (size_t, size_t);

namespace
{
// Constant initial values, so the first heap call on a new thread runs no initialiser from inside
// malloc.
thread_local bool watching = false;
thread_local int64_t allocCount = 0;
thread_local int64_t lockCount = 0;

void noteAlloc()
{
    if (watching)
        ++allocCount;
}

using LockFn = int (*) (pthread_mutex_t*);
LockFn realLock()
{
    // RTLD_NEXT finds the definition after this one, not the hook itself. The static keeps the
    // lookup to the first call.
    static LockFn fn = reinterpret_cast<LockFn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    return fn;
}
} // namespace

namespace rt
{
bool hooked()
{
    return true;
}
Watch::Watch()
{
    // Use one Watch per thread at a time: a second would zero the first one's counts, and its end
    // would stop the counting for both.
    allocCount = 0;
    lockCount = 0;
    watching = true;
}
Watch::~Watch()
{
    watching = false;
}
int64_t Watch::allocations() const
{
    return allocCount;
}
int64_t Watch::locks() const
{
    return lockCount;
}
} // namespace rt

extern "C" void* malloc (size_t n)
{
    noteAlloc();
    return __libc_malloc (n);
}
extern "C" void* calloc (size_t a, size_t b)
{
    noteAlloc();
    return __libc_calloc (a, b);
}
extern "C" void* realloc (void* p, size_t n)
{
    noteAlloc();
    return __libc_realloc (p, n);
}
// Freeing can take the allocator's own locks, so it counts like an allocation.
extern "C" void free (void* p)
{
    // Freeing null does nothing, so it is not counted.
    if (p != nullptr)
        noteAlloc();
    __libc_free (p);
}
extern "C" void* memalign (size_t align, size_t n)
{
    noteAlloc();
    return __libc_memalign (align, n);
}
extern "C" void* aligned_alloc (size_t align, size_t n)
{
    return memalign (align, n);
}
extern "C" int posix_memalign (void** out, size_t align, size_t n)
{
    // The alignment must be a power of two no smaller than a pointer: 64 & 63 is 0 and passes, 48
    // & 47 is 32 and fails. A refused call is not counted.
    if (align < sizeof (void*) || (align & (align - 1)) != 0)
        return EINVAL;
    void* p = memalign (align, n);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (watching)
        ++lockCount;
    return realLock() (m);
}
// A try-lock does not wait, but it still takes the lock another thread may be waiting for.
extern "C" int pthread_mutex_trylock (pthread_mutex_t* m)
{
    using TryFn = int (*) (pthread_mutex_t*);
    static TryFn real = reinterpret_cast<TryFn> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
    // Counted before the attempt, so a try that fails counts too.
    if (watching)
        ++lockCount;
    return real (m);
}

void* operator new (size_t n)
{
    noteAlloc();
    // A zero-size new must still give a non-null pointer, hence one byte. Going through malloc
    // would count the call twice.
    if (void* p = __libc_malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t n)
{
    return operator new (n);
}
void* operator new (size_t n, const std::nothrow_t&) noexcept
{
    noteAlloc();
    return __libc_malloc (n == 0 ? 1 : n);
}
void* operator new[] (size_t n, const std::nothrow_t& t) noexcept
{
    return operator new (n, t);
}
void* operator new (size_t n, std::align_val_t a)
{
    // No noteAlloc here, since memalign counts the call.
    if (void* p = memalign (static_cast<size_t> (a), n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t n, std::align_val_t a)
{
    return operator new (n, a);
}
void* operator new (size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return memalign (static_cast<size_t> (a), n == 0 ? 1 : n);
}
void* operator new[] (size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept
{
    return operator new (n, a, t);
}
void operator delete (void* p) noexcept
{
    // In glibc, free also takes memalign blocks, so the aligned deletes below end here as well.
    free (p);
}
void operator delete[] (void* p) noexcept
{
    free (p);
}
void operator delete (void* p, size_t) noexcept
{
    free (p);
}
void operator delete[] (void* p, size_t) noexcept
{
    free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    free (p);
}
void operator delete (void* p, size_t, std::align_val_t) noexcept
{
    free (p);
}
void operator delete[] (void* p, size_t, std::align_val_t) noexcept
{
    free (p);
}
#endif
