#pragma once
// What the benches that host LV2s share: the lilv world of every installed bundle and the one
// timed, the host's buffers a plug-in's ports are connected to, a block, and the handling of a
// flag they do not know.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>

#include "tools/lv2_rig.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Apart, never inlined and with a plain name, so that a profile can collect and dump exactly
// each block of a plug-in: --toggle-collect=torvoBenchRun --dump-after=torvoBenchRun.
extern "C" [[gnu::noipa]] inline void torvoBenchRun (LilvInstance* instance, uint32_t frames)
{
    lilv_instance_run (instance, frames);
}

namespace test
{
// The two peers: x42's step sequencer (x42-plugins) and QMidiArp's (qmidiarp).
const char* const kX42Uri = "http://gareus.org/oss/lv2/stepseq#s8n8";
const char* const kQmidiarpUri = "https://git.code.sf.net/p/qmidiarp/seq";

struct Varld
{
    LilvWorld* world = lilv_world_new();
    LilvNode* bundleUri = nullptr;
    const LilvPlugins* all = nullptr;

    // bundle: a folder, with or without its last slash; empty for the one built.
    explicit Varld (std::string bundle)
    {
        if (bundle.empty())
            bundle = TORVO_LV2_BUNDLE;
        if (bundle.back() != '/')
            bundle += '/';
        lilv_world_load_all (world);
        bundleUri = lilv_new_file_uri (world, nullptr, bundle.c_str());
        lilv_world_load_bundle (world, bundleUri);
        all = lilv_world_get_all_plugins (world);
    }
    // The instances go before the world that holds their descriptions.
    ~Varld()
    {
        lilv_node_free (bundleUri);
        lilv_world_free (world);
    }
    Varld (const Varld&) = delete;
    Varld& operator= (const Varld&) = delete;

    const LilvPlugin* find (const char* uri) const
    {
        LilvNode* n = lilv_new_uri (world, uri);
        const LilvPlugin* p = lilv_plugins_get_by_uri (all, n);
        lilv_node_free (n);
        return p;
    }
};

// The host's side of a plug-in's ports: controls at their defaults (or as given by symbol),
// audio buffers of maxBlock samples and the two atom sequences.
struct PortBuffers
{
    std::vector<float> controls;
    std::array<std::vector<float>, 8> audio;
    AtomBuffer in, out;

    void connect (LilvWorld* world, const LilvPlugin* p, LilvInstance* instance, int maxBlock,
                  const std::map<std::string, float>& overrides = {})
    {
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
                audio[audioUsed].assign ((size_t) maxBlock, 0.0f);
                lilv_instance_connect_port (instance, i, audio[audioUsed++].data());
            }
            else if (lilv_port_is_a (p, port, atomClass))
                lilv_instance_connect_port (instance, i, lilv_port_is_a (p, port, inputClass) ? in.seq() : out.seq());
        }
        for (auto* n : { audioClass, controlClass, atomClass, inputClass })
            lilv_node_free (n);
    }
};

// A flag no option matched: --help prints the usage and succeeds, any other fails with it.
inline int okandFlagga (const char* flag, const char* usage)
{
    const bool asked = std::strcmp (flag, "--help") == 0 || std::strcmp (flag, "-h") == 0;
    std::fputs (usage, asked ? stdout : stderr);
    return asked ? 0 : 2;
}
} // namespace test
