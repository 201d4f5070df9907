// SPDX-License-Identifier: GPL-3.0-or-later
// Saving and restoring the processor's whole state: the parameters plus the kit.
#include "plugin/Processor.h"

#include "plugin/Parameters.h"
#include "plugin/StateBinary.h"
#include "model/StateText.h"
#include "patterns/SlotPatterns.h"

#include <set>

namespace cwl
{
namespace
{
    const juce::Identifier kitTag { "Kit" };
    // The editor window's scale, an attribute of the root element present only when it is not 1.
    const juce::Identifier editorScaleAttribute { "editorScale" };
    const juce::String damagedSoundMessage { "The sound saved in this project could not be read. Soul Ahs is loaded instead." };
} // namespace

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    auto tree = parameters.copyState();
    const auto kit = getKit();

    juce::ValueTree kitTree (kitTag);
    if (kit != nullptr && kit->sample != nullptr)
    {
        const auto& sample = *kit->sample;
        kitTree.setProperty ("builtin", sample.builtinIndex, nullptr);
        kitTree.setProperty ("name", sample.name, nullptr);
        // The audio text is copied into the written state in whole; the XML holds its place.
        if (sample.builtinIndex < 0)
            kitTree.setProperty ("audio", juce::String(), nullptr);
        kitTree.setProperty ("slices", sliceListToText (kit->slices), nullptr);
        for (int i = 0; i < numSlots; ++i)
            kitTree.setProperty ("p" + juce::String (i), patternToText (kit->patterns[(size_t) i]), nullptr);
    }

    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType (kitTag))
            tree.removeChild (i, nullptr);
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (const auto child = tree.getChild (i); child.hasType ("PARAM") && isParameterAddedLater (child["id"].toString()))
            if (auto* p = parameters.getParameter (child["id"].toString());
                p != nullptr && p->convertTo0to1 ((float) child["value"]) == p->getDefaultValue())
                tree.removeChild (i, nullptr);
    tree.appendChild (kitTree, nullptr);

    if (const auto scale = editorScale.load(); scale > 0.0f && std::abs (scale - 1.0f) > 0.001f)
        tree.setProperty (editorScaleAttribute, std::round ((double) scale * 100.0) / 100.0, nullptr);

    if (const auto xml = tree.createXml())
    {
        // A sound loaded moments ago may still have its text in the making: wait for it, never
        // save a project without its sound.
        static const juce::String noAudio;
        const auto& audio = kit != nullptr && kit->sample != nullptr ? kit->sample->encodedAudio.get() : noAudio;
        writeStateBinary (*xml, audio, destData);
    }
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const auto xml = readStateBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    // The window size is no parameter: taken out before the parameters are restored. Absent, the
    // project was saved at 100 %.
    {
        const auto scale = (double) tree.getProperty (editorScaleAttribute, 1.0);
        editorScale.store (std::isfinite (scale) ? juce::jlimit (minEditorScale, maxEditorScale, (float) scale) : 1.0f);
        tree.removeProperty (editorScaleAttribute, nullptr);
    }
    const auto kitTree = tree.getChildWithName (kitTag);
    if (kitTree.isValid())
        tree.removeChild (kitTree, nullptr);

    // The parameters exactly as they will be held: one element per parameter (the framework binds
    // to the first of an id), with a finite value inside the range (a non-number would reach the
    // audio thread as NaN) and nothing else. The framework does not write back what it corrects,
    // so a damaged project would otherwise change from one save to the next.
    std::set<juce::String> seenIds;
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        if (! child.hasType ("PARAM"))
            continue;
        const auto id = child.getProperty ("id").toString();
        auto* p = parameters.getParameter (id);
        if (p == nullptr || ! seenIds.insert (id).second)
        {
            tree.removeChild (i--, nullptr);
            continue;
        }
        const auto& range = p->getNormalisableRange();
        auto value = child.getProperty ("value");
        const auto number = (double) value;
        if (! child.hasProperty ("value") || ! std::isfinite (number))
            value = p->convertFrom0to1 (p->getDefaultValue());
        else if (number < range.start || number > range.end)
            value = juce::jlimit ((double) range.start, (double) range.end, number);
        juce::ValueTree clean ("PARAM");
        clean.setProperty ("id", id, nullptr);
        clean.setProperty ("value", value, nullptr);
        tree.removeChild (i, nullptr);
        tree.addChild (clean, i, nullptr);
    }
    for (auto* param : getParameters())
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (param); p != nullptr && seenIds.count (p->getParameterID()) == 0)
            tree.appendChild (juce::ValueTree ("PARAM", { { "id", p->getParameterID() }, { "value", p->convertFrom0to1 (p->getDefaultValue()) } }), nullptr);

    restoringState.store (true);
    parameters.replaceState (tree);
    restoringState.store (false);
    reslicePending.store (false);

    if (! kitTree.isValid())
        return;

    const int builtin = kitTree.hasProperty ("builtin") ? (int) kitTree.getProperty ("builtin") : 0;
    juce::String status;
    std::shared_ptr<const SampleData> sound;
    if (builtin >= 0)
    {
        sound = builtinSampleData (builtin);
    }
    else
    {
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        const auto text = kitTree.getProperty ("audio").toString();
        if (decodeAudio (text, audio, rate))
        {
            sound = makeSampleData (std::move (audio), rate, kitTree.getProperty ("name").toString(), -1, text);
        }
        else
        {
            sound = builtinSampleData (0);
            status = damagedSoundMessage;
        }
    }

    auto slices = sliceListFromText (kitTree.getProperty ("slices").toString(), sound->numSamples());
    if (slices.empty())
        slices = sliceSample (*sound);

    auto kit = std::make_shared<Kit>();
    kit->sample = sound;
    kit->slices = slices;
    bool anySet = false;
    for (int i = 0; i < numSlots; ++i)
    {
        auto& pattern = kit->patterns[(size_t) i];
        pattern = patternFromText (kitTree.getProperty ("p" + juce::String (i)).toString());
        clearMissingSlices (pattern, slices);
        anySet = anySet || patternHasSteps (pattern);
    }
    if (! anySet)
    {
        const auto settings = currentPatternSettings();
        kit->patterns = buildSlotPatterns (slices, settings.style, settings.amount, sound->sampleRate);
    }

    // One locked step, so that an edit finishing on the message thread cannot slip an undo point
    // from before the restore into the emptied history.
    installKit (std::move (kit), [&] {
        undoHistory.clear();
        statusMessage = status;
        return true;
    });
}
} // namespace cwl
