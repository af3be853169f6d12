// What a careless or hostile host may put in the LV2 port, through the plug-in's own entry points:
// atoms cut short, numbers that are no numbers, a tempo no host has, and an output buffer too small
// for a block. Each input lies in a heap block of exactly its size, so that under the sanitizers a
// read past it stops the run. Every output must be a sequence a host can walk, every reported value
// a number in its range, and no note may be left sounding.
//
//   torvo-lv2-input [TORVO.lv2]
#include <lv2/midi/midi.h>

#include "lv2_bundle.h"

#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace test;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One block's input, forged in a scratch buffer and handed over in a copy of exactly its length.
struct Inmatning
{
    Urids& u;
    std::vector<uint64_t> scratch = std::vector<uint64_t> (kAtomBytes / 8);
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame seq;

    explicit Inmatning (Urids& urids) : u (urids)
    {
        lv2_atom_forge_init (&forge, &u.map);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (scratch.data()), kAtomBytes);
        lv2_atom_forge_sequence_head (&forge, &seq, 0);
    }
    LV2_URID id (const char* uri) { return u.id (uri); }
    LV2_URID param (const char* name) { return u.id ((std::string (kTorvoUri) + ":" + name).c_str()); }

    void set (const char* name, LV2_URID type, const void* value, uint32_t size)
    {
        LV2_Atom_Forge_Frame obj;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &obj, 0, id (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, id (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, param (name));
        lv2_atom_forge_key (&forge, id (LV2_PATCH__value));
        lv2_atom_forge_atom (&forge, size, type);
        lv2_atom_forge_write (&forge, value, size);
        lv2_atom_forge_pop (&forge, &obj);
    }
    void setFloat (const char* name, float v) { set (name, id (LV2_ATOM__Float), &v, sizeof v); }
    void get()
    {
        LV2_Atom_Forge_Frame obj;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &obj, 0, id (LV2_PATCH__Get));
        lv2_atom_forge_pop (&forge, &obj);
    }
    // A time:Position of the properties given, each a Float unless it says otherwise.
    void position (const std::vector<std::pair<const char*, double>>& keys)
    {
        LV2_Atom_Forge_Frame obj;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &obj, 0, id (LV2_TIME__Position));
        for (const auto& [key, value] : keys)
        {
            lv2_atom_forge_key (&forge, id (key));
            if (std::string (key) == LV2_TIME__bar || std::string (key) == LV2_TIME__frame)
                lv2_atom_forge_float (&forge, (float) value);
            else
                lv2_atom_forge_double (&forge, value);
        }
        lv2_atom_forge_pop (&forge, &obj);
    }
    // An atom's header alone, claiming the size given with nothing after it.
    void bare (LV2_URID type, uint32_t size)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_atom (&forge, size, type);
    }

    std::vector<uint8_t> done()
    {
        lv2_atom_forge_pop (&forge, &seq);
        const auto* s = reinterpret_cast<const LV2_Atom_Sequence*> (scratch.data());
        const auto* bytes = reinterpret_cast<const uint8_t*> (s);
        return std::vector<uint8_t> (bytes, bytes + sizeof (LV2_Atom) + s->atom.size);
    }
};

// An instance whose output buffer holds the bytes given.
struct Vard
{
    const LV2_Descriptor& d;
    Urids& u;
    LV2_Handle h;
    std::vector<float> controls;
    std::vector<std::vector<float>> audio;
    std::vector<uint8_t> in;
    std::vector<uint64_t> out;
    std::map<LV2_URID, float> reported;
    std::set<int> sounding; // channel * 128 + note
    int notes = 0;
    bool walkable = true;

    Vard (const Beskrivning& b, const Features& host, Urids& urids, size_t outBytes)
        : d (*b.descriptor), u (urids), h (d.instantiate (&d, kRate, b.bundlePath.c_str(), host.list)),
          controls (b.defaults), out ((outBytes + 7) / 8)
    {
        for (uint32_t i = 0; h != nullptr && i < b.ports.size(); ++i)
        {
            void* where = b.ports[i] == Slag::control   ? (void*) &controls[i]
                          : b.ports[i] == Slag::audio   ? (void*) audio.emplace_back (4096).data()
                          : b.ports[i] == Slag::atomOut ? (void*) out.data()
                                                        : nullptr;
            if (where != nullptr)
                d.connect_port (h, i, where);
        }
        if (h != nullptr && d.activate != nullptr)
            d.activate (h);
    }
    ~Vard()
    {
        if (h == nullptr)
            return;
        if (d.deactivate != nullptr)
            d.deactivate (h);
        d.cleanup (h);
    }
    Vard (const Vard&) = delete;

    uint32_t inPort (const Beskrivning& b) const
    {
        for (uint32_t i = 0; i < b.ports.size(); ++i)
            if (b.ports[i] == Slag::atomIn)
                return i;
        return 0;
    }

    void run (const Beskrivning& b, std::vector<uint8_t> input, uint32_t frames)
    {
        in = std::move (input);
        d.connect_port (h, inPort (b), in.data());
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (out.data());
        seq->atom.type = u.id (LV2_ATOM__Chunk);
        seq->atom.size = (uint32_t) (out.size() * 8 - sizeof (LV2_Atom));
        d.run (h, frames);
        read();
    }

    // The output as a host walks it: every event whole inside the sequence, which lies inside the buffer.
    void read()
    {
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (out.data());
        const size_t capacity = out.size() * 8;
        if (seq->atom.type != u.id (LV2_ATOM__Sequence) || sizeof (LV2_Atom) + seq->atom.size > capacity)
        {
            walkable = false;
            return;
        }
        const auto* end = reinterpret_cast<const uint8_t*> (&seq->body) + seq->atom.size;
        for (const auto* p = reinterpret_cast<const uint8_t*> (&seq->body + 1); p < end;)
        {
            const auto* ev = reinterpret_cast<const LV2_Atom_Event*> (p);
            if ((size_t) (end - p) < sizeof (LV2_Atom_Event)
                || (size_t) (end - p) - sizeof (LV2_Atom_Event) < ev->body.size)
            {
                walkable = false;
                return;
            }
            const auto* body = reinterpret_cast<const uint8_t*> (ev + 1);
            if (ev->body.type == u.id (LV2_MIDI__MidiEvent) && ev->body.size == 3)
            {
                const int key = (body[0] & 0x0f) * 128 + body[1];
                if ((body[0] & 0xf0) == 0x90 && body[2] > 0)
                {
                    sounding.insert (key);
                    ++notes;
                }
                else if ((body[0] & 0xf0) == 0x80 || (body[0] & 0xf0) == 0x90)
                    sounding.erase (key);
            }
            else if (ev->body.type == u.id (LV2_ATOM__Object))
            {
                const LV2_Atom* key = nullptr;
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get (reinterpret_cast<const LV2_Atom_Object*> (&ev->body), u.id (LV2_PATCH__property),
                                     &key, u.id (LV2_PATCH__value), &value, 0);
                if (key != nullptr && value != nullptr && value->type == u.id (LV2_ATOM__Float))
                    reported[reinterpret_cast<const LV2_Atom_URID*> (key)->body] =
                        reinterpret_cast<const LV2_Atom_Float*> (value)->body;
            }
            p += sizeof (LV2_Atom_Event) + lv2_atom_pad_size (ev->body.size);
        }
    }
};

std::vector<std::pair<const char*, double>> rolling (double bpm)
{
    return { { LV2_TIME__speed, 1.0 },         { LV2_TIME__beat, 0.0 },        { LV2_TIME__bar, 0.0 },
             { LV2_TIME__barBeat, 0.0 },       { LV2_TIME__beatsPerBar, 4.0 }, { LV2_TIME__beatUnit, 4.0 },
             { LV2_TIME__beatsPerMinute, bpm } };
}

// Malformed and unreadable events, each the last of its sequence, then a block that asks for every
// value: nothing is read past an event, and duty is a number in its range.
bool fordarvadeAtomer (const Beskrivning& b, const Features& host, Urids& u)
{
    struct Fall
    {
        const char* what;
        std::function<void (Inmatning&)> write;
        float duty; // what the host is told of it after
    };
    const Fall cases[] = {
        { "a MIDI message of no bytes", [] (Inmatning& m) { m.bare (m.id (LV2_MIDI__MidiEvent), 0); }, 0.5f },
        { "an object without a body", [] (Inmatning& m) { m.bare (m.id (LV2_ATOM__Object), 0); }, 0.5f },
        { "an object cut inside its type", [] (Inmatning& m) { m.bare (m.id (LV2_ATOM__Object), 4); }, 0.5f },
        { "an event longer than the sequence", [] (Inmatning& m) { m.bare (m.id (LV2_MIDI__MidiEvent), 3000); }, 0.5f },
        { "a property whose value runs past its object",
          [] (Inmatning& m) {
              m.set ("duty", m.id (LV2_ATOM__Float), &kNan, 4);
              // The value's header claims bytes the object does not hold.
              auto* s = reinterpret_cast<LV2_Atom_Sequence*> (m.scratch.data());
              auto* ev = lv2_atom_sequence_begin (&s->body);
              auto* obj = reinterpret_cast<LV2_Atom_Object*> (&ev->body);
              LV2_ATOM_OBJECT_FOREACH (obj, prop)
              if (prop->key == m.id (LV2_PATCH__value))
                  prop->value.size = 4096;
          },
          0.5f },
        { "a patch:Set whose property is a URID of no bytes",
          [] (Inmatning& m) {
              LV2_Atom_Forge_Frame obj;
              lv2_atom_forge_frame_time (&m.forge, 0);
              lv2_atom_forge_object (&m.forge, &obj, 0, m.id (LV2_PATCH__Set));
              lv2_atom_forge_key (&m.forge, m.id (LV2_PATCH__value));
              lv2_atom_forge_float (&m.forge, 0.25f);
              lv2_atom_forge_key (&m.forge, m.id (LV2_PATCH__property));
              lv2_atom_forge_atom (&m.forge, 0, m.id (LV2_ATOM__URID));
              lv2_atom_forge_pop (&m.forge, &obj);
          },
          0.5f },
        { "a position of one key",
          [] (Inmatning& m) {
              m.position ({ { LV2_TIME__speed, 1.0 } });
          },
          0.5f },
        { "a position with a bar of NaN",
          [] (Inmatning& m) {
              m.position ({ { LV2_TIME__speed, 1.0 },
                            { LV2_TIME__bar, kNan },
                            { LV2_TIME__barBeat, 0.0 },
                            { LV2_TIME__beatsPerBar, 4.0 },
                            { LV2_TIME__beatUnit, 4.0 } });
          },
          0.5f },
        { "a position with a bar past any integer",
          [] (Inmatning& m) {
              m.position ({ { LV2_TIME__speed, 1.0 },
                            { LV2_TIME__bar, 1.0e30 },
                            { LV2_TIME__barBeat, 0.0 },
                            { LV2_TIME__beatsPerBar, 4.0 },
                            { LV2_TIME__beatUnit, 4.0 } });
          },
          0.5f },
        { "a meter of -inf beats",
          [] (Inmatning& m) {
              m.position ({ { LV2_TIME__speed, 1.0 }, { LV2_TIME__beatsPerBar, -kInf }, { LV2_TIME__beatUnit, 4.0 } });
          },
          0.5f },
        { "a meter of 1e30 beats over NaN",
          [] (Inmatning& m) {
              m.position (
                  { { LV2_TIME__speed, 1.0 }, { LV2_TIME__beatsPerBar, 1.0e30 }, { LV2_TIME__beatUnit, kNan } });
          },
          0.5f },
        { "an absurd tempo", [] (Inmatning& m) { m.position (rolling (9.2e18)); }, 0.5f },
        { "duty = NaN", [] (Inmatning& m) { m.setFloat ("duty", kNan); }, 0.5f },
        { "duty = inf", [] (Inmatning& m) { m.setFloat ("duty", kInf); }, 0.5f },
        { "duty = -inf", [] (Inmatning& m) { m.setFloat ("duty", -kInf); }, 0.5f },
        { "duty = 5, past its range", [] (Inmatning& m) { m.setFloat ("duty", 5.0f); }, 1.0f },
        { "duty = -3, below it", [] (Inmatning& m) { m.setFloat ("duty", -3.0f); }, 0.0f },
        { "duty = 1e300 as a Double",
          [] (Inmatning& m) {
              const double v = 1.0e300;
              m.set ("duty", m.id (LV2_ATOM__Double), &v, sizeof v);
          },
          0.5f },
        { "duty as an Int of 8 bytes",
          [] (Inmatning& m) {
              const int64_t v = 0;
              m.set ("duty", m.id (LV2_ATOM__Int), &v, sizeof v);
          },
          0.5f },
        { "duty = 0.25", [] (Inmatning& m) { m.setFloat ("duty", 0.25f); }, 0.25f },
    };
    bool ok = true;
    for (const auto& c : cases)
    {
        Vard v (b, host, u, kAtomBytes);
        if (v.h == nullptr)
            return false;
        Inmatning first (u);
        c.write (first);
        v.run (b, first.done(), 256);
        Inmatning ask (u);
        ask.position (rolling (120.0));
        ask.get();
        v.run (b, ask.done(), 256);
        const float duty = v.reported[u.id ((std::string (kTorvoUri) + ":duty").c_str())];
        const bool good = v.walkable && duty == c.duty && (int) v.reported.size() == b.parametrar;
        std::printf ("%-48s duty reported %g, %zu values: %s\n", c.what, (double) duty, v.reported.size(),
                     good ? "ok" : "FAILED");
        ok = ok && good;
    }
    return ok;
}

// A block that owes the host every value, in an output buffer of the size given: what it played,
// block by block, and what the host could make of it.
struct Korning
{
    std::string played;
    bool walkable = false;
    int notes = 0;
    size_t sounding = 0, reported = 0;
};
Korning korning (const Beskrivning& b, const Features& host, Urids& u, size_t outBytes, uint32_t frames)
{
    Vard v (b, host, u, outBytes);
    Korning k;
    if (v.h == nullptr)
        return k;
    for (int block = 0; block < 300; ++block)
    {
        Inmatning m (u);
        if (block == 0)
            m.position (rolling (120.0));
        if (block % 50 == 10)
            m.get();
        if (block == 280)
            m.position ({ { LV2_TIME__speed, 0.0 } });
        v.run (b, m.done(), frames);
        k.played += std::to_string (v.notes) + ",";
    }
    k.walkable = v.walkable;
    k.notes = v.notes;
    k.sounding = v.sounding.size();
    k.reported = v.reported.size();
    std::printf ("output of %zu bytes, blocks of %u: %d notes, %zu of %d values reported, %zu left sounding\n",
                 outBytes, frames, k.notes, k.reported, b.parametrar, k.sounding);
    return k;
}
} // namespace

int main (int argc, char** argv)
{
    std::string bundle = argc > 1 ? argv[1] : TORVO_LV2_BUNDLE;
    if (bundle.back() != '/')
        bundle += '/';
    const Beskrivning b = oppnaBundle (bundle, "lv2-input");
    if (b.descriptor == nullptr)
        return 1;
    Urids u;
    const Features host (u, 4096);
    bool ok = fordarvadeAtomer (b, host, u);
    // At the bundle's declared minimum (320 reports of 72 bytes and 8 KB) and below, a block's MIDI
    // all goes out, and the values in the blocks after.
    const auto room = korning (b, host, u, kAtomBytes, 1024);
    ok = ok && room.walkable && room.sounding == 0;
    for (const size_t bytes : { (size_t) 31232, (size_t) 4096 })
    {
        const auto k = korning (b, host, u, bytes, 1024);
        ok = ok && k.walkable && k.notes > 0 && k.sounding == 0 && k.played == room.played
             && (int) k.reported == b.parametrar;
    }
    // Too small for a block's MIDI, down to one event a block: some is dropped, and a note-off
    // that finds no room goes in the next block.
    for (const size_t bytes : { (size_t) 128, (size_t) 64 })
    {
        const auto tiny = korning (b, host, u, bytes, 4096);
        ok = ok && tiny.walkable && tiny.notes > 0 && tiny.sounding == 0;
    }
    return ok ? 0 : 1;
}
