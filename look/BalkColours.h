/*
 * Gives the look-and-feel, the panel drawing and the knob texts one shared set of opaque ARGB
 * colours; being inline constants, each is a single object however many sources include it.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace BalkColours
{
inline const juce::Colour ground { 0xff201f1b };
inline const juce::Colour panel { 0xff45463e };
inline const juce::Colour raised { 0xff373730 };
inline const juce::Colour line { 0xff716952 };
inline const juce::Colour line2 { 0xffa99471 };
inline const juce::Colour text { 0xfff8eed2 };
inline const juce::Colour muted { 0xffe3d6ba };
inline const juce::Colour sodium { 0xffefba68 };
inline const juce::Colour sodiumDk { 0xffb98343 };
inline const juce::Colour cold { 0xffbcc9ae };
inline const juce::Colour coldDk { 0xff8fa08a };
inline const juce::Colour concrete { 0xffd08e58 };
} // namespace BalkColours
