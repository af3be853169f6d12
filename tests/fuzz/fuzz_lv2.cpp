// The built LV2 bundle as a host of any kind drives it: up to 24 blocks of 1 to 4096 frames, each
// with MIDI of any size, time:Position objects of any keys, types and values, patch:Set and
// patch:Get, raw atoms and events out of order, into an output of the declared minimum size or
// more. Every output must be a sequence a host can walk and every value reported a number; after
// a stop no note may be left sounding.
#include "fuzz.h"

#include <lv2/midi/midi.h>

#include "tests/lv2_bundle.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace
{
using namespace test;
constexpr uint32_t kMinsta = 31232; // the bundle's rsz:minimumSize

[[noreturn]] void fail (const char* why)
{
    std::fprintf (stderr, "fuzz-lv2: %s\n", why);
    std::abort();
}

struct Bundle
{
    Beskrivning b = oppnaBundle (TORVO_LV2_BUNDLE "/", "fuzz-lv2");
    Urids u;
    Features host { u, 4096 };
    std::vector<LV2_URID> keys, types, objects;
    Bundle()
    {
        if (b.descriptor == nullptr)
            fail ("no bundle");
        for (const char* k : { LV2_TIME__frame, LV2_TIME__speed, LV2_TIME__bar, LV2_TIME__barBeat, LV2_TIME__beat,
                               LV2_TIME__beatUnit, LV2_TIME__beatsPerBar, LV2_TIME__beatsPerMinute, LV2_PATCH__subject,
                               LV2_PATCH__property, LV2_PATCH__value })
            keys.push_back (u.id (k));
        for (const char* t : { LV2_ATOM__Int, LV2_ATOM__Long, LV2_ATOM__Float, LV2_ATOM__Double, LV2_ATOM__Bool,
                               LV2_ATOM__URID, LV2_ATOM__Object, LV2_ATOM__Blank, LV2_MIDI__MidiEvent,
                               LV2_ATOM__Sequence, LV2_ATOM__Chunk, LV2_ATOM__Tuple })
            types.push_back (u.id (t));
        for (const char* o : { LV2_TIME__Position, LV2_PATCH__Set, LV2_PATCH__Get })
            objects.push_back (u.id (o));
    }
};

// The input read from the front; past its end every read is 0.
struct Lasare
{
    const uint8_t* data;
    size_t size;
    uint8_t byte() { return size > 0 ? (--size, *data++) : 0; }
    uint32_t word (int bytes)
    {
        uint32_t w = 0;
        for (int i = 0; i < bytes; ++i)
            w = (w << 8) | byte();
        return w;
    }
};

struct Instans
{
    Bundle& x;
    LV2_Handle h;
    std::vector<float> controls;
    std::vector<std::vector<float>> audio;
    std::vector<uint64_t> in = std::vector<uint64_t> (kAtomBytes / 8), out;
    std::set<int> sounding;
    std::vector<LV2_URID> params;
    uint32_t inPort = 0;

    Instans (Bundle& bundle, size_t outBytes)
        : x (bundle), h (x.b.descriptor->instantiate (x.b.descriptor, kRate, x.b.bundlePath.c_str(), x.host.list)),
          controls (x.b.defaults), out (outBytes / 8)
    {
        if (h == nullptr)
            fail ("no instance");
        const auto* d = x.b.descriptor;
        for (uint32_t i = 0; i < x.b.ports.size(); ++i)
            d->connect_port (h, i,
                             x.b.ports[i] == Slag::control  ? (void*) &controls[i]
                             : x.b.ports[i] == Slag::audio  ? (void*) audio.emplace_back (4096).data()
                             : x.b.ports[i] == Slag::atomIn ? (void*) in.data()
                                                            : (void*) out.data());
        for (uint32_t i = 0; i < x.b.ports.size(); ++i)
            inPort = x.b.ports[i] == Slag::atomIn ? i : inPort;
        d->activate (h);
    }
    ~Instans()
    {
        x.b.descriptor->deactivate (h);
        x.b.descriptor->cleanup (h);
    }

    // The input in a heap block of exactly its length, so that a read past it is seen.
    void run (uint32_t frames)
    {
        const auto* forged = reinterpret_cast<const uint8_t*> (in.data());
        const std::vector<uint8_t> exact (forged, forged + sizeof (LV2_Atom)
                                                      + reinterpret_cast<const LV2_Atom*> (forged)->size);
        x.b.descriptor->connect_port (h, inPort, (void*) exact.data());
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (out.data());
        seq->atom.type = x.u.id (LV2_ATOM__Chunk);
        seq->atom.size = (uint32_t) (out.size() * 8 - sizeof (LV2_Atom));
        x.b.descriptor->run (h, frames);
        check();
    }

    // As a host walks the output: anything that is not whole inside it is a fault.
    void check()
    {
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (out.data());
        if (seq->atom.type != x.u.id (LV2_ATOM__Sequence) || sizeof (LV2_Atom) + seq->atom.size > out.size() * 8)
            fail ("the output is no sequence inside its buffer");
        const auto* end = reinterpret_cast<const uint8_t*> (&seq->body) + seq->atom.size;
        for (const auto* p = reinterpret_cast<const uint8_t*> (&seq->body + 1); p < end;)
        {
            const auto* ev = reinterpret_cast<const LV2_Atom_Event*> (p);
            if ((size_t) (end - p) < sizeof (LV2_Atom_Event)
                || (size_t) (end - p) - sizeof (LV2_Atom_Event) < ev->body.size)
                fail ("an output event runs past its sequence");
            const auto* body = reinterpret_cast<const uint8_t*> (ev + 1);
            if (ev->body.type == x.u.id (LV2_MIDI__MidiEvent))
            {
                if (ev->body.size == 0 || ev->body.size > 3)
                    fail ("an output MIDI message of no bytes or more than three");
                const int key = (body[0] & 0x0f) * 128 + (ev->body.size > 1 ? body[1] : 0);
                if ((body[0] & 0xf0) == 0x90 && ev->body.size == 3 && body[2] > 0)
                    sounding.insert (key);
                else if ((body[0] & 0xf0) == 0x80 || (body[0] & 0xf0) == 0x90)
                    sounding.erase (key);
            }
            else if (ev->body.type == x.u.id (LV2_ATOM__Object))
            {
                const LV2_Atom* key = nullptr;
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get (reinterpret_cast<const LV2_Atom_Object*> (&ev->body), x.u.id (LV2_PATCH__property),
                                     &key, x.u.id (LV2_PATCH__value), &value, 0);
                if (value != nullptr && value->type == x.u.id (LV2_ATOM__Float)
                    && ! std::isfinite (reinterpret_cast<const LV2_Atom_Float*> (value)->body))
                    fail ("a value reported that is no number");
                if (key != nullptr && key->type == x.u.id (LV2_ATOM__URID) && params.size() < 4096)
                    params.push_back (reinterpret_cast<const LV2_Atom_URID*> (key)->body);
            }
            p += sizeof (LV2_Atom_Event) + lv2_atom_pad_size (ev->body.size);
        }
    }
};

// A value of any type the input chooses, with raw bytes: NaN, infinities and huge numbers among them.
void value (LV2_Atom_Forge& f, Bundle& x, Lasare& r, const std::vector<LV2_URID>& params)
{
    const uint8_t kind = r.byte();
    const LV2_URID type = x.types[kind % x.types.size()];
    uint8_t raw[8];
    for (auto& b : raw)
        b = r.byte();
    if (type == x.u.id (LV2_ATOM__URID) && ! params.empty() && (kind & 0x80) != 0)
    {
        lv2_atom_forge_urid (&f, params[(raw[0] | raw[1] << 8) % params.size()]);
        return;
    }
    // Mostly the size the type has, now and then any.
    const uint32_t size = (kind & 0x70) == 0x70                                                  ? raw[0] % 12
                          : type == x.u.id (LV2_ATOM__Long) || type == x.u.id (LV2_ATOM__Double) ? 8
                                                                                                 : 4;
    lv2_atom_forge_atom (&f, size, type);
    lv2_atom_forge_write (&f, raw, std::min<uint32_t> (size, 8));
}

void events (LV2_Atom_Forge& f, Bundle& x, Lasare& r, uint32_t frames, const std::vector<LV2_URID>& params)
{
    LV2_Atom_Forge_Frame seq;
    lv2_atom_forge_sequence_head (&f, &seq, 0);
    const int n = r.byte() % 12;
    for (int e = 0; e < n && f.offset + 512 < f.size; ++e)
    {
        const uint8_t kind = r.byte();
        // In order and inside the block, unless the input says otherwise.
        const uint32_t t = r.word (2);
        lv2_atom_forge_frame_time (&f, (kind & 0x80) != 0 ? t : (int64_t) (t % frames));
        switch (kind % 5)
        {
            case 0:
            {
                uint8_t bytes[8] {};
                const uint32_t size = r.byte() % 8;
                std::generate_n (bytes, size, [&r] { return r.byte(); });
                lv2_atom_forge_atom (&f, size, x.u.id (LV2_MIDI__MidiEvent));
                lv2_atom_forge_write (&f, bytes, size);
                break;
            }
            case 1:
            case 2:
            {
                const uint8_t otype = r.byte();
                LV2_Atom_Forge_Frame obj;
                lv2_atom_forge_object (&f, &obj, 0, otype < 240 ? x.objects[otype % x.objects.size()] : otype);
                const int props = r.byte() % 10;
                for (int p = 0; p < props; ++p)
                {
                    const uint8_t k = r.byte();
                    lv2_atom_forge_key (&f, k < 240 ? x.keys[k % x.keys.size()] : k);
                    value (f, x, r, params);
                }
                lv2_atom_forge_pop (&f, &obj);
                break;
            }
            case 3:
            {
                LV2_Atom_Forge_Frame set;
                lv2_atom_forge_object (&f, &set, 0, x.u.id (LV2_PATCH__Set));
                lv2_atom_forge_key (&f, x.u.id (LV2_PATCH__property));
                lv2_atom_forge_urid (&f, params.empty() ? 1 : params[r.word (2) % params.size()]);
                lv2_atom_forge_key (&f, x.u.id (LV2_PATCH__value));
                value (f, x, r, params);
                lv2_atom_forge_pop (&f, &set);
                break;
            }
            default:
            {
                // A raw atom: a type and a size that need not agree, and bytes that need not fill it.
                const uint8_t type = r.byte();
                const uint32_t claimed = r.byte();
                const uint32_t given = std::min<uint32_t> (claimed, r.byte());
                uint8_t bytes[256] {};
                std::generate_n (bytes, given, [&r] { return r.byte(); });
                lv2_atom_forge_atom (&f, claimed, type < 200 ? x.types[type % x.types.size()] : type);
                lv2_atom_forge_write (&f, bytes, given);
                break;
            }
        }
    }
    lv2_atom_forge_pop (&f, &seq);
}

Bundle& bundle()
{
    static Bundle x;
    return x;
}
} // namespace

// The bundle loaded before the first input, so that libFuzzer counts its code from the start.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    bundle();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& x = bundle();
    Lasare r { data, size };
    // An output of the declared minimum or more: below it the host breaks its promise.
    Instans i (x, kMinsta + (size_t) r.byte() * 128);
    LV2_Atom_Forge f;
    lv2_atom_forge_init (&f, &x.u.map);
    // A block of one frame first, whose reports name every parameter the input may set.
    lv2_atom_forge_set_buffer (&f, reinterpret_cast<uint8_t*> (i.in.data()), kAtomBytes);
    LV2_Atom_Forge_Frame empty;
    lv2_atom_forge_sequence_head (&f, &empty, 0);
    lv2_atom_forge_pop (&f, &empty);
    i.run (1);
    const int blocks = 1 + r.byte() % 24;
    for (int b = 0; b < blocks; ++b)
    {
        const uint32_t frames = 1 + r.word (2) % 4096;
        lv2_atom_forge_set_buffer (&f, reinterpret_cast<uint8_t*> (i.in.data()), kAtomBytes);
        events (f, x, r, frames, i.params);
        i.run (frames);
    }
    // Stopped, whatever the input did to the transport: within a few blocks every note is off.
    for (int b = 0; b < 4; ++b)
    {
        lv2_atom_forge_set_buffer (&f, reinterpret_cast<uint8_t*> (i.in.data()), kAtomBytes);
        LV2_Atom_Forge_Frame seq, obj;
        lv2_atom_forge_sequence_head (&f, &seq, 0);
        lv2_atom_forge_frame_time (&f, 0);
        lv2_atom_forge_object (&f, &obj, 0, x.u.id (LV2_TIME__Position));
        lv2_atom_forge_key (&f, x.u.id (LV2_TIME__speed));
        lv2_atom_forge_float (&f, 0.0f);
        lv2_atom_forge_pop (&f, &obj);
        lv2_atom_forge_pop (&f, &seq);
        i.run (4096);
    }
    if (! i.sounding.empty())
        fail ("a note left sounding after the stop");
    return 0;
}

std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    // A rolling position at 120 BPM, a patch:Set of the first parameter to NaN, a patch:Get.
    return { { 0x00, 0x03, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x07, 0x01, 0x00, 0x00, 0x80, 0x3f, 0, 0, 0, 0 },
             { 0x10, 0x02, 0x04, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x02, 0xc0,
               0x7f, 0,    0,    0,    0,    0,    0,    0x02, 0x00, 0x00, 0x02, 0x00 },
             { 0x20, 0x01, 0x00, 0x40, 0x03, 0x00, 0x00, 0x00, 0x03, 0x90, 0x3c, 0x64, 0x04, 0x00, 0x10, 0x06, 0x00,
               0x00 } };
}
