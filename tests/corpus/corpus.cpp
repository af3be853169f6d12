// The golden corpus: a few hundred seeded configurations rendered offline, each reduced
// to a digest of every event it sent (sample, bytes), one of the state it ends with, and
// the number of events.
// A change that must not alter the output (a faster engine, a cleaner block loop) has to
// reproduce every digest; one that means to alter it writes the file again and says why.
//
//   torvo-corpus DIGESTS           compares with the file, lists what differs
//   torvo-corpus --write DIGESTS   writes the file from this build
//   torvo-corpus --describe N      prints configuration N and its events
#include "../host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace djup = torvo::djup;

namespace
{
constexpr int kAntal = 320;
// Configurations after the first kAntal play through a tempo and meter map, told half the
// time as quarter notes and half as bars and samples only.
constexpr int kKartor = 32;

// The draws are spelled out so that the corpus is the same with any standard library.
struct Slump
{
    std::mt19937 gen;
    explicit Slump (uint32_t seed) : gen (seed) {}
    int upTo (int n) { return (int) (gen() % (uint32_t) n); }
    float unit() { return (float) (gen() >> 8) / 16777216.0f; }
    bool chance (int percent) { return upTo (100) < percent; }
};

struct Fnv
{
    uint64_t h = 1469598103934665603ull;
    void add (const void* data, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<const uint8_t*> (data)[i]) * 1099511628211ull;
    }
};

void setNormal (TorvoProcessor& p, int index, float v)
{
    auto* param = p.getParameters()[index];
    param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, v));
}

struct Korning
{
    std::vector<test::Event> events;
    juce::MemoryBlock state;
    juce::String beskrivning;
};

// Configuration n: sample rate, block sizes, a program or the heavy set-up, random
// parameters, memories, transport with jumps and tempo changes, incoming MIDI and the
// panel's buttons, all from seed n.
Korning kor (int n, bool skrivHandelser)
{
    Slump r (0x70520000u + (uint32_t) n);
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const double sr = rates[r.upTo (3)];
    const int blockKind = r.upTo (4); // 0 fixed 64, 1 fixed 512, 2 fixed odd, 3 random sizes
    const int fixedBlock = blockKind == 0 ? 64 : blockKind == 1 ? 512 : 1 + r.upTo (700);
    const bool withHead = r.upTo (5) != 0; // else a free clock, as in the standalone
    test::Host h (sr, 1024, withHead);
    juce::String d;
    d << "config " << n << ": " << sr << " Hz, blocks "
      << (blockKind == 3 ? juce::String ("random") : juce::String (fixedBlock))
      << (withHead ? ", host transport" : ", no play head");

    const int setup = n < 30 ? 0 : r.upTo (4); // the first 30 walk every mode and direction
    if (n < 30)
    {
        test::setPlain (h.proc, "mode", (float) (n % 6));
        test::setPlain (h.proc, torvo::deepId (djup::riktning), (float) (n / 6));
        d << ", mode " << n % 6 << " direction " << n / 6;
    }
    else if (setup == 1)
    {
        test::heavy (h.proc);
        d << ", heavy";
    }
    else if (setup == 2)
    {
        const int program = r.upTo (h.proc.getNumPrograms());
        h.proc.setCurrentProgram (program);
        d << ", program " << program;
    }
    // Random parameters on top: the more, the further from anything hand-made.
    const int changes = n < 30 ? 0 : r.upTo (40);
    const int count = h.proc.getParameters().size();
    for (int k = 0; k < changes; ++k)
    {
        const int index = r.upTo (count);
        setNormal (h.proc, index, r.unit());
    }
    d << ", " << changes << " random parameters";
    if (r.chance (25))
    {
        for (int m = 0; m < 8; ++m)
        {
            float values[torvo::kMinnesVarden];
            for (int j = 0; j < torvo::kMinnesVarden; ++j)
                values[j] = j % 10 < 6 ? r.unit() : r.unit() * 100.0f;
            h.proc.minne (m).write (values, 1 + r.upTo (12));
        }
        d << ", memories filled";
    }

    h.head.playing = withHead && r.upTo (6) != 0;
    h.head.bpm = 60.0 + r.upTo (140);
    h.head.ppq = r.chance (30) ? r.unit() * 16.0 : 0.0;
    h.head.ppqKnown = r.upTo (10) != 0;
    d << ", " << h.head.bpm << " bpm from ppq " << h.head.ppq << (h.head.ppqKnown ? "" : " (not told)")
      << (h.head.playing ? " playing" : " stopped");

    test::Tempokarta karta;
    if (n >= kAntal)
    {
        karta.bpm = h.head.bpm;
        for (int k = r.upTo (4); k > 0; --k)
            karta.tempon.push_back ({ (1 + r.upTo (48)) * 0.25, 60.0 + r.upTo (140) });
        std::sort (karta.tempon.begin(), karta.tempon.end(),
                   [] (const auto& a, const auto& b) { return a.ppq < b.ppq; });
        double at = 0.0, length = 4.0;
        for (int k = r.upTo (3); k > 0; --k)
        {
            at += length * (1 + r.upTo (3));
            const int num = 2 + r.upTo (6), den = r.chance (70) ? 4 : 8;
            karta.taktarter.push_back ({ at, num, den });
            length = num * 4.0 / den;
        }
        h.head.karta = &karta;
        h.head.taktvis = r.chance (50);
        h.head.sampleRate = sr;
        d << ", " << (int) karta.tempon.size() << " tempo and " << (int) karta.taktarter.size() << " meter changes"
          << (h.head.taktvis ? " told in bars" : "");
    }

    Korning out;
    const auto total = (int64_t) (sr * (2.0 + r.upTo (4)));
    while (h.now < total)
    {
        const int size = (int) std::min<int64_t> (total - h.now, blockKind == 3 ? 1 + r.upTo (1024) : fixedBlock);
        juce::MidiBuffer in;
        if (r.chance (4))
            in.addEvent (juce::MidiMessage::noteOn (1 + r.upTo (16), 36 + r.upTo (48),
                                                    (juce::uint8) (1 + r.upTo (127))),
                         r.upTo (size));
        if (r.chance (3))
            in.addEvent (juce::MidiMessage::noteOff (1 + r.upTo (16), 36 + r.upTo (48)), r.upTo (size));
        if (r.chance (3))
            in.addEvent (juce::MidiMessage::controllerEvent (1 + r.upTo (16), r.upTo (128), r.upTo (128)),
                         r.upTo (size));
        if (withHead && r.chance (2))
            h.head.ppq += (r.unit() - 0.3) * 8.0; // a locate
        if (withHead && h.head.karta == nullptr && r.chance (2))
            h.head.bpm = 60.0 + r.upTo (140);
        if (withHead && r.chance (1))
            h.head.playing = ! h.head.playing;
        switch (r.upTo (200))
        {
            case 0: h.proc.begaran.startStopp = true; break;
            case 1: h.proc.begaran.steg = true; break;
            case 2: h.proc.begaran.nollstall = true; break;
            case 3: h.proc.begaran.hem = true; break;
            case 4: h.proc.begaran.panik = true; break;
            case 5: setNormal (h.proc, r.upTo (count), r.unit()); break; // automation
            default: break;
        }
        const auto events = h.block (size, in);
        out.events.insert (out.events.end(), events.begin(), events.end());
    }
    h.proc.getStateInformation (out.state);
    if (skrivHandelser)
        out.beskrivning = d;
    return out;
}

uint64_t digest (const void* data, size_t n)
{
    Fnv f;
    f.add (data, n);
    return f.h;
}

// Events and the final state apart, so that a change to what is saved shows as such.
std::string line (int n, const Korning& k)
{
    std::vector<int64_t> fields;
    for (const auto& e : k.events)
        fields.insert (fields.end(), { e.sample, e.status, e.d1, e.d2 });
    char text[96];
    std::snprintf (text, sizeof (text), "%d %016llx %016llx %zu", n,
                   (unsigned long long) digest (fields.data(), fields.size() * sizeof (int64_t)),
                   (unsigned long long) digest (k.state.getData(), k.state.getSize()), k.events.size());
    return text;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], "--describe") == 0)
    {
        const auto k = kor (std::atoi (argv[2]), true);
        std::printf ("%s\n%s\n", k.beskrivning.toRawUTF8(), line (std::atoi (argv[2]), k).c_str());
        for (const auto& e : k.events)
            std::printf ("%lld,%d,%d,%d\n", (long long) e.sample, e.status, e.d1, e.d2);
        return 0;
    }
    const bool write = argc == 3 && std::strcmp (argv[1], "--write") == 0;
    if (argc != 2 && ! write)
    {
        std::fprintf (stderr, "usage: torvo-corpus [--write] DIGESTS | --describe N\n");
        return 2;
    }
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[argc - 1]));
    juce::StringArray lines;
    for (int n = 0; n < kAntal + kKartor; ++n)
        lines.add (line (n, kor (n, false)));
    if (write)
        return file.replaceWithText (lines.joinIntoString ("\n") + "\n") ? 0 : 1;
    const auto expected = juce::StringArray::fromLines (file.loadFileAsString().trimEnd());
    int differ = 0;
    for (int n = 0; n < kAntal + kKartor; ++n)
        if (n >= expected.size() || expected[n] != lines[n])
        {
            if (++differ <= 20)
                std::printf ("differs: %s (expected %s); torvo-corpus --describe %d shows it\n", lines[n].toRawUTF8(),
                             n < expected.size() ? expected[n].toRawUTF8() : "nothing", n);
        }
    std::printf ("corpus: %d of %d configurations as recorded\n", kAntal + kKartor - differ, kAntal + kKartor);
    return differ == 0 ? 0 : 1;
}
