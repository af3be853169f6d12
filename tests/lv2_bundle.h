/*
 * Looks one plug-in up by its URI and copies what the tests need into a plain struct, which
 * outlives the lilv world it came from. Finding the plug-in in the bundle's data and finding its
 * descriptor in the library are two separate steps, and the second can fail after the first has
 * filled the ports. Callers therefore test the descriptor before they use anything else.
 */
#pragma once
// The built LV2 as a small host sees it: its ports' kinds and defaults, read once with lilv
// before any instance is made, and the descriptor from its library.
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>

#include "tools/lv2_rig.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace test
{
enum class Slag
{
    control,
    audio,
    atomIn,
    atomOut
};

struct Beskrivning
{
    // Points into the loaded library, which is not closed here, so it stays valid after the lilv
    // world is freed.
    const LV2_Descriptor* descriptor = nullptr;
    std::string bundlePath;
    // Indexed by port number, as is defaults, so entry i of both describes port i.
    std::vector<Slag> ports;
    std::vector<float> defaults;
    int parametrar = 0; // the plug-in's writable properties
};

// TORVO in the bundle folder (which ends in '/'); no descriptor when it is not there, said on
// stderr by the tool named.
inline Beskrivning oppnaBundle (const std::string& bundle, const char* tool)
{
    Beskrivning beskrivning;
    beskrivning.bundlePath = bundle;
    LilvWorld* world = lilv_world_new();
    LilvNode* bundleUri = lilv_new_file_uri (world, nullptr, bundle.c_str());
    lilv_world_load_bundle (world, bundleUri);
    LilvNode* uri = lilv_new_uri (world, kTorvoUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    void* lib = nullptr;
    if (plugin != nullptr)
    {
        const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        beskrivning.defaults.assign (numPorts, 0.0f);
        std::vector<float> mins (numPorts), maxs (numPorts);
        lilv_plugin_get_port_ranges_float (plugin, mins.data(), maxs.data(), beskrivning.defaults.data());
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool input = lilv_port_is_a (plugin, port, inputClass);
            // The order decides: audio first, in either direction, then atom ports split by
            // direction, and whatever is left counts as control.
            beskrivning.ports.push_back (lilv_port_is_a (plugin, port, audioClass) ? Slag::audio
                                         : lilv_port_is_a (plugin, port, atomClass)
                                             ? (input ? Slag::atomIn : Slag::atomOut)
                                             : Slag::control);
            // lilv gives NaN for a port that declares no default; zero keeps NaN out of the
            // control values an instance starts with.
            if (std::isnan (beskrivning.defaults[i]))
                beskrivning.defaults[i] = 0.0f;
        }
        LilvNode* writable = lilv_new_uri (world, LV2_PATCH__writable);
        // The null object matches anything, so each patch:writable statement about the plug-in
        // counts as one.
        LilvNodes* properties = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable, nullptr);
        beskrivning.parametrar = (int) lilv_nodes_size (properties);
        lilv_nodes_free (properties);
        lilv_node_free (writable);
        char* library = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)), nullptr);
        lib = dlopen (library, RTLD_NOW);
        lilv_free (library);
    }
    else
        std::fprintf (stderr, "%s: no %s in %s\n", tool, kTorvoUri, bundle.c_str());
    const auto entry = lib != nullptr ? reinterpret_cast<LV2_Descriptor_Function> (dlsym (lib, "lv2_descriptor"))
                                      : nullptr;
    // A library may hold several plug-ins, so indices are tried from 0 until the URI matches or a
    // null ends the list. Without an entry point the loop does not run.
    for (uint32_t i = 0; entry != nullptr && beskrivning.descriptor == nullptr; ++i)
    {
        const LV2_Descriptor* d = entry (i);
        if (d == nullptr)
            break;
        if (std::strcmp (d->URI, kTorvoUri) == 0)
            beskrivning.descriptor = d;
    }
    // Nodes go before their world. The plug-in belongs to the world, so after this its pointer is
    // only compared with null.
    for (auto* n : { audioClass, atomClass, inputClass, uri, bundleUri })
        lilv_node_free (n);
    lilv_world_free (world);
    if (plugin != nullptr && beskrivning.descriptor == nullptr)
        std::fprintf (stderr, "%s: the library does not describe %s: %s\n", tool, kTorvoUri, dlerror());
    return beskrivning;
}
} // namespace test
