#include "engine/Params.h"

#include "engine/ParamTabell.h"

#include <array>
#include <charconv>

namespace torvo
{
const juce::String& paramId (Param p)
{
    static const auto ids = [] {
        std::array<juce::String, kParamAntal> t;
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = juce::String::fromUTF8 (kParamTabell[i].id.text);
        return t;
    }();
    return ids[(size_t) nr (p)];
}

juce::String deepId (int m)
{
    return m >= 0 && m < kDeepAntal ? paramId (deep (m)) : medTal ({ "tv2_" }, m);
}

juce::String medTal (std::initializer_list<const char*> fore, int n, const char* efter)
{
    char text[128];
    char* const slut = text + sizeof text;
    char* p = text;
    auto lagg = [&] (const char* s) {
        while (*s != 0 && p < slut)
            *p++ = *s++;
    };
    for (const char* s : fore)
        lagg (s);
    p = std::to_chars (p, slut, n).ptr;
    lagg (efter);
    return juce::String::fromUTF8 (text, (int) (p - text));
}
} // namespace torvo
