/*
 * Builds the host side of a plug-in's atom ports from four pieces that share one URI map. Urids
 * numbers the URIs, and Features hands that map and the block limits to the plug-in when it is
 * instantiated. For each block Transport forges the input sequence into one AtomBuffer, and
 * emptyOutput readies another for the plug-in to fill. Transport and Features keep a reference or
 * pointers into the Urids they are given, so it must outlive them both.
 */
#pragma once
// What a small LV2 host needs to talk to a plug-in: URIDs, atom buffers and a rolling
// transport written as a time:Position each block.
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace test
{
constexpr double kRate = 48000.0;
constexpr double kBpm = 120.0;
// One size serves the allocation, the forge's limit and the room offered for output, so the three
// cannot disagree.
constexpr uint32_t kAtomBytes = 1 << 16;
const char* const kTorvoUri = "urn:smedjeborg:torvo";

struct Urids
{
    // Hashed, as a host's map is: instances map hundreds of parameter URIs each.
    std::unordered_map<std::string, LV2_URID> ids;
    // Instances may be made on several threads at once.
    std::mutex guard;
    // The lambda captures nothing, so it converts to the C function pointer LV2 expects; the
    // object comes back through the handle.
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                          auto& u = *static_cast<Urids*> (h);
                          const std::scoped_lock lock { u.guard };
                          std::string key (uri);
                          const auto at = u.ids.find (key);
                          // Numbers start at 1 because LV2 reserves 0 for no URID: the first URI
                          // gets 1, the second 2, and a repeated one keeps its number.
                          return at != u.ids.end()
                                     ? at->second
                                     : u.ids.emplace (std::move (key), (LV2_URID) u.ids.size() + 1).first->second;
                      } };
    LV2_URID id (const char* uri) { return map.map (map.handle, uri); }
};

struct AtomBuffer
{
    // Atoms need 64-bit alignment, which a vector of bytes would not promise; 65536 bytes make
    // 8192 words.
    std::vector<uint64_t> words = std::vector<uint64_t> (kAtomBytes / 8);
    LV2_Atom_Sequence* seq() { return reinterpret_cast<LV2_Atom_Sequence*> (words.data()); }
};

// What the host sends each block: the transport, and once, parameter changes.
struct Transport
{
    // Declared before the URIDs, because members are initialised in this order and each of them is
    // mapped through u.
    Urids& u;
    LV2_Atom_Forge forge;
    bool rolling = true;
    // Read by write but not advanced there: the caller adds the block's length between blocks.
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
        // Starts again at the head of the buffer, so the events of the block before are dropped.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (in.words.data()), kAtomBytes);
        LV2_Atom_Forge_Frame seqFrame;
        lv2_atom_forge_sequence_head (&forge, &seqFrame, 0);
        // At frame 120000 this is 2.5 s, or beat 5.0: bar 1 and beat 1.0 within it, both counted
        // from zero.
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
        // Closed before the next event, or the forge would count the events that follow into this
        // object's size.
        lv2_atom_forge_pop (&forge, &obj);
        for (const auto& [id, value] : sets)
        {
            LV2_Atom_Forge_Frame set;
            // Also at frame 0, since a sequence must stay in time order.
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &set, 0, u.id (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, u.id (LV2_PATCH__property));
            // The id "portA" becomes "urn:smedjeborg:torvo:portA".
            lv2_atom_forge_urid (&forge, u.id ((std::string (kTorvoUri) + ":" + id).c_str()));
            lv2_atom_forge_key (&forge, u.id (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &set);
        }
        lv2_atom_forge_pop (&forge, &seqFrame);
    }
};
// Needed before every run: an LV2 output port tells its capacity as a chunk's size, here 65536 - 8
// = 65528 bytes, and the plug-in overwrites that header with its own sequence.
void emptyOutput (AtomBuffer& out, LV2_URID chunk)
{
    out.seq()->atom.type = chunk;
    out.seq()->atom.size = kAtomBytes - sizeof (LV2_Atom);
}

// The features a JUCE-built LV2 insists on: the URID map, bounded blocks and their options.
struct Features
{
    // Kept as members because the options hold their addresses, not their values.
    int32_t maxBlock, minBlock = 1;
    float rate = (float) kRate;
    LV2_Options_Option options[4];
    LV2_Feature mapFeature, optionsFeature, boundedFeature;
    // Ends in a null pointer, as LV2 requires; the options array ends likewise in a zeroed entry.
    const LV2_Feature* list[4] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    Features (Urids& u, int32_t maxBlockIn)
        : maxBlock (maxBlockIn), options { { LV2_OPTIONS_INSTANCE, 0, u.id (LV2_BUF_SIZE__maxBlockLength),
                                             sizeof (int32_t), u.id (LV2_ATOM__Int), &maxBlock },
                                           { LV2_OPTIONS_INSTANCE, 0, u.id (LV2_BUF_SIZE__minBlockLength),
                                             sizeof (int32_t), u.id (LV2_ATOM__Int), &minBlock },
                                           { LV2_OPTIONS_INSTANCE, 0,
                                             u.id ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float),
                                             u.id (LV2_ATOM__Float), &rate },
                                           { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } },
          mapFeature { LV2_URID__map, &u.map }, optionsFeature { LV2_OPTIONS__options, options }, boundedFeature {
              LV2_BUF_SIZE__boundedBlockLength, nullptr
          }
    {}
    // A copy's list and options would still point into the object it was copied from.
    Features (const Features&) = delete;
};
} // namespace test
