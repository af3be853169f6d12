// What each further instance of an LV2 costs: N instances of the built bundle and of the two peers
// made one after another in a lilv host, each kind in a process of its own, with the resident
// memory and the time each instantiation took. The first instance also pays for loading the
// library and whatever it shares, so it is reported apart from the rest. Then each instance plays
// some blocks, rolling (the first alone, then the others), and what that added is reported too:
// resident, and of it the allocator's heap in use.
#include "bench/lilv_varld.h"
#include "tools/lv2_rig.h"

#include <lv2/atom/atom.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace test;
const char* const kUsage =
    "usage: torvo-lv2-instances [--instances N] [--blocks B] [TORVO.lv2]\n"
    "  Makes N instances (default 32) of the LV2 bundle (default: the one built), of the x42 step\n"
    "  sequencer and of QMidiArp's, each kind in its own process, and prints the resident memory\n"
    "  and the instantiation time of the first instance and the median of the others; then each plays\n"
    "  B blocks of 512 samples, rolling (default 200), and what a further instance added by that is\n"
    "  printed, resident and heap.\n";

struct Kind
{
    const char* name;
    const char* uri;
};

// Resident bytes of this process, as the kernel counts them.
double residentMb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

double heapMb()
{
    return (double) mallinfo2().uordblks / (1024.0 * 1024.0);
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// In the child: N instances, each instantiated and activated, all alive to the end; then each
// plays, all through one set of host buffers.
int measure (LilvWorld* world, const LilvPlugin* plugin, const char* name, int count, int blocks)
{
    Urids u;
    const Features host (u, 512);
    std::vector<LilvInstance*> instances;
    std::vector<double> mb, ms, heap;
    for (int i = 0; i < count; ++i)
    {
        const double before = residentMb(), heapBefore = heapMb();
        const auto start = std::chrono::steady_clock::now();
        LilvInstance* instance = lilv_plugin_instantiate (plugin, kRate, host.list);
        if (instance == nullptr)
        {
            std::fprintf (stderr, "lv2-instances: %s did not instantiate\n", name);
            return 1;
        }
        lilv_instance_activate (instance);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        instances.push_back (instance);
        mb.push_back (residentMb() - before);
        heap.push_back (heapMb() - heapBefore);
        ms.push_back (took.count());
    }
    const std::vector<double> furtherMb (mb.begin() + 1, mb.end()), furtherMs (ms.begin() + 1, ms.end());
    double total = 0.0;
    for (const double m : furtherMb)
        total += m;
    const std::vector<double> furtherHeap (heap.begin() + 1, heap.end());
    std::printf ("  %-14s %10.3f %10.3f %12.4f %12.4f %12.4f %12.3f", name, mb[0], ms[0],
                 furtherMb.empty() ? 0.0 : total / (double) furtherMb.size(), median (furtherMb), median (furtherHeap),
                 median (furtherMs));

    PortBuffers buffers;
    Transport transport (u);
    const LV2_URID chunk = u.id (LV2_ATOM__Chunk);
    auto play = [&] (LilvInstance* instance) {
        buffers.connect (world, plugin, instance, 512);
        transport.frame = 0;
        for (int b = 0; b < blocks; ++b)
        {
            transport.write (buffers.in, {});
            emptyOutput (buffers.out, chunk);
            lilv_instance_run (instance, 512);
            transport.frame += 512;
        }
    };
    play (instances[0]);
    const double residentFirst = residentMb(), heapFirst = heapMb();
    for (size_t i = 1; i < instances.size(); ++i)
        play (instances[i]);
    const double others = (double) (instances.size() - 1);
    std::printf (" %12.4f %12.4f\n", (residentMb() - residentFirst) / others, (heapMb() - heapFirst) / others);
    std::fflush (stdout);
    for (auto* instance : instances)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    int count = 32, blocks = 200;
    std::string bundle;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--instances") == 0 && i + 1 < argc)
            count = std::clamp (std::atoi (argv[++i]), 2, 4096);
        else if (std::strcmp (argv[i], "--blocks") == 0 && i + 1 < argc)
            blocks = std::clamp (std::atoi (argv[++i]), 0, 1 << 20);
        else if (argv[i][0] == '-')
            return okandFlagga (argv[i], kUsage);
        else
            bundle = argv[i];
    }

    const Varld varld (bundle);

    std::printf ("%d instances of each, 48 kHz; memory is resident MB, time is ms to instantiate and activate;\n"
                 "run: what a further instance added by playing %d blocks, resident and heap in use\n",
                 count, blocks);
    std::printf ("  %-14s %10s %10s %12s %12s %12s %12s %12s %12s\n", "", "first MB", "first ms", "further MB",
                 "median MB", "heap MB", "median ms", "run MB", "run heap MB");
    std::fflush (stdout);
    int failed = 0;
    for (const Kind kind :
         { Kind { "TORVO", kTorvoUri }, Kind { "x42 stepseq", kX42Uri }, Kind { "QMidiArp seq", kQmidiarpUri } })
    {
        const LilvPlugin* plugin = varld.find (kind.uri);
        if (plugin == nullptr)
        {
            std::printf ("  %-14s not installed\n", kind.name);
            continue;
        }
        // A process of its own: the libraries, the allocator's pools and what is shared start fresh.
        const pid_t child = fork();
        if (child == 0)
            _exit (measure (varld.world, plugin, kind.name, count, blocks));
        int status = 0;
        waitpid (child, &status, 0);
        failed += WIFEXITED (status) && WEXITSTATUS (status) == 0 ? 0 : 1;
    }
    return failed == 0 ? 0 : 1;
}
