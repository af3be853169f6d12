// Plays the part of a song engine: publishes a section kind and level into the
// family's shared file at a steady rate, so the follower can be tried without one.
#include "family/NavWriter.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{
// Parses one section kind and level from the command line, maps the shared file, then publishes
// those same two values again and again with the current time in milliseconds, until the run time
// is up or a signal arrives. The signal handlers do nothing but set this flag, which the loop in
// main tests before each publish. Bad arguments leave through usage with exit code 2, a file that
// cannot be mapped with 1.
volatile std::sig_atomic_t stopRequested = 0;

int usage (const char* why)
{
    std::fprintf (stderr,
                  "torvo-nav: %s\n"
                  "usage: torvo-nav --kind K (1 intro, 2 build, 3 drop, 4 break, 5 lift, 6 outro)\n"
                  "                 [--level L (0..1, default 0.5)] [--rate HZ (default 50)]\n"
                  "                 [--seconds S (default: until stopped)] [--file PATH]\n",
                  why);
    return 2;
}

bool number (const char* text, double lo, double hi, double& out)
{
    // strtod leaves end at the first character it could not use, so empty text and a tail as in
    // 0.5x both fail. NaN fails too, as its comparisons are false.
    char* end = nullptr;
    out = std::strtod (text, &end);
    return end != text && *end == 0 && out >= lo && out <= hi;
}
} // namespace

int main (int argc, char** argv)
{
    double kind = 0.0, level = 0.5, rate = 50.0, seconds = -1.0;
    std::string path = sb::Nav::defaultPath();
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage (("missing value for " + arg).c_str());
        const char* v = argv[++i];
        bool ok = true;
        if (arg == "--kind")
            ok = number (v, 1, 6, kind) && std::floor (kind) >= kind;
        else if (arg == "--level")
            ok = number (v, 0.0, 1.0, level);
        else if (arg == "--rate")
            ok = number (v, 1.0, 1000.0, rate);
        else if (arg == "--seconds")
            ok = number (v, 0.0, 1.0e7, seconds);
        else if (arg == "--file")
            path = v;
        else
            return usage (("unknown argument " + arg).c_str());
        if (! ok)
            return usage (("bad value for " + arg).c_str());
    }
    // kind starts at 0, which --kind cannot set, so 0 means it was not given.
    if (kind < 1.0)
        return usage ("--kind is required");

    sb::Nav nav;
    if (! nav.open (path))
    {
        std::fprintf (stderr, "torvo-nav: cannot map %s\n", path.c_str());
        return 1;
    }
    std::signal (SIGINT, [] (int) { stopRequested = 1; });
    std::signal (SIGTERM, [] (int) { stopRequested = 1; });
    const auto start = juce::Time::currentTimeMillis();
    // 50 Hz gives 20000 microseconds between publishes.
    const auto period = std::chrono::microseconds ((int64_t) (1.0e6 / rate));
    while (stopRequested == 0)
    {
        const auto now = juce::Time::currentTimeMillis();
        if (seconds >= 0.0 && (double) (now - start) >= seconds * 1000.0)
            break;
        sb::publish (nav, now, (int32_t) kind, (float) level);
        std::this_thread::sleep_for (period);
    }
    return 0;
}
