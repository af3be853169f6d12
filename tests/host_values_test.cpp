// What a host may send as a parameter's value, through the call every host's change and every
// restored state ends in (LV2 patch:Set, a VST3 edit or automation point, the parameter tree's
// state): a value that is no number leaves the parameter as it was, one out of range is clamped,
// and nothing that is no number reaches the block or a saved state.
#include "host.h"

#include <gtest/gtest.h>

#include <limits>

TEST (HostValues, NoNumberLeavesAParameterAsItWasAndTheRestIsClamped)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* id; // one of each kind: a float, an integer, an on/off, a choice
        float given, normalised;
    };
    const Case cases[] = {
        { "duty", kNan, 0.3f },   { "duty", kInf, 0.3f },   { "duty", -kInf, 0.3f }, { "duty", 1.7f, 1.0f },
        { "duty", -2.0f, 0.0f },  { "ccA", kNan, 0.3f },    { "ccA", -kInf, 0.3f },  { "ccA", 9.0f, 1.0f },
        { "range5", kNan, 1.0f }, { "range5", kInf, 1.0f }, { "mode", kNan, 0.4f },  { "mode", -7.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        test::Host h;
        auto* p = h.proc.parameters.getParameter (c.id);
        // Where the parameter stands before: on a legal value near 0.3.
        p->setValueNotifyingHost (p->convertTo0to1 (p->convertFrom0to1 (0.3f)));
        const float before = p->getValue();
        p->setValueNotifyingHost (c.given);
        const float expected = std::isfinite (c.given) ? p->convertTo0to1 (p->convertFrom0to1 (c.normalised)) : before;
        EXPECT_FLOAT_EQ (p->getValue(), expected) << c.id << " = " << c.given;
        const float raw = test::plain (h.proc, c.id);
        EXPECT_TRUE (std::isfinite (raw)) << c.id << " = " << c.given;
        EXPECT_FLOAT_EQ (raw, p->convertFrom0to1 (expected)) << c.id << " = " << c.given;
        h.block (64);
        juce::MemoryBlock saved;
        h.proc.getStateInformation (saved);
        EXPECT_FALSE (saved.toString().containsIgnoreCase ("nan") || saved.toString().containsIgnoreCase ("inf\""))
            << c.id << " = " << c.given;
    }
}
