// SPDX-License-Identifier: GPL-3.0-or-later
// The window's size: the header's size menu, the project and the default for new windows, hosts that
// resize, and pictures of the window at 100 % and 200 %.
#include "editor/EditorFixture.h"
#include "editor/EditorSettings.h"
#include "plugin/StateBinary.h"
#include "support/SavedState.h"
#include "ui/Palette.h"
#include "ui/WidgetTestSupport.h"

namespace cwl
{
namespace
{
    // The size menu changes the default for new windows: every test here leaves it as it found it.
    class EditorWindowSize : public test::EditorFixture
    {
    protected:
        ~EditorWindowSize() override { EditorSettings::setDefaultWindowScale (1.0f); }

        static float scaleOf (const juce::Component& c) { return c.getTransform().mat00; }

        static std::unique_ptr<juce::XmlElement> stateXml (Processor& p)
        {
            const auto block = test::save (p);
            return readStateBinary (block.getData(), (int) block.getSize());
        }
    };

    juce::File screenshotFolder()
    {
        const auto shots = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                               .getParentDirectory()
                               .getSiblingFile ("window-screenshots");
        shots.createDirectory();
        return shots;
    }

    void writePng (const juce::Image& image, const juce::String& name)
    {
        juce::FileOutputStream out (screenshotFolder().getChildFile (name));
        if (! out.openedOk())
            return;
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
} // namespace

TEST_F (EditorWindowSize, SizeMenuScalesTheWholeLayoutSharplyAndIsTheDefaultForNewWindows)
{
    {
        const auto menu = editor->createSizeMenu();
        const auto entries = test::entriesOf (menu);
        ASSERT_EQ (entries.size(), 6u);
        EXPECT_EQ (entries[0].text, "Window size"); // the heading
        const juce::String texts[] = { "75 %", "100 %", "125 %", "150 %", "200 %" };
        for (size_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ (entries[i + 1].id, (int) i + 1);
            EXPECT_EQ (entries[i + 1].text, texts[i]);
            EXPECT_EQ (entries[i + 1].ticked, i == 1);
        }
    }
    EXPECT_EQ (editor->sizeButton.getButtonText(), "100 %");

    const struct
    {
        int item, width, height;
        float scale;
    } cases[] = { { 5, 2320, 1580, 2.0f }, { 1, 870, 592, 0.75f }, { 3, 1450, 988, 1.25f }, { 2, 1160, 790, 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        editor->sizeMenuFinished (c.item);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_FLOAT_EQ (scaleOf (editor->content), c.scale);
        EXPECT_EQ (editor->content.getBounds(), juce::Rectangle<int> (0, 0, 1160, 790)) << "the layout keeps its own coordinates";
        EXPECT_FLOAT_EQ (processor.editorScale.load(), c.scale);
        EXPECT_FLOAT_EQ (EditorSettings::defaultWindowScale(), c.scale);
        EXPECT_EQ (editor->sizeButton.getButtonText(), Editor::scaleText (c.scale));
        EXPECT_TRUE (test::entryNamed (editor->createSizeMenu(), Editor::scaleText (c.scale)).ticked);
    }
    editor->sizeMenuFinished (0); // dismissed
    EXPECT_EQ (editor->getWidth(), 1160);

    // At 200 % everything is drawn at twice the resolution: a 1-pixel separator is two device
    // pixels of its exact colour, and the waveform keeps a column per device pixel.
    editor->sizeMenuFinished (5);
    tick();
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 2320);
    EXPECT_EQ (image.getPixelAt (676, 1400), theme::outline);
    EXPECT_EQ (image.getPixelAt (677, 1400), theme::outline);
    EXPECT_EQ (image.getPixelAt (1200, 6), theme::headerBar);
    EXPECT_EQ (editor->waveView.getWaveformPicture().getWidth(), 2 * 834);
    EXPECT_FLOAT_EQ (editor->waveView.getLayerScale(), 2.0f);

    // A new instance opens at the size chosen last; a project's own size wins over it.
    Processor fresh;
    Editor second (fresh);
    EXPECT_EQ (second.getWidth(), 2320);
    Processor restored;
    test::restore (restored, test::save (processor));
    editor->sizeMenuFinished (3);
    Editor third (restored);
    EXPECT_EQ (third.getWidth(), 2320);
}

TEST_F (EditorWindowSize, TheProjectKeepsTheSizeAndStatesAt100PercentStayAsTheyWere)
{
    const auto plain = test::save (processor);
    ASSERT_FALSE (stateXml (processor)->hasAttribute ("editorScale"));

    editor->sizeMenuFinished (4);
    EXPECT_EQ (stateXml (processor)->getStringAttribute ("editorScale"), "1.5");

    // Back at 100 % the state is byte for byte what it was.
    editor->sizeMenuFinished (2);
    EXPECT_EQ (test::save (processor), plain);

    // A project saved at 150 % brings the open window to 150 % within one tick; one without the
    // attribute brings it back to 100 %.
    Processor other;
    other.editorScale = 1.5f;
    test::restore (processor, test::save (other));
    EXPECT_FLOAT_EQ (processor.editorScale.load(), 1.5f);
    tick();
    EXPECT_EQ (editor->getWidth(), 1740);
    test::restore (processor, plain);
    EXPECT_FLOAT_EQ (processor.editorScale.load(), 1.0f);
    tick();
    EXPECT_EQ (editor->getWidth(), 1160);
    EXPECT_FALSE (stateXml (processor)->hasAttribute ("editorScale"));
}

TEST_F (EditorWindowSize, HostsResizeAtTheLayoutsAspectRatioWithinTheMenusSizes)
{
    EXPECT_TRUE (editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1160.0 / 790.0, 1e-9);
    EXPECT_EQ (constrainer->getMinimumWidth(), 870);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2320);

    editor->setBoundsConstrained ({ 0, 0, 1600, 800 });
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1160.0 / 790.0, 0.01);
    EXPECT_NEAR (scaleOf (editor->content), (float) editor->getWidth() / 1160.0f, 0.002f);
    EXPECT_NEAR (processor.editorScale.load(), scaleOf (editor->content), 0.001f);
    editor->setBoundsConstrained ({ 0, 0, 5000, 4000 });
    EXPECT_EQ (editor->getWidth(), 2320);
}

TEST_F (EditorWindowSize, PicturesOfGridModeALongNameAndAZoomedWaveform)
{
    // Kept in <build>/window-screenshots to be looked at: the tags must read clearly beside the
    // name, and the zoomed waveform must be as sharp at 200 % as at 100 %.
    ASSERT_TRUE (processor.loadAudioFile (writeUserFile ("Vocal chop session - lead take 12 (final mix, dry) bounced.wav")).isEmpty());
    setParam (ParamIDs::sliceMode, 1.0f);
    setParam (ParamIDs::grid, 3.0f);
    processor.resliceKit();
    tick();
    ASSERT_EQ (processor.getKit()->slices.size(), 16u);

    for (const auto item : { 2, 5 })
    {
        editor->sizeMenuFinished (item);
        const auto scale = editor->getWindowScale();
        editor->waveView.fitWholeSound();
        tick();
        const auto whole = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        EXPECT_EQ (whole.getWidth(), juce::roundToInt (1160 * scale));
        writePng (whole, "grid16-long-name-" + Editor::scaleText (scale).upToFirstOccurrenceOf (" ", false, false) + ".png");

        auto& wave = editor->waveView;
        for (int i = 0; i < 16; ++i)
            EXPECT_FALSE (wave.factsArea().intersects (wave.tagArea (i))) << i;

        wave.zoomAround (300.0f, 6.0);
        tick();
        const auto zoomed = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (wave.isZoomed());
        writePng (zoomed, "zoomed-waveform-" + Editor::scaleText (scale).upToFirstOccurrenceOf (" ", false, false) + ".png");
    }
}
} // namespace cwl
