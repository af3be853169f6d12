#include "family/Nav.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sb
{
namespace
{
// Another process may truncate the file while it is mapped; touching the lost page
// then raises SIGBUS. The handler puts zeroed memory over the mapping so the read
// completes, sees no magic, and the follower turns itself off.
constexpr int kMaxMappings = 64;
std::atomic<uintptr_t> mappedStart[kMaxMappings];
std::atomic<bool> mappingBroken[kMaxMappings];
struct sigaction previousBusHandler;

void chain (int sig, siginfo_t* info, void* context)
{
    if ((previousBusHandler.sa_flags & SA_SIGINFO) != 0 && previousBusHandler.sa_sigaction != nullptr)
        return previousBusHandler.sa_sigaction (sig, info, context);
    if (previousBusHandler.sa_handler != SIG_DFL && previousBusHandler.sa_handler != SIG_IGN)
        return previousBusHandler.sa_handler (sig);
    // One that was ignored stays ignored when sent; a fault cannot be ignored, and takes its default.
    if (previousBusHandler.sa_handler == SIG_IGN && info->si_code <= 0)
        return;
    signal (sig, SIG_DFL);
    raise (sig);
}

void onBusError (int sig, siginfo_t* info, void* context)
{
    // Only a fault the kernel raised carries an address; a SIGBUS sent by kill does not.
    const auto at = reinterpret_cast<uintptr_t> (info->si_addr);
    const auto page = (uintptr_t) sysconf (_SC_PAGESIZE);
    for (int i = 0; info->si_code > 0 && i < kMaxMappings; ++i)
    {
        const uintptr_t start = mappedStart[i].load();
        if (start != 0 && at >= start && at < start + page)
        {
            mmap (reinterpret_cast<void*> (start), (size_t) page, PROT_READ | PROT_WRITE,
                  MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            mappingBroken[i].store (true);
            return;
        }
    }
    chain (sig, info, context);
}

// The handler is ours only while a mapping exists: a host may unload this code, and a
// handler left behind would be jumped into by the next SIGBUS anywhere in the process.
std::mutex handlerLock;
int handlerUsers = 0;

void holdBusHandler()
{
    const std::lock_guard<std::mutex> hold (handlerLock);
    if (handlerUsers++ > 0)
        return;
    struct sigaction action
    {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
    sigemptyset (&action.sa_mask);
    sigaction (SIGBUS, &action, &previousBusHandler);
}

void releaseBusHandler()
{
    const std::lock_guard<std::mutex> hold (handlerLock);
    if (--handlerUsers > 0)
        return;
    // A handler someone installed after ours stays: putting the old one back would drop it.
    struct sigaction current
    {};
    if (sigaction (SIGBUS, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0
        && current.sa_sigaction == onBusError)
        sigaction (SIGBUS, &previousBusHandler, nullptr);
}

int slotOf (const void* address)
{
    const auto a = reinterpret_cast<uintptr_t> (address);
    for (int i = 0; i < kMaxMappings; ++i)
        if (mappedStart[i].load() == a)
            return i;
    return -1;
}

bool makeFolders (const std::string& path)
{
    for (size_t at = path.find ('/', 1); at != std::string::npos; at = path.find ('/', at + 1))
    {
        const auto folder = path.substr (0, at);
        if (mkdir (folder.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Creates the file with its first words, never through a link (O_EXCL refuses any,
// dangling or not); the descriptor stays open for the mapping.
int createFile (const std::string& path)
{
    const int f = ::open (path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (f < 0)
        return -1;
    uint8_t bytes[Nav::kLength] {};
    const uint32_t magic = Nav::kMagic, one = 1;
    std::memcpy (bytes, &magic, 4);
    std::memcpy (bytes + 4, &one, 4);
    if (write (f, bytes, sizeof (bytes)) == (ssize_t) sizeof (bytes))
        return f;
    ::close (f);
    unlink (path.c_str()); // a short file would never be mapped again
    return -1;
}

template <typename T>
T field (const volatile uint8_t* base, int at)
{
    T v;
    uint8_t raw[sizeof (T)];
    for (size_t i = 0; i < sizeof (T); ++i)
        raw[i] = base[at + (int) i];
    std::memcpy (&v, raw, sizeof (T));
    return v;
}
} // namespace

bool Nav::open (const std::string& path)
{
    if (mapped())
        return true;
    if (! makeFolders (path))
        return false;
    // A link at the file's own name is never followed: it could lead out of the family's
    // folder, and a dangling one would have the file made wherever it points.
    for (int look = 0; look < 2 && fd < 0; ++look)
    {
        fd = ::open (path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
            fd = createFile (path); // fails if another instance made it meanwhile: look again
    }
    if (fd < 0)
        return false;
    struct stat info
    {};
    const bool ours = fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size == kLength;
    void* at = ours ? mmap (nullptr, (size_t) kLength, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close (fd);
    fd = -1;
    if (at == MAP_FAILED)
        return false;
    madvise (at, (size_t) kLength, MADV_SEQUENTIAL);
    address = at;
    length = kLength;
    offset = 0;

    holdBusHandler();
    for (int i = 0; i < kMaxMappings; ++i)
    {
        uintptr_t none = 0;
        if (mappedStart[i].compare_exchange_strong (none, reinterpret_cast<uintptr_t> (at)))
        {
            mappingBroken[i].store (false);
            break;
        }
    }
    if (field<uint32_t> (static_cast<const uint8_t*> (address), 0) != kMagic)
    {
        close();
        return false;
    }
    return true;
}

void Nav::close()
{
    if (address != nullptr)
    {
        if (const int slot = slotOf (address); slot >= 0)
            mappedStart[slot].store (0);
        munmap (address, (size_t) length);
        releaseBusHandler();
    }
    address = nullptr;
    length = 0;
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}

bool Nav::broken() const
{
    const int slot = mapped() ? slotOf (address) : -1;
    return slot >= 0 && mappingBroken[slot].load();
}

void NavMotor::update (const Nav& nav, int64_t now, double seconds)
{
    if (! nav.mapped())
    {
        active = false;
        kind = 0;
        level = 0.5f;
        return;
    }
    const auto* base = static_cast<const volatile uint8_t*> (nav.address);
    const auto seqBefore = field<int64_t> (base, Nav::kSeqAt);
    std::atomic_thread_fence (std::memory_order_acquire);
    const auto magic = field<uint32_t> (base, 0);
    const auto time = field<int64_t> (base, Nav::kTimeAt);
    const auto flagA = field<int32_t> (base, Nav::kFlagAAt);
    const auto flagB = field<int32_t> (base, Nav::kFlagBAt);
    const auto section = field<int32_t> (base, Nav::kKindAt);
    const auto value = field<float> (base, Nav::kLevelAt);
    const auto second = field<float> (base, Nav::kSecondAt);
    std::atomic_thread_fence (std::memory_order_acquire);
    if (field<int64_t> (base, Nav::kSeqAt) != seqBefore)
        return;

    int64_t oldest = 0;
    const bool fresh = time <= now && (__builtin_sub_overflow (now, 500, &oldest) || time > oldest);
    const bool valid = magic == Nav::kMagic && fresh && flagA != 0 && flagB != 0 && section >= 1 && section <= 6
                       && std::isfinite (value) && std::isfinite (second);
    active = valid;
    kind = valid ? section : 0;
    const auto c = (float) std::clamp (4.0 * seconds, 0.0, 1.0);
    level = valid ? level + c * (std::clamp (value, 0.0f, 1.0f) - level) : 0.5f;
}
} // namespace sb
