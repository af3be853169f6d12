// What each further instance of an LV2 costs: N instances of the built bundle and of the two peers
// made one after another in a lilv host, each kind in a process of its own, with the resident
// memory and the time each instantiation took. The first instance also pays for loading the
// library and whatever it shares, so it is reported apart from the rest.
#include "bench/lilv_varld.h"
#include "tools/lv2_rig.h"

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
    "usage: torvo-lv2-instances [--instances N] [TORVO.lv2]\n"
    "  Makes N instances (default 32) of the LV2 bundle (default: the one built), of the x42 step\n"
    "  sequencer and of QMidiArp's, each kind in its own process, and prints the resident memory\n"
    "  and the instantiation time of the first instance and the median of the others.\n";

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

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// In the child: N instances, each instantiated and activated, all alive to the end.
int measure (const LilvPlugin* plugin, const char* name, int count)
{
    Urids u;
    const Features host (u, 512);
    std::vector<LilvInstance*> instances;
    std::vector<double> mb, ms;
    for (int i = 0; i < count; ++i)
    {
        const double before = residentMb();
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
        ms.push_back (took.count());
    }
    const std::vector<double> furtherMb (mb.begin() + 1, mb.end()), furtherMs (ms.begin() + 1, ms.end());
    double total = 0.0;
    for (const double m : furtherMb)
        total += m;
    std::printf ("  %-14s %10.3f %10.3f %12.4f %12.4f %12.3f\n", name, mb[0], ms[0],
                 furtherMb.empty() ? 0.0 : total / (double) furtherMb.size(), median (furtherMb), median (furtherMs));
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
    int count = 32;
    std::string bundle;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--instances") == 0 && i + 1 < argc)
            count = std::clamp (std::atoi (argv[++i]), 2, 4096);
        else if (argv[i][0] == '-')
            return okandFlagga (argv[i], kUsage);
        else
            bundle = argv[i];
    }

    const Varld varld (bundle);

    std::printf ("%d instances of each, 48 kHz; memory is resident MB, time is ms to instantiate and activate\n",
                 count);
    std::printf ("  %-14s %10s %10s %12s %12s %12s\n", "", "first MB", "first ms", "further MB", "median MB",
                 "median ms");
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
            _exit (measure (plugin, kind.name, count));
        int status = 0;
        waitpid (child, &status, 0);
        failed += WIFEXITED (status) && WEXITSTATUS (status) == 0 ? 0 : 1;
    }
    return failed == 0 ? 0 : 1;
}
