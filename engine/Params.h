#pragma once

#include "engine/DeepNamn.h"

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace torvo
{
constexpr int kStegAntal = 12;
constexpr int kDeepAntal = 181;
static_assert (djup::antal == kDeepAntal);
constexpr int kParamAntal = 320;

// One deep setting as the DEEP view and the parameter list describe it.
struct DeepSpec
{
    const char* sv;
    const char* en;
    int min;
    int max;
    int def;
    const char* choices; // '|'-separated English names, or nullptr
};

DeepSpec spec (int m);

// The eight per-step parameters, in host order.
struct StegParam
{
    const char* prefix;
    const char* name;
    const char* suffix;
};
extern const StegParam kStegParam[8];

juce::String deepId (int m);
juce::String stegId (const char* prefix, int step1);

// The texts before, the number, the text after: one allocation, where adding Strings makes
// one for each part.
juce::String medTal (std::initializer_list<const char*> fore, int n, const char* efter = "");
} // namespace torvo
