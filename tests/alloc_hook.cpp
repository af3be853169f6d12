#include "alloc_hook.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TORVO_NO_HOOKS 1
#endif

#ifdef TORVO_NO_HOOKS
namespace rt
{
bool hooked() { return false; }
Watch::Watch() {}
Watch::~Watch() {}
int64_t Watch::allocations() const { return 0; }
int64_t Watch::locks() const { return 0; }
} // namespace rt
#else

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

namespace
{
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
    static LockFn fn = reinterpret_cast<LockFn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    return fn;
}
} // namespace

namespace rt
{
bool hooked() { return true; }
Watch::Watch()
{
    allocCount = 0;
    lockCount = 0;
    watching = true;
}
Watch::~Watch() { watching = false; }
int64_t Watch::allocations() const { return allocCount; }
int64_t Watch::locks() const { return lockCount; }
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
extern "C" void free (void* p) { __libc_free (p); }

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (watching)
        ++lockCount;
    return realLock() (m);
}

void* operator new (size_t n)
{
    noteAlloc();
    if (void* p = __libc_malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t n) { return operator new (n); }
void* operator new (size_t n, const std::nothrow_t&) noexcept
{
    noteAlloc();
    return __libc_malloc (n == 0 ? 1 : n);
}
void* operator new[] (size_t n, const std::nothrow_t& t) noexcept { return operator new (n, t); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }
#endif
