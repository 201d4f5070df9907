// SPDX-License-Identifier: GPL-3.0-or-later
// Loads the built "Kavo Chopwell.vst3" through the framework's VST3 hosting, as a DAW would.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>

namespace
{
juce::File bundle() { return juce::File (CHOPWELL_VST3_BUNDLE).getLinkedTarget(); }

class HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle().getFullPathName());
        ASSERT_EQ (found.size(), 1) << bundle().getFullPathName();
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> create()
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // Renders blocks while the message loop runs, so timers and async updates of the plug-in fire.
    static float renderBlocks (juce::AudioPluginInstance& p, int blocks, juce::MidiBuffer firstMidi)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi = firstMidi;
            buffer.clear();
            p.processBlock (buffer, midi);
            peak = juce::jmax (peak, buffer.getMagnitude (0, 512));
        }
        return peak;
    }

    static void pumpMessages (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    juce::PluginDescription description;
};

TEST_F (HostTest, IdentityBusesAndParameters)
{
    EXPECT_EQ (description.name, "Kavo Chopwell");
    EXPECT_EQ (description.manufacturerName, "Kavotone");
    EXPECT_EQ (description.version, "1.1.0");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.category, "Instrument|Sampler");

    auto p = create();
    ASSERT_NE (p, nullptr);
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_EQ (p->getTotalNumInputChannels(), 0);
    EXPECT_EQ (p->getMainBusNumOutputChannels(), 2);

    struct Expected { const char* name; const char* text; };
    const Expected expected[] = {
        { "Variation", "A" }, { "Style", "Chopped" }, { "Subtle / Wild", "40 %" }, { "Slicing", "Auto" },
        { "Sensitivity", "50 %" }, { "Grid slices", "8" }, { "Step rate", "1/16" }, { "Swing", "0 %" },
        { "Pitch", "0 st" }, { "Tone", "Open" }, { "Mono", "On" }, { "Keys", "Trigger" },
        { "Pattern", "On" }, { "Delay", "Off" }, { "Delay time", "1/8D" }, { "Delay feedback", "35 %" },
        { "Delay mix", "30 %" }, { "Ping-pong", "On" }, { "Reverb", "Off" }, { "Reverb size", "55 %" },
        { "Reverb mix", "25 %" }, { "Volume", "-3.0 dB" }, { "Tempo", "100 BPM" },
    };
    const auto& params = p->getParameters();
    ASSERT_GE (params.size(), 23);
    for (int i = 0; i < 23; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (params[i]->getName (100), expected[i].name);
        EXPECT_EQ (params[i]->getCurrentValueAsText(), expected[i].text);
    }
}

TEST_F (HostTest, NoteSixtyMakesSoundAndNoteThirtyEightPicksVariationC)
{
    auto p = create();
    ASSERT_NE (p, nullptr);
    p->prepareToPlay (48000.0, 512);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    EXPECT_GT (renderBlocks (*p, 20, midi), 0.01f);

    juce::MidiBuffer variationKey;
    variationKey.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100), 0);
    renderBlocks (*p, 2, variationKey);

    auto* variation = p->getParameters()[0];
    for (int i = 0; i < 40 && variation->getCurrentValueAsText() != "C"; ++i)
        pumpMessages (25);
    EXPECT_EQ (variation->getCurrentValueAsText(), "C");
    p->releaseResources();
}

TEST_F (HostTest, StateSavedFromOneInstanceRestoresIntoAnotherByteForByte)
{
    auto first = create();
    ASSERT_NE (first, nullptr);
    first->getParameters()[7]->setValueNotifyingHost (0.5f); // swing
    first->getParameters()[13]->setValueNotifyingHost (1.0f); // delay on
    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 100u);

    auto second = create();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    pumpMessages (100);
    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_EQ (saved, again);
    EXPECT_EQ (second->getParameters()[13]->getCurrentValueAsText(), "On");
}
TEST_F (HostTest, EditorOpensAtItsSizeAndFollowsTheHostsContentScale)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no X display (Xvfb is started for this test when it is installed)";

    auto p = create();
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (p->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> window (p->createEditor());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (window.get()), nullptr);

    // Showing the window attaches the plug-in's own view, as a host does.
    window->addToDesktop (0);
    window->setVisible (true);
    pumpMessages (300);
    EXPECT_EQ (window->getWidth(), 1160);
    EXPECT_EQ (window->getHeight(), 790);

    // VST3 content scaling: the host tells the plug-in its scale and sizes its window from the
    // physical size the plug-in reports back, so a plug-in that ignored the factor would stay
    // 1160 x 790 here.
    for (const auto scale : { 1.5f, 2.0f, 1.0f })
    {
        SCOPED_TRACE (scale);
        window->setScaleFactor (scale);
        pumpMessages (300);
        EXPECT_EQ (window->getWidth(), juce::roundToInt (1160.0f * scale));
        EXPECT_EQ (window->getHeight(), juce::roundToInt (790.0f * scale));
        ASSERT_NE (window->getPeer(), nullptr);
        EXPECT_EQ (window->getPeer()->getBounds().getWidth(), juce::roundToInt (1160.0f * scale));
    }

    window.reset();
    pumpMessages (50);
}
} // namespace

// The editor test needs a display: without one, a private X server is started for this process.
struct PrivateXServer
{
    PrivateXServer()
    {
        if (std::getenv ("DISPLAY") != nullptr)
            return;
        int fds[2];
        if (pipe (fds) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            // Goes down with this process, however it ends.
            prctl (PR_SET_PDEATHSIG, SIGTERM);
            close (fds[0]);
            const auto fd = std::to_string (fds[1]);
            execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2560x1800x24", "-nolisten", "tcp",
                    "-noreset", (char*) nullptr);
            _exit (127);
        }
        close (fds[1]);
        std::string number;
        char c = 0;
        while (pid > 0 && read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close (fds[0]);
        if (! number.empty())
            setenv ("DISPLAY", (":" + number).c_str(), 1);
    }

    ~PrivateXServer()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
    }

    pid_t pid = -1;
};

// A bare X server has none of the window-manager atoms a desktop has; the framework's host side asks
// for some of them with "only if they exist" and sends the resulting None to the server, which a
// desktop never sees. Interning them makes the bare server look like a desktop (atoms live as long
// as the server).
static void internDesktopAtoms()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    const char* names[] = { "WM_STATE", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_TAKE_FOCUS",
                            "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_PING",
                            "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN",
                            "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                            "_NET_WORKAREA" };
    for (auto* name : names)
        XInternAtom (display, name, False);
    XCloseDisplay (display);
}

int main (int argc, char** argv)
{
    // Listing the tests (CTest's discovery) needs no display.
    const auto listing = std::any_of (argv, argv + argc, [] (const char* a) { return std::string (a) == "--gtest_list_tests"; });
    std::optional<PrivateXServer> xServer;
    if (! listing)
    {
        xServer.emplace();
        internDesktopAtoms();
    }
    juce::ScopedJuceInitialiser_GUI juceInit;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
