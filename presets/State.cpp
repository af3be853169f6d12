// The saved plug-in state: the framework's XML block with the parameters, the
// chosen program, the eight memories and the MIDI-learn map on its root.
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
juce::String memoryText (const torvo::MemorySlot& slot)
{
    float values[torvo::kMinnesVarden];
    const int length = slot.read (values);
    if (length == 0)
        return "0";
    juce::String text (length);
    char number[64];
    for (const float v : values)
    {
        std::snprintf (number, sizeof (number), ",%.8f", (double) v);
        text << number;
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
    const auto v = (float) std::strtod (item.toRawUTF8(), nullptr);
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

std::unique_ptr<juce::XmlElement> TorvoProcessor::readStateXml (const void* data, int size)
{
    // The framework's reader, plus a check that the text is UTF-8 at all: its XML parser
    // reads past the end of a text that ends inside a multi-byte sequence.
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};
    const auto* text = static_cast<const char*> (data) + 8;
    const int bytes = juce::jmin (size - 8, length);
    if (! juce::CharPointer_UTF8::isValidString (text, bytes))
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
    repositionRequest.exchange (true);
    presetSeq.fetch_add (1);
}
