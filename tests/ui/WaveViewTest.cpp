// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ui/Palette.h"
#include "ui/WaveView.h"
#include "ui/WidgetTestSupport.h"

#include <thread>

namespace cwl
{
namespace
{
    // 48000 samples over a 1000-pixel plot: 48 samples a pixel, x = 8 + sample / 48. The minimum
    // slice length at 48 kHz is 480 samples (10 pixels). Slices 1 and 2 touch at x = 258; slice 3
    // starts after a gap (508 to 633).
    constexpr int numSamples = 48000;
    const std::vector<Slice> threeSlices { { 1, 0, 12000 }, { 2, 12000, 24000 }, { 3, 30000, 48000 } };

    std::vector<Slice> sixteenSlices()
    {
        std::vector<Slice> slices;
        for (int i = 0; i < 16; ++i)
            slices.push_back ({ i + 1, i * 3000, (i + 1) * 3000 });
        return slices;
    }

    struct WaveViewTest : ::testing::Test
    {
        WaveViewTest()
        {
            setSlices (threeSlices);
            view.setBounds (0, 0, 1016, 208);
            view.onSlicesEdited = [this] { ++edits; };
            view.onSliceSelected = [this] (int id) { selected.push_back (id); };
        }

        void setSlices (std::vector<Slice> slices) { test::installTestKit (processor, numSamples, std::move (slices)); }
        const std::vector<Slice>& slices() const { return processor.getKit()->slices; }

        void press (float x, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            view.mouseDown (test::mouseEvent (view, { x, 100.0f }, mods));
        }
        void drag (float x, float from) { view.mouseDrag (test::mouseEvent (view, { x, 100.0f }, {}, 1, juce::Point<float> (from, 100.0f))); }
        void release (float x) { view.mouseUp (test::mouseEvent (view, { x, 100.0f })); }
        void doubleClick (float x)
        {
            view.mouseDoubleClick (test::mouseEvent (view, { x, 100.0f }, juce::ModifierKeys::leftButtonModifier, 2));
        }

        Processor processor;
        WaveView view { processor };
        int edits = 0;
        std::vector<int> selected;
    };
} // namespace

TEST_F (WaveViewTest, MapsSamplesAndFindsEdgesWithTheEarlierEndWinningASharedEdge)
{
    view.renderWaveform();
    EXPECT_FLOAT_EQ (view.sampleToX (0), 8.0f);
    EXPECT_FLOAT_EQ (view.sampleToX (12000), 258.0f);
    EXPECT_FLOAT_EQ (view.sampleToX (numSamples), 1008.0f);
    EXPECT_EQ (view.xToSample (308.0f), 14400);
    EXPECT_EQ (view.xToSample (-50.0f), 0);
    EXPECT_EQ (view.xToSample (2000.0f), numSamples);

    const struct
    {
        float x;
        WaveView::Edge edge;
    } cases[] = {
        { 8.0f, { 0, true } },    { 258.0f, { 0, false } }, // shared: the end, never the next start
        { 263.9f, { 0, false } }, { 264.0f, { -1, false } }, // 6 px is too far
        { 627.5f, { 2, true } },  { 513.9f, { 1, false } },
        { 508.0f, { 1, false } }, { 570.0f, { -1, false } }, { 633.0f, { 2, true } }, { 1008.0f, { 2, false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        const auto edge = view.edgeAt (c.x);
        EXPECT_EQ (edge.index, c.edge.index);
        if (c.edge.index >= 0)
        {
            EXPECT_EQ (edge.isStart, c.edge.isStart);
        }
    }
}

TEST_F (WaveViewTest, DraggingASharedEdgeMovesBothSlicesAndIsOneUndoStep)
{
    press (258.0f);
    EXPECT_EQ (view.getDragEdge(), (WaveView::Edge { 0, false }));

    drag (308.0f, 258.0f);
    EXPECT_EQ (slices()[0].end, 14400);
    EXPECT_EQ (slices()[1].start, 14400);

    // Stops short of the second slice's far end, then of the first slice's start, by 480 samples.
    drag (1000.0f, 258.0f);
    EXPECT_EQ (slices()[0].end, 24000 - 480);
    EXPECT_EQ (slices()[1].start, 24000 - 480);
    drag (0.0f, 258.0f);
    EXPECT_EQ (slices()[0].end, 480);
    EXPECT_EQ (slices()[1].start, 480);
    EXPECT_EQ (slices()[2], threeSlices[2]);
    EXPECT_EQ (edits, 0) << "the editor hears of the change at the release";

    release (0.0f);
    EXPECT_EQ (edits, 1);
    EXPECT_TRUE (selected.empty());
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (slices(), threeSlices);
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (WaveViewTest, PressesThatChangeNothingLeaveNoUndoEntry)
{
    const auto before = processor.getKit();
    press (633.0f);
    drag (633.0f, 633.0f); // a drag to where the edge already is changes nothing
    release (633.0f);
    // A double-click on an edge: two presses and the double-click, no split.
    press (258.0f);
    release (258.0f);
    press (258.0f);
    doubleClick (258.0f);
    release (258.0f);
    EXPECT_EQ (processor.getKit(), before);
    EXPECT_EQ (edits, 0);
    EXPECT_FALSE (processor.canUndo());

    // The next press starts afresh.
    press (100.0f);
    EXPECT_EQ (view.getDragEdge().index, -1);
    EXPECT_FALSE (view.hasDragMoved());
}

TEST_F (WaveViewTest, EditsActOnlyOnTheSoundAndSliceTheyWereMadeFor)
{
    // A restore on the host's thread gives the kit another sound in the middle of a drag.
    press (258.0f);
    drag (308.0f, 258.0f);
    ASSERT_EQ (slices()[0].end, 14400);
    const std::vector<Slice> restored { { 1, 0, 30000 }, { 2, 30000, 60000 } };
    std::thread host ([&] { test::installTestKit (processor, 60000, restored); });
    host.join();
    const auto restoredKit = processor.getKit();
    drag (400.0f, 258.0f);
    release (400.0f);
    EXPECT_EQ (processor.getKit(), restoredKit);
    EXPECT_EQ (test::drainUndo (processor), 1); // the drag's own first move

    // A menu opened before the list changed: its split and remove do nothing.
    setSlices (threeSlices);
    auto menu = view.createContextMenu (380.0f);
    processor.editKit ([] (Kit& k) { k.slices[1].end = 20000; }, false);
    const auto changed = processor.getKit();
    menu.handleResult (3);
    EXPECT_EQ (processor.getKit(), changed);
    setSlices (threeSlices);
    auto splitMenu = view.createContextMenu (380.0f);
    test::installTestKit (processor, numSamples, threeSlices); // the same slices, a new sound
    const auto newSound = processor.getKit();
    splitMenu.handleResult (2);
    EXPECT_EQ (processor.getKit(), newSound);
    EXPECT_EQ (edits, 1); // the drag's release only
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (WaveViewTest, ClickSelectsAndAuditionsASliceAndAGapDoesNothing)
{
    press (380.0f);
    EXPECT_EQ (view.selectedSlice, 2);
    EXPECT_EQ (processor.auditionRequest.load(), 2);
    EXPECT_EQ (selected, std::vector<int> { 2 });

    processor.auditionRequest = -1;
    press (570.0f);
    EXPECT_EQ (view.selectedSlice, 2);
    EXPECT_EQ (processor.auditionRequest.load(), -1);
    EXPECT_EQ (selected.size(), 1u);
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (WaveViewTest, AltClickRemovesTheSliceAndItsStepsUnlessItIsTheLastOne)
{
    processor.editKit ([] (Kit& k) { k.patterns[3][5].slice = 2; k.patterns[3][6].slice = 3; }, false);
    press (380.0f, test::altClick);
    EXPECT_EQ (slices(), (std::vector<Slice> { { 1, 0, 24000 }, { 3, 30000, 48000 } }));
    EXPECT_EQ (processor.getKit()->patterns[3][5], defaultStep);
    EXPECT_EQ (processor.getKit()->patterns[3][6].slice, 3);
    EXPECT_EQ (edits, 1);
    EXPECT_EQ (view.selectedSlice, -1);
    EXPECT_EQ (processor.auditionRequest.load(), -1);
    EXPECT_EQ (test::drainUndo (processor), 1);

    setSlices ({ { 7, 0, numSamples } });
    press (380.0f, test::altClick);
    EXPECT_EQ (slices().size(), 1u);
    EXPECT_EQ (view.selectedSlice, 7);
    EXPECT_EQ (processor.auditionRequest.load(), 7);
    EXPECT_EQ (edits, 1);
}

TEST_F (WaveViewTest, DoubleClickSplitsInsideASliceOnly)
{
    doubleClick (380.0f);
    ASSERT_EQ (slices().size(), 4u);
    EXPECT_EQ (slices()[1], (Slice { 2, 12000, 17856 }));
    EXPECT_EQ (slices()[2], (Slice { 4, 17856, 24000 }));
    EXPECT_EQ (edits, 1);
    EXPECT_EQ (test::drainUndo (processor), 1);

    // On an edge, in a gap, too near an edge to leave 10 ms, and with sixteen slices: nothing.
    for (const float x : { 258.0f, 262.0f, 570.0f })
    {
        SCOPED_TRACE (x);
        const auto before = processor.getKit();
        doubleClick (x);
        EXPECT_EQ (processor.getKit(), before);
    }
    setSlices ({ { 1, 0, 12000 } });
    doubleClick (250.0f); // 8 px, 384 samples, before the end
    setSlices (sixteenSlices());
    doubleClick (40.0f);
    EXPECT_EQ (slices(), sixteenSlices());
    EXPECT_EQ (edits, 1);
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (WaveViewTest, ContextMenuOffersWhatFitsWhereItWasOpened)
{
    {
        const auto gap = view.createContextMenu (570.0f);
        const auto entries = test::entriesOf (gap.menu);
        ASSERT_EQ (entries.size(), 1u);
        EXPECT_EQ (entries[0].id, 4);
        EXPECT_EQ (entries[0].text, "Slice again (Auto / Grid settings)");
        EXPECT_TRUE (entries[0].enabled);
    }
    {
        const auto inSlice = view.createContextMenu (380.0f);
        const auto entries = test::entriesOf (inSlice.menu);
        ASSERT_EQ (entries.size(), 4u);
        const juce::String texts[] = { "Play slice 2", "Split here", "Remove slice 2", "Slice again (Auto / Grid settings)" };
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (entries[(size_t) i].id, i + 1);
            EXPECT_EQ (entries[(size_t) i].text, texts[i]);
            EXPECT_TRUE (entries[(size_t) i].enabled);
        }
    }

    setSlices (sixteenSlices());
    const auto full = view.createContextMenu (40.0f);
    EXPECT_FALSE (test::entryNamed (full.menu, "Split here").enabled);
    EXPECT_TRUE (test::entryNamed (full.menu, "Remove slice 1").enabled);

    setSlices ({ { 1, 0, numSamples } });
    const auto single = view.createContextMenu (40.0f);
    EXPECT_TRUE (test::entryNamed (single.menu, "Split here").enabled);
    EXPECT_FALSE (test::entryNamed (single.menu, "Remove slice 1").enabled);
}

TEST_F (WaveViewTest, ContextMenuResultsActOnTheSliceOfThePress)
{
    auto menu = view.createContextMenu (380.0f);
    menu.handleResult (0);
    menu.handleResult (1);
    EXPECT_EQ (processor.auditionRequest.load(), 2);
    EXPECT_EQ (view.selectedSlice, -1);
    EXPECT_TRUE (selected.empty());
    EXPECT_EQ (edits, 0);
    EXPECT_FALSE (processor.canUndo());

    menu.handleResult (2);
    EXPECT_EQ (slices().size(), 4u);
    EXPECT_EQ (slices()[2].start, 17856);
    view.createContextMenu (300.0f).handleResult (3);
    EXPECT_EQ (sliceIndexOf (slices(), 2), -1);
    EXPECT_EQ (edits, 2);
    EXPECT_EQ (test::drainUndo (processor), 2);

    // A split too near an edge is refused without an undo point.
    setSlices (threeSlices);
    view.createContextMenu (259.0f).handleResult (2);
    EXPECT_EQ (slices(), threeSlices);
    EXPECT_FALSE (processor.canUndo());
    EXPECT_EQ (edits, 2);

    view.createContextMenu (570.0f).handleResult (4);
    EXPECT_NE (slices(), threeSlices);
    EXPECT_EQ (edits, 3);
    EXPECT_EQ (test::drainUndo (processor), 1);
}

TEST_F (WaveViewTest, MenuResultAfterTheViewIsGoneDoesNothing)
{
    auto doomed = std::make_unique<WaveView> (processor);
    doomed->setBounds (view.getBounds());
    int calls = 0;
    doomed->onSlicesEdited = [&calls] { ++calls; };
    const auto menu = doomed->createContextMenu (380.0f);
    doomed.reset();

    const auto before = processor.getKit();
    for (const int result : { 1, 2, 3, 4 })
        menu.handleResult (result);
    EXPECT_EQ (processor.getKit(), before);
    EXPECT_EQ (processor.auditionRequest.load(), -1);
    EXPECT_EQ (calls, 0);
}

TEST_F (WaveViewTest, RepaintsOnlyBlitTheCachedPictureUntilKitOrSizeChange)
{
    test::snapshot (view);
    test::snapshot (view);
    view.tick();
    test::snapshot (view);
    EXPECT_EQ (view.getWaveformRenderCount(), 1);
    EXPECT_EQ (view.getWaveformPicture().getWidth(), 1000);
    EXPECT_EQ (view.getWaveformPicture().getHeight(), 178);

    view.setSize (816, 208);
    test::snapshot (view);
    EXPECT_EQ (view.getWaveformRenderCount(), 2);
    EXPECT_EQ (view.getWaveformPicture().getWidth(), 800);

    processor.editKit ([] (Kit& k) { k.patterns[0][0].pitch = 3; }, false);
    test::snapshot (view);
    EXPECT_EQ (view.getWaveformRenderCount(), 3);

    view.cacheKey = {};
    test::snapshot (view);
    test::snapshot (view);
    EXPECT_EQ (view.getWaveformRenderCount(), 4);
}

TEST_F (WaveViewTest, PaintWithCachedLayersMatchesThePlainDrawing)
{
    const auto largestDifference = [this]
    {
        juce::Image cached (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Image plain (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        {
            juce::Graphics g (cached);
            g.fillAll (juce::Colour (0xff202428));
            view.paint (g);
        }
        {
            juce::Graphics g (plain);
            g.fillAll (juce::Colour (0xff202428));
            view.paintWithoutLayers (g);
        }
        int worst = 0;
        for (int y = 0; y < cached.getHeight(); ++y)
            for (int x = 0; x < cached.getWidth(); ++x)
            {
                const auto a = cached.getPixelAt (x, y), b = plain.getPixelAt (x, y);
                worst = std::max ({ worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                    std::abs (a.getBlue() - b.getBlue()) });
            }
        return worst;
    };

    view.selectedSlice = 2;
    processor.playheadSlice[1] = 3;
    processor.playheadPosition[1] = 40000.0f;
    processor.playheadLevel[1] = 0.7f;
    view.renderWaveform();
    processor.lastTriggeredSlice = 1;
    processor.triggerCount = 1;
    view.tick();
    EXPECT_LE (largestDifference(), 2);

    view.dropHighlight = true;
    view.setSize (617, 151);
    EXPECT_LE (largestDifference(), 2);

    processor.installKit (std::make_shared<Kit>());
    EXPECT_LE (largestDifference(), 2);
}

TEST_F (WaveViewTest, WaveformColumnsTakeTheirSliceColourAndGapsAreGrey)
{
    view.renderWaveform();
    const auto& picture = view.getWaveformPicture();
    const auto row = picture.getHeight() / 2 - 4;
    const struct
    {
        int column;
        juce::Colour colour;
    } cases[] = {
        { 100, theme::sliceColour (0).withAlpha (0.9f) },
        { 400, theme::sliceColour (1).withAlpha (0.9f) },
        { 562, theme::textFaint.withAlpha (0.45f) },
        { 900, theme::sliceColour (2).withAlpha (0.9f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.column);
        const auto px = picture.getPixelAt (c.column, row);
        EXPECT_NEAR (px.getAlpha(), c.colour.getAlpha(), 2);
        EXPECT_NEAR (px.getRed(), c.colour.getRed(), 3);
        EXPECT_NEAR (px.getGreen(), c.colour.getGreen(), 3);
        EXPECT_NEAR (px.getBlue(), c.colour.getBlue(), 3);
    }
    // The view shows the picture at full strength: 90 % slice colour over the dark well.
    const auto shown = test::snapshot (view).getPixelAt (8 + 100, 24 + row);
    EXPECT_GT (shown.getRed(), 210);
    EXPECT_GT (shown.getGreen(), 90);

    // The loudest column reaches 46 % of the height above the middle.
    EXPECT_EQ (picture.getPixelAt (995, 4).getAlpha(), 0);
    EXPECT_GT (picture.getPixelAt (995, 10).getAlpha(), 200);
}

TEST_F (WaveViewTest, NarrowSlicesKeepAFourteenPixelTagAndWideOnesTwentySix)
{
    setSlices ({ { 1, 0, 12000 }, { 2, 30000, 30240 } }); // the second is 5 pixels wide, at x = 633
    const auto image = test::snapshot (view);
    const auto isTag = [&image] (int x) { return image.getPixelAt (x, 7).getRed() > 150; };
    EXPECT_TRUE (isTag (9 + 24));
    EXPECT_FALSE (isTag (9 + 28));
    EXPECT_TRUE (isTag (634 + 12));
    EXPECT_FALSE (isTag (634 + 16));
}

TEST_F (WaveViewTest, PlayHeadsAreDrawnWhileAudibleEvenForAMissingSlice)
{
    const auto column = [this]
    {
        const auto image = test::snapshot (view);
        std::vector<juce::Colour> pixels;
        for (int y = 24; y < 24 + 178; ++y)
            pixels.push_back (image.getPixelAt (758, y));
        return pixels;
    };
    const auto without = column();

    processor.playheadSlice[2] = 99; // no longer in the list
    processor.playheadPosition[2] = 36000.7f;
    processor.playheadLevel[2] = 0.01f;
    EXPECT_EQ (column(), without);
    processor.playheadLevel[2] = 0.5f;
    EXPECT_NE (column(), without);
    processor.playheadSlice[2] = -1;
    EXPECT_EQ (column(), without);
}

TEST_F (WaveViewTest, TickFlashesTheTriggeredSliceAndFades)
{
    view.renderWaveform();
    processor.lastTriggeredSlice = 3;
    processor.triggerCount = 1;
    view.tick();
    EXPECT_FLOAT_EQ (view.getFlash (2), 0.86f);
    view.tick();
    EXPECT_FLOAT_EQ (view.getFlash (2), 0.86f * 0.86f);

    processor.lastTriggeredSlice = 42; // not in the kit
    processor.triggerCount = 2;
    view.tick();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (view.getFlash (i) > 0.0f, i == 2) << i;
}

TEST_F (WaveViewTest, ASoundOfOneSampleMapsEveryEdgeToAnEndOfThePlot)
{
    test::installTestKit (processor, 1, { { 1, 0, 1 } });
    test::snapshot (view);
    EXPECT_FLOAT_EQ (view.sampleToX (0), 8.0f);
    EXPECT_FLOAT_EQ (view.sampleToX (1), 1008.0f);
    EXPECT_EQ (view.xToSample (500.0f), 0);
    EXPECT_EQ (view.xToSample (600.0f), 1);
    press (500.0f);
    EXPECT_EQ (view.selectedSlice, 1);
}

TEST_F (WaveViewTest, WithoutASoundOnlyTheWellIsDrawn)
{
    processor.installKit (std::make_shared<Kit>());
    const auto image = test::snapshot (view);
    EXPECT_EQ (view.getWaveformPicture().getPixelAt (500, 89).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 12), image.getPixelAt (600, 12)); // no tags, no facts
    press (380.0f);
    doubleClick (380.0f);
    EXPECT_EQ (view.selectedSlice, -1);
}
} // namespace cwl
