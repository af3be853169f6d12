// Times the built LV2 against two of Debian's LV2 step sequencers and against a floor loop
// that does only what any such plug-in must (clear the output, read 320 parameters, write
// the events), alternately in one process, as a host would run them: 48 kHz, a time:Position
// each block, rolling at 120 bpm. Figures are net of the host loop itself. With --cold, the rest
// of a session is played too: other code run and other data read between two blocks, so that
// each block starts with the caches a plug-in meets in a DAW, and only the time inside run() counts.
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include "bench/lilv_varld.h"
#include "tools/heavy.h"
#include "tools/lv2_rig.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace test;
constexpr int kMaxBlock = 512;
const char* const kX42 = "x42 stepseq";
const char* const kQmidiarp = "QMidiArp seq";
const char* const kUsage =
    "usage: torvo-lv2-compare [--seconds S] [--rounds R] [--block N] [--only NAME] [TORVO.lv2]\n"
    "  Times the LV2 bundle (default: the one built) stopped, running its default program and its heavy\n"
    "  configuration, against the x42 step sequencer (x42-plugins), QMidiArp's (qmidiarp) and a floor loop.\n"
    "  --block N     only blocks of N samples (default: 512, then 64)\n"
    "  --only NAME   only the subject NAME (as printed) and only its timing, e.g. for a profile of it\n"
    "  --cold        256 KB of other code run and 256 KB of other data read between two blocks; prints\n"
    "                nanoseconds a block inside run(), net of the host loop (the clock's own cost)\n";

// What the host and the other plug-ins do between two blocks of one: 256 KB of straight-line code
// and a buffer read a cache line at a time, both as large as a core's second-level cache.
#if defined(__x86_64__) || defined(__aarch64__)
extern "C" long torvoBenchOtherCode (long);
#if defined(__x86_64__)
#define TORVO_OTHER_BODY "mov %rdi, %rax\n.rept 65535\nadd $1, %rax\n.endr\nret\n"
#else
#define TORVO_OTHER_BODY ".rept 65535\nadd x0, x0, #1\n.endr\nret\n"
#endif
asm(".text\n.p2align 6\n.globl torvoBenchOtherCode\n.hidden torvoBenchOtherCode\n"
    ".type torvoBenchOtherCode, @function\ntorvoBenchOtherCode:\n" TORVO_OTHER_BODY
    ".size torvoBenchOtherCode, .-torvoBenchOtherCode\n");
constexpr bool kOtherCode = true;
#else
long torvoBenchOtherCode (long x)
{
    return x;
}
constexpr bool kOtherCode = false;
#endif

struct OtherWork
{
    std::vector<uint8_t> data = std::vector<uint8_t> (256 * 1024, 1);
    volatile long sink = 0;

    void run()
    {
        long sum = torvoBenchOtherCode (sink);
        for (size_t i = 0; i < data.size(); i += 64)
            sum += data[i];
        sink = sum;
    }
};

// One block of some plug-in, its input sequence already written.
using Render = std::function<void (uint32_t frames)>;

struct Plugin : PortBuffers
{
    LilvInstance* instance = nullptr;
    LV2_URID chunk = 0;

    Plugin (LilvWorld* world, const LilvPlugin* p, const LV2_Feature* const* features, Urids& u,
            const std::map<std::string, float>& overrides)
    {
        chunk = u.id (LV2_ATOM__Chunk);
        instance = lilv_plugin_instantiate (p, kRate, features);
        if (instance == nullptr)
            return;
        connect (world, p, instance, kMaxBlock, overrides);
        lilv_instance_activate (instance);
    }
    ~Plugin()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }
    void run (uint32_t frames)
    {
        emptyOutput (out, chunk);
        torvoBenchRun (instance, frames);
    }
};

// The least any step sequencer does per block: clear its output, read its parameters
// and write its notes (eight a bar, note-on and note-off) on their samples.
struct Floor
{
    std::array<float, 320> parameters {};
    AtomBuffer out;
    LV2_Atom_Forge forge;
    LV2_URID midiEvent;
    int64_t frame = 0;
    explicit Floor (Urids& u) : midiEvent (u.id (LV2_MIDI__MidiEvent)) { lv2_atom_forge_init (&forge, &u.map); }
    void run (uint32_t frames)
    {
        // The volatile store makes the sum an observable result; without it the compiler could
        // drop the loop, and the parameter reads would cost nothing.
        volatile float sink = 0.0f;
        float sum = 0.0f;
        for (const float p : parameters)
            sum += p;
        sink = sum;
        (void) sink;
        // Points the forge back at the start of out, so each block overwrites the last one's
        // events instead of appending to them.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (out.words.data()), kAtomBytes);
        LV2_Atom_Forge_Frame seq;
        lv2_atom_forge_sequence_head (&forge, &seq, 0);
        // At 48 kHz and 120 bpm this is 48000 * 60 / 120 / 4 = 6000 frames. One on/off pair takes
        // 12000, so a bar of 96000 frames holds eight notes.
        const int64_t half = (int64_t) (kRate * 60.0 / kBpm / 4.0); // an eighth's note-on, then its note-off
        // Rounds up to the first multiple of half at or after the block's first frame. With frame
        // = 5632 and 512 frames, (5632 + 5999) / 6000 * 6000 = 6000, at offset 368. A block that
        // begins right on 6000 also gets 6000, at offset 0, and the strict upper bound leaves an
        // event on the far edge to the next block, so none is lost or doubled.
        for (int64_t s = (frame + half - 1) / half * half; s < frame + frames; s += half)
        {
            const uint8_t msg[3] = { (uint8_t) (s / half % 2 == 0 ? 0x90 : 0x80), 60, 100 };
            // Event times count from the start of the block, not of the song. The forge needs this
            // order: time stamp, atom header with its size, then the bytes.
            lv2_atom_forge_frame_time (&forge, s - frame);
            lv2_atom_forge_atom (&forge, 3, midiEvent);
            lv2_atom_forge_write (&forge, msg, 3);
        }
        lv2_atom_forge_pop (&forge, &seq);
        frame += frames;
    }
};

// Something timed: its transport, its input sequence and one block of its work.
struct Subject
{
    std::string name;
    AtomBuffer* input;
    AtomBuffer* output;
    Render render;
    Transport transport;
    std::vector<std::pair<std::string, float>> once;
    std::vector<double> figures; // a round's ns a sample, or cold, ns a block

    void block (uint32_t frames)
    {
        transport.write (*input, once);
        once.clear();
        render (frames);
        transport.frame += frames;
    }
    // The other work first, then this block timed alone.
    double coldBlock (uint32_t frames, OtherWork& other)
    {
        transport.write (*input, once);
        once.clear();
        other.run();
        const auto start = std::chrono::steady_clock::now();
        render (frames);
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        transport.frame += frames;
        return took.count();
    }
};

// Works on its own copy, so sorting leaves the caller's rounds in order. An even count gives the
// upper of the two middle values: {1, 2, 3, 4} gives 3. No values give 0.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 20.0;
    int rounds = 7;
    std::vector<int> sizes { 512, 64 };
    std::string bundle, only;
    bool cold = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof (argv[++i]);
        else if (std::strcmp (argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--block") == 0 && i + 1 < argc)
            sizes = { std::clamp (std::atoi (argv[++i]), 1, kMaxBlock) };
        else if (std::strcmp (argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp (argv[i], "--cold") == 0)
            cold = true;
        else if (argv[i][0] == '-')
            return okandFlagga (argv[i], kUsage);
        else
            bundle = argv[i];
    }

    const Varld varld (bundle);
    LilvWorld* world = varld.world;
    const LilvPlugin* torvoPlugin = varld.find (kTorvoUri);
    const LilvPlugin* x42Plugin = varld.find (kX42Uri);
    const LilvPlugin* qmidiarpPlugin = varld.find (kQmidiarpUri);
    if (torvoPlugin == nullptr)
    {
        std::fprintf (stderr, "lv2-compare: no %s in %s\n", kTorvoUri, bundle.c_str());
        return 1;
    }
    if (x42Plugin == nullptr)
        std::fprintf (stderr, "lv2-compare: %s is not installed (Debian package x42-plugins); timing without it\n",
                      kX42Uri);
    if (qmidiarpPlugin == nullptr)
        std::fprintf (stderr, "lv2-compare: %s is not installed (Debian package qmidiarp); timing without it\n",
                      kQmidiarpUri);

    Urids u;
    const Features host (u, kMaxBlock);
    const LV2_Feature* const* features = host.list;

    {
        // x42: synchronised to the host, sixteenths, four cells of its grid on: eight notes a bar.
        const std::map<std::string, float> x42Settings { { "sync", 1.0f },     { "div", 1.0f },
                                                         { "grid_1_1", 1.0f }, { "grid_3_1", 1.0f },
                                                         { "grid_5_1", 1.0f }, { "grid_7_1", 1.0f } };
        // QMidiArp: following the host's transport, its own default pattern.
        const std::map<std::string, float> qmidiarpSettings { { "TRANSPORT_MODE", 1.0f } };
        Plugin idle (world, torvoPlugin, features, u, {});
        Plugin running (world, torvoPlugin, features, u, {});
        Plugin heavy (world, torvoPlugin, features, u, {});
        std::unique_ptr<Plugin> x42, qmidiarp;
        if (x42Plugin != nullptr)
            x42 = std::make_unique<Plugin> (world, x42Plugin, features, u, x42Settings);
        if (qmidiarpPlugin != nullptr)
            qmidiarp = std::make_unique<Plugin> (world, qmidiarpPlugin, features, u, qmidiarpSettings);
        Floor floorLoop (u);
        if (idle.instance == nullptr || running.instance == nullptr || heavy.instance == nullptr)
        {
            std::fprintf (stderr, "lv2-compare: the plug-in did not instantiate\n");
            return 1;
        }

        AtomBuffer scratchIn, scratchOut;
        const LV2_URID chunk = u.id (LV2_ATOM__Chunk);
        std::vector<Subject> subjects;
        auto add = [&] (const char* name, AtomBuffer* input, AtomBuffer* output, Render render, bool rolling,
                        std::vector<std::pair<std::string, float>> once = {}) {
            // The host loop stays whatever --only says: every figure is net of it.
            if (! only.empty() && ! subjects.empty() && only != name)
                return;
            subjects.push_back ({ name, input, output, std::move (render), Transport (u), std::move (once), {} });
            subjects.back().transport.rolling = rolling;
        };
        // The host's own work per block, subtracted from every figure below.
        add (
            "host loop", &scratchIn, &scratchOut, [&] (uint32_t) { emptyOutput (scratchOut, chunk); }, true);
        auto plugin = [] (Plugin& p) -> Render { return [&p] (uint32_t n) { p.run (n); }; };
        add (
            "floor", &scratchIn, &floorLoop.out,
            [&] (uint32_t n) {
                emptyOutput (scratchOut, chunk);
                floorLoop.run (n);
            },
            true);
        if (x42 != nullptr && x42->instance != nullptr)
            add (kX42, &x42->in, &x42->out, plugin (*x42), true);
        if (qmidiarp != nullptr && qmidiarp->instance != nullptr)
            add (kQmidiarp, &qmidiarp->in, &qmidiarp->out, plugin (*qmidiarp), true);
        add ("TORVO stopped", &idle.in, &idle.out, plugin (idle), false);
        add ("TORVO default, running", &running.in, &running.out, plugin (running), true);
        add ("TORVO heavy, running", &heavy.in, &heavy.out, plugin (heavy), true, test::heavyValues());
        if (subjects.size() < 2)
        {
            std::fprintf (stderr, "lv2-compare: no subject called '%s'\n", only.c_str());
            return 2;
        }

        // What each one plays, so that the figures compare like with like; a profile of one
        // subject leaves this out, so that it holds only blocks of the size timed.
        const LV2_URID midiEvent = u.id (LV2_MIDI__MidiEvent);
        if (only.empty())
            std::printf ("note-ons a bar:");
        OtherWork other;
        if (cold && ! kOtherCode)
            std::fprintf (stderr, "lv2-compare: no other code on this processor, only other data between blocks\n");
        for (size_t i = 1; i < subjects.size() && only.empty(); ++i)
        {
            int ons = 0;
            const int bars = 4, size = 500;
            for (int b = 0; b < (int) (bars * 4 * 60.0 / kBpm * kRate) / size; ++b)
            {
                subjects[i].block (size);
                LV2_ATOM_SEQUENCE_FOREACH (subjects[i].output->seq(), ev)
                {
                    const auto* msg = reinterpret_cast<const uint8_t*> (ev + 1);
                    if (ev->body.type == midiEvent && ev->body.size >= 3 && (msg[0] & 0xF0) == 0x90 && msg[2] > 0)
                        ++ons;
                }
            }
            std::printf (" %s %g%s", subjects[i].name.c_str(), ons / (double) bars,
                         i + 1 < subjects.size() ? "," : "\n");
        }

        std::printf ("48 kHz, %.0f s of audio per subject and round, %d rounds, medians, %s net of the host loop\n",
                     seconds, rounds,
                     cold ? "ns a block inside run(), 256 KB of other code and of other data between blocks"
                          : "ns per sample");
        for (const int size : sizes)
        {
            const auto blocks = (int64_t) (seconds * kRate / size);
            for (auto& s : subjects)
                s.figures.clear();
            for (int r = 0; r < rounds; ++r)
                for (auto& s : subjects)
                {
                    double took = 0.0;
                    if (cold)
                        for (int64_t b = 0; b < blocks; ++b)
                            took += s.coldBlock ((uint32_t) size, other);
                    else
                    {
                        const auto start = std::chrono::steady_clock::now();
                        for (int64_t b = 0; b < blocks; ++b)
                            s.block ((uint32_t) size);
                        took =
                            std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
                    }
                    s.figures.push_back (took / (double) (cold ? blocks : blocks * size));
                }
            const double hostLoop = median (subjects[0].figures);
            std::map<std::string, double> net;
            std::printf ("\nblock %d (host loop %.2f ns a %s)\n", size, hostLoop, cold ? "block" : "sample");
            for (size_t i = 1; i < subjects.size(); ++i)
            {
                net[subjects[i].name] = std::max (0.0, median (subjects[i].figures) - hostLoop);
                std::printf ("  %-24s %8.2f\n", subjects[i].name.c_str(), net[subjects[i].name]);
            }
            for (const char* torvo : { "TORVO stopped", "TORVO default, running", "TORVO heavy, running" })
            {
                if (net.count (torvo) == 0)
                    continue;
                std::printf ("  %-24s", torvo);
                for (const char* other : { "floor", kX42, kQmidiarp })
                    if (net.count (other) != 0 && net[other] > 0.0)
                        std::printf (" %6.1fx %s", net[torvo] / net[other], other);
                std::printf ("\n");
            }
        }
    }
    return 0;
}
