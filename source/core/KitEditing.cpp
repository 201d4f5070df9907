// SPDX-License-Identifier: GPL-3.0-or-later
// The processor's kit edits: every change to the kit is a function applied to a fresh copy, with an
// optional undo point; loads of sounds are such edits too.
#include "core/Processor.h"

#include "patterns/SlotPatterns.h"
#include "sound/VoiceCatalogue.h"

namespace cwl
{
// The caller must hold kitLock. With no kit, nothing is pushed. Otherwise the oldest entry is
// dropped once the history passes maxUndoEntries, so a full history stays at that size.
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

// The current kit is never changed in place. A copy is edited and installed, so anyone still
// holding the previous shared pointer keeps seeing an unchanged kit. With no kit loaded, the edit
// is dropped.
void Processor::editKit (const std::function<void (Kit&)>& edit, bool withUndo)
{
    const auto base = getKit();
    if (base == nullptr)
        return;

    // The undo point is the kit as it was before this edit. It is pushed even if the edit later
    // turns out to change nothing.
    if (withUndo)
    {
        const juce::ScopedLock lock (kitLock);
        pushUndoLocked();
    }

    auto fresh = std::make_shared<Kit> (*base);
    edit (*fresh);
    installKit (std::move (fresh));
}

// Pops the newest entry under the lock and installs it after the lock is released; an empty
// history returns false and leaves the kit as it is.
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

    // The slices are worked out from the current sample before editKit, and the lambda captures
    // them by reference, which works because editKit calls it before returning.
    const auto slices = sliceSample (*kit->sample);
    const auto pattern = currentPatternSettings();
    editKit ([&] (Kit& k) { adoptSound (k, k.sample, slices, pattern.style, pattern.amount); }, true);
}

void Processor::generateSlot (int slot, uint32_t seed)
{
    const auto pattern = currentPatternSettings();
    editKit ([&] (Kit& k) {
        // The whole pattern set is replaced by the generator's result; the current slices and the
        // other slots are passed in for it to read.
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
    // An index out of range is pulled to the nearest valid voice, so any index past the end loads
    // the last voice.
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
    // On a read error the message is returned, and the kit and undo history are left as they were.
    if (loaded.error.isNotEmpty())
        return loaded.error;

    const auto slices = sliceSample (*loaded.sample);
    const auto pattern = currentPatternSettings();
    editKit ([&] (Kit& k) { adoptSound (k, loaded.sample, slices, pattern.style, pattern.amount); }, true);

    const auto name = file.getFileName();
    // A truncated file reports the 30 s limit instead of the slice count.
    setStatusMessage (loaded.truncated ? name + ": only the first 30 seconds are used."
                                       : name + " loaded: " + juce::String ((int) slices.size()) + " slices.");
    // An empty string means the load succeeded.
    return {};
}
} // namespace cwl
