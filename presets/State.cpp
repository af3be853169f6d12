// The saved plug-in state: the framework's XML block with the parameters, the
// chosen program, the eight memories and the MIDI-learn map on its root.
#include "plugin/PluginProcessor.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <locale.h>

namespace
{
juce::String memoryText (const torvo::MemorySlot& slot)
{
    float values[torvo::kMinnesVarden];
    const int length = slot.read (values);
    if (length <= 0)
        return "0";
    juce::String text (length);
    // Independent of the host's number locale: a decimal comma would split every value.
    char number[64]; // the longest float in fixed notation needs 49
    for (const float v : values)
    {
        number[0] = ',';
        const auto end = std::to_chars (number + 1, number + sizeof (number), (double) v, std::chars_format::fixed, 8);
        text += juce::String (number, (size_t) (end.ptr - number));
    }
    return text;
}

juce::StringArray items (const juce::String& text)
{
    juce::StringArray list;
    list.addTokens (text, ",", "");
    return list;
}

int cInteger (const juce::String& item)
{
    return (int) juce::jlimit (-1000000L, 1000000L, std::strtol (item.toRawUTF8(), nullptr, 10));
}

// A value that does not fit a float counts as unreadable.
float finiteFloat (const juce::String& item)
{
    static const locale_t plainNumbers = newlocale (LC_ALL_MASK, "C", (locale_t) nullptr);
    const auto v = (float) strtod_l (item.toRawUTF8(), nullptr, plainNumbers);
    return std::isfinite (v) ? v : 0.0f;
}

void readMemory (torvo::MemorySlot& slot, const juce::String& text)
{
    float values[torvo::kMinnesVarden] {};
    int length = 0;
    const auto list = items (text);
    if (list.size() == torvo::kMinnesVarden + 1)
    {
        const int first = cInteger (list[0]);
        length = first < 1 ? 0 : juce::jmin (first, 12);
        for (int j = 0; j < torvo::kMinnesVarden; ++j)
        {
            const float v = finiteFloat (list[j + 1]);
            values[j] = j % 10 < 6 ? juce::jlimit (0.0f, 1.0f, v) : juce::jlimit (0.0f, 100.0f, v);
        }
    }
    slot.write (values, length);
}
} // namespace

void TorvoProcessor::getStateInformation (juce::MemoryBlock& dest)
{
    auto state = parameters.copyState();
    state.setProperty ("presetIndex", currentProgram.load(), nullptr);
    for (int i = 0; i < 8; ++i)
        state.setProperty ("memory" + juce::String (i), memoryText (performance.memory[i]), nullptr);
    juce::StringArray map;
    for (const auto& entry : ccMap)
        map.add (juce::String (entry.load()));
    state.setProperty ("ccMapping", map.joinIntoString (","), nullptr);
    dest.reset();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, dest);
}

namespace
{
// The framework's XML parser reads past the end of some malformed texts (a text ending
// inside a UTF-8 sequence, a cut-off character reference, ...). A state only ever holds
// elements, attributes and the plain character references, so anything else is refused
// before the parser sees it.
bool strictUtf8 (const char* text, int bytes)
{
    const auto* t = reinterpret_cast<const unsigned char*> (text);
    for (int i = 0; i < bytes;)
    {
        const unsigned c = t[i];
        const int more = c < 0x80 ? 0 : (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : -1;
        if (more < 0 || i + more >= bytes)
            return false;
        for (int k = 1; k <= more; ++k)
            if ((t[i + k] & 0xC0) != 0x80)
                return false;
        i += more + 1;
    }
    return true;
}

bool plainXml (const char* text, int bytes)
{
    if (! strictUtf8 (text, bytes))
        return false;
    auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    auto isHex = [&] (char c) { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    for (int i = 0; i < bytes; ++i)
    {
        const char c = text[i];
        if (c == '<' && i + 1 < bytes && text[i + 1] == '!')
            return false; // comments, CDATA and document types are never written
        if (c == '<' && i + 1 < bytes && text[i + 1] == '?')
        {
            // Only the declaration that opens the text, and it must be closed.
            const char* end = i == 0 ? static_cast<const char*> (std::memchr (text + 2, '>', (size_t) (bytes - 2))) : nullptr;
            if (end == nullptr || end[-1] != '?' || end - text < 4)
                return false;
            i = (int) (end - text);
            continue;
        }
        if (c != '&')
            continue;
        const char* rest = text + i + 1;
        const int left = bytes - i - 1;
        int used = 0;
        for (const char* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const int n = (int) std::strlen (named);
            if (left >= n && std::strncmp (rest, named, (size_t) n) == 0)
                used = n;
        }
        if (used == 0 && left >= 3 && rest[0] == '#')
        {
            const bool hex = rest[1] == 'x' || rest[1] == 'X';
            int j = hex ? 2 : 1;
            const int first = j;
            while (j < left && j - first < 8 && (hex ? isHex (rest[j]) : isDigit (rest[j])))
                ++j;
            if (j > first && j < left && rest[j] == ';')
                used = j + 1;
        }
        if (used == 0)
            return false;
        i += used;
    }
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> TorvoProcessor::readStateXml (const void* data, int size)
{
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};
    const auto* text = static_cast<const char*> (data) + 8;
    // A length that counts the closing zero ends the text there, as the framework reads it.
    const int window = juce::jmin (size - 8, length);
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) window));
    const int bytes = zero != nullptr ? (int) (zero - text) : window;
    if (! plainXml (text, bytes))
        return {};
    return juce::parseXML (juce::String::fromUTF8 (text, bytes));
}

void TorvoProcessor::setStateInformation (const void* data, int size)
{
    const auto xml = readStateXml (data, size);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("TORVO"))
        return;
    auto tree = juce::ValueTree::fromXml (*xml);
    presetSeq.fetch_add (1);

    currentProgram.exchange (juce::jlimit (-1, getNumPrograms() - 1, (int) tree.getProperty ("presetIndex", -1)));
    for (int i = 0; i < 8; ++i)
        readMemory (performance.memory[i], tree.getProperty ("memory" + juce::String (i)).toString());

    const auto map = items (tree.getProperty ("ccMapping").toString());
    const int last = getParameters().size() - 1;
    for (int c = 0; c < 128; ++c)
        ccMap[(size_t) c].exchange (map.size() == 128 ? juce::jlimit (-1, last, cInteger (map[c])) : -1);

    // A state from before the deep settings existed sets them to their defaults.
    if (! tree.getChildWithProperty ("id", torvo::deepId (0)).isValid())
        for (int m = 0; m < torvo::kDeepAntal; ++m)
        {
            juce::ValueTree param ("PARAM");
            param.setProperty ("id", torvo::deepId (m), nullptr);
            param.setProperty ("value", torvo::spec (m).def, nullptr);
            tree.appendChild (param, nullptr);
        }

    parameters.replaceState (tree);
    // The tree leaves a parameter alone when its stale value rounds to the saved one (an
    // on/off at 0.53 counts as on), and a host shows the raw value it last sent until told
    // otherwise: set and announce every one.
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto fallback = ranged->convertFrom0to1 (ranged->getDefaultValue());
            const auto plain = (float) tree.getChildWithProperty ("id", ranged->paramID).getProperty ("value", fallback);
            skrivParam (ranged->paramID, std::isfinite (plain) ? plain : fallback);
        }
    repositionRequest.exchange (true);
    presetSeq.fetch_add (1);
}
