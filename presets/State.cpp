// The saved plug-in state: the framework's XML block with the parameters, the
// chosen program, the eight memories and the MIDI-learn map on its root.
#include "plugin/PluginProcessor.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace
{
// The format's version, in every state: raised when the layout changes in a way an older
// reader would get wrong, with a step that brings a state of the version before up to it. A
// state that says none is version 0; one of a newer version is read as it stands (readers
// pass by what they do not know, so older readers read newer states too).
constexpr int kTillstandVersion = 1;

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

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

// A plain decimal number as the state's writer makes them: sign, digits, point, exponent.
// Checked before anything converts it, since the framework's number reader overflows on a
// long exponent; hex, "nan", "inf", blanks and texts longer than any number we write read
// as nothing, and so does a number that is not finite as a double.
std::optional<double> decimal (const juce::String& item)
{
    const char* s = item.toRawUTF8();
    const size_t n = std::strlen (s);
    if (n == 0 || n > 40)
        return {};
    size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
    size_t digits = 0;
    for (; i < n && isDigit (s[i]); ++i)
        ++digits;
    if (i < n && s[i] == '.')
        for (++i; i < n && isDigit (s[i]); ++i)
            ++digits;
    if (digits == 0)
        return {};
    if (i < n && (s[i] == 'e' || s[i] == 'E'))
    {
        i += i + 1 < n && (s[i + 1] == '-' || s[i + 1] == '+') ? 2 : 1;
        const size_t exponent = i;
        while (i < n && isDigit (s[i]))
            ++i;
        if (i == exponent)
            return {};
    }
    if (i != n)
        return {};
    double v = 0.0;
    const char* from = s[0] == '+' ? s + 1 : s;
    const auto read = std::from_chars (from, s + n, v);
    if (read.ec != std::errc() || read.ptr != s + n || ! std::isfinite (v))
        return {};
    return v;
}

// A value that does not fit a float counts as unreadable.
float finiteFloat (const juce::String& item)
{
    const auto v = (float) decimal (item).value_or (0.0);
    return std::isfinite (v) ? v : 0.0f;
}

// A learned parameter is written by its index, as older readers read it, and as "index:ID"
// beside it, which finds it after the list has changed. An index without that (a state from
// before, or one an older reader saved again, leaving the IDs it did not know stale) is a place
// in the list as it stood then.
int learned (const juce::String& index, const juce::String& withId, Parametrar& parameters)
{
    if (withId.upToFirstOccurrenceOf (":", false, false) == index && withId.containsChar (':'))
    {
        const auto* param = parameters.getParameter (withId.fromFirstOccurrenceOf (":", false, false));
        return param != nullptr ? param->getParameterIndex() : -1;
    }
    const int n = cInteger (index);
    return n < 0 ? -1 : torvo::kForraListan[(size_t) juce::jmin (n, torvo::kForraAntal - 1)];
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
            values[j] = (j % 10 < 6 ? juce::jlimit (0.0f, 1.0f, v) : juce::jlimit (0.0f, 100.0f, v))
                        + 0.0f; // no negative zero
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
        state.setProperty ("memory" + juce::String (i), memoryText (minne (i)), nullptr);
    juce::StringArray map, withIds;
    bool harLarda = false;
    for (const auto& entry : inlarning.karta)
    {
        const int i = entry.load();
        map.add (juce::String (i));
        harLarda = harLarda || i >= 0;
        withIds.add (i >= 0 && i < torvo::kParamAntal ? juce::String (i) + ":" + torvo::paramId (torvo::Param (i))
                                                      : juce::String (i));
    }
    state.setProperty ("ccMapping", map.joinIntoString (","), nullptr);
    // Only when something is learned, so that a state without learning stays as it always was.
    if (harLarda)
        state.setProperty ("ccMappingId", withIds.joinIntoString (","), nullptr);
    else
        state.removeProperty ("ccMappingId", nullptr);
    // Whether the program was changed since it was chosen; older readers pass it by.
    state.setProperty ("andrad", andrad.load() ? 1 : 0, nullptr);
    state.setProperty ("version", kTillstandVersion, nullptr);
    dest.reset();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, dest);
}

namespace
{
// The framework's XML parser is recursive, so deep nesting overflows the stack; it is lenient,
// so it applies what it can read of a malformed text; and it reads past the end of some
// texts (one ending inside a UTF-8 sequence or a character reference). A state's text is
// therefore checked first, without recursion: an optional declaration, then one tree of
// elements with quoted attributes and only blanks between them, nothing after it.
constexpr int kDjupast = 32;       // a state is two levels deep
constexpr int kFlestAttribut = 64; // its root holds a dozen

bool strictUtf8 (const char* text, int bytes)
{
    const auto* t = reinterpret_cast<const unsigned char*> (text);
    for (int i = 0; i < bytes;)
    {
        const unsigned c = t[i];
        const int more = c < 0x80                   ? 0
                         : (c >= 0xC2 && c <= 0xDF) ? 1
                         : (c >= 0xE0 && c <= 0xEF) ? 2
                         : (c >= 0xF0 && c <= 0xF4) ? 3
                                                    : -1;
        if (more < 0 || i + more >= bytes)
            return false;
        for (int k = 1; k <= more; ++k)
            if ((t[i + k] & 0xC0) != 0x80)
                return false;
        i += more + 1;
    }
    return true;
}

// Walks the text once, keeping only the names of the open elements.
struct Granskare
{
    const char* p;
    const char* end;

    bool at (char c) const { return p < end && *p == c; }

    bool blanks()
    {
        const char* from = p;
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
        return p != from;
    }

    // ASCII names only: the parser ends a name at exactly these characters.
    bool name (std::string_view& out)
    {
        auto letter = [] (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; };
        if (p == end || ! letter (*p))
            return false;
        const char* from = p;
        while (p < end && (letter (*p) || isDigit (*p) || *p == '-' || *p == '.'))
            ++p;
        out = std::string_view (from, (size_t) (p - from));
        return true;
    }

    // After '&': the five named references, or a number within the parser's digit limits
    // that names a character XML allows.
    bool reference()
    {
        for (const std::string_view named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            if ((size_t) (end - p) >= named.size() && std::string_view (p, named.size()) == named)
            {
                p += named.size();
                return true;
            }
        if (! at ('#'))
            return false;
        ++p;
        const bool hex = at ('x');
        p += hex ? 1 : 0;
        const int base = hex ? 16 : 10;
        const int most = hex ? 8 : 12;
        uint64_t code = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p, ++digits)
        {
            const char c = *p;
            const int d = isDigit (c)                   ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : -1;
            if (d < 0 || digits == most)
                return false;
            code = code * (uint64_t) base + (uint64_t) d;
        }
        if (digits == 0 || ! at (';'))
            return false;
        ++p;
        return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
               || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    }

    bool quoted()
    {
        if (! at ('"') && ! at ('\''))
            return false;
        const char quote = *p++;
        while (p < end && *p != quote)
        {
            const char c = *p++;
            if (c == '<' || ((unsigned char) c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
                return false;
            if (c == '&' && ! reference())
                return false;
        }
        if (p == end)
            return false;
        ++p;
        return true;
    }

    // From after '<' to after the start tag; empty tells one that closes itself.
    bool startTag (std::string_view& tag, bool& empty)
    {
        if (! name (tag))
            return false;
        std::string_view seen[kFlestAttribut];
        int count = 0;
        for (;;)
        {
            const bool gap = blanks();
            if (at ('>') || (at ('/') && end - p >= 2 && p[1] == '>'))
            {
                empty = *p == '/';
                p += empty ? 2 : 1;
                return true;
            }
            std::string_view attribute;
            if (! gap || count == kFlestAttribut || ! name (attribute))
                return false;
            for (int i = 0; i < count; ++i)
                if (seen[i] == attribute)
                    return false;
            seen[count++] = attribute;
            blanks();
            if (! at ('='))
                return false;
            ++p;
            blanks();
            if (! quoted())
                return false;
        }
    }

    bool document()
    {
        if (end - p >= 6 && std::string_view (p, 5) == "<?xml"
            && (p[5] == ' ' || p[5] == '\t' || p[5] == '\n' || p[5] == '\r'))
        {
            // The declaration ends at its first '>', as the parser reads it.
            const auto* close = static_cast<const char*> (std::memchr (p, '>', (size_t) (end - p)));
            if (close == nullptr || close[-1] != '?')
                return false;
            p = close + 1;
        }
        blanks();
        std::string_view open[kDjupast];
        int depth = 0;
        do
        {
            if (! at ('<'))
                return false;
            ++p;
            std::string_view tag;
            if (at ('/'))
            {
                ++p;
                if (depth == 0 || ! name (tag) || tag != open[depth - 1])
                    return false;
                blanks();
                if (! at ('>'))
                    return false;
                ++p;
                --depth;
            }
            else
            {
                bool empty = false;
                if (depth == kDjupast || ! startTag (tag, empty))
                    return false;
                if (! empty)
                    open[depth++] = tag;
            }
            blanks();
        } while (depth > 0);
        return p == end;
    }
};

bool wellFormed (const char* text, int bytes)
{
    return strictUtf8 (text, bytes) && Granskare { text, text + bytes }.document();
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
    if (! wellFormed (text, bytes))
        return {};
    return juce::parseXML (juce::String::fromUTF8 (text, bytes));
}

namespace
{
// From version 0, the states written before the format said its version: one from before the
// deep settings existed (no "tv2_0") sets them all to their defaults, whatever "tv2_" entries
// it holds. (Its learn map names places in the list of then; `learned` reads that entry by
// entry, since an older reader that saves a newer state again leaves its IDs stale.)
void franVersion0 (juce::XmlElement& xml)
{
    if (xml.getChildByAttribute ("id", torvo::deepId (0)) != nullptr)
        return;
    for (auto* child = xml.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->getStringAttribute ("id").startsWith ("tv2_"))
            xml.removeChildElement (child, true);
        child = next;
    }
}

// The steps, by the version each upgrades from.
using Uppgradering = void (*) (juce::XmlElement&);
constexpr Uppgradering kUppgraderingar[kTillstandVersion] = { franVersion0 };

void uppgradera (juce::XmlElement& xml)
{
    const auto said = decimal (xml.getStringAttribute ("version"));
    for (int v = said ? (int) juce::jlimit (0.0, (double) kTillstandVersion, *said) : 0; v < kTillstandVersion; ++v)
        kUppgraderingar[v](xml);
}

// What a state keeps: the root's attributes (the editor's scale only as a number) and one
// PARAM child for every parameter, with the first readable value the text holds for it,
// clamped into its range, else its default. Nothing unknown is kept and every value saved again
// is a number.
juce::ValueTree rensad (const juce::XmlElement& xml, Parametrar& parameters)
{
    juce::ValueTree tree (Parametrar::typ());
    for (int i = 0; i < xml.getNumAttributes(); ++i)
    {
        const juce::Identifier name (xml.getAttributeName (i));
        const auto& text = xml.getAttributeValue (i);
        if (name != juce::Identifier ("skala"))
            tree.setProperty (name, text, nullptr);
        else if (const auto v = decimal (text))
            tree.setProperty (name, *v, nullptr);
    }
    auto add = [&tree] (const juce::String& id, double value) {
        juce::ValueTree entry ("PARAM");
        entry.setProperty ("id", id, nullptr);
        entry.setProperty ("value", value, nullptr);
        tree.appendChild (entry, nullptr);
    };
    std::vector<bool> done ((size_t) parameters.processor.getParameters().size());
    for (const auto* child : xml.getChildIterator())
    {
        if (child->getTagName() != "PARAM") // the framework's tag test ignores case
            continue;
        const auto id = child->getStringAttribute ("id");
        const auto* param = parameters.getParameter (id);
        const auto v = decimal (child->getStringAttribute ("value"));
        if (param == nullptr || done[(size_t) param->getParameterIndex()] || ! v)
            continue;
        done[(size_t) param->getParameterIndex()] = true;
        const auto& range = param->getNormalisableRange();
        add (id, juce::jlimit ((double) range.start, (double) range.end, *v) + 0.0); // + 0.0: no negative zero
    }
    for (auto* p : parameters.processor.getParameters())
        if (const auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
            param != nullptr && ! done[(size_t) p->getParameterIndex()])
            add (param->paramID, param->convertFrom0to1 (param->getDefaultValue()));
    return tree;
}
} // namespace

void TorvoProcessor::setStateInformation (const void* data, int size)
{
    const auto xml = readStateXml (data, size);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("TORVO"))
        return;
    uppgradera (*xml);
    auto tree = rensad (*xml, parameters);
    const auto skriv = skrivning();

    // Unreadable means no program chosen.
    const auto program = decimal (tree.getProperty ("presetIndex").toString()).value_or (-1.0);
    currentProgram.exchange ((int) juce::jlimit (-1.0, (double) (getNumPrograms() - 1), program));
    for (int i = 0; i < 8; ++i)
        readMemory (minne (i), tree.getProperty ("memory" + juce::String (i)).toString());

    const auto map = items (tree.getProperty ("ccMapping").toString());
    const auto withIds = items (tree.getProperty ("ccMappingId").toString());
    for (int c = 0; c < 128; ++c)
        inlarning.karta[(size_t) c].exchange (
            map.size() == 128 ? learned (map[c], withIds.size() == 128 ? withIds[c] : juce::String(), parameters) : -1);

    parameters.replaceState (tree);
    // The tree leaves a parameter alone when its stale value rounds to the saved one (an
    // on/off at 0.53 counts as on), and a host shows the raw value it last sent until told
    // otherwise: set and announce every one.
    for (int i = 0; i < torvo::kParamAntal; ++i)
    {
        const auto param = torvo::Param (i);
        const auto& ranged = *static_cast<juce::RangedAudioParameter*> (getParameters()[i]);
        const auto fallback = ranged.convertFrom0to1 (ranged.getDefaultValue());
        const auto plain =
            (float) tree.getChildWithProperty ("id", torvo::paramId (param)).getProperty ("value", fallback);
        skrivParam (param, std::isfinite (plain) ? plain : fallback);
    }
    begaran.omstart.exchange (true);
    andrad.store (tree.getProperty ("andrad").toString() == "1");
}
