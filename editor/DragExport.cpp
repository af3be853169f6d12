#include "editor/DragExport.h"

#include "editor/DeepPanel.h"
#include "plugin/PluginProcessor.h"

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

bool historySequence (const MidiHistory& history, double bpm, juce::MidiMessageSequence& out,
                      const std::function<void()>& afterCopy)
{
    out.clear();
    const uint64_t n = history.writeIndex.load();
    if (n == 0)
        return false;

    out.addEvent (juce::MidiMessage::tempoMetaEvent (tempoMicros (bpm)), 0.0);

    const uint64_t s = n > MidiHistory::kSize ? n - MidiHistory::kSize : 0;
    const auto t0 = (int64_t) (history.slots[s & MidiHistory::kMask].load() >> 24);
    std::array<std::array<bool, 128>, 16> sounding {};
    for (uint64_t k = s; k < n; ++k)
    {
        const uint64_t w = history.slots[k & MidiHistory::kMask].load();
        const auto status = (int) ((w >> 16) & 0xff);
        const auto d1 = (int) ((w >> 8) & 0x7f);
        const auto d2 = (int) (w & 0x7f);
        const auto time = (int64_t) (w >> 24) - t0;
        const auto channel = (size_t) (status & 0x0f);
        if ((status >> 4) == 9)
            sounding[channel][(size_t) d1] = true;
        else if ((status >> 4) == 8)
            sounding[channel][(size_t) d1] = false;
        out.addEvent (juce::MidiMessage (status, d1, d2, (double) time));
    }

    if (afterCopy)
        afterCopy();
    if (history.writeIndex.load() > s + MidiHistory::kSize)
    {
        out.clear();
        return false;
    }

    const double end = out.getEndTime() + 120.0;
    for (int ch = 0; ch < 16; ++ch)
        for (int note = 0; note < 128; ++note)
            if (sounding[(size_t) ch][(size_t) note])
                out.addEvent (juce::MidiMessage (0x80 + ch, note, 0, end));
    return true;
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
        const auto target = folder.getChildFile (i == 1 ? juce::String ("TORVO.mid") : "TORVO(" + juce::String (i) + ").mid");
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
} // namespace torvo

void DeepPanel::Drag::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    juce::TextButton::mouseDown (e);
}

void DeepPanel::Drag::mouseDrag (const juce::MouseEvent& e)
{
    // The button's own drag handling is left out on purpose: the press belongs to the export.
    if (dragging || e.getDistanceFromDragStart() < 6)
        return;
    dragging = true;
    if (onDragOut)
        onDragOut();
}

void DeepPanel::exportMidi()
{
    const auto file = torvo::exportHistory (*processor.history, processor.ports.clockOutBpm.load(), exportFolder);
    if (file != juce::File() && dragFile)
        dragFile (file);
}
