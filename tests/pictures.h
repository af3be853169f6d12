#pragma once

#include <juce_graphics/juce_graphics.h>

namespace test
{
// Writes a documentation picture to docs/<folder>/<name> beside the sources; a tree the
// tests cannot find or write only skips it.
inline void savePicture (const juce::Image& img, const char* folder, const juce::String& name)
{
    if (! juce::File::isAbsolutePath (__FILE__))
        return;
    const auto dir = juce::File (__FILE__).getParentDirectory().getSiblingFile ("docs").getChildFile (folder);
    dir.createDirectory();
    const auto file = dir.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (img, out);
}
} // namespace test
