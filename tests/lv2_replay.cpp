// Plays a host's recorded transport to the built LV2, block for block as the host ran it,
// so what a host does to TORVO can be tried again without the host. The recording is what
// tests/position_log.c wrote down in the host; the output is one line per MIDI event,
// roll,frame,status,data1,data2: roll counts the host's starts from 1, frame is the host's
// sample (its last time:frame, counted on by the blocks since).
//
//   torvo-lv2-replay RECORDING [TORVO.lv2] > EVENTS.csv
#include <lv2/midi/midi.h>

#include "lv2_bundle.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace test;

// A time:Position as the host sent it: keys it left out stay out.
struct Position
{
    int64_t offset = 0;
    std::vector<std::string> values; // frame speed bar barBeat beat beatUnit beatsPerBar beatsPerMinute
};

struct Block
{
    uint32_t n = 0;
    std::vector<Position> positions;
};

bool read (const char* path, std::vector<Block>& blocks)
{
    std::ifstream in (path);
    std::string line;
    while (std::getline (in, line))
    {
        std::istringstream words (line);
        std::string kind;
        words >> kind;
        if (kind == "block")
            words >> blocks.emplace_back().n;
        else if (kind == "position" && ! blocks.empty())
        {
            Position p;
            words >> p.offset;
            for (std::string v; words >> v;)
                p.values.push_back (v);
            if (p.values.size() != 8)
                return false;
            blocks.back().positions.push_back (p);
        }
    }
    return ! blocks.empty();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-')
    {
        std::fprintf (stderr, "usage: torvo-lv2-replay RECORDING [TORVO.lv2]\n");
        return 2;
    }
    std::vector<Block> blocks;
    if (! read (argv[1], blocks))
    {
        std::fprintf (stderr, "lv2-replay: %s holds no recording\n", argv[1]);
        return 1;
    }
    uint32_t largest = 1;
    for (const auto& b : blocks)
        largest = std::max (largest, b.n);
    std::string bundle = argc > 2 ? argv[2] : TORVO_LV2_BUNDLE;
    if (bundle.back() != '/')
        bundle += '/';

    const Beskrivning beskrivning = oppnaBundle (bundle, "lv2-replay");
    const LV2_Descriptor* d = beskrivning.descriptor;
    if (d == nullptr)
        return 1;
    Urids u;
    AtomBuffer in, out;
    std::vector<float> controls = beskrivning.defaults;
    std::vector<std::vector<float>> audio;
    std::vector<std::pair<uint32_t, void*>> connections;
    for (uint32_t i = 0; i < beskrivning.ports.size(); ++i)
        switch (beskrivning.ports[i])
        {
            case Slag::control: connections.push_back ({ i, &controls[i] }); break;
            case Slag::audio: connections.push_back ({ i, audio.emplace_back (largest).data() }); break;
            case Slag::atomIn: connections.push_back ({ i, in.seq() }); break;
            case Slag::atomOut: connections.push_back ({ i, out.seq() }); break;
        }

    const Features host (u, (int32_t) largest);
    LV2_Handle h = d->instantiate (d, kRate, bundle.c_str(), host.list);
    if (h == nullptr)
        return 1;
    for (const auto& [port, data] : connections)
        d->connect_port (h, port, data);
    d->activate (h);

    Transport keys (u);
    const LV2_URID keyOf[8] = { keys.keyFrame, keys.speed,    keys.bar,         keys.barBeat,
                                keys.beatKey,  keys.beatUnit, keys.beatsPerBar, keys.bpm };
    const LV2_URID chunk = u.id (LV2_ATOM__Chunk), midiEvent = u.id (LV2_MIDI__MidiEvent);
    int64_t frame = 0;
    int roll = 0;
    bool rolling = false;
    for (const auto& b : blocks)
    {
        auto& forge = keys.forge;
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (in.words.data()), kAtomBytes);
        LV2_Atom_Forge_Frame seqFrame;
        lv2_atom_forge_sequence_head (&forge, &seqFrame, 0);
        for (const auto& p : b.positions)
        {
            LV2_Atom_Forge_Frame obj;
            lv2_atom_forge_frame_time (&forge, p.offset);
            lv2_atom_forge_object (&forge, &obj, 0, keys.position);
            for (int k = 0; k < 8; ++k)
            {
                const std::string& v = p.values[(size_t) k];
                if (v == "-")
                    continue;
                lv2_atom_forge_key (&forge, keyOf[k]);
                // Each key in the type the host gave it.
                if (k == 0 || k == 2)
                    lv2_atom_forge_long (&forge, std::stoll (v));
                else if (k == 5)
                    lv2_atom_forge_int (&forge, std::stoi (v));
                else if (k == 4)
                    lv2_atom_forge_double (&forge, std::stod (v));
                else
                    lv2_atom_forge_float (&forge, std::stof (v));
            }
            lv2_atom_forge_pop (&forge, &obj);
            if (p.values[0] != "-")
                frame = std::stoll (p.values[0]) - p.offset;
            const bool nowRolling = p.values[1] != "-" && std::stof (p.values[1]) != 0.0f;
            roll += nowRolling && ! rolling ? 1 : 0;
            rolling = nowRolling;
        }
        lv2_atom_forge_pop (&forge, &seqFrame);
        emptyOutput (out, chunk);
        d->run (h, b.n);
        LV2_ATOM_SEQUENCE_FOREACH (out.seq(), ev)
        {
            if (ev->body.type != midiEvent || ev->body.size < 1)
                continue;
            const auto* m = reinterpret_cast<const uint8_t*> (ev + 1);
            std::printf ("%d,%lld,%d,%d,%d\n", roll, (long long) (frame + ev->time.frames), m[0],
                         ev->body.size > 1 ? m[1] : 0, ev->body.size > 2 ? m[2] : 0);
        }
        if (rolling)
            frame += b.n;
    }
    d->deactivate (h);
    d->cleanup (h);
    return 0;
}
