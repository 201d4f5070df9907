// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

namespace cwl
{
namespace
{
    // One parameter as a host sees it: its ID, its display name, the text shown at its default
    // value, and whether hosts may automate it.
    struct Expected
    {
        const char* id;
        const char* name;
        const char* defaultText;
        bool automatable;
    };

    // Rows follow the order in which the parameter host lists the parameters. The test compares by
    // index, so adding or reordering a parameter means editing this table at the same position.
    // Only style, amount, slicing, sensitivity and grid are marked not automatable.
    const Expected table[] = {
        { "cwl_slot", "Variation", "A", true },
        { "cwl_style", "Style", "Chopped", false },
        { "cwl_amount", "Subtle / Wild", "40 %", false },
        { "cwl_slice_mode", "Slicing", "Auto", false },
        { "cwl_sensitivity", "Sensitivity", "50 %", false },
        { "cwl_grid", "Grid slices", "8", false },
        { "cwl_rate", "Step rate", "1/16", true },
        { "cwl_swing", "Swing", "0 %", true },
        { "cwl_pitch", "Pitch", "0 st", true },
        { "cwl_tone", "Tone", "Open", true },
        { "cwl_mono", "Mono", "On", true },
        { "cwl_keys", "Keys", "Trigger", true },
        { "cwl_pattern", "Pattern", "On", true },
        { "cwl_delay_on", "Delay", "Off", true },
        { "cwl_delay_time", "Delay time", "1/8D", true },
        { "cwl_delay_feedback", "Delay feedback", "35 %", true },
        { "cwl_delay_mix", "Delay mix", "30 %", true },
        { "cwl_pingpong", "Ping-pong", "On", true },
        { "cwl_reverb_on", "Reverb", "Off", true },
        { "cwl_reverb_size", "Reverb size", "55 %", true },
        { "cwl_reverb_mix", "Reverb mix", "25 %", true },
        { "cwl_volume", "Volume", "-3.0 dB", true },
        { "cwl_bpm", "Tempo", "100 BPM", true },
        { "cwl_pitch_mode", "Pitch mode", "Resample", true },
    };
} // namespace

TEST (Parameters, AppearInTableOrderWithDefaultsAndAutomation)
{
    test::ParameterHost host;
    const auto& params = host.getParameters();
    // Checked before the loop because the loop indexes table by the parameter's position; a longer
    // list would read past the table's 24 rows.
    ASSERT_EQ (params.size(), 24);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = table[i];
        SCOPED_TRACE (e.id);
        // The ID, default-text and version-hint checks need the ranged subclass. A parameter that
        // is not one fails the assertion and ends the test there.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), e.id);
        // A limit of 100 characters is far above every name in the table, so names are compared
        // untruncated.
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getCurrentValueAsText(), e.defaultText);
        EXPECT_EQ (p->isAutomatable(), e.automatable);
        // The one parameter added after the first release says so to hosts that ask.
        EXPECT_EQ (p->getVersionHint(), i < 23 ? 1 : 2);
        // Must agree with the version hint above. Only index 23, cwl_pitch_mode, counts as added
        // later.
        EXPECT_EQ (isParameterAddedLater (e.id), i >= 23);
    }
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (params[23]);
    ASSERT_NE (mode, nullptr);
    // Choice index 0 is "Resample", which is why that is the default text in the table.
    EXPECT_EQ (mode->choices, juce::StringArray ({ "Resample", "Keep length" }));
}

TEST (Parameters, ValueTexts)
{
    test::ParameterHost host;
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { "cwl_tone", 19900.0f, "Open" },  { "cwl_tone", 20000.0f, "Open" },
        { "cwl_tone", 1000.0f, "1.0 kHz" }, { "cwl_tone", 2500.0f, "2.5 kHz" },
        { "cwl_tone", 999.0f, "999 Hz" },   { "cwl_tone", 440.0f, "440 Hz" },
        { "cwl_pitch", 7.0f, "+7 st" },     { "cwl_pitch", 0.0f, "0 st" },
        { "cwl_pitch", -12.0f, "-12 st" },  { "cwl_volume", -3.0f, "-3.0 dB" },
        { "cwl_volume", 6.0f, "6.0 dB" },   { "cwl_bpm", 100.0f, "100 BPM" },
        { "cwl_amount", 40.0f, "40 %" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        auto* p = host.parameters.getParameter (c.id);
        ASSERT_NE (p, nullptr);
        // getText takes a normalised value, so the plain value is converted first. For example,
        // Tone at 19900 Hz already reads "Open", while 999 Hz stays in Hz and 1000 Hz switches to
        // "1.0 kHz".
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 0), c.text);
    }
}

TEST (Parameters, VolumeSnapsToTenthsOfADecibel)
{
    test::ParameterHost host;
    auto* p = host.parameters.getParameter ("cwl_volume");
    // Both -3.04 and -2.96 come back as -3.0, so the volume range snaps to a 0.1 dB step.
    EXPECT_NEAR (p->convertFrom0to1 (p->convertTo0to1 (-3.04f)), -3.0f, 1e-4f);
    EXPECT_NEAR (p->convertFrom0to1 (p->convertTo0to1 (-2.96f)), -3.0f, 1e-4f);
    auto* tone = host.parameters.getParameter ("cwl_tone");
    // A skew below 1 gives the lower frequencies more of the 0..1 travel.
    EXPECT_FLOAT_EQ (tone->getNormalisableRange().skew, 0.25f);
}
} // namespace cwl
