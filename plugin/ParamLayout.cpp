#include "plugin/ParamLayout.h"

#include "engine/ParamTabell.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace torvo
{
namespace
{
// The choices' texts, the same for every instance: made once, and each instance's list only
// counts references to them.
const juce::StringArray& lista (size_t rad)
{
    static const auto listor = [] {
        std::array<juce::StringArray, kParamAntal> t;
        for (size_t i = 0; i < t.size(); ++i)
            for (int k = 0; k < kParamTabell[i].val.antal; ++k)
                t[i].add (juce::String::fromUTF8 (kParamTabell[i].val.en[k]));
        return t;
    }();
    return listor[rad];
}

juce::AudioParameterFloatAttributes textAv (Text text)
{
    juce::AudioParameterFloatAttributes attr;
    if (text == Text::percent)
        return attr.withStringFromValueFunction ([] (float v, int) {
            return juce::String ((int) std::nearbyint (v * 100.0f)); // ties to even
        });
    if (text == Text::factor)
        return attr.withStringFromValueFunction (
            [] (float v, int) { return juce::String (std::pow (2.0f, (v - 0.5f) * 2.0f), 2) + "x"; });
    return attr;
}

std::unique_ptr<juce::RangedAudioParameter> parameter (size_t rad, const juce::String& id, const juce::String& namn)
{
    const ParamPost& p = kParamTabell[rad];
    const juce::ParameterID pid { id, p.version };
    switch (p.slag)
    {
        case Slag::brytare: return std::make_unique<juce::AudioParameterBool> (pid, namn, p.def > 0.5f);
        case Slag::heltal:
            return std::make_unique<juce::AudioParameterInt> (pid, namn, (int) p.min, (int) p.max, (int) p.def);
        case Slag::val: return std::make_unique<juce::AudioParameterChoice> (pid, namn, lista (rad), (int) p.def);
        case Slag::flyttal: break;
    }
    return std::make_unique<juce::AudioParameterFloat> (pid, namn,
                                                        juce::NormalisableRange<float> (p.min, p.max, 0.0f, 1.0f),
                                                        p.def, textAv (p.text));
}
} // namespace

std::vector<std::unique_ptr<juce::RangedAudioParameter>> layout()
{
    // The names are the same for every instance: made once.
    static const auto namn = [] {
        std::array<juce::String, kParamAntal> t;
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = juce::String::fromUTF8 (kParamTabell[i].namn.text);
        return t;
    }();
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> l;
    l.reserve (kParamAntal);
    for (size_t i = 0; i < kParamTabell.size(); ++i)
        l.push_back (parameter (i, paramId (Param ((int) i)), namn[i]));
    return l;
}
} // namespace torvo
