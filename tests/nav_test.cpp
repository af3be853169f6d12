/*
 * Exercises a 136-byte record file that sb::Nav maps into memory, and sb::NavMotor, which reads
 * the record and turns it into an active flag, a kind and a smoothed level. The tests play the
 * writer through sb::publish or by writing bytes straight into the mapping, then call update with
 * a clock time and a step in seconds and look at the result. Other tests check which paths open
 * refuses and how signals are passed on. Signal handlers belong to the whole process, so each test
 * that swaps one saves the earlier action and puts it back at its end.
 */
#include "family/NavWriter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
// createTempFile picks an unused name but makes no file, so a Nav opened on this path has to
// create it.
std::string tempPath (const char* name)
{
    return juce::File::createTempFile (name).getFullPathName().toStdString();
}

// A missing or empty file gives an empty block and so an empty vector, which lets a comparison
// fail cleanly in place of a crash.
std::vector<uint8_t> bytesOf (const std::string& path)
{
    juce::MemoryBlock b;
    juce::File (path).loadFileAsData (b);
    const auto* p = static_cast<const uint8_t*> (b.getData());
    return { p, p + b.getSize() };
}

void writeFile (const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement; the
    // caller can map or open the file at once.
    std::ofstream (path, std::ios::binary | std::ios::trunc)
        .write ((const char*) bytes.data(), (std::streamsize) bytes.size());
}

int64_t now()
{
    return juce::Time::currentTimeMillis();
}

// Changes one field and leaves the rest of the record as last published. The copy goes through
// memcpy because the byte offset need not suit T's alignment; nothing checks that the offset lies
// inside the record.
template <typename T>
void poke (sb::Nav& nav, int at, T v)
{
    std::memcpy (static_cast<uint8_t*> (nav.address) + at, &v, sizeof (T));
}
} // namespace

TEST (Nav, CreatesTheFileAndStaysInactiveWithoutAWriter)
{
    // The temporary name does not exist either, so two folders are missing above the file and open
    // has to make both.
    const auto path = tempPath ("nav") + "/deeper/nav.map";
    sb::Nav nav;
    ASSERT_TRUE (nav.open (path));
    const auto bytes = bytesOf (path);
    ASSERT_EQ (bytes.size(), 136u);
    // Lowest byte first, so the file begins 0x31, 0x56, 0x41, 0x4E. The refused files in the next
    // test are built around that leading 0x31.
    EXPECT_EQ (bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24, 0x4E415631);
    EXPECT_EQ (bytes[4], 1);
    for (size_t i = 8; i < bytes.size(); ++i)
        ASSERT_EQ (bytes[i], 0) << i;
    sb::NavMotor motor;
    motor.update (nav, now(), 0.01);
    EXPECT_FALSE (motor.active);
    EXPECT_FLOAT_EQ (motor.level, 0.5f);
}

TEST (Nav, FilesThatAreNotOursAreNeverMapped)
{
    // Writes the magic number and then replaces its first byte: 0x31 leaves it intact, 0x30 spoils
    // it. The min keeps the copy inside files shorter than four bytes, and size 0 stays empty.
    auto make = [] (size_t size, uint8_t first) {
        std::vector<uint8_t> b (size, 0);
        const uint32_t magic = sb::Nav::kMagic;
        if (size > 0)
            std::memcpy (b.data(), &magic, std::min<size_t> (4, size));
        if (size > 0)
            b[0] = first;
        return b;
    };
    // Too short, one byte too long, the right size with a wrong magic number, and empty.
    const std::vector<std::vector<uint8_t>> files { make (100, 0x31), make (137, 0x31), make (136, 0x30), make (0, 0) };
    for (const auto& content : files)
    {
        const auto path = tempPath ("navbad");
        writeFile (path, content);
        sb::Nav nav;
        EXPECT_FALSE (nav.open (path)) << content.size();
        EXPECT_EQ (bytesOf (path), content); // never rewritten
    }
    sb::Nav folder;
    const auto dir = juce::File::createTempFile ("navdir");
    // A folder that carries the file's name must be refused as well.
    dir.getChildFile ("nav.map").createDirectory();
    EXPECT_FALSE (folder.open (dir.getChildFile ("nav.map").getFullPathName().toStdString()));
}

TEST (Nav, ALinkAtTheFileIsNeverFollowed)
{
    const auto dir = juce::File::createTempFile ("navlink");
    ASSERT_TRUE (dir.getChildFile ("Nav").createDirectory());
    const auto elsewhere = dir.getChildFile ("elsewhere.map");
    const auto at = dir.getChildFile ("Nav/nav.map").getFullPathName().toStdString();
    // At this point the link dangles, since elsewhere.map has not been made; an open that followed
    // it would create the target.
    ASSERT_EQ (symlink (elsewhere.getFullPathName().toRawUTF8(), at.c_str()), 0);

    sb::Nav dangling;
    EXPECT_FALSE (dangling.open (at));
    EXPECT_FALSE (elsewhere.exists()); // nothing made where the link points

    sb::Nav made;
    ASSERT_TRUE (made.open (elsewhere.getFullPathName().toStdString()));
    const auto before = bytesOf (elsewhere.getFullPathName().toStdString());
    sb::Nav linked;
    EXPECT_FALSE (linked.open (at)); // a valid file, but reached through the link
    EXPECT_EQ (bytesOf (elsewhere.getFullPathName().toStdString()), before);
    dir.deleteRecursively();
}

namespace
{
// A SIGBUS handler the host had before the instrument was loaded.
struct HostHandler
{
    // Counts from the start of the process and is not reset, so the test that installs this
    // handler expects the running totals 1, 2 and 3.
    static inline int calls = 0;
    static void onBus (int, siginfo_t* info, void*)
    {
        ++calls;
        if (info->si_code > 0) // a real fault: put readable memory over the page
        {
            // The faulting instruction runs again when the handler returns, so something readable
            // must lie there by then or it would fault forever. The address is rounded down to its
            // page, as mmap with MAP_FIXED needs: with 4096-byte pages 0x5234 becomes 0x5000.
            const auto page = (uintptr_t) sysconf (_SC_PAGESIZE);
            const auto at = reinterpret_cast<uintptr_t> (info->si_addr) & ~(page - 1);
            mmap (reinterpret_cast<void*> (at), page, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        }
    }

    // Touches a mapping of a file that was cut short: a fault the kernel raises.
    static void faultElsewhere()
    {
        const auto path = juce::File::createTempFile ("hostfile").getFullPathName().toStdString();
        writeFile (path, std::vector<uint8_t> (16, 1));
        const int fd = ::open (path.c_str(), O_RDONLY);
        void* at = mmap (nullptr, 16, PROT_READ, MAP_SHARED, fd, 0);
        ::close (fd);
        // The mapping keeps its own hold on the file, so closing the descriptor before this does
        // not end it.
        ASSERT_NE (at, MAP_FAILED);
        ASSERT_EQ (truncate (path.c_str(), 0), 0);
        // The file was filled with ones, so reading 0 proves that onBus replaced the page.
        // Volatile keeps the read from being optimised away.
        EXPECT_EQ (*static_cast<const volatile uint8_t*> (at), 0);
        munmap (at, 16);
        unlink (path.c_str());
    }

    // A null new action only queries the current one. The flag is tested first because
    // sa_sigaction is the valid member only when SA_SIGINFO is set.
    static bool installed()
    {
        struct sigaction now
        {};
        sigaction (SIGBUS, nullptr, &now);
        return (now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == onBus;
    }
};
} // namespace

TEST (Nav, TheBusHandlerLivesOnlyAsLongAsAMapping)
{
    struct sigaction host
    {
    }, saved {};
    host.sa_sigaction = HostHandler::onBus;
    host.sa_flags = SA_SIGINFO;
    sigemptyset (&host.sa_mask);
    // Installed before a Nav opens, so that this is the handler the first mapping finds and must
    // pass signals on to.
    ASSERT_EQ (sigaction (SIGBUS, &host, &saved), 0);
    {
        sb::Nav first, second;
        ASSERT_TRUE (first.open (tempPath ("navbus1")));
        ASSERT_TRUE (second.open (tempPath ("navbus2")));
        EXPECT_FALSE (HostHandler::installed());
        raise (SIGBUS); // not a fault in a mapping: the host's handler gets it
        EXPECT_EQ (HostHandler::calls, 1);
        // A real fault, but at an address that belongs to neither Nav, so it too must reach the
        // host.
        HostHandler::faultElsewhere();
        EXPECT_EQ (HostHandler::calls, 2);
        first.close();
        EXPECT_FALSE (HostHandler::installed()); // the second mapping still needs it
    }
    // Leaving the scope destroyed the second mapping, the last one, and that gives the host its
    // handler back.
    EXPECT_TRUE (HostHandler::installed());
    raise (SIGBUS);
    EXPECT_EQ (HostHandler::calls, 3);
    sigaction (SIGBUS, &saved, nullptr);
}

// A host that ignores SIGBUS goes on ignoring one sent to it while a mapping holds the handler.
TEST (Nav, AnIgnoredBusSignalStaysIgnoredWhileMapped)
{
    struct sigaction ignore
    {
    }, saved {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    ASSERT_EQ (sigaction (SIGBUS, &ignore, &saved), 0);
    {
        sb::Nav nav;
        ASSERT_TRUE (nav.open (tempPath ("navbusign")));
        raise (SIGBUS); // without the chain's care this would end the process
    }
    struct sigaction now
    {};
    sigaction (SIGBUS, nullptr, &now);
    EXPECT_EQ (now.sa_handler, SIG_IGN);
    sigaction (SIGBUS, &saved, nullptr);
}

TEST (Nav, FreshnessAndValidity)
{
    const auto path = tempPath ("navfresh");
    sb::Nav nav;
    ASSERT_TRUE (nav.open (path));
    // One fixed time goes to both publish and update, so the age limits are tested to the
    // millisecond however slowly the test runs.
    const int64_t t = 1'700'000'000'000;
    struct Case
    {
        const char* what;
        int64_t stamp;
        int32_t kind;
        float level;
        bool active;
    };
    // A stamp counts while its age is at least 0 and below 500 ms: 499 passes, 500 and -1 do not.
    // A level of 2.0 is accepted here; the next test shows that it is clamped.
    const Case cases[] = {
        { "stamped now", t, 3, 0.5f, true },      { "exactly 500 ms old", t - 500, 3, 0.5f, false },
        { "499 ms old", t - 499, 3, 0.5f, true }, { "from the future", t + 1, 3, 0.5f, false },
        { "kind 0", t, 0, 0.5f, false },          { "kind 7", t, 7, 0.5f, false },
        { "level not finite", t, 2, NAN, false }, { "level beyond 1", t, 2, 2.0f, true },
    };
    for (const auto& c : cases)
    {
        sb::publish (nav, c.stamp, c.kind, c.level);
        // A new motor for each case, so no earlier result or smoothing carries over.
        sb::NavMotor m;
        m.update (nav, t, 0.01);
        EXPECT_EQ (m.active, c.active) << c.what;
        EXPECT_EQ (m.kind, c.active ? c.kind : 0) << c.what;
    }
    sb::publish (nav, t, 2, 0.5f);
    // Everything else in the record is still valid, so this flag alone makes it inactive.
    poke<int32_t> (nav, sb::Nav::kFlagBAt, 0);
    sb::NavMotor cleared;
    cleared.update (nav, t, 0.01);
    EXPECT_FALSE (cleared.active);
}

TEST (Nav, LevelIsSmoothedAndClamped)
{
    const auto path = tempPath ("navlevel");
    sb::Nav nav;
    ASSERT_TRUE (nav.open (path));
    sb::NavMotor m;
    // The level 2.0 is clamped to 1, and each 0.01 s step covers 4 % of what remains. From 0.5,
    // ten steps leave 0.5 * 0.96^10 = 0.332, so the level ends near 0.668.
    for (int i = 0; i < 10; ++i)
    {
        sb::publish (nav, now(), 3, 2.0f);
        m.update (nav, now(), 0.01);
    }
    EXPECT_NEAR (m.level, 0.5 + 0.5 * (1.0 - std::pow (0.96, 10)), 1e-5);
    // A zero time makes the record stale, and the level then returns to 0.5 at once, without
    // smoothing.
    poke<int64_t> (nav, sb::Nav::kTimeAt, 0);
    m.update (nav, now(), 0.01);
    EXPECT_FLOAT_EQ (m.level, 0.5f);
}

TEST (Nav, AFileCutShortUnderTheMappingIsSurvived)
{
    const auto path = tempPath ("navcut");
    sb::Nav nav;
    ASSERT_TRUE (nav.open (path));
    sb::publish (nav, now(), 4, 0.5f);
    sb::NavMotor m;
    m.update (nav, now(), 0.01);
    ASSERT_TRUE (m.active);
    ASSERT_EQ (truncate (path.c_str(), 0), 0); // the next read of the page would raise SIGBUS
    m.update (nav, now(), 0.01);
    EXPECT_FALSE (m.active);
    EXPECT_TRUE (nav.broken());
    sb::publish (nav, now(), 4, 0.5f); // writing into the lost page is survived too
}

namespace
{
// A record laid across two pages, the second one unreadable: the reader's first touch of
// it faults, and the handler plays a writer that got in between the reader's two looks
// at the counter.
struct Interrupted
{
    // Static, because a signal handler is a plain function and has no object to reach these
    // through.
    static inline uint8_t* record = nullptr;
    static inline uint8_t* secondPage = nullptr;
    static inline size_t page = 0;
    static inline bool writes = false;

    static void onFault (int, siginfo_t*, void*)
    {
        // Moving the counter makes the reader's second look differ from its first, so it must
        // discard what it copied in between.
        if (writes)
            record[sb::Nav::kSeqAt] += 1;
        // Opening the page lets the interrupted read run again and succeed; without it the fault
        // would repeat.
        mprotect (secondPage, page, PROT_READ | PROT_WRITE);
    }
};
} // namespace

TEST (Nav, AReadThatAWriteInterruptsKeepsThePreviousResult)
{
    Interrupted::page = (size_t) sysconf (_SC_PAGESIZE);
    void* pages = mmap (nullptr, 2 * Interrupted::page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE (pages, MAP_FAILED);
    Interrupted::secondPage = static_cast<uint8_t*> (pages) + Interrupted::page;
    // The counter, the time and the first flag before the page boundary, the rest after it.
    Interrupted::record = Interrupted::secondPage - 100;
    struct sigaction action
    {
    }, previous {};
    action.sa_sigaction = Interrupted::onFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset (&action.sa_mask);
    // Touching a PROT_NONE page raises SIGSEGV, so this handler does not compete with the SIGBUS
    // one that Nav installs.
    ASSERT_EQ (sigaction (SIGSEGV, &action, &previous), 0);

    for (const bool writes : { false, true })
    {
        sb::Nav nav;
        nav.address = Interrupted::record;
        // Has to come before the page is closed. In the second round the page is writable again
        // because the handler opened it during the first.
        sb::publish (nav, now(), 5, 0.9f);
        const uint32_t magic = sb::Nav::kMagic;
        std::memcpy (Interrupted::record, &magic, 4);
        ASSERT_EQ (mprotect (Interrupted::secondPage, Interrupted::page, PROT_NONE), 0);
        Interrupted::writes = writes;
        sb::NavMotor m;
        m.active = true;
        m.kind = 3;
        m.level = 0.7f;
        // Half a second is long enough for the level to arrive in one update, so the undisturbed
        // read goes from 0.7 straight to 0.9, while the interrupted one keeps kind 3 and 0.7.
        m.update (nav, now(), 0.5);
        nav.address = nullptr; // not a mapping of its own to release
        EXPECT_EQ (m.active, true) << writes;
        EXPECT_EQ (m.kind, writes ? 3 : 5);
        EXPECT_FLOAT_EQ (m.level, writes ? 0.7f : 0.9f);
    }
    sigaction (SIGSEGV, &previous, nullptr);
    munmap (pages, 2 * Interrupted::page);
}
