// SPDX-License-Identifier: GPL-3.0-or-later
// Loads the built LV2 bundle through lilv and plays it the way LV2 hosts such as Ardour do: the
// transport's position is sent as time:Position once, when it changes, not with every block, and in
// Ardour's case without time:beat.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
// Every run processes exactly this many frames. The audio buffers and both block-length options
// are sized from it.
constexpr int blockSize = 512;

// Maps URIs to LV2 ids with a linear search. Ids start at 1 in the order URIs are first asked for,
// so 0, which LV2 reserves for "no id", is never handed out. The same URI always gets the same id.
class UridMap
{
public:
    // Example: the first URI ever asked for is stored at index 0 and returned as 1; asking for it
    // again finds index 0 and returns 1 again.
    LV2_URID operator() (const char* uri)
    {
        const auto it = std::find (uris.begin(), uris.end(), uri);
        if (it != uris.end())
            return (LV2_URID) (it - uris.begin()) + 1;
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    // C-callable trampoline for LV2_URID_Map. The handle is the UridMap that mapFeatureData points
    // at.
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri) { return (*static_cast<UridMap*> (handle)) (uri); }

private:
    std::vector<std::string> uris;
};

// One instance of the plug-in with every port connected, in a world holding only its bundle.
class Lv2Host
{
public:
    // The world loads only this bundle. If the plug-in is not found or will not instantiate,
    // construction stops early with instance left null. ready() is then false, so the tests fail
    // at their ASSERT instead of running a missing instance.
    Lv2Host()
    {
        world = lilv_world_new();
        // lilv bundle URIs name a directory and must end in a slash.
        auto* bundle = lilv_new_file_uri (world, nullptr, CHOPWELL_LV2_BUNDLE "/");
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        auto* uri = lilv_new_uri (world, "https://kavotone.com/plugins/kavo-chopwell");
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        if (plugin == nullptr)
            return;

        // The handle is this object's own urids member, so the plug-in's map calls reach the same
        // table the host forges with.
        mapFeatureData = { &urids, &UridMap::map };
        maxBlock = blockSize;
        // Both the maximum and the nominal block length point at maxBlock (512). The zeroed last
        // entry ends the options array, as LV2 options lists require.
        options = { LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                                         urids (LV2_ATOM__Int), &maxBlock },
                    LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__nominalBlockLength),
                                         sizeof (int32_t), urids (LV2_ATOM__Int), &maxBlock },
                    LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        mapFeature = { LV2_URID__map, &mapFeatureData };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        // Promises the plug-in that no run exceeds maxBlock; run() always passes blockSize.
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        // The features array itself is null-terminated and only needed during instantiation. The
        // structs it points at are members, so whatever they refer to stays alive with the host.
        const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (plugin, sampleRate, features);
        if (instance == nullptr)
            return;
        // Ports are connected before activation, so the first run already has every buffer in
        // place.
        connectPorts();
        lilv_instance_activate (instance);
    }

    // Deactivates before freeing the instance. The world goes last because the plug-in description
    // belongs to it.
    ~Lv2Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        lilv_world_free (world);
    }

    // Needs at least one audio output and an atom input; without the atom input no note or
    // position could reach the plug-in.
    bool ready() const { return instance != nullptr && ! outputs.empty() && inputSequence != nullptr; }
    size_t numOutputs() const { return outputs.size(); }

    // Events for the next block only, each at frame 0.
    // A position with time:beat (and the sample position at one tempo since the start).
    void sendPosition (double beat, float bpm, bool rolling)
    {
        // The frame assumes one tempo since beat 0, so a later tempo change yields a frame
        // different from the transport's real one.
        positions.push_back ({ beat, bpm, rolling, std::llround (beat * 60.0 / bpm * sampleRate), false });
    }
    // Exactly the properties Ardour 7 sends, in its order: time:frame, time:speed, time:barBeat,
    // time:bar (from 0), time:beatUnit, time:beatsPerBar, time:beatsPerMinute and its own time
    // scale. No time:beat. frame is the transport's sample position, whatever the tempo was before.
    void sendArdourPosition (int64_t frame, double beat, float bpm, bool rolling)
    {
        // The frame is taken as given, which is how the test keeps Ardour's transport position
        // across a tempo change.
        positions.push_back ({ beat, bpm, rolling, frame, true });
    }
    void sendNote (uint8_t status, uint8_t note, uint8_t velocity) { notes.push_back ({ status, note, velocity }); }

    // Runs one block; returns the first output channel.
    std::vector<float> run()
    {
        // Queued positions and notes are written into this block's sequence and then cleared, so
        // each reaches exactly one block.
        writeInputSequence();
        auto* out = reinterpret_cast<LV2_Atom*> (outputSequence.data());
        // LV2 hosts give an output atom port its free space as a Chunk of that size. It is reset
        // every block because the plug-in overwrites it with its own sequence.
        out->type = urids (LV2_ATOM__Chunk);
        // 8192 * 8 bytes minus the 8-byte atom header gives 65528 bytes.
        out->size = (uint32_t) (outputSequence.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        lilv_instance_run (instance, blockSize);
        // Returns a copy of channel 0, so later blocks do not change a result already returned.
        return outputs.front();
    }

private:
    struct Position
    {
        double beat;
        float bpm;
        bool rolling;
        int64_t frame;
        bool asArdour;
    };
    struct Note
    {
        uint8_t status, note, velocity;
    };

    // Walks every port by index and gives each one a buffer chosen by its class. A port that is
    // none of audio, control or atom is left unconnected.
    void connectPorts()
    {
        auto node = [this] (const char* u) { return lilv_new_uri (world, u); };
        auto* audioClass = node (LV2_CORE__AudioPort);
        auto* controlClass = node (LV2_CORE__ControlPort);
        auto* atomClass = node (LV2_ATOM__AtomPort);
        auto* inputClass = node (LV2_CORE__InputPort);

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        // Sized to every port, so port i uses controls[i] directly. It must not be resized
        // afterwards, because the plug-in holds pointers into it.
        controls.resize (numPorts, 0.0f);
        std::vector<float> defaults (numPorts, 0.0f);
        // lilv leaves a port without a default as NaN, which is why the control branch falls back
        // to 0.
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        outputs.reserve (numPorts);
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool input = lilv_port_is_a (plugin, port, inputClass);
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                if (input)
                {
                    // All audio inputs share one zeroed buffer, since the host never feeds audio.
                    silence.assign (blockSize, 0.0f);
                    lilv_instance_connect_port (instance, i, silence.data());
                }
                else
                {
                    outputs.emplace_back (blockSize, 0.0f);
                    lilv_instance_connect_port (instance, i, outputs.back().data());
                }
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                controls[i] = std::isfinite (defaults[i]) ? defaults[i] : 0.0f;
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                if (input)
                {
                    inputSequence = inputStorage.data();
                    lilv_instance_connect_port (instance, i, inputSequence);
                }
                else
                {
                    lilv_instance_connect_port (instance, i, outputSequence.data());
                }
            }
        }
        for (auto* n : { audioClass, controlClass, atomClass, inputClass })
            lilv_node_free (n);
    }

    // Builds one sequence in frame time (unit 0). Positions come before notes, all at frame 0, so
    // a new position applies before the notes of the same block.
    void writeInputSequence()
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &mapFeatureData);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (inputStorage.data()),
                                   inputStorage.size() * sizeof (uint64_t));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& p : positions)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            // A blank object (id 0) of type time:Position.
            lv2_atom_forge_object (&forge, &object, 0, urids (LV2_TIME__Position));
            if (p.asArdour)
            {
                writeArdourPosition (forge, p);
                lv2_atom_forge_pop (&forge, &object);
                continue;
            }
            lv2_atom_forge_key (&forge, urids (LV2_TIME__frame));
            lv2_atom_forge_long (&forge, p.frame);
            lv2_atom_forge_key (&forge, urids (LV2_TIME__speed));
            lv2_atom_forge_float (&forge, p.rolling ? 1.0f : 0.0f);
            lv2_atom_forge_key (&forge, urids (LV2_TIME__bar));
            lv2_atom_forge_long (&forge, (int64_t) (p.beat / 4.0));
            lv2_atom_forge_key (&forge, urids (LV2_TIME__barBeat));
            lv2_atom_forge_float (&forge, (float) std::fmod (p.beat, 4.0));
            lv2_atom_forge_key (&forge, urids (LV2_TIME__beat));
            lv2_atom_forge_double (&forge, p.beat);
            lv2_atom_forge_key (&forge, urids (LV2_TIME__beatUnit));
            lv2_atom_forge_int (&forge, 4);
            lv2_atom_forge_key (&forge, urids (LV2_TIME__beatsPerBar));
            lv2_atom_forge_float (&forge, 4.0f);
            lv2_atom_forge_key (&forge, urids (LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float (&forge, p.bpm);
            lv2_atom_forge_pop (&forge, &object);
        }
        for (const auto& n : notes)
        {
            const uint8_t bytes[] { n.status, n.note, n.velocity };
            lv2_atom_forge_frame_time (&forge, 0);
            // Each note is a three-byte MIDI event atom.
            lv2_atom_forge_atom (&forge, sizeof (bytes), urids (LV2_MIDI__MidiEvent));
            lv2_atom_forge_write (&forge, bytes, sizeof (bytes));
        }
        // Closing the sequence frame writes its final size, which the plug-in reads to know where
        // the events end.
        lv2_atom_forge_pop (&forge, &sequence);
        positions.clear();
        notes.clear();
    }

    // Writes the keys in Ardour's order, without time:beat. bar uses floor, which differs from the
    // truncation above only for negative beats: beat -1 gives bar -1 here and 0 there.
    void writeArdourPosition (LV2_Atom_Forge& forge, const Position& p)
    {
        lv2_atom_forge_key (&forge, urids (LV2_TIME__frame));
        lv2_atom_forge_long (&forge, p.frame);
        lv2_atom_forge_key (&forge, urids (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, p.rolling ? 1.0f : 0.0f);
        lv2_atom_forge_key (&forge, urids (LV2_TIME__barBeat));
        lv2_atom_forge_float (&forge, (float) std::fmod (p.beat, 4.0));
        lv2_atom_forge_key (&forge, urids (LV2_TIME__bar));
        lv2_atom_forge_long (&forge, (int64_t) std::floor (p.beat / 4.0));
        lv2_atom_forge_key (&forge, urids (LV2_TIME__beatUnit));
        lv2_atom_forge_int (&forge, 4);
        lv2_atom_forge_key (&forge, urids (LV2_TIME__beatsPerBar));
        lv2_atom_forge_float (&forge, 4.0f);
        lv2_atom_forge_key (&forge, urids (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, p.bpm);
        // Ardour's own time-scale property, always 1.0 here. It is mapped like any other URI on
        // first use.
        lv2_atom_forge_key (&forge, urids ("http://ardour.org/lv2/time#scale"));
        lv2_atom_forge_float (&forge, 1.0f);
    }

    UridMap urids;
    LV2_URID_Map mapFeatureData {};
    int32_t maxBlock = blockSize;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, optionsFeature {}, boundedFeature {};

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    std::vector<std::vector<float>> outputs;
    std::vector<float> silence, controls;
    // Each buffer is 64 KiB. It is held as uint64_t so atoms start on the 8-byte boundary LV2
    // atoms need.
    std::vector<uint64_t> inputStorage = std::vector<uint64_t> (8192), outputSequence = std::vector<uint64_t> (8192);
    uint64_t* inputSequence = nullptr;
    std::vector<Position> positions;
    std::vector<Note> notes;
};

// Largest absolute sample in the block; an empty block gives 0.
float peakOf (const std::vector<float>& v)
{
    float peak = 0.0f;
    for (float x : v)
        peak = std::max (peak, std::abs (x));
    return peak;
}
} // namespace

TEST (Lv2Host, ASliceKeySoundsWithoutAnyTransport)
{
    Lv2Host host;
    ASSERT_TRUE (host.ready());
    EXPECT_EQ (host.numOutputs(), 2u);
    host.sendNote (0x90, 60, 100);
    float loudest = 0.0f;
    // 40 blocks of 512 frames is about 0.43 s for the slice to sound, with no transport at all.
    for (int b = 0; b < 40; ++b)
        loudest = std::max (loudest, peakOf (host.run()));
    EXPECT_GT (loudest, 0.01f);
}

// The host starts its transport, sends time:Position once and then only MIDI: a held C1 plays
// variation A for as long as it is held, block after block, and stops when the transport stops.
TEST (Lv2Host, APositionSentOnceKeepsThePatternPlaying)
{
    Lv2Host host;
    ASSERT_TRUE (host.ready());
    host.sendPosition (0.0, 120.0f, true);
    host.sendNote (0x90, 36, 100);

    // At 120 bpm, a 4-beat bar lasts 2 s = 96000 frames, which is 187 whole blocks.
    const int blocksPerBar = (int) (2.0 * sampleRate / blockSize); // 2 s at 120 bpm
    int soundingBlocks = 0, lastSoundingBlock = -1;
    const int total = 4 * blocksPerBar;
    for (int b = 0; b < total; ++b)
        if (peakOf (host.run()) > 1.0e-3f)
        {
            ++soundingBlocks;
            lastSoundingBlock = b;
        }
    // Of the 748 blocks, more than 249 must sound, which rules out a pattern that plays only once.
    EXPECT_GT (soundingBlocks, total / 3) << "the pattern sounds through four bars, not just the first block";
    // The last sounding block must be at 702 or later, so the pattern still plays in the final
    // quarter of the fourth bar.
    EXPECT_GE (lastSoundingBlock, total - blocksPerBar / 4);

    host.sendPosition (8.0 * 4.0, 120.0f, false); // the host stops
    // Twenty blocks let any tail fade. The next block must then be exactly silent, not merely
    // quiet.
    for (int b = 0; b < 20; ++b)
        host.run();
    EXPECT_EQ (peakOf (host.run()), 0.0f);
}

// Ardour's time:Position has no time:beat, which is the only beat position the framework's LV2
// wrapper reads. The plug-in derives it from the sample position, tempo and bar, so the pattern
// plays exactly as it does for a host that sends time:beat: from a start in the middle of a bar,
// across a tempo change (sent, as Ardour does, at the sample position the transport has reached),
// until the transport stops.
TEST (Lv2Host, ArdoursPositionWithoutABeatPlaysThePatternLikeOneWithABeat)
{
    Lv2Host withBeat, ardour;
    ASSERT_TRUE (withBeat.ready());
    ASSERT_TRUE (ardour.ready());

    double beat = 9.5; // bar 3, a beat and a half in
    float bpm = 120.0f;
    // 9.5 * 60 / 120 * 48000 = 228000, so both hosts start at the same frame.
    int64_t frame = std::llround (beat * 60.0 / bpm * sampleRate);
    withBeat.sendPosition (beat, bpm, true);
    ardour.sendArdourPosition (frame, beat, bpm, true);
    for (auto* host : { &withBeat, &ardour })
        host->sendNote (0x90, 36, 100);

    const int blocks = 600; // about 6 s: three bars at 120 bpm, then more at 90
    int soundingBlocks = 0;
    for (int b = 0; b < blocks; ++b)
    {
        SCOPED_TRACE (testing::Message() << "block " << b);
        // At block 300 the beat has reached 9.5 + 300 * 0.02133 = 15.9. The withBeat host then
        // reports frame 15.9 * 60 / 90 * 48000 = 508800, but Ardour reports 228000 + 300 * 512 =
        // 381600. The plug-in must therefore place the beat without trusting Ardour's frame as a
        // one-tempo position.
        if (b == 300)
        {
            bpm = 90.0f;
            withBeat.sendPosition (beat, bpm, true);
            ardour.sendArdourPosition (frame, beat, bpm, true);
        }
        const auto expected = withBeat.run();
        const auto actual = ardour.run();
        // Compares every sample exactly. ASSERT stops the test at the first block that differs,
        // which the trace names.
        ASSERT_EQ (actual, expected);
        if (peakOf (actual) > 1.0e-3f)
            ++soundingBlocks;
        // Each block advances 512 * 120 / 60 / 48000 = 0.02133 beats at 120 bpm, and 0.016 at 90.
        beat += blockSize * (double) bpm / 60.0 / sampleRate;
        frame += blockSize;
    }
    EXPECT_GT (soundingBlocks, blocks / 3) << "the pattern sounds all along, not just the slice key";

    withBeat.sendPosition (beat, bpm, false);
    ardour.sendArdourPosition (frame, beat, bpm, false);
    // After the stop, both hosts must keep producing identical blocks while the sound fades.
    for (int b = 0; b < 20; ++b)
        EXPECT_EQ (ardour.run(), withBeat.run());
    EXPECT_EQ (peakOf (ardour.run()), 0.0f);
}
