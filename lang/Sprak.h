#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <unordered_map>

namespace sprak
{
struct Ord
{
    const char* sv;
    const char* en;
};

inline constexpr int kOrdAntal = 117;
extern const Ord kOrdlista[kOrdAntal];

// Swedish key (UTF-8 bytes) to its English form.
const std::unordered_map<std::string, const char*>& karta();

bool& lage();
bool& laddat();
// English texts are in force: the choice is settled and it is English.
bool engelska();

juce::String tr (const juce::String& swedish);
// Literals in the sources are UTF-8, which juce::String (const char*) misreads.
juce::String tr (const char* swedishUtf8);
juce::String val (const char* swedish, const char* english);

bool svenskDator();
juce::PropertiesFile::Options installningar();

// Reads the stored choice when the main panel is built; writes nothing.
void starta (const juce::File& fil);
void starta();
// The button's switch; the caller re-applies its texts afterwards.
void vaxla (const juce::File& fil);
void vaxla();

class Knapp : public juce::Button
{
public:
    static constexpr juce::uint32 kTand = 0xffff8a1f;
    static constexpr juce::uint32 kDov = 0xff8b8e91;
    static constexpr juce::uint32 kRam = 0xff34383b;

    Knapp();
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knapp)
};
} // namespace sprak
