// Times the built LV2 against Debian's LV2 step sequencer and against a floor loop that
// does only what any such plug-in must (clear the output, read 320 parameters, write the
// events), alternately in one process, as a host would run them: 48 kHz, a time:Position
// each block, rolling at 120 bpm. Figures are net of the host loop itself.
//
//   torvo-lv2-compare [--seconds S] [--rounds R] [TORVO.lv2]
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include "tools/heavy.h"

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
constexpr double kRate = 48000.0;
constexpr double kBpm = 120.0;
constexpr int kMaxBlock = 512;
constexpr uint32_t kAtomBytes = 1 << 16;
const char* const kTorvoUri = "urn:smedjeborg:torvo";
const char* const kPeerUri = "http://gareus.org/oss/lv2/stepseq#s8n8";

struct Urids
{
    std::vector<std::string> names;
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                          auto& names = static_cast<Urids*> (h)->names;
                          const auto at = std::find (names.begin(), names.end(), uri);
                          if (at != names.end())
                              return (LV2_URID) (at - names.begin() + 1);
                          names.emplace_back (uri);
                          return (LV2_URID) names.size();
                      } };
    LV2_URID id (const char* uri) { return map.map (map.handle, uri); }
};

struct AtomBuffer
{
    std::vector<uint64_t> words = std::vector<uint64_t> (kAtomBytes / 8);
    LV2_Atom_Sequence* seq() { return reinterpret_cast<LV2_Atom_Sequence*> (words.data()); }
};

// What the host sends each block: the transport, and once, parameter changes.
struct Transport
{
    Urids& u;
    LV2_Atom_Forge forge;
    bool rolling = true;
    int64_t frame = 0;
    LV2_URID position, keyFrame, speed, bar, barBeat, beatKey, beatUnit, beatsPerBar, bpm;
    explicit Transport (Urids& urids)
        : u (urids), position (u.id (LV2_TIME__Position)), keyFrame (u.id (LV2_TIME__frame)),
          speed (u.id (LV2_TIME__speed)), bar (u.id (LV2_TIME__bar)), barBeat (u.id (LV2_TIME__barBeat)),
          beatKey (u.id (LV2_TIME__beat)), beatUnit (u.id (LV2_TIME__beatUnit)),
          beatsPerBar (u.id (LV2_TIME__beatsPerBar)), bpm (u.id (LV2_TIME__beatsPerMinute))
    {
        lv2_atom_forge_init (&forge, &u.map);
    }

    void write (AtomBuffer& in, const std::vector<std::pair<std::string, float>>& sets)
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (in.words.data()), kAtomBytes);
        LV2_Atom_Forge_Frame seqFrame;
        lv2_atom_forge_sequence_head (&forge, &seqFrame, 0);
        const double beat = (double) frame / kRate * kBpm / 60.0;
        LV2_Atom_Forge_Frame obj;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &obj, 0, position);
        lv2_atom_forge_key (&forge, keyFrame);
        lv2_atom_forge_long (&forge, frame);
        lv2_atom_forge_key (&forge, speed);
        lv2_atom_forge_float (&forge, rolling ? 1.0f : 0.0f);
        lv2_atom_forge_key (&forge, bar);
        lv2_atom_forge_long (&forge, (int64_t) (beat / 4.0));
        lv2_atom_forge_key (&forge, barBeat);
        lv2_atom_forge_float (&forge, (float) std::fmod (beat, 4.0));
        lv2_atom_forge_key (&forge, beatKey);
        lv2_atom_forge_double (&forge, beat);
        lv2_atom_forge_key (&forge, beatUnit);
        lv2_atom_forge_int (&forge, 4);
        lv2_atom_forge_key (&forge, beatsPerBar);
        lv2_atom_forge_float (&forge, 4.0f);
        lv2_atom_forge_key (&forge, bpm);
        lv2_atom_forge_float (&forge, (float) kBpm);
        lv2_atom_forge_pop (&forge, &obj);
        for (const auto& [id, value] : sets)
        {
            LV2_Atom_Forge_Frame set;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &set, 0, u.id (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, u.id (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, u.id ((std::string (kTorvoUri) + ":" + id).c_str()));
            lv2_atom_forge_key (&forge, u.id (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &set);
        }
        lv2_atom_forge_pop (&forge, &seqFrame);
    }
};

void emptyOutput (AtomBuffer& out, LV2_URID chunk)
{
    out.seq()->atom.type = chunk;
    out.seq()->atom.size = kAtomBytes - sizeof (LV2_Atom);
}

// One block of some plug-in, its input sequence already written.
using Render = std::function<void (uint32_t frames)>;

struct Plugin
{
    LilvInstance* instance = nullptr;
    std::vector<float> controls;
    std::array<std::vector<float>, 8> audio;
    AtomBuffer in, out;
    LV2_URID chunk = 0;

    Plugin (LilvWorld* world, const LilvPlugin* p, const LV2_Feature* const* features, Urids& u,
            const std::map<std::string, float>& overrides)
    {
        chunk = u.id (LV2_ATOM__Chunk);
        instance = lilv_plugin_instantiate (p, kRate, features);
        if (instance == nullptr)
            return;
        const uint32_t ports = lilv_plugin_get_num_ports (p);
        controls.assign (ports, 0.0f);
        std::vector<float> mins (ports), maxs (ports), defs (ports);
        lilv_plugin_get_port_ranges_float (p, mins.data(), maxs.data(), defs.data());
        LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        size_t audioUsed = 0;
        for (uint32_t i = 0; i < ports; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (p, i);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (p, port));
            if (lilv_port_is_a (p, port, controlClass))
            {
                controls[i] = std::isnan (defs[i]) ? 0.0f : defs[i];
                if (const auto o = overrides.find (symbol); o != overrides.end())
                    controls[i] = o->second;
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
            else if (lilv_port_is_a (p, port, audioClass) && audioUsed < audio.size())
            {
                audio[audioUsed].assign (kMaxBlock, 0.0f);
                lilv_instance_connect_port (instance, i, audio[audioUsed++].data());
            }
            else if (lilv_port_is_a (p, port, atomClass))
                lilv_instance_connect_port (instance, i, lilv_port_is_a (p, port, inputClass) ? in.seq() : out.seq());
        }
        for (auto* n : { audioClass, controlClass, atomClass, inputClass })
            lilv_node_free (n);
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
        lilv_instance_run (instance, frames);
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
        volatile float sink = 0.0f;
        float sum = 0.0f;
        for (const float p : parameters)
            sum += p;
        sink = sum;
        (void) sink;
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (out.words.data()), kAtomBytes);
        LV2_Atom_Forge_Frame seq;
        lv2_atom_forge_sequence_head (&forge, &seq, 0);
        const int64_t half = (int64_t) (kRate * 60.0 / kBpm / 4.0); // an eighth's note-on, then its note-off
        for (int64_t s = (frame + half - 1) / half * half; s < frame + frames; s += half)
        {
            const uint8_t msg[3] = { (uint8_t) (s / half % 2 == 0 ? 0x90 : 0x80), 60, 100 };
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
    std::vector<double> nsPerSample;

    void block (uint32_t frames)
    {
        transport.write (*input, once);
        once.clear();
        render (frames);
        transport.frame += frames;
    }
};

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
    std::string bundle;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof (argv[++i]);
        else if (std::strcmp (argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max (1, std::atoi (argv[++i]));
        else
            bundle = argv[i];
    }
    if (bundle.empty())
        bundle = TORVO_LV2_BUNDLE;
    if (bundle.back() != '/')
        bundle += '/';

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* bundleUri = lilv_new_file_uri (world, nullptr, bundle.c_str());
    lilv_world_load_bundle (world, bundleUri);
    const LilvPlugins* all = lilv_world_get_all_plugins (world);
    auto find = [&] (const char* uri) {
        LilvNode* n = lilv_new_uri (world, uri);
        const LilvPlugin* p = lilv_plugins_get_by_uri (all, n);
        lilv_node_free (n);
        return p;
    };
    const LilvPlugin* torvoPlugin = find (kTorvoUri);
    const LilvPlugin* peerPlugin = find (kPeerUri);
    if (torvoPlugin == nullptr)
    {
        std::fprintf (stderr, "lv2-compare: no %s in %s\n", kTorvoUri, bundle.c_str());
        return 1;
    }
    if (peerPlugin == nullptr)
        std::fprintf (stderr, "lv2-compare: %s is not installed (Debian package x42-plugins); timing without it\n", kPeerUri);

    Urids u;
    int32_t maxBlock = kMaxBlock, minBlock = 1;
    float rate = (float) kRate;
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, u.id (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), u.id (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, u.id (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), u.id (LV2_ATOM__Int), &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, u.id ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float), u.id (LV2_ATOM__Float), &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &u.map };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    {
    // The peer: synchronised to the host, sixteenths, four cells of its grid on: eight notes a bar.
    const std::map<std::string, float> peerSettings { { "sync", 1.0f }, { "div", 1.0f }, { "grid_1_1", 1.0f },
                                                      { "grid_3_1", 1.0f }, { "grid_5_1", 1.0f }, { "grid_7_1", 1.0f } };
    Plugin idle (world, torvoPlugin, features, u, {});
    Plugin running (world, torvoPlugin, features, u, {});
    Plugin heavy (world, torvoPlugin, features, u, {});
    std::unique_ptr<Plugin> peer;
    if (peerPlugin != nullptr)
        peer = std::make_unique<Plugin> (world, peerPlugin, features, u, peerSettings);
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
        subjects.push_back ({ name, input, output, std::move (render), Transport (u), std::move (once), {} });
        subjects.back().transport.rolling = rolling;
    };
    // The host's own work per block, subtracted from every figure below.
    add ("host loop", &scratchIn, &scratchOut, [&] (uint32_t) { emptyOutput (scratchOut, chunk); }, true);
    add ("floor", &scratchIn, &floorLoop.out, [&] (uint32_t n) { emptyOutput (scratchOut, chunk); floorLoop.run (n); }, true);
    if (peer != nullptr)
        add ("peer step sequencer", &peer->in, &peer->out, [&] (uint32_t n) { peer->run (n); }, true);
    add ("TORVO stopped", &idle.in, &idle.out, [&] (uint32_t n) { idle.run (n); }, false);
    add ("TORVO default, running", &running.in, &running.out, [&] (uint32_t n) { running.run (n); }, true);
    add ("TORVO heavy, running", &heavy.in, &heavy.out, [&] (uint32_t n) { heavy.run (n); }, true, test::heavyValues());

    // What each one plays, so that the figures compare like with like.
    const LV2_URID midiEvent = u.id (LV2_MIDI__MidiEvent);
    std::printf ("note-ons a bar:");
    for (size_t i = 1; i < subjects.size(); ++i)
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
        std::printf (" %s %g%s", subjects[i].name.c_str(), ons / (double) bars, i + 1 < subjects.size() ? "," : "\n");
    }

    std::printf ("48 kHz, %.0f s of audio per subject and round, %d rounds, medians, ns per sample net of the host loop\n",
                 seconds, rounds);
    for (const int size : { 512, 64 })
    {
        const auto blocks = (int64_t) (seconds * kRate / size);
        for (auto& s : subjects)
            s.nsPerSample.clear();
        for (int r = 0; r < rounds; ++r)
            for (auto& s : subjects)
            {
                const auto start = std::chrono::steady_clock::now();
                for (int64_t b = 0; b < blocks; ++b)
                    s.block ((uint32_t) size);
                const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
                s.nsPerSample.push_back (took.count() / (double) (blocks * size));
            }
        const double hostLoop = median (subjects[0].nsPerSample);
        std::map<std::string, double> net;
        std::printf ("\nblock %d (host loop %.2f ns/sample)\n", size, hostLoop);
        for (size_t i = 1; i < subjects.size(); ++i)
        {
            net[subjects[i].name] = std::max (0.0, median (subjects[i].nsPerSample) - hostLoop);
            std::printf ("  %-24s %8.2f\n", subjects[i].name.c_str(), net[subjects[i].name]);
        }
        const double floorNs = net["floor"];
        for (const char* torvo : { "TORVO stopped", "TORVO default, running", "TORVO heavy, running" })
        {
            std::printf ("  %-24s %6.1fx the floor", torvo, floorNs > 0.0 ? net[torvo] / floorNs : 0.0);
            if (peer != nullptr && net["peer step sequencer"] > 0.0)
                std::printf (", %6.1fx the peer", net[torvo] / net["peer step sequencer"]);
            std::printf ("\n");
        }
    }
    }
    // The instances go before the world that holds their descriptions.
    lilv_node_free (bundleUri);
    lilv_world_free (world);
    return 0;
}
