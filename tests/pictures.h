#pragma once

#include <juce_graphics/juce_graphics.h>

namespace test
{
// Writes a documentation picture to <TORVO_PICTURES>/<folder>/<name> (scripts/pictures.sh);
// an ordinary test run leaves the tracked pictures alone.
inline void savePicture (const juce::Image& img, const char* folder, const juce::String& name)
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("TORVO_PICTURES", {});
    if (! juce::File::isAbsolutePath (root))
        return;
    const auto dir = juce::File (root).getChildFile (folder);
    dir.createDirectory();
    const auto file = dir.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (img, out);
}
} // namespace test
