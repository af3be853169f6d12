#include "engine/MidiFil.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace torvo
{
namespace
{
constexpr int kNamnForsok = 100000; // names tried before the export gives up

bool skrivAllt (int fd, const void* data, size_t size)
{
    for (auto* at = static_cast<const char*> (data); size > 0;)
    {
        const auto done = ::write (fd, at, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        at += done;
        size -= (size_t) done;
    }
    return true;
}
} // namespace

int tempoMicros (double bpm)
{
    if (! (bpm >= 10.0)) // NaN too
        return 6000000;
    return (int) (60000000.0 / std::min (bpm, 500.0));
}

bool lasHistorik (const MidiHistory& history, const std::function<void (const HistorikMeddelande&)>& f,
                  const std::function<void()>& afterCopy)
{
    const uint64_t n = history.writeIndex.load();
    if (n == 0)
        return false;

    const uint64_t s = n > MidiHistory::kSize ? n - MidiHistory::kSize : 0;
    const auto t0 = (int64_t) (history.slots[s & MidiHistory::kMask].load() >> 24);
    std::array<std::array<bool, 128>, 16> sounding {};
    int64_t sist = 0;
    for (uint64_t k = s; k < n; ++k)
    {
        const uint64_t w = history.slots[k & MidiHistory::kMask].load();
        const HistorikMeddelande m { (int64_t) (w >> 24) - t0, (int) ((w >> 16) & 0xff), (int) ((w >> 8) & 0x7f),
                                     (int) (w & 0x7f) };
        const auto channel = (size_t) (m.status & 0x0f);
        if ((m.status >> 4) == 9)
            sounding[channel][(size_t) m.d1] = true;
        else if ((m.status >> 4) == 8)
            sounding[channel][(size_t) m.d1] = false;
        sist = std::max (sist, m.tid);
        f (m);
    }

    if (afterCopy)
        afterCopy();
    if (history.writeIndex.load() > s + MidiHistory::kSize)
        return false;

    for (int ch = 0; ch < 16; ++ch)
        for (int note = 0; note < 128; ++note)
            if (sounding[(size_t) ch][(size_t) note])
                f ({ sist + 120, 0x80 + ch, note, 0 });
    return true;
}

bool historySequence (const MidiHistory& history, double bpm, juce::MidiMessageSequence& out,
                      const std::function<void()>& afterCopy)
{
    out.clear();
    out.addEvent (juce::MidiMessage::tempoMetaEvent (tempoMicros (bpm)), 0.0);
    const bool ok = lasHistorik (
        history,
        [&out] (const HistorikMeddelande& m) {
            out.addEvent (juce::MidiMessage (m.status, m.d1, m.d2, (double) m.tid));
        },
        afterCopy);
    if (! ok)
        out.clear();
    return ok;
}

bool writeHistory (const MidiHistory& history, double bpm, juce::OutputStream& out)
{
    juce::MidiMessageSequence seq;
    if (! historySequence (history, bpm, seq))
        return false;

    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (seq);
    return file.writeTo (out, 0);
}

juce::File exportHistory (const MidiHistory& history, double bpm, const juce::File& folder)
{
    juce::MemoryOutputStream bytes;
    if (! writeHistory (history, bpm, bytes))
        return {};

    // The folder is shared with every program and user: only a file made here and now
    // is written, never one that exists, nor a link (O_EXCL refuses both).
    for (int i = 1; i <= kNamnForsok; ++i)
    {
        const auto target = folder.getChildFile (i == 1 ? juce::String ("TORVO.mid")
                                                        : "TORVO(" + juce::String (i) + ").mid");
        const auto path = target.getFullPathName();
        const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return {};
        const bool written = skrivAllt (fd, bytes.getData(), bytes.getDataSize());
        if (::close (fd) == 0 && written)
            return target;
        unlink (path.toRawUTF8());
        return {};
    }
    return {};
}

void Miniatyr::borjaOm()
{
    noter.clear();
    for (auto& kanal : klingar)
        for (auto& n : kanal)
            n.index = kIngen;
    sist = 0;
    nagot = false;
    last = 0;
}

bool Miniatyr::las (const MidiHistory& history, int maxKolumner)
{
    const uint64_t n = history.writeIndex.load();
    const uint64_t s = n > MidiHistory::kSize ? n - MidiHistory::kSize : 0;
    // Words lost to the writer since the last read, or a ring started anew: read it all.
    if (last < s || last > n)
        borjaOm();
    const uint64_t fran = std::max (last, s);
    const auto t0 = (int64_t) (history.slots[s & MidiHistory::kMask].load() >> 24);
    for (uint64_t k = fran; k < n; ++k)
    {
        const uint64_t w = history.slots[k & MidiHistory::kMask].load();
        const auto tick = (int64_t) (w >> 24);
        const int slag = (int) (w >> 20) & 0x0f;
        auto& klingande = klingar[(size_t) ((w >> 16) & 0x0f)][(size_t) ((w >> 8) & 0x7f)];
        // A note-on while the note sounds ends it there, as the file's reader pairs them.
        if ((slag == 8 || slag == 9) && klingande.index != kIngen)
        {
            klingande.slut = tick;
            noter.push_back (klingande);
            klingande.index = kIngen;
        }
        if (slag == 9)
            klingande = { tick, tick, k, (int) ((w >> 8) & 0x7f) };
        sist = nagot ? std::max (sist, tick) : tick;
        nagot = true;
    }
    if (history.writeIndex.load() > s + MidiHistory::kSize)
    {
        borjaOm();
        return false;
    }
    last = n;
    rita (t0, s, maxKolumner);
    return true;
}

void Miniatyr::rita (int64_t t0, uint64_t s, int maxKolumner)
{
    kolumner = 0;
    lagst = 0;
    hogst = -1;
    for (auto& k : tand)
        k.reset();
    // Notes whose note-on the ring no longer holds are not in the file; notes that ended more
    // bars ago than can ever show are let go.
    while (! noter.empty() && (noter.front().index < s || noter.front().slut < sist - (kMaxTakter + 2) * kTaktTick))
        noter.pop_front();
    const int takter = std::min (maxKolumner / kKolumnerPerTakt, kMaxTakter);
    if (! nagot || takter <= 0)
        return;

    // The file ends with its last message, or 120 ticks later with the note-offs of the notes
    // still sounding; the bar that holds its end is the last one shown.
    bool klingarNagon = false;
    for (const auto& kanal : klingar)
        for (const auto& k : kanal)
            klingarNagon = klingarNagon || (k.index != kIngen && k.index >= s);
    const int64_t slut = sist - t0 + (klingarNagon ? 120 : 0);
    const int64_t sistaTakt = slut / kTaktTick;
    const int64_t forsta = std::max<int64_t> (0, sistaTakt + 1 - takter);
    const int64_t fran = forsta * kTaktTick;
    const int antal = (int) (sistaTakt + 1 - forsta) * kKolumnerPerTakt;
    const int64_t till = fran + (int64_t) antal * kKolumnTick;

    auto tandNot = [&] (const Not& n, int64_t nSlut) {
        // A note of no length still shows in the sixteenth it starts in.
        const int64_t a = std::max (n.start - t0, fran), e = std::min (std::max (nSlut - t0, n.start - t0 + 1), till);
        if (a >= e)
            return;
        for (int64_t c = (a - fran) / kKolumnTick; c <= (e - 1 - fran) / kKolumnTick; ++c)
            tand[(size_t) c].set ((size_t) n.ton);
        lagst = hogst < lagst ? n.ton : std::min (lagst, n.ton);
        hogst = std::max (hogst, n.ton);
    };
    for (const auto& n : noter)
        if (n.index >= s)
            tandNot (n, n.slut);
    for (const auto& kanal : klingar)
        for (const auto& k : kanal)
            if (k.index != kIngen && k.index >= s)
                tandNot (k, sist + 120);
    if (hogst >= lagst)
        kolumner = antal;
}
} // namespace torvo
