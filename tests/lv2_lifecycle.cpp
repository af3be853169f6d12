// Whole LV2 lifecycles (instantiate, activate, run, deactivate, clean up) of the built
// plug-in on several threads at once, as LV2 allows for different instances. The first
// lifecycles start the process's first instance and the last ones end its last; then one
// instance alone plays the same blocks, and every lifecycle must have played exactly that.
// The library is opened once, as hosts keep it, so every start and stop is the plug-in's own.
//
//   torvo-lv2-lifecycle [--threads N] [--repeats R] [--blocks B] [--real-time] [TORVO.lv2]
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>

#include "lv2_rig.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace test;
constexpr uint32_t kBlock = 256;

enum class Slag { control, audio, atomIn, atomOut };

struct Beskrivning
{
    const LV2_Descriptor* descriptor = nullptr;
    std::string bundlePath;
    std::vector<Slag> ports;
    std::vector<float> defaults;
};

// One lifecycle; what it played, as bytes: each event's time and message.
std::string livslopp (const Beskrivning& beskrivning, const Features& host, Urids& u, uint32_t blocks, bool realTime)
{
    const LV2_Descriptor& d = *beskrivning.descriptor;
    LV2_Handle h = d.instantiate (&d, kRate, beskrivning.bundlePath.c_str(), host.list);
    if (h == nullptr)
        return "no instance";
    std::vector<float> controls = beskrivning.defaults;
    std::vector<std::vector<float>> audio;
    AtomBuffer in, out;
    for (uint32_t i = 0; i < beskrivning.ports.size(); ++i)
        switch (beskrivning.ports[i])
        {
            case Slag::control: d.connect_port (h, i, &controls[i]); break;
            case Slag::audio: d.connect_port (h, i, audio.emplace_back (kBlock).data()); break;
            case Slag::atomIn: d.connect_port (h, i, in.seq()); break;
            case Slag::atomOut: d.connect_port (h, i, out.seq()); break;
        }
    if (d.activate != nullptr)
        d.activate (h);
    Transport transport (u);
    const LV2_URID chunk = u.id (LV2_ATOM__Chunk), midiEvent = u.id (LV2_MIDI__MidiEvent);
    std::string played;
    for (uint32_t b = 0; b < blocks; ++b)
    {
        transport.write (in, {});
        emptyOutput (out, chunk);
        d.run (h, kBlock);
        // At the pace of a sound card the message thread has its timers to dispatch meanwhile.
        if (realTime)
            std::this_thread::sleep_for (std::chrono::microseconds ((int) (kBlock * 1.0e6 / kRate)));
        LV2_ATOM_SEQUENCE_FOREACH (out.seq(), ev)
        {
            if (ev->body.type != midiEvent)
                continue;
            const int64_t at = transport.frame + ev->time.frames;
            played.append (reinterpret_cast<const char*> (&at), sizeof at);
            played.append (reinterpret_cast<const char*> (ev + 1), ev->body.size);
        }
        transport.frame += kBlock;
    }
    if (d.deactivate != nullptr)
        d.deactivate (h);
    d.cleanup (h);
    return played;
}
} // namespace

int main (int argc, char** argv)
{
    int threads = 8, repeats = 20;
    uint32_t blocks = 400;
    bool realTime = false;
    std::string bundle = TORVO_LV2_BUNDLE;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--threads") == 0 && i + 1 < argc)
            threads = std::max (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--repeats") == 0 && i + 1 < argc)
            repeats = std::max (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--blocks") == 0 && i + 1 < argc)
            blocks = (uint32_t) std::max (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--real-time") == 0)
            realTime = true;
        else if (argv[i][0] == '-')
        {
            std::printf ("usage: torvo-lv2-lifecycle [--threads N] [--repeats R] [--blocks B] [--real-time] [TORVO.lv2]\n");
            return std::strcmp (argv[i], "--help") == 0 ? 0 : 2;
        }
        else
            bundle = argv[i];
    }
    if (bundle.back() != '/')
        bundle += '/';

    // lilv only reads the description, once, before any thread starts.
    LilvWorld* world = lilv_world_new();
    LilvNode* bundleUri = lilv_new_file_uri (world, nullptr, bundle.c_str());
    lilv_world_load_bundle (world, bundleUri);
    LilvNode* uri = lilv_new_uri (world, kTorvoUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "lv2-lifecycle: no %s in %s\n", kTorvoUri, bundle.c_str());
        return 1;
    }
    Beskrivning beskrivning;
    beskrivning.bundlePath = bundle;
    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    beskrivning.defaults.assign (numPorts, 0.0f);
    std::vector<float> mins (numPorts), maxs (numPorts);
    lilv_plugin_get_port_ranges_float (plugin, mins.data(), maxs.data(), beskrivning.defaults.data());
    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool input = lilv_port_is_a (plugin, port, inputClass);
        beskrivning.ports.push_back (lilv_port_is_a (plugin, port, audioClass) ? Slag::audio
                               : lilv_port_is_a (plugin, port, atomClass) ? (input ? Slag::atomIn : Slag::atomOut)
                                                                          : Slag::control);
        if (std::isnan (beskrivning.defaults[i]))
            beskrivning.defaults[i] = 0.0f;
    }
    char* library = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)), nullptr);
    void* lib = dlopen (library, RTLD_NOW);
    lilv_free (library);
    const auto entry = lib != nullptr ? reinterpret_cast<LV2_Descriptor_Function> (dlsym (lib, "lv2_descriptor")) : nullptr;
    for (uint32_t i = 0; entry != nullptr && beskrivning.descriptor == nullptr; ++i)
    {
        const LV2_Descriptor* d = entry (i);
        if (d == nullptr)
            break;
        if (std::strcmp (d->URI, kTorvoUri) == 0)
            beskrivning.descriptor = d;
    }
    for (auto* n : { audioClass, atomClass, inputClass, uri, bundleUri })
        lilv_node_free (n);
    lilv_world_free (world);
    if (beskrivning.descriptor == nullptr)
    {
        std::fprintf (stderr, "lv2-lifecycle: the library does not describe %s: %s\n", kTorvoUri, dlerror());
        return 1;
    }

    Urids u;
    const Features host (u, (int32_t) kBlock);
    std::vector<std::vector<std::string>> played ((size_t) threads);
    std::atomic<int> ready { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            // All begin together, so that the first instances really are made at once.
            ready.fetch_add (1);
            while (ready.load() < threads)
                std::this_thread::yield();
            for (int r = 0; r < repeats; ++r)
                played[(size_t) t].push_back (livslopp (beskrivning, host, u, blocks, realTime));
        });
    for (auto& w : workers)
        w.join();

    const std::string alone = livslopp (beskrivning, host, u, blocks, realTime);
    int differ = 0;
    for (const auto& list : played)
        for (const auto& p : list)
            differ += p != alone ? 1 : 0;
    const auto notes = alone.size() / (sizeof (int64_t) + 3);
    std::printf ("%d threads x %d lifecycles of %u blocks: %d of %d played otherwise than one instance alone (%zu events)\n",
                 threads, repeats, blocks, differ, threads * repeats, notes);
    return differ == 0 && notes > 0 ? 0 : 1;
}
