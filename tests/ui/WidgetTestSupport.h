// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plugin/Processor.h"
#include "sound/SampleAnalyzer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace cwl::test
{
// A mouse event as JUCE would deliver it to c, from the main mouse source.
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position,
                                    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                    int clicks = 1, std::optional<juce::Point<float>> downAt = {})
{
    const auto now = juce::Time::getCurrentTime();
    const auto down = downAt.value_or (position);
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, now, down, now, clicks, position != down };
}

inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys altClick { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };

// A one-channel sine of numSamples at 48 kHz named "Test Tone", louder towards its end; each
// 48-sample column of the waveform spans nearly the full swing both ways.
inline std::shared_ptr<const SampleData> testSound (int numSamples)
{
    auto sample = std::make_shared<SampleData>();
    sample->sampleRate = 48000.0;
    sample->name = "Test Tone";
    sample->audio.setSize (1, numSamples);
    sample->mono.resize ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = (float) (0.1 + 0.8 * i / juce::jmax (numSamples, 1)) * std::sin (1.3f * (float) i);
        sample->audio.setSample (0, i, v);
        sample->mono[(size_t) i] = v;
    }
    sample->analysis = LazyAnalysis (analyzeSample (sample->mono, sample->sampleRate));
    return sample;
}

// Replaces the processor's kit with the test sound and these slices, without an undo point.
inline void installTestKit (Processor& p, int numSamples, std::vector<Slice> slices)
{
    auto kit = std::make_shared<Kit>();
    kit->sample = testSound (numSamples);
    kit->slices = std::move (slices);
    p.installKit (std::move (kit));
}

// Empties the undo history and tells how many entries it held.
inline int drainUndo (Processor& p)
{
    int n = 0;
    while (p.undo())
        ++n;
    return n;
}

struct MenuEntry
{
    int id = 0;
    juce::String text;
    bool enabled = false, ticked = false;
    const juce::PopupMenu* subMenu = nullptr;
};

// The items of a menu in order, separators left out. The menu must outlive the result.
inline std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            continue;
        entries.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.subMenu.get() });
    }
    return entries;
}

inline MenuEntry entryNamed (const juce::PopupMenu& menu, const juce::String& text)
{
    for (const auto& e : entriesOf (menu))
        if (e.text == text)
            return e;
    return {};
}

inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}
} // namespace cwl::test
