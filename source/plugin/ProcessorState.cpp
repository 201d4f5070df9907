// SPDX-License-Identifier: GPL-3.0-or-later
// Saving and restoring the processor's whole state: the parameters plus the kit.
#include "plugin/Processor.h"

#include "plugin/Parameters.h"
#include "plugin/StateBinary.h"
#include "model/StateText.h"
#include "patterns/SlotPatterns.h"

#include <cmath>
#include <limits>
#include <set>

namespace cwl
{
namespace
{
    const juce::Identifier kitTag { "Kit" };
    // The editor window's scale, an attribute of the root element present only when it is not 1.
    const juce::Identifier editorScaleAttribute { "editorScale" };
    const juce::Identifier paramTag { "PARAM" };
    const juce::String damagedSoundMessage { "The sound saved in this project could not be read. Soul Ahs is loaded instead." };

    // A parameter's value as the tree will hold it: the value the parameter takes (clamped into its
    // range and snapped to its steps, or the default when there is no number), which the framework
    // would otherwise write back only when it differs from the value held before the restore, so
    // that the same project could save differently in two instances. The saved text itself is
    // kept when it reads as exactly that value, so that a project saves back unchanged. It is read
    // with the state's checked reader and kept only when it is plain, as the framework's own
    // reader (which the parameters use on it) is not safe on every text.
    juce::var checkedValue (const juce::RangedAudioParameter& p, const juce::XmlElement& param)
    {
        const auto& range = p.getNormalisableRange();
        const auto text = param.getStringAttribute ("value");
        bool plain = false;
        const double number = param.hasAttribute ("value") ? readStateNumber (text, &plain)
                                                            : std::numeric_limits<double>::quiet_NaN();
        if (! std::isfinite (number))
            return p.convertFrom0to1 (p.getDefaultValue());
        const auto inRange = (float) juce::jlimit ((double) range.start, (double) range.end, number);
        const auto held = p.convertFrom0to1 (p.convertTo0to1 (inRange));
        if (plain && (float) number == held)
            return text;
        return (double) held;
    }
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
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType().toString()))
        return;

    // The tree is built from exactly what this plug-in writes: one element per parameter with its
    // id and value, and the first Kit element. Everything else (attributes of the root, foreign
    // elements and attributes, text) is dropped before the framework's tree sees any of it. Its
    // reader decodes every attribute named "base64:..." on trust in the size the text claims,
    // and whatever were kept would come back in every later save: an `audio` attribute
    // elsewhere would even receive the sound in place of the Kit's.
    juce::ValueTree tree (parameters.state.getType());
    const juce::XmlElement* kitXml = nullptr;

    // The window size is no parameter: an attribute of the root, absent when the project was
    // saved at 100 %.
    {
        const auto scaleText = xml->getStringAttribute (editorScaleAttribute.toString());
        const auto scale = scaleText.isEmpty() ? 1.0 : readStateNumber (scaleText);
        editorScale.store (std::isfinite (scale) ? juce::jlimit (minEditorScale, maxEditorScale, (float) scale) : 1.0f);
    }

    // One element per parameter (the framework binds to the first of an id), with a finite value
    // inside the range (a non-number would reach the audio thread as NaN). The framework does not
    // write back what it corrects, so a damaged project would otherwise change from one save to
    // the next.
    std::set<juce::String> seenIds;
    for (auto* child : xml->getChildIterator())
    {
        if (child->hasTagName (kitTag.toString()))
        {
            if (kitXml == nullptr)
                kitXml = child;
            continue;
        }
        if (! child->hasTagName (paramTag.toString()))
            continue;
        const auto id = child->getStringAttribute ("id");
        auto* p = parameters.getParameter (id);
        if (p == nullptr || ! seenIds.insert (id).second)
            continue;
        tree.appendChild (juce::ValueTree (paramTag, { { "id", id }, { "value", checkedValue (*p, *child) } }), nullptr);
    }
    for (auto* param : getParameters())
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (param); p != nullptr && seenIds.count (p->getParameterID()) == 0)
            tree.appendChild (juce::ValueTree (paramTag, { { "id", p->getParameterID() }, { "value", p->convertFrom0to1 (p->getDefaultValue()) } }), nullptr);

    restoringState.store (true);
    parameters.replaceState (tree);
    restoringState.store (false);
    reslicePending.store (false);

    if (kitXml == nullptr)
        return;
    const auto& kitTree = *kitXml;

    const int builtin = kitTree.hasAttribute ("builtin") ? readStateInteger (kitTree.getStringAttribute ("builtin")) : 0;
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
        bool truncated = false;
        const auto text = kitTree.getStringAttribute ("audio");
        const auto name = kitTree.getStringAttribute ("name");
        if (decodeAudio (text, audio, rate, &truncated))
        {
            // A longer sound than a file may bring is cut as a load cuts it, and saved cut.
            sound = makeSampleData (std::move (audio), rate, name, -1, truncated ? juce::String() : text);
            if (truncated)
                status = name + ": only the first 30 seconds are used.";
        }
        else
        {
            sound = builtinSampleData (0);
            status = damagedSoundMessage;
        }
    }

    auto slices = sliceListFromText (kitTree.getStringAttribute ("slices"), sound->numSamples());
    if (slices.empty())
        slices = sliceSample (*sound);

    auto kit = std::make_shared<Kit>();
    kit->sample = sound;
    kit->slices = slices;
    bool anySet = false;
    for (int i = 0; i < numSlots; ++i)
    {
        auto& pattern = kit->patterns[(size_t) i];
        pattern = patternFromText (kitTree.getStringAttribute ("p" + juce::String (i)));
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
