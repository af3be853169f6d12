#pragma once

#include <juce_core/juce_core.h>

namespace torvo
{
// A saved state on disk (a bank file, or one handed to the render tool) is smaller than this.
constexpr juce::int64 kStorstaState = 4000000;

// Reads a regular file (links followed) that holds fewer than limit bytes. Anything else
// gives false and an empty block without waiting: a missing file, a folder, a FIFO, a
// device, or a file that reads limit bytes or more, whatever size it reports.
bool lasFil (const juce::File& file, juce::int64 limit, juce::MemoryBlock& data);
} // namespace torvo
