// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "model/StateText.h"
#include "support/DecimalCommaLocale.h"
#include "support/SavedState.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace cwl
{
namespace
{
    using test::restore;
    using test::save;
    using test::stateText;
    using test::wrapText;

    // Turns a saved block back into XML; the framework's reader gives null for bytes without its
    // binary header, which the tests check before looking inside.
    std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
    {
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    // The inverse of xmlOf: a hand-edited XML tree is put back into the framework's binary
    // wrapper, so restore reads it as it would a state saved by a host.
    juce::MemoryBlock wrap (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    // A saved state whose Kit element has its attributes replaced by the given ones.
    juce::MemoryBlock withKitAttributes (Processor& source, const juce::StringPairArray& attributes)
    {
        // Built from the source's current save, so its parameters and any other children stay as
        // saved and only the Kit element is rewritten.
        auto xml = xmlOf (save (source));
        auto* kit = xml->getChildByName ("Kit");
        // Every old attribute goes first, so a key left out of `attributes` is absent in the
        // result; this is how the fallback cases leave out "builtin", "audio" or "slices".
        kit->removeAllAttributes();
        for (const auto& key : attributes.getAllKeys())
            kit->setAttribute (key, attributes[key]);
        return wrap (*xml);
    }

    // The exact status text expected when a saved user sound cannot be decoded and the processor
    // falls back to built-in voice 0.
    const char* const damagedSound = "The sound saved in this project could not be read. Soul Ahs is loaded instead.";

    // The state with bytes put at the end of the value of the first attribute that `marker` (the
    // text up to and including the opening quote) introduces.
    juce::MemoryBlock withBytesInValue (const juce::MemoryBlock& state, const std::string& marker, const std::string& bytes)
    {
        // The state as text, so a marker can be found and raw bytes inserted without the XML
        // parser checking them.
        auto text = stateText (state);
        const auto open = text.find (marker);
        // An empty block signals that the marker is not in this state; callers assert a non-zero
        // size to catch it.
        if (open == std::string::npos)
            return {};
        const auto close = text.find ('"', open + marker.size());
        // Inserting at the closing quote appends to the value: with marker `name="` and
        // `name="take.wav"`, the bytes land after "take.wav" and before the quote.
        text.insert (close, bytes);
        return wrapText (text);
    }
} // namespace

TEST (ProcessorState, BuiltinVoiceRoundTripsWithoutAudioAndClearsUndo)
{
    Processor a;
    a.loadBuiltinVoice (3);
    a.generateSlot (1, 4242u);
    a.setParameterValue (ParamIDs::swing, 30.0f);
    const auto state = save (a);
    const auto xml = xmlOf (state);
    ASSERT_NE (xml, nullptr);
    const auto* kit = xml->getChildByName ("Kit");
    ASSERT_NE (kit, nullptr);
    // A built-in voice is saved by reference only: no audio attribute, and "builtin" comes first
    // among the Kit's attributes.
    EXPECT_FALSE (kit->hasAttribute ("audio"));
    EXPECT_EQ (kit->getAttributeName (0), "builtin");

    Processor b;
    // This gives b an undo entry before the restore, so canUndo being false afterwards shows that
    // restoring empties the history.
    b.generateSlot (0, 1u);
    restore (b, state);
    EXPECT_FALSE (b.canUndo());
    // Compares pointers: the restored kit is expected to share the very sample object that a
    // holds, not a copy of it.
    EXPECT_EQ (b.getKit()->sample.get(), a.getKit()->sample.get());
    EXPECT_EQ (b.getKit()->slices, a.getKit()->slices);
    for (int i = 0; i < numSlots; ++i)
        EXPECT_EQ (patternToText (b.getKit()->patterns[(size_t) i]), patternToText (a.getKit()->patterns[(size_t) i]));
    EXPECT_EQ (b.parameters.getRawParameterValue (ParamIDs::swing)->load(), 30.0f);
    // Saving the restored processor must give back the same bytes, so nothing is lost or reordered
    // on the way through.
    EXPECT_EQ (save (b), state);
}

TEST (ProcessorState, UserAudioRoundTripsAtSixteenBits)
{
    test::TempFolder temp;
    const auto file = temp.file ("take.wav");
    ASSERT_TRUE (test::writeWav (file, test::makePhrases (2, 48000, 48000.0, 12000), 48000.0, 24));
    Processor a;
    ASSERT_EQ (a.loadAudioFile (file), "");
    const auto original = a.getKit()->sample;
    const auto state = save (a);

    Processor b;
    restore (b, state);
    const auto restored = b.getKit()->sample;
    EXPECT_EQ (restored->builtinIndex, -1);
    EXPECT_EQ (restored->name, "take.wav");
    EXPECT_EQ (restored->sampleRate, 48000.0);
    ASSERT_EQ (restored->audio.getNumChannels(), 2);
    ASSERT_EQ (restored->numSamples(), original->numSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < restored->numSamples(); ++i)
        {
            // The expected 16-bit value: scale by 32767, round and clamp. For example 0.5 gives
            // 16383.5, which rounds to 16384, read back as 16384/32767; anything below -1 clamps
            // to -32767.
            const auto stored = juce::jlimit (-32767L, 32767L, std::lround (original->audio.getSample (ch, i) * 32767.0));
            ASSERT_EQ (restored->audio.getSample (ch, i), (float) stored / 32767.0f) << ch << " " << i;
        }
    // Compares pointers, not contents: the restored sound is expected to hold the same
    // encoded-audio object as the original.
    EXPECT_EQ (restored->encodedAudio.get(), original->encodedAudio.get());
    EXPECT_EQ (b.getKit()->slices, a.getKit()->slices);
    EXPECT_EQ (save (b), state);
}

TEST (ProcessorState, RestoringSlicingParametersDoesNotReslice)
{
    Processor a;
    // Two hand-made slices that no slicing mode would produce; clearing missing slices keeps every
    // pattern step naming one of them.
    a.editKit ([] (Kit& k) { k.slices = { { 1, 0, 1000 }, { 2, 5000, 9000 } }; for (auto& p : k.patterns) clearMissingSlices (p, k.slices); }, true);
    a.setParameterValue (ParamIDs::sliceMode, 1.0f);
    a.setParameterValue (ParamIDs::grid, 3.0f);
    // Not letting the message thread run: the saved kit keeps its hand-made slices.
    const auto state = save (a);

    Processor b;
    restore (b, state);
    // Gives the restored processor its timer tick, when a reslice could happen; the slices still
    // matching shows that restored slicing parameters do not trigger one.
    b.timerCallback();
    const std::vector<Slice> expected { { 1, 0, 1000 }, { 2, 5000, 9000 } };
    EXPECT_EQ (b.getKit()->slices, expected);
}

TEST (ProcessorState, DamagedStatesAreIgnoredWhole)
{
    Processor p;
    p.generateSlot (0, 5u);
    const auto kit = p.getKit();
    p.setStatusMessage ("kept");

    // Four kinds of damage follow: random bytes, a wrong header, a state cut in half, and a
    // well-formed wrapper around the wrong root element; null with size 0 comes last.
    juce::MemoryBlock random (300);
    juce::Random (7).fillBitsRandomly (random.getData(), random.getSize());
    auto wrongMagic = save (p);
    // Flipping bits of the first byte breaks the framework's header check, so the XML is never
    // reached.
    static_cast<char*> (wrongMagic.getData())[0] ^= 0x55;
    auto truncated = save (p);
    truncated.setSize (truncated.getSize() / 2);
    juce::XmlElement other ("SomethingElse");
    other.setAttribute ("x", 1);

    for (const auto* block : { &random, &wrongMagic, &truncated })
        restore (p, *block);
    restore (p, wrap (other));
    p.setStateInformation (nullptr, 0);
    // A rejected state must leave everything as it was: the same kit object, the undo entry and
    // the status message.
    EXPECT_EQ (p.getKit(), kit);
    EXPECT_TRUE (p.canUndo());
    EXPECT_EQ (p.getStatusMessage(), "kept");
}

TEST (ProcessorState, KitFallbacks)
{
    Processor p;
    const auto voice6 = builtinSampleData (6);
    const auto voice0 = builtinSampleData (0);

    struct Case
    {
        const char* name;
        juce::StringPairArray attributes;
        const SampleData* sound;
        const char* status;
    };
    auto attrs = [] (std::initializer_list<std::pair<const char*, juce::String>> list) {
        juce::StringPairArray a;
        for (auto& [k, v] : list)
            a.set (k, v);
        return a;
    };
    const juce::String pattern = "1,1,1,0,0,1";
    // An out-of-range built-in index lands on voice 6 with no message, and a missing index falls
    // back to voice 0; a user sound that cannot be decoded falls back to voice 0 with the
    // damaged-sound message.
    const Case cases[] = {
        { "builtin 99", attrs ({ { "builtin", "99" }, { "name", "x" }, { "slices", "1:0:1000" }, { "p0", pattern } }), voice6.get(), "" },
        { "no builtin", attrs ({ { "slices", "1:0:1000" }, { "p0", pattern } }), voice0.get(), "" },
        { "builtin -5 without audio", attrs ({ { "builtin", "-5" }, { "name", "x.wav" }, { "p0", pattern } }), voice0.get(), damagedSound },
        { "audio not base 64", attrs ({ { "builtin", "-1" }, { "audio", "%%%%" }, { "slices", "1:0:1000" } }), voice0.get(), damagedSound },
        { "audio garbage", attrs ({ { "builtin", "-1" }, { "audio", "40.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopq" } }), voice0.get(), damagedSound },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case builds on p's own current save, so the parameters carried in are those left by
        // the previous case's restore.
        restore (p, withKitAttributes (p, c.attributes));
        const auto kit = p.getKit();
        EXPECT_EQ (kit->sample.get(), c.sound);
        EXPECT_EQ (p.getStatusMessage(), c.status);
        // Every fallback must leave usable slices, no undo history, and only pattern steps that
        // name an existing slice.
        EXPECT_FALSE (kit->slices.empty());
        EXPECT_FALSE (p.canUndo());
        for (const auto& pat : kit->patterns)
            for (const auto& s : pat)
            {
                if (s.isSet())
                {
                    EXPECT_GE (sliceIndexOf (kit->slices, s.slice), 0);
                }
            }
    }
}

TEST (ProcessorState, BadSliceListsAreSlicedAfreshAndBadStepsCleared)
{
    Processor p;
    // What every bad slice list must be replaced by: voice 0 sliced afresh with default options.
    const auto fresh = sliceSample (*builtinSampleData (0), {});
    // In order: an end before its start, overlapping slices, id 0, an empty list, and an end past
    // the sound.
    for (const char* slices : { "3:500:400", "1:0:100,2:50:150", "0:0:100", "", "1:0:99999999" })
    {
        SCOPED_TRACE (slices);
        juce::StringPairArray a;
        a.set ("builtin", "0");
        a.set ("name", "Soul Ahs");
        a.set ("slices", slices);
        // Step text reads slice, two values, pitch, reverse, repeat; so pitch 30 must clamp to 12,
        // reverse 1 reads as true and repeat 9 clamps to 4. The second step's non-finite values
        // must leave its gate at 1.
        a.set ("p0", "5,2.5,-0.2,30,1,9;1,nan,inf,1e308,0,0");
        restore (p, withKitAttributes (p, a));
        const auto kit = p.getKit();
        EXPECT_EQ (kit->slices, fresh);
        // Slice 5 survives only if the fresh slicing happens to have an id 5; otherwise the step
        // is cleared to -1.
        EXPECT_EQ (kit->patterns[0][0].slice, sliceIndexOf (kit->slices, 5) >= 0 ? 5 : -1);
        EXPECT_EQ (kit->patterns[0][0].pitch, 12);
        EXPECT_EQ (kit->patterns[0][0].repeat, 4);
        EXPECT_TRUE (kit->patterns[0][0].reverse);
        EXPECT_EQ (kit->patterns[0][1].gate, 1.0f);
    }
}

TEST (ProcessorState, StateWithoutKitRestoresOnlyParametersAndNonNumbersKeepDefaults)
{
    Processor p;
    p.generateSlot (0, 3u);
    const auto kit = p.getKit();
    auto xml = xmlOf (save (p));
    // Without a Kit element only parameters are restored, so the kit object and its undo entry
    // must survive.
    xml->deleteAllChildElementsWithTagName ("Kit");
    for (auto* param : xml->getChildIterator())
    {
        if (param->getStringAttribute ("id") == "cwl_bpm")
            param->setAttribute ("value", "130");
        if (param->getStringAttribute ("id") == "cwl_swing")
            param->setAttribute ("value", "nan");
    }
    restore (p, wrap (*xml));
    EXPECT_EQ (p.getKit(), kit);
    EXPECT_TRUE (p.canUndo());
    EXPECT_EQ (p.parameters.getRawParameterValue (ParamIDs::bpm)->load(), 130.0f);
    EXPECT_EQ (p.parameters.getRawParameterValue (ParamIDs::swing)->load(), 0.0f);
}
} // namespace cwl

namespace cwl
{
TEST (ProcessorState, InvalidUtf8AnywhereIsAnUnreadableStateAndChangesNothing)
{
    test::TempFolder temp;
    const auto file = temp.file ("take.wav");
    ASSERT_TRUE (test::writeWav (file, test::makePhrases (2, 12000, 48000.0, 3000), 48000.0));
    Processor source;
    ASSERT_EQ (source.loadAudioFile (file), "");
    source.setParameterValue (ParamIDs::swing, 30.0f);
    const auto state = save (source);

    Processor p;
    p.generateSlot (0, 5u);
    p.setStatusMessage ("kept");
    const auto kit = p.getKit();

    // Bytes that are not UTF-8: lone lead bytes (the last one before a terminator is what the
    // framework's string code steps past), a lone continuation byte, a cut sequence, an overlong
    // form, a surrogate and a code point above U+10FFFF.
    const std::string invalid[] = { "\xff", "\xf0", "\xe2", "\x80", "\xe2\x82", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80" };
    // The markers cover every Kit attribute, several patterns, a parameter's id and a parameter's
    // value.
    const std::string places[] = { "builtin=\"", "name=\"", "audio=\"", "slices=\"", "p0=\"", "p3=\"", "p7=\"",
                                   "<PARAM id=\"", "\"cwl_swing\" value=\"" };
    for (const auto& place : places)
        for (const auto& bytes : invalid)
        {
            SCOPED_TRACE (place + " " + juce::String::toHexString (bytes.data(), (int) bytes.size()).toStdString());
            const auto damaged = withBytesInValue (state, place, bytes);
            // Catches a marker that is not in this state, for which withBytesInValue returns an
            // empty block.
            ASSERT_GT (damaged.getSize(), 0u);
            restore (p, damaged);
            EXPECT_TRUE (p.getKit() == kit);
            EXPECT_TRUE (p.canUndo());
            EXPECT_EQ (p.getStatusMessage(), "kept");
            // The source saved swing as 30; still reading 0 shows that no part of a rejected state
            // was applied, parameters included.
            EXPECT_EQ (p.parameters.getRawParameterValue (ParamIDs::swing)->load(), 0.0f);
        }

    // The same state undamaged, and with valid text beyond ASCII, still restores.
    const auto accented = withBytesInValue (state, "name=\"", " \xc3\xa9t\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x8e\xa4");
    restore (p, accented);
    // Valid multi-byte UTF-8 appended to the name must come back intact, compared as a string
    // decoded from UTF-8.
    EXPECT_EQ (p.getKit()->sample->name, juce::String::fromUTF8 ("take.wav \xc3\xa9t\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x8e\xa4"));
    EXPECT_EQ (p.parameters.getRawParameterValue (ParamIDs::swing)->load(), 30.0f);
    EXPECT_FALSE (p.canUndo());
}
} // namespace cwl

namespace cwl
{
// Hosts switch the process to the user's locale; under German settings "0.5" must not read as 0.
TEST (ProcessorState, RestoresTheSameStepsUnderADecimalCommaLocale)
{
    Processor source;
    const auto id = source.getKit()->slices.front().id;
    // Fractional values in a step are what a locale-dependent number reader would misread under a
    // decimal comma.
    source.editKit ([&] (Kit& k) { k.patterns[2][5] = { id, 0.5f, 0.8f, -3, 2, true }; }, true);
    const auto state = save (source);

    // The comma locale is switched on only after saving, and is in force for the rest of the
    // scope; the test is skipped when the system cannot provide it.
    const test::DecimalCommaLocale comma;
    if (! comma.active())
        GTEST_SKIP() << comma.reason();
    Processor target;
    restore (target, state);
    for (int i = 0; i < numSlots; ++i)
        EXPECT_EQ (patternToText (target.getKit()->patterns[(size_t) i]), patternToText (source.getKit()->patterns[(size_t) i])) << i;
    EXPECT_EQ (target.getKit()->patterns[2][5], (Step { id, 0.5f, 0.8f, -3, 2, true }));
    // Text read directly under the comma locale: "1,0.25,0.75,0,0,1" gives slice 1, 0.25, 0.75,
    // pitch 0, reverse false and repeat 1.
    EXPECT_EQ (patternFromText ("1,0.25,0.75,0,0,1")[0], (Step { 1, 0.25f, 0.75f, 0, 1, false }));
}
} // namespace cwl

namespace cwl
{
// States saved by version 1.1.0 as it was released: they must keep loading, and saving the restored
// plug-in must give back the very same bytes.
TEST (ProcessorState, StatesSavedByEarlierVersionsRestoreAndSaveBackUnchanged)
{
    // Saved state files kept with the tests; the build supplies their folder.
    const juce::File folder (juce::String (CHOPWELL_TEST_FIXTURES) + "/states");
    for (const char* name : { "user-audio.state", "builtin-voice.state" })
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock saved;
        ASSERT_TRUE (folder.getChildFile (name).loadFileAsData (saved));
        Processor p;
        restore (p, saved);
        EXPECT_EQ (p.getStatusMessage(), "");
        EXPECT_FALSE (p.canUndo());
        // Byte-for-byte equality: restoring and saving again must not change a state written
        // earlier.
        EXPECT_TRUE (save (p) == saved);
    }

    // Beyond the round trip, the user-audio state must decode to these exact contents: a non-ASCII
    // name, 4410 samples at 44.1 kHz, three slices and two set steps.
    Processor p;
    juce::MemoryBlock saved;
    folder.getChildFile ("user-audio.state").loadFileAsData (saved);
    restore (p, saved);
    const auto kit = p.getKit();
    EXPECT_EQ (kit->sample->name, juce::String::fromUTF8 ("Tak\xc3\xa9 \xe2\x99\xaa.wav"));
    EXPECT_EQ (kit->sample->numSamples(), 4410);
    EXPECT_EQ (kit->sample->sampleRate, 44100.0);
    EXPECT_EQ (kit->sample->audio.getSample (1, 2000), 1.0f);
    EXPECT_EQ (kit->slices, (std::vector<Slice> { { 1, 0, 1470 }, { 4, 1470, 2900 }, { 2, 3000, 4410 } }));
    // Step values are stored with three decimals, and these are compared exactly as read back.
    EXPECT_EQ (kit->patterns[0][0], (Step { 4, 0.063f, 0.438f, -7, 4, true }));
    EXPECT_EQ (kit->patterns[0][1], (Step { 2, 0.05f, 0.0f, 12, 2, false }));
    EXPECT_EQ (p.parameters.getRawParameterValue (ParamIDs::swing)->load(), 37.0f);
}
} // namespace cwl
