#pragma once
// What the benches that host LV2s share: the lilv world of every installed bundle and the one
// timed, and the handling of a flag they do not know.
#include <lilv/lilv.h>

#include <cstdio>
#include <cstring>
#include <string>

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

// A flag no option matched: --help prints the usage and succeeds, any other fails with it.
inline int okandFlagga (const char* flag, const char* usage)
{
    const bool asked = std::strcmp (flag, "--help") == 0 || std::strcmp (flag, "-h") == 0;
    std::fputs (usage, asked ? stdout : stderr);
    return asked ? 0 : 2;
}
} // namespace test
