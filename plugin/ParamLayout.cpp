#include "plugin/ParamLayout.h"

#include <array>
#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>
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

// Every kind's text and its reading, from the one pair of functions the panel also uses.
template <typename Attr, typename T>
Attr texter (size_t rad, const TextKallor* kallor)
{
    const auto p = Param ((int) rad);
    return Attr()
        .withStringFromValueFunction ([p, kallor] (T v, int) { return vardeText (p, (float) v, kallor->lage()); })
        .withValueFromStringFunction ([p, kallor] (const juce::String& t) {
            const float v = vardeFranText (p, t, kallor->lage()).value_or (kParamTabell[(size_t) nr (p)].def);
            if constexpr (std::is_same_v<T, bool>)
                return v > 0.5f;
            else if constexpr (std::is_same_v<T, int>)
                return juce::roundToInt (v);
            else
                return v;
        });
}

// The framework's parameter with the value the processor reads, in plain units as the framework
// would convert it back from the parameter's own.
template <typename Base, typename T>
struct MedVarde final : Base, RaaVarde
{
    template <typename... A>
    explicit MedVarde (A&&... a) : Base (std::forward<A> (a)...)
    {
        const juce::RangedAudioParameter& p = *this;
        varde.store (p.convertFrom0to1 (p.getDefaultValue()));
    }

    void valueChanged (T) override
    {
        const juce::RangedAudioParameter& p = *this;
        ta (p.convertFrom0to1 (p.getValue()));
    }
};

std::unique_ptr<juce::RangedAudioParameter> parameter (size_t rad, const juce::String& id, const juce::String& namn,
                                                       const TextKallor* kallor)
{
    const ParamPost& p = kParamTabell[rad];
    const juce::ParameterID pid { id, p.version };
    switch (p.slag)
    {
        case Slag::brytare:
            return std::make_unique<MedVarde<juce::AudioParameterBool, bool>> (
                pid, namn, p.def > 0.5f, texter<juce::AudioParameterBoolAttributes, bool> (rad, kallor));
        case Slag::heltal:
            return std::make_unique<MedVarde<juce::AudioParameterInt, int>> (
                pid, namn, (int) p.min, (int) p.max, (int) p.def,
                texter<juce::AudioParameterIntAttributes, int> (rad, kallor));
        case Slag::val:
            return std::make_unique<MedVarde<juce::AudioParameterChoice, int>> (
                pid, namn, lista (rad), (int) p.def, texter<juce::AudioParameterChoiceAttributes, int> (rad, kallor));
        case Slag::flyttal: break;
    }
    return std::make_unique<MedVarde<juce::AudioParameterFloat, float>> (
        pid, namn, juce::NormalisableRange<float> (p.min, p.max, 0.0f, 1.0f), p.def,
        texter<juce::AudioParameterFloatAttributes, float> (rad, kallor));
}
} // namespace

TextLage TextKallor::lage() const
{
    TextLage l;
    if (range5 != nullptr)
        l.range5 = rawBool (range5);
    if (synk != nullptr)
        l.synk = rawBool (synk);
    return l;
}

std::vector<std::unique_ptr<juce::RangedAudioParameter>> layout (const TextKallor* kallor)
{
    // A pointer and a Param fit a std::function's own storage: the texts allocate nothing.
    static const TextKallor standard;
    if (kallor == nullptr)
        kallor = &standard;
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
        l.push_back (parameter (i, paramId (Param ((int) i)), namn[i], kallor));
    return l;
}
} // namespace torvo
