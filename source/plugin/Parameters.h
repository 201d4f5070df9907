// SPDX-License-Identifier: GPL-3.0-or-later
// The plugin room (top of the audio side): the processor, its parameters, saved state, kit
// editing and undo, and the host's transport. It may include every pure room below it.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cwl
{
namespace ParamIDs
{
    extern const juce::String slot;
    extern const juce::String style;
    extern const juce::String amount;
    extern const juce::String sliceMode;
    extern const juce::String sensitivity;
    extern const juce::String grid;
    extern const juce::String rate;
    extern const juce::String swing;
    extern const juce::String pitch;
    extern const juce::String tone;
    extern const juce::String mono;
    extern const juce::String keys;
    extern const juce::String pattern;
    extern const juce::String delayOn;
    extern const juce::String delayTime;
    extern const juce::String delayFeedback;
    extern const juce::String delayMix;
    extern const juce::String pingpong;
    extern const juce::String reverbOn;
    extern const juce::String reverbSize;
    extern const juce::String reverbMix;
    extern const juce::String volume;
    extern const juce::String bpm;
    extern const juce::String pitchMode;
} // namespace ParamIDs

// The host-visible parameters, in the order the host sees them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Parameters that older versions did not have. A saved state holds one only when it is off its
// default, so a project that never touched it saves back exactly as an older version wrote it;
// a state without it loads the default, which is the older versions' behaviour.
bool isParameterAddedLater (const juce::String& parameterID);

// Value texts shared by the parameters and the controls that show them.
namespace ParamText
{
    juce::String percent (float v);
    juce::String semitones (float v);
    juce::String frequency (float v);
    juce::String decibels (float v);
    juce::String tempo (float v);
} // namespace ParamText

// Note values of the delay-time choices, in quarter notes.
inline constexpr double delayTimeQuarters[] = { 0.25, 0.5, 0.75, 1.0, 1.5, 2.0 };
} // namespace cwl
