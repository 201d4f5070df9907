// SPDX-License-Identifier: GPL-3.0-or-later
// The processor's kit edits: every change to the kit is a function applied to a fresh copy, with an
// optional undo point; loads of sounds are such edits too.
#include "plugin/Processor.h"

#include "patterns/SlotPatterns.h"
#include "sound/VoiceCatalogue.h"

namespace cwl
{
void Processor::pushUndoLocked()
{
    if (currentKit == nullptr)
        return;
    undoHistory.push_back (currentKit);
    if ((int) undoHistory.size() > maxUndoEntries)
        undoHistory.erase (undoHistory.begin());
}

void Processor::pushUndo()
{
    const juce::ScopedLock lock (kitLock);
    pushUndoLocked();
}

void Processor::editKit (const std::function<void (Kit&)>& edit, bool withUndo)
{
    // The edit runs outside the lock, and the host may restore a state on its own thread in the
    // meantime. The result is installed only over the kit it was made from; otherwise the edit is
    // made again on the kit that is current now, so that neither the restore nor the edit is lost.
    for (;;)
    {
        const auto base = getKit();
        if (base == nullptr)
            return;

        auto fresh = std::make_shared<Kit> (*base);
        edit (*fresh);
        const bool installed = installKit (std::move (fresh), [&] {
            if (currentKit != base)
                return false;
            if (withUndo)
                pushUndoLocked();
            return true;
        });
        if (installed)
            return;
    }
}

bool Processor::undo()
{
    std::shared_ptr<Kit> previous;
    {
        const juce::ScopedLock lock (kitLock);
        if (undoHistory.empty())
            return false;
        previous = std::move (undoHistory.back());
        undoHistory.pop_back();
    }
    installKit (std::move (previous));
    return true;
}

bool Processor::canUndo() const
{
    const juce::ScopedLock lock (kitLock);
    return ! undoHistory.empty();
}

void Processor::resliceKit()
{
    const auto kit = getKit();
    if (kit == nullptr || kit->sample == nullptr)
        return;

    // Sliced inside the edit, so that the slices always come from the sound of the kit they end
    // up in, even when the edit has to be made again on a kit restored meanwhile.
    const auto pattern = currentPatternSettings();
    editKit ([&] (Kit& k) {
        if (k.sample != nullptr)
            adoptSound (k, k.sample, sliceSample (*k.sample), pattern.style, pattern.amount);
    },
             true);
}

void Processor::generateSlot (int slot, uint32_t seed)
{
    const auto pattern = currentPatternSettings();
    editKit ([&] (Kit& k) {
        k.patterns = generatedSlotPatterns (k.slices, k.patterns, slot, pattern.style, pattern.amount, seed, patternSampleRate (k));
    },
             true);
}

void Processor::varySlot (int slot, uint32_t seed)
{
    const auto pattern = currentPatternSettings();
    editKit ([&] (Kit& k) {
        k.patterns = variedSlotPatterns (k.slices, k.patterns, slot, pattern.style, pattern.amount, seed, patternSampleRate (k));
    },
             true);
}

void Processor::fillFromSlot (int slot, uint32_t seed)
{
    const auto pattern = currentPatternSettings();
    editKit ([&] (Kit& k) {
        k.patterns = filledSlotPatterns (k.slices, k.patterns, slot, pattern.style, pattern.amount, seed, patternSampleRate (k));
    },
             true);
}

//==============================================================================
std::vector<Slice> Processor::sliceSample (const SampleData& sample) const
{
    return cwl::sliceSample (sample, currentSlicingSettings());
}

void Processor::loadBuiltinVoice (int index)
{
    const auto& voices = builtinVoices();
    index = juce::jlimit (0, (int) voices.size() - 1, index);
    auto sample = builtinSampleData (index);
    const auto slices = sliceSample (*sample);
    const auto pattern = currentPatternSettings();
    editKit ([&] (Kit& k) { adoptSound (k, sample, slices, pattern.style, pattern.amount); }, true);
    setStatusMessage (voices[(size_t) index].description + " (synthesized)");
}

juce::String Processor::loadAudioFile (const juce::File& file)
{
    auto loaded = readAudioFile (file);
    if (loaded.error.isNotEmpty())
        return loaded.error;

    const auto slices = sliceSample (*loaded.sample);
    const auto pattern = currentPatternSettings();
    editKit ([&] (Kit& k) { adoptSound (k, loaded.sample, slices, pattern.style, pattern.amount); }, true);

    const auto name = file.getFileName();
    setStatusMessage (loaded.truncated ? name + ": only the first 30 seconds are used."
                                       : name + " loaded: " + juce::String ((int) slices.size()) + " slices.");
    return {};
}
} // namespace cwl
