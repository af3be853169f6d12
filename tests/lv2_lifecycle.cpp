// Whole LV2 lifecycles (instantiate, activate, run, deactivate, clean up) of the built
// plug-in on several threads at once, as LV2 allows for different instances. The first
// lifecycles start the process's first instance and the last ones end its last; then one
// instance alone plays the same blocks, and every lifecycle must have played exactly that.
// The library is opened once, as hosts keep it, so every start and stop is the plug-in's own.
// Last, a program or a saved state restored from the host's side must reach the host as
// parameter changes, and every value must reach it at the start and whenever it asks.
//
//   torvo-lv2-lifecycle [--threads N] [--repeats R] [--blocks B] [--real-time] [TORVO.lv2]
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/atom/forge.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include "lv2_bundle.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace test;
constexpr uint32_t kBlock = 256;

// One instance from instantiation to clean-up, run block by block on a rolling transport.
struct Instans
{
    const LV2_Descriptor& d;
    LV2_Handle h;
    std::vector<float> controls;
    std::vector<std::vector<float>> audio;
    AtomBuffer in, out;
    Transport transport;
    LV2_URID chunk;

    Instans (const Beskrivning& beskrivning, const Features& host, Urids& u)
        : d (*beskrivning.descriptor), h (d.instantiate (&d, kRate, beskrivning.bundlePath.c_str(), host.list)),
          controls (beskrivning.defaults), transport (u), chunk (u.id (LV2_ATOM__Chunk))
    {
        if (h == nullptr)
            return;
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
    }
    ~Instans()
    {
        if (h == nullptr)
            return;
        if (d.deactivate != nullptr)
            d.deactivate (h);
        d.cleanup (h);
    }
    Instans (const Instans&) = delete;

    void block()
    {
        transport.write (in, {});
        emptyOutput (out, chunk);
        d.run (h, kBlock);
        transport.frame += kBlock;
    }
    // A block whose input holds only the one object `forge` writes.
    template <typename Forge>
    void blockWith (Forge&& forge)
    {
        LV2_Atom_Forge f;
        lv2_atom_forge_init (&f, &transport.u.map);
        lv2_atom_forge_set_buffer (&f, reinterpret_cast<uint8_t*> (in.words.data()), kAtomBytes);
        LV2_Atom_Forge_Frame seqFrame;
        lv2_atom_forge_sequence_head (&f, &seqFrame, 0);
        lv2_atom_forge_frame_time (&f, 0);
        forge (f);
        lv2_atom_forge_pop (&f, &seqFrame);
        emptyOutput (out, chunk);
        d.run (h, kBlock);
        transport.frame += kBlock;
    }
    // A host's patch:Get, asking for every value.
    void ask()
    {
        blockWith ([this] (LV2_Atom_Forge& f) {
            LV2_Atom_Forge_Frame get;
            lv2_atom_forge_object (&f, &get, 0, transport.u.id (LV2_PATCH__Get));
            lv2_atom_forge_pop (&f, &get);
        });
    }
    // A host's patch:Set of one parameter.
    void set (const std::string& id, float value)
    {
        blockWith ([&] (LV2_Atom_Forge& f) {
            LV2_Atom_Forge_Frame setFrame;
            lv2_atom_forge_object (&f, &setFrame, 0, transport.u.id (LV2_PATCH__Set));
            lv2_atom_forge_key (&f, transport.u.id (LV2_PATCH__property));
            lv2_atom_forge_urid (&f, transport.u.id ((std::string (kTorvoUri) + ":" + id).c_str()));
            lv2_atom_forge_key (&f, transport.u.id (LV2_PATCH__value));
            lv2_atom_forge_float (&f, value);
            lv2_atom_forge_pop (&f, &setFrame);
        });
    }
    // The value the last block's output reported for a parameter, NaN when none.
    float reported (const std::string& id)
    {
        const LV2_URID property = transport.u.id ((std::string (kTorvoUri) + ":" + id).c_str());
        float value = std::nanf ("");
        LV2_ATOM_SEQUENCE_FOREACH (out.seq(), ev)
        {
            if (ev->body.type != transport.u.id (LV2_ATOM__Object))
                continue;
            const LV2_Atom* key = nullptr;
            const LV2_Atom* v = nullptr;
            lv2_atom_object_get (reinterpret_cast<const LV2_Atom_Object*> (&ev->body),
                                 transport.u.id (LV2_PATCH__property), &key, transport.u.id (LV2_PATCH__value), &v, 0);
            if (key != nullptr && v != nullptr && key->type == transport.u.id (LV2_ATOM__URID)
                && reinterpret_cast<const LV2_Atom_URID*> (key)->body == property
                && v->type == transport.u.id (LV2_ATOM__Float))
                value = reinterpret_cast<const LV2_Atom_Float*> (v)->body;
        }
        return value;
    }
    // Events of the given type in the last block's output.
    int count (LV2_URID type)
    {
        int n = 0;
        LV2_ATOM_SEQUENCE_FOREACH (out.seq(), ev)
        {
            const auto* body = &ev->body;
            if (body->type == type
                || (body->type == transport.u.id (LV2_ATOM__Object)
                    && reinterpret_cast<const LV2_Atom_Object*> (body)->body.otype == type))
                ++n;
        }
        return n;
    }
};

// One lifecycle; what it played, as bytes: each event's time and message.
std::string livslopp (const Beskrivning& beskrivning, const Features& host, Urids& u, uint32_t blocks, bool realTime)
{
    Instans instans (beskrivning, host, u);
    if (instans.h == nullptr)
        return "no instance";
    const LV2_URID midiEvent = u.id (LV2_MIDI__MidiEvent);
    std::string played;
    for (uint32_t b = 0; b < blocks; ++b)
    {
        const int64_t frame = instans.transport.frame;
        instans.block();
        // At the pace of a sound card the message thread has its timers to dispatch meanwhile.
        if (realTime)
            std::this_thread::sleep_for (std::chrono::microseconds ((int) (kBlock * 1.0e6 / kRate)));
        LV2_ATOM_SEQUENCE_FOREACH (instans.out.seq(), ev)
        {
            if (ev->body.type != midiEvent)
                continue;
            const int64_t at = frame + ev->time.frames;
            played.append (reinterpret_cast<const char*> (&at), sizeof at);
            played.append (reinterpret_cast<const char*> (ev + 1), ev->body.size);
        }
    }
    return played;
}

// A program restored through the state interface changes parameters from inside the plug-in:
// the next block tells the host of each (a patch:Set apiece), and the one after of none.
bool rapporterarProgram (const Beskrivning& beskrivning, const Features& host, Urids& u)
{
    Instans instans (beskrivning, host, u);
    const auto* state = instans.h == nullptr || instans.d.extension_data == nullptr
                            ? nullptr
                            : static_cast<const LV2_State_Interface*> (instans.d.extension_data (LV2_STATE__interface));
    if (state == nullptr)
    {
        std::fprintf (stderr, "lv2-lifecycle: no state interface\n");
        return false;
    }
    const LV2_URID patchSet = u.id (LV2_PATCH__Set);
    for (int b = 0; b < 4; ++b)
        instans.block();
    const int quiet = instans.count (patchSet);

    struct Program
    {
        LV2_URID key, intType;
        int32_t index = 12;
    } program { u.id ((std::string (kTorvoUri) + ":Program").c_str()), u.id (LV2_ATOM__Int) };
    const auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                              uint32_t* flags) -> const void* {
        const auto* p = static_cast<const Program*> (handle);
        if (key != p->key)
            return nullptr;
        *size = sizeof p->index;
        *type = p->intType;
        *flags = 0;
        return &p->index;
    };
    state->restore (instans.h, retrieve, &program, 0, host.list);
    instans.block();
    const int reported = instans.count (patchSet);
    instans.block();
    const int after = instans.count (patchSet);
    std::printf ("program %d restored: %d parameters reported in the next block, %d in the one after, %d before\n",
                 program.index, reported, after, quiet);
    return quiet == 0 && reported > 0 && after == 0;
}
// A saved state restored: the first block of the activation that plays reports every value, the
// restored one among them, as a new instance's first block does, so that a host shows a
// reopened session's values without asking.
bool rapporterarSparat (const Beskrivning& beskrivning, const Features& host, Urids& u)
{
    struct Saved
    {
        Urids& u;
        std::map<uint32_t, std::pair<uint32_t, std::string>> values;
    } saved { u, {} };
    const auto store = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                           uint32_t) -> LV2_State_Status {
        static_cast<Saved*> (handle)->values[key] = { type, std::string (static_cast<const char*> (value), size) };
        return LV2_STATE_SUCCESS;
    };
    const auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                              uint32_t* flags) -> const void* {
        const auto& values = static_cast<const Saved*> (handle)->values;
        const auto it = values.find (key);
        if (it == values.end())
            return nullptr;
        *size = it->second.second.size();
        *type = it->second.first;
        *flags = 0;
        return it->second.second.data();
    };
    const auto stateOf = [] (Instans& i) {
        return i.h == nullptr || i.d.extension_data == nullptr
                   ? nullptr
                   : static_cast<const LV2_State_Interface*> (i.d.extension_data (LV2_STATE__interface));
    };
    {
        Instans first (beskrivning, host, u);
        if (stateOf (first) == nullptr)
            return false;
        first.block();
        first.set ("c1", 0.25f);
        first.block();
        stateOf (first)->save (first.h, store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.list);
    }
    Instans reopened (beskrivning, host, u);
    if (stateOf (reopened) == nullptr)
        return false;
    const LV2_URID patchSet = u.id (LV2_PATCH__Set);
    // As a host opens a session: the state restored, one block run to measure latency and
    // dropped, then activated again to play.
    stateOf (reopened)->restore (reopened.h, retrieve, &saved, 0, host.list);
    reopened.block();
    reopened.d.deactivate (reopened.h);
    reopened.d.activate (reopened.h);
    reopened.block();
    const int reported = reopened.count (patchSet);
    const float c1 = reopened.reported ("c1");
    reopened.block();
    const int after = reopened.count (patchSet);
    std::printf ("saved state restored, a block dropped, activated again: %d of %d parameters reported in the first "
                 "block (C 1 = %.2f), %d in the one after\n",
                 reported, beskrivning.parametrar, c1, after);
    const bool ok = reported == beskrivning.parametrar && std::abs (c1 - 0.25f) < 1.0e-6f && after == 0;
    return ok;
}
// A host knows a parameter's value only from the plug-in: the first block reports every one,
// and so does the block after a host's patch:Get, however long the plug-in has been quiet.
bool rapporterarAllt (const Beskrivning& beskrivning, const Features& host, Urids& u)
{
    const int parametrar = beskrivning.parametrar;
    Instans instans (beskrivning, host, u);
    if (instans.h == nullptr)
        return false;
    const LV2_URID patchSet = u.id (LV2_PATCH__Set);
    instans.block();
    const int first = instans.count (patchSet);
    const float c1 = instans.reported ("c1");
    for (int b = 0; b < 3; ++b)
        instans.block();
    const int quiet = instans.count (patchSet);
    instans.ask();
    const int asked = instans.count (patchSet);
    const float askedC1 = instans.reported ("c1");
    std::printf ("%d of %d parameters reported in the first block (C 1 = %.2f), %d when quiet, %d after patch:Get "
                 "(C 1 = %.2f)\n",
                 first, parametrar, c1, quiet, asked, askedC1);
    return first == parametrar && asked == parametrar && quiet == 0 && std::abs (c1 - 0.7f) < 1.0e-6f && askedC1 == c1;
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
            std::printf (
                "usage: torvo-lv2-lifecycle [--threads N] [--repeats R] [--blocks B] [--real-time] [TORVO.lv2]\n");
            return std::strcmp (argv[i], "--help") == 0 ? 0 : 2;
        }
        else
            bundle = argv[i];
    }
    if (bundle.back() != '/')
        bundle += '/';

    // lilv only reads the description, once, before any thread starts.
    const Beskrivning beskrivning = oppnaBundle (bundle, "lv2-lifecycle");
    if (beskrivning.descriptor == nullptr)
        return 1;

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
    std::printf (
        "%d threads x %d lifecycles of %u blocks: %d of %d played otherwise than one instance alone (%zu events)\n",
        threads, repeats, blocks, differ, threads * repeats, notes);
    const bool program = rapporterarProgram (beskrivning, host, u);
    const bool allt = rapporterarAllt (beskrivning, host, u);
    const bool sparat = rapporterarSparat (beskrivning, host, u);
    return differ == 0 && notes > 0 && program && allt && sparat ? 0 : 1;
}
