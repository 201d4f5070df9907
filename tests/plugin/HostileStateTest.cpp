// SPDX-License-Identifier: GPL-3.0-or-later
// Saved states are outside input: a project file can be damaged, hand-edited or made to attack the
// reader. Whatever a state holds, a restore throws nothing, is quick and small, and what it leaves
// saves, reopens and saves again unchanged.
#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "model/StateText.h"
#include "support/AllocationCounter.h"
#include "support/SavedState.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace cwl
{
namespace
{
    using test::restore;
    using test::save;
    using test::stateText;
    using test::wrapText;

    std::string inserted (std::string text, const std::string& before, const std::string& what)
    {
        const auto at = text.find (before);
        EXPECT_NE (at, std::string::npos) << before;
        return text.insert (at, what);
    }

    std::string replaced (std::string text, const std::string& what, const std::string& with)
    {
        const auto at = text.find (what);
        EXPECT_NE (at, std::string::npos) << what;
        return text.replace (at, what.size(), with);
    }

    std::string attributeValue (const std::string& text, const std::string& name)
    {
        const auto open = text.find (" " + name + "=\"") + name.size() + 3;
        return text.substr (open, text.find ('"', open) - open);
    }

    // The saved project the cases damage: a user's take, a painted step and a moved knob.
    std::string savedProject()
    {
        test::TempFolder temp;
        const auto file = temp.file ("take.wav");
        EXPECT_TRUE (test::writeWav (file, test::makePhrases (1, 22050, 44100.0, 5000), 44100.0));
        Processor p;
        EXPECT_EQ (p.loadAudioFile (file), "");
        const auto id = p.getKit()->slices.front().id;
        p.editKit ([&] (Kit& k) { k.patterns[0][0] = { id, 0.5f, 0.8f, 7, 3, true }; }, true);
        p.setParameterValue (ParamIDs::swing, 30.0f);
        return stateText (save (p));
    }

    // Twenty minutes of 8 kHz mono in the saved form: within the byte limit of a saved sound.
    std::string twentyMinutesAt8k()
    {
        juce::AudioBuffer<float> audio (1, 20 * 60 * 8000);
        const auto phrase = test::makePhrases (1, 4000, 8000.0, 4000);
        for (int i = 0; i < audio.getNumSamples(); i += 4000)
            audio.copyFrom (0, i, phrase, 0, 0, 4000);
        return encodeAudio (audio, 8000.0).toStdString();
    }

    void expectSameKit (const Kit& a, const Kit& b)
    {
        EXPECT_EQ (a.sample->builtinIndex, b.sample->builtinIndex);
        EXPECT_EQ (a.sample->name, b.sample->name);
        EXPECT_EQ (a.sample->sampleRate, b.sample->sampleRate);
        EXPECT_EQ (a.sample->numSamples(), b.sample->numSamples());
        EXPECT_TRUE (a.sample->encodedAudio.get() == b.sample->encodedAudio.get());
        EXPECT_EQ (a.slices, b.slices);
        for (size_t i = 0; i < a.patterns.size(); ++i)
            EXPECT_EQ (patternToText (a.patterns[i]), patternToText (b.patterns[i])) << "slot " << i;
    }

    float parameter (Processor& p, const juce::String& id) { return p.parameters.getRawParameterValue (id)->load(); }

    double secondsFor (const std::function<void()>& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
} // namespace

TEST (HostileState, RestoresSafelyAndSavesBackTheSameKit)
{
    const auto project = savedProject();
    const auto takeAudio = attributeValue (project, "audio");
    const auto otherAudio = encodeAudio (test::makePhrases (2, 3000, 48000.0, 1000), 48000.0).toStdString();

    struct Case
    {
        const char* name;
        std::string text;
        std::function<void (Processor&)> check; // on the processor the state was restored into
    };
    auto isTheTake = [] (Processor& p) {
        const auto kit = p.getKit();
        EXPECT_EQ (kit->sample->name, "take.wav");
        EXPECT_EQ (kit->sample->numSamples(), 22050);
        EXPECT_EQ (kit->patterns[0][0].pitch, 7);
        EXPECT_EQ (parameter (p, ParamIDs::swing), 30.0f);
        EXPECT_EQ (p.getStatusMessage(), "");
    };
    const Case cases[] = {
        { "base64 attribute with a negative size on the root",
          replaced (project, "<KavoChopwell>", "<KavoChopwell base64:x=\"-1.A\">"), isTheTake },
        { "base64 attribute claiming 300 MB on the root",
          replaced (project, "<KavoChopwell>", "<KavoChopwell base64:x=\"300000000.A\">"), isTheTake },
        { "base64 attributes on a parameter and on the kit",
          replaced (replaced (project, "<Kit ", "<Kit base64:y=\"-1.A\" "), "<PARAM ", "<PARAM base64:value=\"300000000.A\" "),
          isTheTake },
        { "empty audio attribute on the root",
          replaced (project, "<KavoChopwell>", "<KavoChopwell audio=\"\">"), isTheTake },
        { "empty audio attribute on an unknown element before the kit",
          inserted (project, "<Kit ", "<Take audio=\"\"/>"), isTheTake },
        { "foreign element holding another sound in an audio attribute",
          inserted (project, "<Kit ", "<Take name=\"other.wav\" audio=\"" + otherAudio + "\"/>"), isTheTake },
        // Follows a case that left swing at 30: the value the parameter holds is the one written,
        // whatever an instance held before.
        { "a stepped parameter between two of its steps",
          replaced (project, "\"cwl_swing\" value=\"30.0\"", "\"cwl_swing\" value=\"30.4\""), isTheTake },
        { "a saved sound of twenty minutes at 8 kHz",
          replaced (project, takeAudio, twentyMinutesAt8k()),
          [] (Processor& p) {
              EXPECT_EQ (p.getKit()->sample->numSamples(), 30 * 8000);
              EXPECT_EQ (p.getKit()->sample->sampleRate, 8000.0);
              EXPECT_EQ (p.getStatusMessage(), "take.wav: only the first 30 seconds are used.");
          } },
        { "parameter values with exponents past the int range",
          replaced (replaced (project, "\"cwl_swing\" value=\"30.0\"", "\"cwl_swing\" value=\"5e-4294967295\""),
                    "\"cwl_bpm\" value=\"100.0\"", "\"cwl_bpm\" value=\"1e4294967297\""),
          [] (Processor& p) {
              EXPECT_EQ (parameter (p, ParamIDs::swing), 0.0f);  // 5 x 10^-4294967295
              EXPECT_EQ (parameter (p, ParamIDs::bpm), 100.0f); // infinite: the default
          } },
        { "built-in voice index past the int range",
          replaced (replaced (project, " builtin=\"-1\"", " builtin=\"4294967298\""), " audio=\"" + takeAudio + "\"", ""),
          [] (Processor& p) { EXPECT_EQ (p.getKit()->sample, builtinSampleData (6)); } },
    };

    Processor p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto state = wrapText (c.text);
        double seconds = 0.0;
        size_t peakBytes = 0;
        {
            const bool counting = test::allocationCountingAvailable();
            std::unique_ptr<test::PeakHeapUsage> peak (counting ? new test::PeakHeapUsage() : nullptr);
            seconds = secondsFor ([&] { EXPECT_NO_THROW (restore (p, state)); });
            peakBytes = counting ? peak->peakBytes() : 0;
        }
        EXPECT_LT (seconds, 2.0);
        // A 30 s sound at 8 kHz with its copy at the playback rate takes a few megabytes; the largest
        // sound a state may hold (30 s, 192 kHz, stereo) stays under 256 MB.
        EXPECT_LT (peakBytes, (size_t) 64 << 20);
        c.check (p);
        EXPECT_FALSE (p.canUndo());

        // Saved, reopened in a fresh instance and saved again: the same kit and the same bytes.
        juce::MemoryBlock first, second;
        EXPECT_LT (secondsFor ([&] { first = save (p); }), 2.0);
        Processor fresh;
        EXPECT_NO_THROW (restore (fresh, first));
        EXPECT_EQ (fresh.getStatusMessage(), "");
        expectSameKit (*fresh.getKit(), *p.getKit());
        second = save (fresh);
        EXPECT_TRUE (first == second);
        // Nothing the plug-in does not write comes back.
        const auto written = stateText (first);
        EXPECT_EQ (written.find ("base64:"), std::string::npos);
        EXPECT_EQ (written.find ("<Take"), std::string::npos);
        EXPECT_EQ (written.find ("<KavoChopwell>"), written.find ("<KavoChopwell"));
        p.releaseRetiredKits (juce::Time::getMillisecondCounterHiRes() + 1.0e7);
    }
}
} // namespace cwl
