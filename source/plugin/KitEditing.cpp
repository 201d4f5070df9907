// SPDX-License-Identifier: GPL-3.0-or-later
// The processor's kit edits: every change to the kit is a function applied to a fresh copy, with an
// optional undo point; loads of sounds are such edits too.
#include "plugin/Processor.h"

#include "patterns/SlotPatterns.h"
#include "sound/VoiceCatalogue.h"

namespace cwl
{
void Processor::pushUndoLocked (std::shared_ptr<Kit> kit)
{
    if (kit == nullptr)
        return;
    undoHistory.push_back (std::move (kit));
    if ((int) undoHistory.size() > maxUndoEntries)
        undoHistory.erase (undoHistory.begin());
}

void Processor::forgetRedoLocked()
{
    redoHistory.clear();
    markedUndo = nullptr;
}

void Processor::pushUndo()
{
    const juce::ScopedLock lock (kitLock);
    markedUndo = currentKit;
}

bool Processor::editKit (const std::function<void (Kit&)>& edit, bool withUndo)
{
    // The edit runs outside the lock, and the host may restore a state on its own thread in the
    // meantime. The result is installed only over the kit it was made from; otherwise the edit is
    // made again on the kit that is current now, so that neither the restore nor the edit is lost.
    for (;;)
    {
        const auto base = getKit();
        if (base == nullptr)
            return false;

        auto fresh = std::make_shared<Kit> (*base);
        edit (*fresh);
        if (sameKitContent (*fresh, *base))
            return false;

        const auto installed = installOver (base, std::move (fresh), [&] {
            if (withUndo)
                pushUndoLocked (base);
            else if (markedUndo != nullptr)
                pushUndoLocked (markedUndo);
            forgetRedoLocked();
        });
        if (installed != nullptr)
            return true;
    }
}

bool Processor::editInGesture (KitGesture& gesture, const std::function<void (Kit&)>& edit)
{
    for (;;)
    {
        const auto current = getKit();
        if (current == nullptr)
            return false;
        // Anything else that changed the kit since the gesture's last change ends the gesture:
        // a new one begins from the kit as it is now.
        if (gesture.last != current)
        {
            gesture.start = current;
            gesture.last = current;
            gesture.undoStored = false;
        }

        auto fresh = std::make_shared<Kit> (*gesture.start);
        edit (*fresh);
        if (sameKitContent (*fresh, *current))
            return false;

        const bool backToStart = sameKitContent (*fresh, *gesture.start);
        bool undoStored = gesture.undoStored;
        const auto installed = installOver (current, backToStart ? gesture.start : std::move (fresh), [&] {
            if (backToStart)
            {
                // The gesture as a whole changed nothing, so it leaves no undo entry.
                if (undoStored && ! undoHistory.empty() && undoHistory.back() == gesture.start)
                    undoHistory.pop_back();
                undoStored = false;
            }
            else if (! undoStored)
            {
                pushUndoLocked (gesture.start);
                undoStored = true;
            }
            forgetRedoLocked();
        });
        if (installed != nullptr)
        {
            gesture.last = installed;
            gesture.undoStored = undoStored;
            return true;
        }
    }
}

bool Processor::undo()
{
    // Installing may take long (a resampled copy is made first) and a restore may come in
    // meanwhile: the undo then applies to the restored kit's history, which is empty.
    for (;;)
    {
        std::shared_ptr<Kit> from, previous;
        {
            const juce::ScopedLock lock (kitLock);
            if (undoHistory.empty())
                return false;
            previous = undoHistory.back();
            from = currentKit;
        }
        const auto installed = installOver (from, previous, [&] {
            undoHistory.pop_back();
            redoHistory.push_back (from);
            if ((int) redoHistory.size() > maxUndoEntries)
                redoHistory.erase (redoHistory.begin());
            markedUndo = nullptr;
        });
        if (installed != nullptr)
            return true;
    }
}

bool Processor::canUndo() const
{
    const juce::ScopedLock lock (kitLock);
    return ! undoHistory.empty();
}

bool Processor::redo()
{
    for (;;)
    {
        std::shared_ptr<Kit> from, next;
        {
            const juce::ScopedLock lock (kitLock);
            if (redoHistory.empty())
                return false;
            next = redoHistory.back();
            from = currentKit;
        }
        const auto installed = installOver (from, next, [&] {
            redoHistory.pop_back();
            pushUndoLocked (from);
            markedUndo = nullptr;
        });
        if (installed != nullptr)
            return true;
    }
}

bool Processor::canRedo() const
{
    const juce::ScopedLock lock (kitLock);
    return ! redoHistory.empty();
}

void Processor::resliceKit()
{
    const auto kit = getKit();
    if (kit == nullptr || kit->sample == nullptr)
        return;

    // Sliced inside the edit, so that the slices always come from the sound of the kit they end
    // up in, even when the edit has to be made again on a kit restored meanwhile.
    const auto pattern = currentPatternSettings();
    const auto settings = currentSlicingSettings();
    editKit ([&] (Kit& k) {
        if (k.sample != nullptr)
            adoptSound (k, k.sample, cwl::sliceSample (*k.sample, settings), pattern.style, pattern.amount);
    },
             true);
    const juce::ScopedLock lock (kitLock);
    slicedWith = settings;
}

namespace
{
    // Whether two settings cut a sound the same way: only the method's own setting counts.
    bool sameSlicing (const SlicingSettings& a, const SlicingSettings& b)
    {
        if (a.mode != b.mode)
            return false;
        return a.mode == 0 ? a.sensitivity == b.sensitivity : a.gridIndex == b.gridIndex;
    }
} // namespace

void Processor::resliceForParameters()
{
    // A knob drag or a selector click is bracketed by its gesture; a host's automation often is
    // not, so changes that follow each other closely are one gesture too. Every re-slice of a
    // gesture starts from the kit as it was before it, so slices that vanish on the way take no
    // steps with them for good, and the gesture is one undo step.
    if (slicingPauseEnded.exchange (false))
        slicingGesture.reset();

    const auto settings = currentSlicingSettings();
    const auto pattern = currentPatternSettings();
    editInGesture (slicingGesture, [&] (Kit& k) {
        if (slicingGesture.base() != slicingGestureBase)
        {
            slicingGestureBase = slicingGesture.base();
            const juce::ScopedLock lock (kitLock);
            slicingGestureSettings = slicedWith;
        }
        // Back at the settings the gesture began with: the kit from before it, hand-made slice
        // edges included.
        if (k.sample != nullptr && ! sameSlicing (settings, slicingGestureSettings))
            adoptSound (k, k.sample, cwl::sliceSample (*k.sample, settings), pattern.style, pattern.amount);
    });
    {
        const juce::ScopedLock lock (kitLock);
        slicedWith = settings;
    }

    const auto kit = getKit();
    if (kit == nullptr || kit->sample == nullptr)
        return;
    const auto count = juce::String ((int) kit->slices.size());
    auto text = settings.mode == 0 ? "Sliced at transients: " + count + " slices."
                                   : "Sliced on the grid: " + count + " slices.";
    if (const auto base = slicingGesture.base())
        text += patternLossNote (patternLoss (*base, *kit));
    setStatusMessage (text);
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

void Processor::loadBuiltinVoice (int index, KitGesture* gesture)
{
    const auto& voices = builtinVoices();
    index = juce::jlimit (0, (int) voices.size() - 1, index);
    auto sample = builtinSampleData (index);
    const auto settings = currentSlicingSettings();
    const auto slices = cwl::sliceSample (*sample, settings);
    const auto pattern = currentPatternSettings();
    const auto adopt = [&] (Kit& k) { adoptSound (k, sample, slices, pattern.style, pattern.amount); };

    // The steps lost are counted against the kit from before the gesture, which UNDO gives back.
    std::shared_ptr<const Kit> before = getKit();
    if (gesture != nullptr)
    {
        editInGesture (*gesture, adopt);
        if (gesture->base() != nullptr)
            before = gesture->base();
    }
    else
    {
        editKit (adopt, true);
    }
    {
        const juce::ScopedLock lock (kitLock);
        slicedWith = settings;
    }

    auto text = voices[(size_t) index].description + " (synthesized)";
    if (const auto after = getKit(); before != nullptr && after != nullptr)
        text += patternLossNote (patternLoss (*before, *after));
    setStatusMessage (text);
}

juce::String Processor::loadAudioFile (const juce::File& file)
{
    auto loaded = readAudioFile (file);
    if (loaded.error.isNotEmpty())
        return loaded.error;

    const auto settings = currentSlicingSettings();
    const auto slices = cwl::sliceSample (*loaded.sample, settings);
    const auto pattern = currentPatternSettings();
    const std::shared_ptr<const Kit> before = getKit();
    editKit ([&] (Kit& k) { adoptSound (k, loaded.sample, slices, pattern.style, pattern.amount); }, true);
    {
        const juce::ScopedLock lock (kitLock);
        slicedWith = settings;
    }

    const auto name = file.getFileName();
    auto text = loaded.truncated ? name + ": only the first 30 seconds are used."
                                 : name + " loaded: " + juce::String ((int) slices.size()) + " slices.";
    if (const auto after = getKit(); before != nullptr && after != nullptr)
        text += patternLossNote (patternLoss (*before, *after));
    setStatusMessage (text);
    return {};
}
} // namespace cwl
