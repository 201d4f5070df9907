// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/Parameters.h"

namespace cwl
{
namespace ParamIDs
{
    // Each string is the ID a parameter is registered under below, and Processor looks up each raw
    // value by it, so renaming one changes the key that host automation and saved states are
    // matched on.
    const juce::String slot { "cwl_slot" };
    const juce::String style { "cwl_style" };
    const juce::String amount { "cwl_amount" };
    const juce::String sliceMode { "cwl_slice_mode" };
    const juce::String sensitivity { "cwl_sensitivity" };
    const juce::String grid { "cwl_grid" };
    const juce::String rate { "cwl_rate" };
    const juce::String swing { "cwl_swing" };
    const juce::String pitch { "cwl_pitch" };
    const juce::String tone { "cwl_tone" };
    const juce::String mono { "cwl_mono" };
    const juce::String keys { "cwl_keys" };
    const juce::String pattern { "cwl_pattern" };
    const juce::String delayOn { "cwl_delay_on" };
    const juce::String delayTime { "cwl_delay_time" };
    const juce::String delayFeedback { "cwl_delay_feedback" };
    const juce::String delayMix { "cwl_delay_mix" };
    const juce::String pingpong { "cwl_pingpong" };
    const juce::String reverbOn { "cwl_reverb_on" };
    const juce::String reverbSize { "cwl_reverb_size" };
    const juce::String reverbMix { "cwl_reverb_mix" };
    const juce::String volume { "cwl_volume" };
    const juce::String bpm { "cwl_bpm" };
    const juce::String pitchMode { "cwl_pitch_mode" };
} // namespace ParamIDs

namespace ParamText
{
    // Rounds to the nearest whole number, so 40.4 reads "40 %".
    juce::String percent (float v) { return juce::String (juce::roundToInt (v)) + " %"; }

    juce::String semitones (float v)
    {
        // Only positive values get a sign added; negatives carry their own minus. So 7 reads "+7
        // st", -3 reads "-3 st" and 0 reads "0 st".
        const auto n = juce::roundToInt (v);
        return (n > 0 ? "+" + juce::String (n) : juce::String (n)) + " st";
    }

    juce::String frequency (float v)
    {
        // The top of Tone's range, 19900 to the maximum of 20000, reads "Open". From 1000 up the
        // value is shown in kHz with one decimal, so 2500 reads "2.5 kHz"; below that it is
        // rounded Hz, so 440.4 reads "440 Hz".
        if (v >= 19900.0f)
            return "Open";
        if (v >= 1000.0f)
            return juce::String (v / 1000.0f, 1) + " kHz";
        return juce::String (juce::roundToInt (v)) + " Hz";
    }

    // Always one decimal, so the Volume default of -3 reads "-3.0 dB".
    juce::String decibels (float v) { return juce::String (v, 1) + " dB"; }

    juce::String tempo (float v) { return juce::String (juce::roundToInt (v)) + " BPM"; }
} // namespace ParamText

namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using TextFn = juce::String (*) (float);

    // Parameters added after the first release carry a higher version hint, as the framework asks
    // of added parameters, so hosts that order parameters by it keep the old ones where they were.
    juce::ParameterID pid (const juce::String& id, int versionHint = 1) { return { id, versionHint }; }

    // A versionHint above 1 marks a parameter added after the first release; only pitchMode passes
    // one.
    void addChoice (Layout& layout, const juce::String& id, const juce::String& name,
                    const juce::StringArray& choices, int defaultIndex, bool automatable = true,
                    int versionHint = 1)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (
            pid (id, versionHint), name, choices, defaultIndex,
            juce::AudioParameterChoiceAttributes().withAutomatable (automatable)));
    }

    void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
                   juce::NormalisableRange<float> range, float defaultValue, TextFn text,
                   bool automatable = true)
    {
        // The text function is copied into the lambda. The lambda ignores the maximum-length
        // argument, so hosts get the full text.
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            pid (id), name, range, defaultValue,
            juce::AudioParameterFloatAttributes()
                .withAutomatable (automatable)
                .withStringFromValueFunction ([text] (float v, int) { return text (v); })));
    }

    void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool defaultValue)
    {
        // Bools take the default attributes, so each one is automatable and carries version hint
        // 1.
        layout.add (std::make_unique<juce::AudioParameterBool> (pid (id), name, defaultValue));
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Range = juce::NormalisableRange<float>;
    Layout layout;

    // The order of these calls is the order the host sees. New parameters go at the end, as
    // pitchMode does, so existing indices stay put.
    addChoice (layout, ParamIDs::slot, "Variation", { "A", "B", "C", "D", "E", "F", "G", "H" }, 0);
    // Style, amount, slicing, sensitivity and grid pass false and so are not automatable.
    // Processor listens to the three slicing parameters to reslice the kit and group their changes
    // into undo steps.
    addChoice (layout, ParamIDs::style, "Style", { "Chopped", "Rhythmic", "Stutter", "Sparse", "Glitch" }, 0, false);
    addFloat (layout, ParamIDs::amount, "Subtle / Wild", Range (0.0f, 100.0f, 1.0f, 1.0f), 40.0f, ParamText::percent, false);
    addChoice (layout, ParamIDs::sliceMode, "Slicing", { "Auto", "Grid" }, 0, false);
    addFloat (layout, ParamIDs::sensitivity, "Sensitivity", Range (0.0f, 100.0f, 1.0f, 1.0f), 50.0f, ParamText::percent, false);
    addChoice (layout, ParamIDs::grid, "Grid slices", { "4", "8", "12", "16" }, 1, false);
    addChoice (layout, ParamIDs::rate, "Step rate", { "1/8", "1/16", "1/32" }, 1);
    addFloat (layout, ParamIDs::swing, "Swing", Range (0.0f, 100.0f, 1.0f, 1.0f), 0.0f, ParamText::percent);
    addFloat (layout, ParamIDs::pitch, "Pitch", Range (-12.0f, 12.0f, 1.0f, 1.0f), 0.0f, ParamText::semitones);
    // A skew of 0.25 gives more of the control's travel to low frequencies. The default is the
    // range maximum, which shows as "Open".
    addFloat (layout, ParamIDs::tone, "Tone", Range (200.0f, 20000.0f, 1.0f, 0.25f), 20000.0f, ParamText::frequency);
    addBool (layout, ParamIDs::mono, "Mono", true);
    addChoice (layout, ParamIDs::keys, "Keys", { "Trigger", "Gate" }, 0);
    addBool (layout, ParamIDs::pattern, "Pattern", true);
    addBool (layout, ParamIDs::delayOn, "Delay", false);
    // The choice order must match delayTimeQuarters. The default index 2 is "1/8D", which that
    // table gives as 0.75 quarter notes.
    addChoice (layout, ParamIDs::delayTime, "Delay time", { "1/16", "1/8", "1/8D", "1/4", "1/4D", "1/2" }, 2);
    // Feedback stops at 90 %, below full feedback.
    addFloat (layout, ParamIDs::delayFeedback, "Delay feedback", Range (0.0f, 90.0f, 1.0f, 1.0f), 35.0f, ParamText::percent);
    addFloat (layout, ParamIDs::delayMix, "Delay mix", Range (0.0f, 100.0f, 1.0f, 1.0f), 30.0f, ParamText::percent);
    addBool (layout, ParamIDs::pingpong, "Ping-pong", true);
    addBool (layout, ParamIDs::reverbOn, "Reverb", false);
    addFloat (layout, ParamIDs::reverbSize, "Reverb size", Range (0.0f, 100.0f, 1.0f, 1.0f), 55.0f, ParamText::percent);
    addFloat (layout, ParamIDs::reverbMix, "Reverb mix", Range (0.0f, 100.0f, 1.0f, 1.0f), 25.0f, ParamText::percent);
    // Unlike the other ranges, Volume moves in 0.1 dB steps.
    addFloat (layout, ParamIDs::volume, "Volume", Range (-24.0f, 6.0f, 0.1f, 1.0f), -3.0f, ParamText::decibels);
    addFloat (layout, ParamIDs::bpm, "Tempo", Range (60.0f, 180.0f, 1.0f, 1.0f), 100.0f, ParamText::tempo);
    // Last, so that hosts' automation of the parameters above keeps its indices.
    addChoice (layout, ParamIDs::pitchMode, "Pitch mode", { "Resample", "Keep length" }, 0, true, 2);

    return layout;
}

// This must name every parameter added with a version hint above 1, which is currently pitchMode
// alone.
bool isParameterAddedLater (const juce::String& parameterID) { return parameterID == ParamIDs::pitchMode; }
} // namespace cwl
