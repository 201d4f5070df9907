// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineTestKit.h"
#include "engine/SoundResampling.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace cwl::test
{
namespace
{
    // A busy kit: 16 slices, every step repeated four times, reversed and pitched hits.
    std::shared_ptr<Kit> crowdedKit()
    {
        // Sixteen slices of 30000 samples each; the left channel advances 0.02 radians per sample
        // and the right 0.03, so the channels differ and reversed reads are not mirror images.
        auto sound = makeSound (16 * 30000, [] (int c, int i) { return (float) std::sin (i * (c == 0 ? 0.02 : 0.03)) * 0.3f; });
        auto kit = makeKit (16, 30000, sound);
        // Every step of every pattern is filled, so whichever slot the engine plays, each step
        // triggers.
        for (int p = 0; p < numSlots; ++p)
            for (int m = 0; m < stepsPerPattern; ++m)
            {
                auto& s = kit->patterns[(size_t) p][(size_t) m];
                // Slice ids cycle through 1..16, offset by pattern; for example, pattern 2, step
                // 15 gives (15 + 2) % 16 + 1 = 2. Each hit repeats four times, and every third
                // step gets a short gate of 0.3.
                s = hit ((m + p) % 16 + 1, 4, m % 3 == 0 ? 0.3f : 1.0f);
                s.reverse = m % 2 == 1;
                // Pitches run -2..2 semitones, so pitched and unpitched reads alternate.
                s.pitch = (m % 5) - 2;
            }
        return kit;
    }

    juce::MidiBuffer busyMidi (int blockLength, int count, bool withAllOff = true)
    {
        juce::MidiBuffer midi;
        for (int i = 0; i < count; ++i)
        {
            // Positions span -100 to blockLength + 99, so some land before or after the block; for
            // example, i = 1 with blockLength 512 gives 7919 % 712 - 100 = -13.
            const int pos = (i * 7919) % (blockLength + 200) - 100; // some outside the block
            // Six message kinds in turn: two pairs of note on/off on different key ranges, a
            // controller, and pitch wheel.
            switch (i % 6)
            {
                case 0: midi.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 16, (juce::uint8) (1 + i % 127)), pos); break;
                case 1: midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (i + 3) % 16), pos); break;
                case 2: midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i % 8, (juce::uint8) 90), pos); break;
                case 3: midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (i + 1) % 8), pos); break;
                case 4:
                    if (withAllOff)
                        midi.addEvent (juce::MidiMessage::controllerEvent (1, i % 2 == 0 ? 123 : 120, 0), pos);
                    break;
                default: midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), pos); break;
            }
        }
        // One SysEx message at offset 3 follows the loop, so every buffer carries a message that
        // is neither a note nor a controller.
        const juce::uint8 sysex[] = { 0x7e, 0x7f, 0x09, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
        midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 3);
        return midi;
    }
} // namespace

TEST (EngineRealtime, RenderNeverAllocates)
{
    // The counter cannot hook allocation under sanitizers, so the test is skipped rather than
    // giving a false result.
    if (! allocationCountingAvailable())
        GTEST_SKIP() << "allocation counting is off under sanitizers";

    auto kit = crowdedKit();
    auto other = crowdedKit(); // a different sound, to switch to mid-run
    // A sound at another rate, first without its resampled copy (the moment after a rate change),
    // then with it arriving while its voices play, then without it again.
    auto foreign = crowdedKit();
    // The sample's rate is changed to 44100 Hz while the engine runs at 48000 Hz, and this kit has
    // no resampled copy.
    std::const_pointer_cast<SampleData> (foreign->sample)->sampleRate = 44100.0;
    auto foreignPlayable = withPlaybackCopy (foreign, 48000.0);
    ASSERT_NE (foreignPlayable->resampled, nullptr);
    const auto midi = busyMidi (512, 90, false);
    // 2000 events overflow the engine's key-event and trigger-event capacities.
    const auto flood = busyMidi (512, 2000); // past 64 key events and 512 trigger events
    // 4096 samples hold the longest block, 2000.
    std::vector<float> left (4096), right (4096);

    PlaybackEngine engine;
    engine.settings = drySettings();
    engine.settings.stepsPerWhole = 32;
    // Prepared for 512-sample blocks; the 2000-sample blocks below exceed this.
    engine.prepare (48000.0, 512);

    std::size_t allocations = 0;
    int maxVoices = 0;
    double ppq = 0.0;
    {
        // Everything is built before the counter exists, so only allocations made during rendering
        // are counted.
        AllocationCounter counter;
        for (int block = 0; block < 600; ++block)
        {
            auto& s = engine.settings;
            // Each setting toggles on its own period: delay every 40 blocks, reverb every 60,
            // ping-pong every 100, tone every 25; mono runs on blocks 151..199 of each 200.
            s.delayOn = (block / 40) % 2 == 1;
            s.reverbOn = (block / 60) % 2 == 1;
            s.pingPong = (block / 100) % 2 == 0;
            s.toneHz = block % 50 < 25 ? 2000.0f : 20000.0f;
            s.monoMode = block % 200 > 150;
            s.keysGate = block % 2 == 0;
            s.swing = (float) (block % 7) / 7.0f;
            // Audition ids reach 17, one past the kit's 16 slices.
            if (block % 9 == 0)
                engine.pendingAudition = block % 17 + 1;

            // Block lengths run 500..512, except every 11th block, which is 2000; block 0 is both
            // long and carries MIDI.
            const int n = block % 11 == 0 ? 2000 : 512 - block % 13; // long blocks are chunked
            // Blocks 301..319 switch to a different sound while voices of the first still play.
            const Kit* k = block > 300 && block < 320 ? other.get() : kit.get();
            if (block >= 400 && block < 520)
                k = block < 430 || block >= 500 ? foreign.get() : foreignPlayable.get();
            // The host flag flips every 150 blocks: off, on, off, on.
            const bool host = (block / 150) % 2 == 1;
            const juce::MidiBuffer* m = block % 10 == 0 ? &midi : (block % 50 == 7 ? &flood : nullptr);
            engine.render (left.data(), right.data(), n, ppq, 174.0, true, block / 25, k, m, host);
            // At 174 bpm, 2.9 beats pass per second, so a 512-sample block advances ppq by 512 ×
            // 2.9 / 48000 ≈ 0.0309.
            ppq += n * 174.0 / 60.0 / 48000.0;
            engine.pendingVariation = -1;
            maxVoices = std::max (maxVoices, engine.activeVoiceCount());
        }
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);
    // The voice pool must fill at least once, so the run has exercised the busiest case.
    EXPECT_EQ (maxVoices, PlaybackEngine::numVoices);
    // Many triggers prove that the zero allocations did not come from silence.
    EXPECT_GT (engine.triggerCount, 1000);
}

TEST (EngineRealtime, BadInputNeitherCrashesNorAllocates)
{
    if (! allocationCountingAvailable())
        GTEST_SKIP() << "allocation counting is off under sanitizers";

    auto good = crowdedKit();
    // Each copy breaks the good kit in exactly one way.
    auto noSample = std::make_shared<Kit> (*good);
    noSample->sample = nullptr;
    auto noSlices = std::make_shared<Kit> (*good);
    noSlices->slices.clear();
    auto missingIds = std::make_shared<Kit> (*good);
    missingIds->slices.resize (2); // steps still name ids 3..16
    auto tiny = std::make_shared<Kit> (*good);
    for (auto& s : tiny->slices)
        s.end = s.start + 3;
    auto outside = std::make_shared<Kit> (*good);
    // The first slice starts 500 samples before the sound, and the second ends 5000 samples past
    // its end at 480000.
    outside->slices = { { 1, -500, 10 }, { 2, 16 * 30000 - 10, 16 * 30000 + 5000 } };
    for (auto& p : outside->patterns)
        for (auto& s : p)
            s.slice = s.slice % 2 + 1;
    auto emptySound = std::make_shared<Kit> (*good);
    emptySound->sample = std::make_shared<SampleData>();
    auto wildSteps = std::make_shared<Kit> (*good);
    for (auto& s : wildSteps->patterns[0])
    {
        // Only pattern 0 is changed, which is the slot most cases play.
        s.repeat = 1000;
        s.pitch = 500;
        s.gate = std::numeric_limits<float>::quiet_NaN();
    }
    const auto flood = busyMidi (256, 3000);

    struct Case
    {
        const char* name;
        const Kit* kit;
        int slot;
        double bpm;
        double ppq;
        int n;
    };
    const Case cases[] = {
        { "no kit", nullptr, 0, 120.0, 0.0, 256 },
        { "kit without sample", noSample.get(), 0, 120.0, 0.0, 256 },
        { "no slices", noSlices.get(), 0, 120.0, 0.0, 256 },
        { "steps naming missing slices", missingIds.get(), 0, 120.0, 0.0, 256 },
        { "slices shorter than 4 samples", tiny.get(), 0, 120.0, 0.0, 256 },
        { "slices reaching past the sound", outside.get(), 0, 120.0, 0.0, 256 },
        { "sound without samples", emptySound.get(), 0, 120.0, 0.0, 256 },
        { "wild step values", wildSteps.get(), 0, 120.0, 0.0, 256 },
        { "slot -5", good.get(), -5, 120.0, 0.0, 256 },
        { "slot 99", good.get(), 99, 120.0, 0.0, 256 },
        { "bpm 0", good.get(), 0, 0.0, 0.0, 256 },
        { "bpm negative", good.get(), 0, -120.0, 0.0, 256 },
        { "bpm not a number", good.get(), 0, std::nan (""), 0.0, 256 },
        { "bpm huge", good.get(), 0, 1.0e9, 0.0, 256 },
        { "negative position", good.get(), 0, 120.0, -3.3, 256 },
        { "position not finite", good.get(), 0, 120.0, std::numeric_limits<double>::infinity(), 256 },
        { "zero-length block", good.get(), 0, 120.0, 0.0, 0 },
        { "negative length", good.get(), 0, 120.0, 0.0, -5 },
    };
    std::vector<float> left (256), right (256);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh engine per case keeps one case's state from reaching the next.
        PlaybackEngine engine;
        engine.settings = drySettings();
        engine.settings.delayOn = engine.settings.reverbOn = true;
        engine.prepare (48000.0, 256);
        // These invalid settings are applied after prepare, so they reach render directly.
        engine.settings.toneHz = std::numeric_limits<float>::quiet_NaN();
        engine.settings.stepsPerWhole = 0;
        engine.settings.delayTimeIndex = 77;
        std::fill (left.begin(), left.end(), 0.0f);
        AllocationCounter counter;
        for (int block = 0; block < 30; ++block)
        {
            // Auditions fire every fourth block with ids up to 20, past the 16 slices.
            engine.pendingAudition = block % 4 == 0 ? 1 + block % 20 : -1;
            // ppq moves one beat per block, transport running alternates, the flood arrives every
            // fifth block, and the host plays every third.
            engine.render (left.data(), right.data(), c.n, c.ppq + block, c.bpm, block % 2 == 0, c.slot, c.kit,
                           block % 5 == 0 ? &flood : nullptr, block % 3 == 0);
            // A negative length checks no samples; ASSERT stops the case at the first non-finite
            // one.
            for (int i = 0; i < std::max (c.n, 0); ++i)
                ASSERT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i])) << i;
        }
        EXPECT_EQ (counter.count(), 0u);
        // Even with slots -5 or 99, the chosen variation must land inside the valid slots.
        EXPECT_GE (engine.currentVariation, 0);
        EXPECT_LT (engine.currentVariation, numSlots);
        // Floods of 3000 events must still leave at most maxEvents block events.
        EXPECT_LE (engine.getBlockEvents().size(), (size_t) PlaybackEngine::maxEvents);
    }
}
} // namespace cwl::test
