/*
 * Composes the shared map's path through JUCE but creates nothing on disk; Nav::open() makes
 * missing folders and the file.
 */
#include "family/Nav.h"

#include <juce_core/juce_core.h>

namespace sb
{
std::string Nav::defaultPath()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Vinterljus")
        .getChildFile ("Nav")
        .getChildFile ("nav.map")
        .getFullPathName()
        .toStdString();
}
} // namespace sb
