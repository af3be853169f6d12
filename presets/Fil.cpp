#include "presets/Fil.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvo
{
bool lasFil (const juce::File& file, juce::int64 limit, juce::MemoryBlock& data)
{
    data.reset();
    const auto* path = file.getFullPathName().toRawUTF8();
    // Looked at before the open, so that no device is ever opened; non-blocking, so that
    // a FIFO put there meanwhile does not wait for a writer.
    struct stat info
    {};
    if (stat (path, &info) != 0 || ! S_ISREG (info.st_mode))
        return false;
    const int fd = ::open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
    char chunk[16384];
    while (ok)
    {
        const auto got = ::read (fd, chunk, sizeof (chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }
        ok = (juce::int64) data.getSize() + got < limit;
        if (ok)
            data.append (chunk, (size_t) got);
    }
    ::close (fd);
    if (! ok)
        data.reset();
    return ok;
}
} // namespace torvo
