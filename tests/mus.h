#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace test
{
// A mouse event on c at `at`, pressed at `down`, as the framework would deliver it.
inline juce::MouseEvent musHandelse (juce::Component& c, juce::Point<float> at, juce::Point<float> down,
                                     juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             at,
             mods,
             juce::MouseInputSource::defaultPressure,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &c,
             &c,
             now,
             down,
             now,
             clicks,
             at != down };
}
} // namespace test
