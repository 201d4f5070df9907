// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ui/Palette.h"
#include "ui/Typefaces.h"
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
    // Drives WaveView through its mouse, wheel, context-menu, paint and accessibility entry points
    // against a real Processor, then checks the kit the processor holds, its undo history, the two
    // callbacks and painted pixels. Each test starts from the fixture: three slices on a
    // one-second 48 kHz sound, a 1016 by 208 view, and counters hooked to onSlicesEdited and
    // onSliceSelected. Edits reach the kit through the processor, so tests read results back with
    // getKit and count committed steps with canUndo and drainUndo. Later tests zoom the view with
    // setView or zoomAround, which changes the sample-to-pixel mapping used by presses, tags and
    // play heads.
    const std::vector<Slice> threeSlices { { 1, 0, 12000 }, { 2, 12000, 24000 }, { 3, 30000, 48000 } };

    // Sixteen adjacent 3000-sample slices with ids 1 to 16 fill the sound exactly, each 62.5 px
    // wide; at this count the view refuses further splits.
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
            // 1016 px wide leaves the 1000-pixel plot from x = 8 to x = 1008; later tests show the
            // plot starts at y = 24 and is 178 px high.
            view.setBounds (0, 0, 1016, 208);
            // edits counts committed slice changes, which the view reports once per change, at
            // release, not per drag step.
            view.onSlicesEdited = [this] { ++edits; };
            view.onSliceSelected = [this] (int id) { selected.push_back (id); };
        }

        // Installs a whole new kit, so besides replacing the slices it gives the view a new sound,
        // which resets any zoom.
        void setSlices (std::vector<Slice> slices) { test::installTestKit (processor, numSamples, std::move (slices)); }
        const std::vector<Slice>& slices() const { return processor.getKit()->slices; }

        // y = 100 lies inside the plot (24 to 202), so presses hit slices and edges rather than
        // the strip above.
        void press (float x, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            view.mouseDown (test::mouseEvent (view, { x, 100.0f }, mods));
        }
        // The press position is passed as the mouse-down point, so each drag names where the
        // gesture began, not the previous drag position.
        void drag (float x, float from) { view.mouseDrag (test::mouseEvent (view, { x, 100.0f }, {}, 1, juce::Point<float> (from, 100.0f))); }
        void release (float x) { view.mouseUp (test::mouseEvent (view, { x, 100.0f })); }
        // Sends only the double-click event with a click count of 2; tests that need the
        // surrounding presses send them separately.
        void doubleClick (float x)
        {
            view.mouseDoubleClick (test::mouseEvent (view, { x, 100.0f }, juce::ModifierKeys::leftButtonModifier, 2));
        }

        // Declared before view so it is constructed first and destroyed after it, since the view
        // holds the processor for its whole life.
        Processor processor;
        WaveView view { processor };
        int edits = 0;
        // Each id passed to onSliceSelected, in call order.
        std::vector<int> selected;
    };
} // namespace

TEST_F (WaveViewTest, MapsSamplesAndFindsEdgesWithTheEarlierEndWinningASharedEdge)
{
    // Renders first so the view has laid out the plot for the installed kit before its mapping is
    // read.
    view.renderWaveform();
    EXPECT_FLOAT_EQ (view.sampleToX (0), 8.0f);
    EXPECT_FLOAT_EQ (view.sampleToX (12000), 258.0f);
    EXPECT_FLOAT_EQ (view.sampleToX (numSamples), 1008.0f);
    // (308 - 8) * 48 = 14400; x beyond either end of the plot clamps to 0 or to the sound's
    // length.
    EXPECT_EQ (view.xToSample (308.0f), 14400);
    EXPECT_EQ (view.xToSample (-50.0f), 0);
    EXPECT_EQ (view.xToSample (2000.0f), numSamples);

    // An edge is found within less than 6 px: 263.9 is 5.9 past 258, 627.5 is 5.5 before slice 3's
    // start at 633, 513.9 is 5.9 past slice 2's end at 508, and 570 is far from both sides of the
    // gap.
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
        // Index -1 means no edge; isStart carries no meaning then and is not compared.
        if (c.edge.index >= 0)
        {
            EXPECT_EQ (edge.isStart, c.edge.isStart);
        }
    }
}

TEST_F (WaveViewTest, DraggingASharedEdgeMovesBothSlicesAndIsOneUndoStep)
{
    // On a shared edge the press picks the end of slice index 0, so one drag moves both
    // neighbours.
    press (258.0f);
    EXPECT_EQ (view.getDragEdge(), (WaveView::Edge { 0, false }));

    drag (308.0f, 258.0f);
    EXPECT_EQ (slices()[0].end, 14400);
    EXPECT_EQ (slices()[1].start, 14400);

    // Stops short of the second slice's far end, then of the first slice's start, by 480 samples.
    drag (1000.0f, 258.0f);
    // x = 1000 maps to 47616, but the edge stops 480 samples (10 ms) short of slice 2's end at
    // 24000.
    EXPECT_EQ (slices()[0].end, 24000 - 480);
    EXPECT_EQ (slices()[1].start, 24000 - 480);
    drag (0.0f, 258.0f);
    // x = 0 maps to 0, but the edge stops 480 samples after slice 1's start.
    EXPECT_EQ (slices()[0].end, 480);
    EXPECT_EQ (slices()[1].start, 480);
    EXPECT_EQ (slices()[2], threeSlices[2]);
    EXPECT_EQ (edits, 0) << "the editor hears of the change at the release";

    // The release commits: one onSlicesEdited call, no selection, and all three moves form one
    // undo entry, so a single undo restores the start and nothing is left.
    release (0.0f);
    EXPECT_EQ (edits, 1);
    EXPECT_TRUE (selected.empty());
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (slices(), threeSlices);
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (WaveViewTest, PressesThatChangeNothingLeaveNoUndoEntry)
{
    // Kits are compared by identity, so equality later shows no new kit was installed.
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
    // The host thread installs a 60000-sample kit mid-drag; joining before the next drag means the
    // view meets the new kit on that event.
    std::thread host ([&] { test::installTestKit (processor, 60000, restored); });
    host.join();
    const auto restoredKit = processor.getKit();
    // The rest of the drag and its release leave the restored kit as it is, because the drag
    // belongs to the kit it started on.
    drag (400.0f, 258.0f);
    release (400.0f);
    EXPECT_EQ (processor.getKit(), restoredKit);
    // One entry remains: the move to 308 made before the restore.
    EXPECT_EQ (test::drainUndo (processor), 1); // the drag's own first move

    // A menu opened before the list changed: its split and remove do nothing.
    setSlices (threeSlices);
    // Opened at x = 380, sample (380 - 8) * 48 = 17856, inside slice 2; the editKit call that
    // follows changes the list without an undo entry, as the last canUndo check shows.
    auto menu = view.createContextMenu (380.0f);
    processor.editKit ([] (Kit& k) { k.slices[1].end = 20000; }, false);
    const auto changed = processor.getKit();
    // Result 3 is Remove; the list differs from when the menu opened, so nothing happens.
    menu.handleResult (3);
    EXPECT_EQ (processor.getKit(), changed);
    setSlices (threeSlices);
    auto splitMenu = view.createContextMenu (380.0f);
    // Same slices, new sound: result 2 (Split) is refused as well.
    test::installTestKit (processor, numSamples, threeSlices); // the same slices, a new sound
    const auto newSound = processor.getKit();
    splitMenu.handleResult (2);
    EXPECT_EQ (processor.getKit(), newSound);
    EXPECT_EQ (edits, 1); // the drag's release only
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (WaveViewTest, ClickSelectsAndAuditionsASliceAndAGapDoesNothing)
{
    // 17856 lies in slice id 2: the press selects it, requests its audition by id and reports it
    // once.
    press (380.0f);
    EXPECT_EQ (view.selectedSlice, 2);
    EXPECT_EQ (processor.auditionRequest.load(), 2);
    EXPECT_EQ (selected, std::vector<int> { 2 });

    // Cleared so the gap press can be seen not to request an audition.
    processor.auditionRequest = -1;
    // 570 maps to 26976, in the gap: selection, callbacks and undo history stay as they were.
    press (570.0f);
    EXPECT_EQ (view.selectedSlice, 2);
    EXPECT_EQ (processor.auditionRequest.load(), -1);
    EXPECT_EQ (selected.size(), 1u);
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (WaveViewTest, AltClickRemovesTheSliceAndItsStepsUnlessItIsTheLastOne)
{
    // Step 5 of pattern 3 uses slice 2 and step 6 uses slice 3, so the removal's effect on steps
    // can be told apart.
    processor.editKit ([] (Kit& k) { k.patterns[3][5].slice = 2; k.patterns[3][6].slice = 3; }, false);
    press (380.0f, test::altClick);
    // Slice 2's range goes to slice 1, which now ends at 24000; ids are not renumbered and slice 3
    // keeps its gap.
    EXPECT_EQ (slices(), (std::vector<Slice> { { 1, 0, 24000 }, { 3, 30000, 48000 } }));
    // Steps on the removed slice return to defaultStep; steps on other slices are untouched.
    EXPECT_EQ (processor.getKit()->patterns[3][5], defaultStep);
    EXPECT_EQ (processor.getKit()->patterns[3][6].slice, 3);
    EXPECT_EQ (edits, 1);
    EXPECT_EQ (view.selectedSlice, -1);
    EXPECT_EQ (processor.auditionRequest.load(), -1);
    EXPECT_EQ (test::drainUndo (processor), 1);

    // With one slice left, alt-click cannot remove it and instead selects and auditions it as a
    // plain click, with no edit.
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
    // The split point is the press sample, 17856; the new half takes id 4, one above the highest
    // id, and sits right after slice 2 in the list.
    EXPECT_EQ (slices()[1], (Slice { 2, 12000, 17856 }));
    EXPECT_EQ (slices()[2], (Slice { 4, 17856, 24000 }));
    EXPECT_EQ (edits, 1);
    EXPECT_EQ (test::drainUndo (processor), 1);

    // On an edge, in a gap, too near an edge to leave 10 ms, and with sixteen slices: nothing.
    for (const float x : { 258.0f, 262.0f, 570.0f })
    {
        SCOPED_TRACE (x);
        // 262 is 4 px from the shared edge at 258, so it counts as an edge press rather than a
        // point inside a slice.
        const auto before = processor.getKit();
        doubleClick (x);
        EXPECT_EQ (processor.getKit(), before);
    }
    setSlices ({ { 1, 0, 12000 } });
    // 250 maps to 11616, only 384 samples before the end at 12000, below the 480-sample minimum,
    // so no split.
    doubleClick (250.0f); // 8 px, 384 samples, before the end
    setSlices (sixteenSlices());
    // 40 maps to 1536 inside slice 1, but sixteen slices is already the limit.
    doubleClick (40.0f);
    EXPECT_EQ (slices(), sixteenSlices());
    EXPECT_EQ (edits, 1);
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (WaveViewTest, ContextMenuOffersWhatFitsWhereItWasOpened)
{
    {
        // In a gap only entry 4 is offered.
        const auto gap = view.createContextMenu (570.0f);
        const auto entries = test::entriesOf (gap.menu);
        ASSERT_EQ (entries.size(), 1u);
        EXPECT_EQ (entries[0].id, 4);
        EXPECT_EQ (entries[0].text, "Slice again (Auto / Grid settings)");
        EXPECT_TRUE (entries[0].enabled);
    }
    {
        // Inside a slice the entries are ids 1 to 4 in this order, and the texts name the slice by
        // its id.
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

    // At sixteen slices Split is shown but disabled, while Remove stays enabled.
    setSlices (sixteenSlices());
    const auto full = view.createContextMenu (40.0f);
    EXPECT_FALSE (test::entryNamed (full.menu, "Split here").enabled);
    EXPECT_TRUE (test::entryNamed (full.menu, "Remove slice 1").enabled);

    // With one slice Remove is disabled and Split enabled.
    setSlices ({ { 1, 0, numSamples } });
    const auto single = view.createContextMenu (40.0f);
    EXPECT_TRUE (test::entryNamed (single.menu, "Split here").enabled);
    EXPECT_FALSE (test::entryNamed (single.menu, "Remove slice 1").enabled);
}

TEST_F (WaveViewTest, ContextMenuResultsActOnTheSliceOfThePress)
{
    auto menu = view.createContextMenu (380.0f);
    // Result 0 is a dismissed menu; result 1 plays slice 2 without selecting it, editing or adding
    // undo entries.
    menu.handleResult (0);
    menu.handleResult (1);
    EXPECT_EQ (processor.auditionRequest.load(), 2);
    EXPECT_EQ (view.selectedSlice, -1);
    EXPECT_TRUE (selected.empty());
    EXPECT_EQ (edits, 0);
    EXPECT_FALSE (processor.canUndo());

    // Result 2 splits at the sample of the press, 17856, so the new slice is at index 2.
    menu.handleResult (2);
    EXPECT_EQ (slices().size(), 4u);
    EXPECT_EQ (slices()[2].start, 17856);
    // 300 maps to 14016, in slice id 2 (now 12000 to 17856), so Remove drops id 2.
    view.createContextMenu (300.0f).handleResult (3);
    EXPECT_EQ (sliceIndexOf (slices(), 2), -1);
    EXPECT_EQ (edits, 2);
    EXPECT_EQ (test::drainUndo (processor), 2);

    // A split too near an edge is refused without an undo point.
    setSlices (threeSlices);
    // 259 maps to 12048, only 48 samples into slice 2, so the split is refused and no edit is
    // reported.
    view.createContextMenu (259.0f).handleResult (2);
    EXPECT_EQ (slices(), threeSlices);
    EXPECT_FALSE (processor.canUndo());
    EXPECT_EQ (edits, 2);

    // Result 4 from a gap re-slices the sound with its Auto / Grid settings; only a changed list,
    // one report and one undo entry are checked.
    view.createContextMenu (570.0f).handleResult (4);
    EXPECT_NE (slices(), threeSlices);
    EXPECT_EQ (edits, 3);
    EXPECT_EQ (test::drainUndo (processor), 1);
}

TEST_F (WaveViewTest, MenuResultAfterTheViewIsGoneDoesNothing)
{
    // A second view, so it can be destroyed while the fixture's view stays.
    auto doomed = std::make_unique<WaveView> (processor);
    doomed->setBounds (view.getBounds());
    int calls = 0;
    doomed->onSlicesEdited = [&calls] { ++calls; };
    const auto menu = doomed->createContextMenu (380.0f);
    // The view is gone before any result is handled, while the menu still exists.
    doomed.reset();

    const auto before = processor.getKit();
    // Every entry id is tried after the view's destruction.
    for (const int result : { 1, 2, 3, 4 })
        menu.handleResult (result);
    EXPECT_EQ (processor.getKit(), before);
    EXPECT_EQ (processor.auditionRequest.load(), -1);
    EXPECT_EQ (calls, 0);
}

TEST_F (WaveViewTest, RepaintsOnlyBlitTheCachedPictureUntilKitOrSizeChange)
{
    // Two paints and a tick cost one render; the picture is the size of the plot, 1000 by 178.
    test::snapshot (view);
    test::snapshot (view);
    view.tick();
    test::snapshot (view);
    EXPECT_EQ (view.getWaveformRenderCount(), 1);
    EXPECT_EQ (view.getWaveformPicture().getWidth(), 1000);
    EXPECT_EQ (view.getWaveformPicture().getHeight(), 178);

    // An 816-px view has an 800-px plot, so the picture is rendered again at that width.
    view.setSize (816, 208);
    test::snapshot (view);
    EXPECT_EQ (view.getWaveformRenderCount(), 2);
    EXPECT_EQ (view.getWaveformPicture().getWidth(), 800);

    // A step edit is still a kit change and renders again.
    processor.editKit ([] (Kit& k) { k.patterns[0][0].pitch = 3; }, false);
    test::snapshot (view);
    EXPECT_EQ (view.getWaveformRenderCount(), 3);

    // Clearing cacheKey forces one render; the paint after it reuses the picture.
    view.cacheKey = {};
    test::snapshot (view);
    test::snapshot (view);
    EXPECT_EQ (view.getWaveformRenderCount(), 4);
}

TEST_F (WaveViewTest, PaintWithCachedLayersMatchesThePlainDrawing)
{
    // Paints the view twice over the same background, once with paint and once with
    // paintWithoutLayers, and returns the largest difference in any colour channel; alpha is not
    // compared.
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

    // Selection, a play head of voice 1 at 40000 in slice 3, and a trigger flash taken up by the
    // tick all appear in both paints.
    view.selectedSlice = 2;
    processor.playheadSlice[1] = 3;
    processor.playheadPosition[1] = 40000.0f;
    processor.playheadLevel[1] = 0.7f;
    view.renderWaveform();
    processor.lastTriggeredSlice = 1;
    processor.triggerCount = 1;
    view.tick();
    EXPECT_LE (largestDifference(), 2);

    // A drop highlight and an odd size make the layers rebuild at the new size.
    view.dropHighlight = true;
    view.setSize (617, 151);
    EXPECT_LE (largestDifference(), 2);

    // A kit without a sound must match too.
    processor.installKit (std::make_shared<Kit>());
    EXPECT_LE (largestDifference(), 2);
}

TEST_F (WaveViewTest, WaveformColumnsTakeTheirSliceColourAndGapsAreGrey)
{
    view.renderWaveform();
    const auto& picture = view.getWaveformPicture();
    // Row 85, four rows above the middle. Picture column c starts at sample 48c: 100 is 4800
    // (slice 1), 400 is 19200 (slice 2), 562 is 26976 (the gap), 900 is 43200 (slice 3).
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
    // Slice 2 covers 240 samples, 240 / 48 = 5 px, starting at x = 8 + 30000 / 48 = 633.
    setSlices ({ { 1, 0, 12000 }, { 2, 30000, 30240 } }); // the second is 5 pixels wide, at x = 633
    const auto image = test::snapshot (view);
    // Row 7 lies in the strip above the plot; a red channel above 150 marks a tag there.
    const auto isTag = [&image] (int x) { return image.getPixelAt (x, 7).getRed() > 150; };
    // The wide tag runs 26 px from x = 9, so 33 is inside and 37 outside; the narrow one runs 14
    // px from 634, so 646 is inside and 650 outside.
    EXPECT_TRUE (isTag (9 + 24));
    EXPECT_FALSE (isTag (9 + 28));
    EXPECT_TRUE (isTag (634 + 12));
    EXPECT_FALSE (isTag (634 + 16));
}

TEST_F (WaveViewTest, PlayHeadsAreDrawnWhileAudibleEvenForAMissingSlice)
{
    // Reads plot column 758, rows 24 to 201, after a tick; x = 758 is sample 36000, inside slice
    // 3.
    const auto column = [this]
    {
        view.tick();
        const auto image = test::snapshot (view);
        std::vector<juce::Colour> pixels;
        for (int y = 24; y < 24 + 178; ++y)
            pixels.push_back (image.getPixelAt (758, y));
        return pixels;
    };
    const auto without = column();

    // Voice 2 plays slice id 99, which is not in the kit; 36000.7 still lands on column 758.
    processor.playheadSlice[2] = 99; // no longer in the list
    processor.playheadPosition[2] = 36000.7f;
    // At level 0.01 the head is not drawn; at 0.5 it is, although its slice is missing; slice -1
    // marks the voice idle.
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
    // Slice id 3 is index 2; the tick reacts to the changed triggerCount.
    processor.lastTriggeredSlice = 3;
    processor.triggerCount = 1;
    view.tick();
    // The flash starts at 0.86 and each later tick multiplies it by 0.86.
    EXPECT_FLOAT_EQ (view.getFlash (2), 0.86f);
    view.tick();
    EXPECT_FLOAT_EQ (view.getFlash (2), 0.86f * 0.86f);

    // A new trigger for id 42, not in the kit, sets no flash, while index 2 keeps fading above
    // zero.
    processor.lastTriggeredSlice = 42; // not in the kit
    processor.triggerCount = 2;
    view.tick();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (view.getFlash (i) > 0.0f, i == 2) << i;
}

TEST_F (WaveViewTest, ASoundOfOneSampleMapsEveryEdgeToAnEndOfThePlot)
{
    // A one-sample sound: sample 1 is the right end of the plot.
    test::installTestKit (processor, 1, { { 1, 0, 1 } });
    test::snapshot (view);
    EXPECT_FLOAT_EQ (view.sampleToX (0), 8.0f);
    EXPECT_FLOAT_EQ (view.sampleToX (1), 1008.0f);
    // 500 is 0.492 of the way across and rounds to 0; 600 is 0.592 and rounds to 1.
    EXPECT_EQ (view.xToSample (500.0f), 0);
    EXPECT_EQ (view.xToSample (600.0f), 1);
    // Slice 1 covers the whole sound, so any press in the plot selects it.
    press (500.0f);
    EXPECT_EQ (view.selectedSlice, 1);
}

TEST_F (WaveViewTest, WithoutASoundOnlyTheWellIsDrawn)
{
    processor.installKit (std::make_shared<Kit>());
    const auto image = test::snapshot (view);
    // With no sound the picture stays transparent, even at its middle row.
    EXPECT_EQ (view.getWaveformPicture().getPixelAt (500, 89).getAlpha(), 0);
    // Row 12 is the strip: the same pixel at two places means nothing is drawn there.
    EXPECT_EQ (image.getPixelAt (20, 12), image.getPixelAt (600, 12)); // no tags, no facts
    press (380.0f);
    doubleClick (380.0f);
    EXPECT_EQ (view.selectedSlice, -1);
}
} // namespace cwl

namespace cwl
{
namespace
{
    // The test sound under another name: the facts line shows it in upper case.
    void installNamedKit (Processor& p, const juce::String& name, std::vector<Slice> slices)
    {
        // Copies the shared test sound so renaming it leaves the shared one as it was.
        auto sample = std::make_shared<SampleData> (*test::testSound (numSamples));
        sample->name = name;
        auto kit = std::make_shared<Kit>();
        kit->sample = std::move (sample);
        kit->slices = std::move (slices);
        // A new sample object, so the view treats this as another sound.
        p.installKit (std::move (kit));
    }

    // count adjacent slices with ids 1 to count and integer-divided bounds; 8 gives 6000 samples
    // (125 px) each, 16 gives 3000.
    std::vector<Slice> equalSlices (int count)
    {
        std::vector<Slice> slices;
        for (int i = 0; i < count; ++i)
            slices.push_back ({ i + 1, i * numSamples / count, (i + 1) * numSamples / count });
        return slices;
    }

    // An image at a display scale, as a window at that scale paints the view.
    juce::Image paintAtScale (WaveView& view, float scale, bool plain)
    {
        // The image is the view's size scaled and rounded; the transform makes the view paint at
        // that scale, as a scaled window would.
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) view.getWidth() * scale),
                           juce::roundToInt ((float) view.getHeight() * scale), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff202428));
        g.addTransform (juce::AffineTransform::scale (scale));
        if (plain)
            view.paintWithoutLayers (g);
        else
            view.paint (g);
        return image;
    }

    // Largest difference in any colour channel within area only; alpha is not compared.
    int largestDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int worst = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                worst = std::max ({ worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                    std::abs (p.getBlue() - q.getBlue()) });
            }
        return worst;
    }

    juce::MouseWheelDetails wheelOf (float deltaX, float deltaY)
    {
        // Value-initialised, so every field but the two deltas is zero.
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = deltaX;
        wheel.deltaY = deltaY;
        return wheel;
    }

    const juce::ModifierKeys ctrl { juce::ModifierKeys::ctrlModifier };
    const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };
} // namespace

TEST_F (WaveViewTest, HeaderFactsGiveWayToEveryTag)
{
    // Two long names: where the text is drawn over a tag, the tag's pixels differ between them.
    const juce::String names[] = { "Vocal chop session - lead take 12 (final mix, dry) bounced",
                                   "Another very long recording name, take 3, wet and compressed" };
    const struct
    {
        const char* what;
        std::vector<Slice> slices;
    } cases[] = {
        { "eight slices, a long name over tags 5 to 8", equalSlices (8) },
        { "grid 16, the name over tag 16", equalSlices (16) },
        { "a slice starting at the very end", { { 1, 0, 12000 }, { 2, 47000, 48000 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<juce::Image> images;
        for (const auto& name : names)
        {
            // Each name is installed for each layout; the facts area may not come within 1 px of
            // any tag horizontally.
            installNamedKit (processor, name, c.slices);
            images.push_back (test::snapshot (view));
            const auto facts = view.factsArea();
            for (int i = 0; i < (int) c.slices.size(); ++i)
                EXPECT_FALSE (facts.intersects (view.tagArea (i).expanded (1.0f, 0.0f))) << "tag " << i + 1;
        }
        for (int i = 0; i < (int) c.slices.size(); ++i)
        {
            // The tag rounded out to whole pixels, grown by one and clipped to the view; identical
            // pixels there for both names mean no text was drawn over it.
            const auto tag = view.tagArea (i).getSmallestIntegerContainer().expanded (1, 1).getIntersection (view.getLocalBounds());
            EXPECT_EQ (largestDifference (images[0], images[1], tag), 0) << "tag " << i + 1;
        }
    }
}

TEST_F (WaveViewTest, HeaderFactsKeepTheRightEndWhenTheyFitAndElideIntoTheWidestGapOtherwise)
{
    // Three slices leave the right end free: the whole text, right-aligned at the old place.
    test::snapshot (view);
    const auto textWidth = theme::readoutFont (11.0f).getStringWidthFloat (view.factsText());
    EXPECT_EQ (view.factsText(), "TEST TONE   1.0 S   3 SLICES");
    auto facts = view.factsArea();
    // The right edge sits 2 px inside the plot's right end at 1008.
    EXPECT_FLOAT_EQ (facts.getRight(), 1006.0f);
    EXPECT_GE (facts.getWidth(), textWidth);

    // Eight slices 125 pixels apart: no gap holds a long name, which takes the widest one, the last.
    installNamedKit (processor, "Vocal chop session - lead take 12 (final mix, dry) bounced", equalSlices (8));
    test::snapshot (view);
    facts = view.factsArea();
    // The gap after tag 8 runs to 1006 and is the widest, so the facts begin 6 px after that tag.
    EXPECT_NEAR (facts.getX(), view.tagArea (7).getRight() + 6.0f, 0.01f);
    EXPECT_FLOAT_EQ (facts.getRight(), 1006.0f);

    // Sixteen slices 31 pixels apart (a view half as wide) leave no gap for a few letters: no text.
    view.setSize (516, 208);
    installNamedKit (processor, "Vocal chop session", equalSlices (16));
    test::snapshot (view);
    EXPECT_TRUE (view.factsArea().isEmpty());
}

TEST_F (WaveViewTest, WellSheenAndWaveformAreCachedAtTheDisplayScale)
{
    // A selected slice is included so the cached layers hold more than the plain wave.
    view.selectedSlice = 2;
    for (const auto scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto cached = paintAtScale (view, scale, false);
        // The layer scale follows the transform used to paint; the sheen covers the whole view
        // width and the picture the plot, both in device pixels.
        EXPECT_EQ (view.getLayerScale(), scale);
        EXPECT_EQ (view.getSheenLayer().getWidth(), juce::roundToInt (1016 * scale));
        EXPECT_EQ (view.getWaveformPicture().getWidth(), juce::roundToInt (1000 * scale));
        EXPECT_EQ (view.getWaveformPicture().getHeight(), juce::roundToInt (178 * scale));
        // Pixel for pixel what the theme draws straight at that scale: nothing blown up from 1x.
        const auto plain = paintAtScale (view, scale, true);
        EXPECT_LE (largestDifference (cached, plain, cached.getBounds()), 2);
    }
    // 2.0 was the last scale painted, so painting at it again reuses the picture.
    const auto renders = view.getWaveformRenderCount();
    paintAtScale (view, 2.0f, false);
    EXPECT_EQ (view.getWaveformRenderCount(), renders) << "the same scale only blits";
}

TEST_F (WaveViewTest, ZoomKeepsTheSampleUnderThePointerWithinOneSampleAPixel)
{
    view.renderWaveform();
    EXPECT_FALSE (view.isZoomed());
    EXPECT_FALSE (view.fitButton.isVisible());

    // x = 258 shows sample 12000; four times closer it still does, 12 samples a pixel.
    view.zoomAround (258.0f, 4.0);
    EXPECT_TRUE (view.isZoomed());
    EXPECT_TRUE (view.fitButton.isVisible());
    EXPECT_EQ (view.viewLength(), 12000);
    EXPECT_EQ (view.viewStart(), 9000);
    EXPECT_FLOAT_EQ (view.sampleToX (12000), 258.0f);
    EXPECT_EQ (view.xToSample (258.0f), 12000);
    EXPECT_EQ (view.xToSample (259.0f), 12012);

    // No closer than a sample a pixel; no farther than the whole sound, and never past its ends.
    view.zoomAround (258.0f, 1000.0);
    // A factor of 1000 would leave 48 samples; the length stops at 1000, one sample per plot
    // pixel.
    EXPECT_EQ (view.viewLength(), 1000);
    view.setView (47900, 5000);
    // 47900 + 5000 would pass the end, so the start is pulled back to 48000 - 5000.
    EXPECT_EQ (view.viewStart(), 43000);
    // A tiny factor would show more than the sound; the view returns to the whole sound and hides
    // the FIT button.
    view.zoomAround (500.0f, 0.001);
    EXPECT_FALSE (view.isZoomed());
    EXPECT_FALSE (view.fitButton.isVisible());
    EXPECT_FLOAT_EQ (view.sampleToX (numSamples), 1008.0f);

    // A kit with another sound shows all of it; an edit of the same sound keeps the zoom.
    view.setView (12000, 6000);
    // An edit of the same sound keeps the zoom; setSlices installs a new sound, which resets it.
    processor.editKit ([] (Kit& k) { k.patterns[0][0].pitch = 2; }, false);
    view.renderWaveform();
    EXPECT_TRUE (view.isZoomed());
    setSlices (threeSlices);
    view.renderWaveform();
    EXPECT_FALSE (view.isZoomed());
}

TEST_F (WaveViewTest, WheelZoomsWithCtrlAndScrollsWithShiftOrSideways)
{
    view.renderWaveform();
    // Every wheel event is at x = 258, shared edge sample 12000.
    const auto wheel = [this] (juce::ModifierKeys mods, float dx, float dy)
    { view.mouseWheelMove (test::mouseEvent (view, { 258.0f, 100.0f }, mods), wheelOf (dx, dy)); };

    wheel ({}, 0.0f, 0.2f); // a plain wheel is the window's, not the waveform's
    EXPECT_FALSE (view.isZoomed());
    wheel (shift, 0.0f, -0.2f); // nothing to scroll yet
    EXPECT_FALSE (view.isZoomed());

    // Ctrl with a delta of 1.0 zooms in eightfold, 48000 to 6000, keeping sample 12000 under the
    // pointer.
    wheel (ctrl, 0.0f, 1.0f); // 8 times closer
    EXPECT_EQ (view.viewLength(), 6000);
    EXPECT_EQ (view.xToSample (258.0f), 12000);
    const auto start = view.viewStart();

    // A tenth of 6000 is 600 samples.
    wheel (shift, 0.0f, -0.2f); // down scrolls towards the end, by a tenth of the view
    EXPECT_EQ (view.viewStart(), start + 600);
    // A sideways delta of 0.2 scrolls back by the same 600.
    wheel ({}, 0.2f, 0.0f); // a trackpad's sideways swipe
    EXPECT_EQ (view.viewStart(), start);
    EXPECT_EQ (view.viewLength(), 6000);

    // A delta of -1.0 zooms out eightfold, back to the whole sound.
    wheel (ctrl, 0.0f, -1.0f);
    EXPECT_FALSE (view.isZoomed());
}

TEST_F (WaveViewTest, TheStripAboveTheWaveScrollsFitsAndSelectsByTag)
{
    view.renderWaveform();
    // Shows 12000 to 24000, 12 samples a pixel.
    view.setView (12000, 12000); // 12 samples a pixel; slice 2 fills the plot
    // y = 12 lies in the strip above the plot, which starts at 24.
    const auto stripPoint = [] (float x) { return juce::Point<float> (x, 12.0f); };

    // A drag between tags pulls the sound along with the pointer.
    view.mouseDown (test::mouseEvent (view, stripPoint (500.0f)));
    EXPECT_TRUE (view.isPanning());
    // 100 px to the left at 12 samples a pixel moves the start 1200 samples later.
    view.mouseDrag (test::mouseEvent (view, stripPoint (400.0f), {}, 1, stripPoint (500.0f)));
    EXPECT_EQ (view.viewStart(), 13200);
    view.mouseUp (test::mouseEvent (view, stripPoint (400.0f)));
    EXPECT_FALSE (view.isPanning());
    EXPECT_TRUE (selected.empty());
    EXPECT_FALSE (processor.canUndo());

    // Slice 2 starts off to the left: its tag stays at the left, and a press on it selects it.
    const auto tag = view.tagArea (1);
    EXPECT_FLOAT_EQ (tag.getX(), 9.0f);
    EXPECT_FLOAT_EQ (tag.getWidth(), 26.0f);
    EXPECT_TRUE (view.tagArea (0).isEmpty());
    EXPECT_TRUE (view.tagArea (2).isEmpty());
    view.mouseDown (test::mouseEvent (view, stripPoint (tag.getCentreX())));
    EXPECT_EQ (selected, std::vector<int> { 2 });
    EXPECT_EQ (processor.auditionRequest.load(), 2);

    // A double-click on the ruler shows the whole sound again, as does the FIT button.
    view.mouseDoubleClick (test::mouseEvent (view, stripPoint (500.0f), juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FALSE (view.isZoomed());
    EXPECT_EQ (slices(), threeSlices) << "no split from the ruler";
    view.setView (12000, 12000);
    view.fitButton.onClick();
    EXPECT_FALSE (view.isZoomed());
}

TEST_F (WaveViewTest, EdgesTagsAndPlayHeadsFollowTheZoom)
{
    view.renderWaveform();
    // Shows 9000 to 21000 at 12 samples a pixel.
    view.setView (9000, 12000); // 12 samples a pixel: the shared edge at 12000 sits at x = 258

    // An edge drag places the edge to 12 samples, four times finer than the whole view's 48.
    press (258.0f);
    EXPECT_EQ (view.getDragEdge(), (WaveView::Edge { 0, false }));
    // 10 px at 12 samples a pixel moves the edge 120 samples, to 12120.
    drag (268.0f, 258.0f);
    EXPECT_EQ (slices()[0].end, 12120);
    EXPECT_EQ (slices()[1].start, 12120);
    release (268.0f);
    EXPECT_EQ (edits, 1);

    // Edges scrolled out of the plot cannot be taken; slice 3's start (30000) is beyond it.
    EXPECT_EQ (view.edgeAt (1008.0f).index, -1);
    EXPECT_TRUE (view.tagArea (2).isEmpty());

    // A play head inside the view is drawn where the mapping puts it, one outside is not.
    const auto column = [this] (int x)
    {
        view.tick();
        const auto image = test::snapshot (view);
        std::vector<juce::Colour> pixels;
        for (int y = 24; y < 24 + 178; ++y)
            pixels.push_back (image.getPixelAt (x, y));
        return pixels;
    };
    // Columns 758 and 1007 are recorded before any play head is set.
    const auto before = column (758), edgeOfPlot = column (1007);
    processor.playheadSlice[0] = 2;
    processor.playheadLevel[0] = 0.8f;
    processor.playheadPosition[0] = 18000.0f; // x = 8 + 9000 / 12 = 758
    EXPECT_NE (column (758), before);
    // 30000 is past the view's end at 21000: the head is not drawn, nor held at the right end
    // column.
    processor.playheadPosition[0] = 30000.0f; // off to the right
    EXPECT_EQ (column (758), before);
    EXPECT_EQ (column (1007), edgeOfPlot);
}

TEST_F (WaveViewTest, AZoomedPictureShowsItsRangeAtTheWholeSoundsHeights)
{
    view.renderWaveform();
    // Counts the pixels in a picture column with alpha above 100, the drawn height there.
    const auto heightOf = [this] (int column)
    {
        const auto& picture = view.getWaveformPicture();
        int lit = 0;
        for (int y = 0; y < picture.getHeight(); ++y)
            lit += picture.getPixelAt (column, y).getAlpha() > 100 ? 1 : 0;
        return lit;
    };
    // Column 5 of the whole view covers samples 240 to 287, near the quiet start.
    const auto quietWhole = heightOf (5); // the sound starts quiet and swells

    view.setView (0, 2000); // 2 samples a column: single swings of the sine
    view.renderWaveform();
    EXPECT_EQ (view.getWaveformPicture().getWidth(), 1000);
    // Column 500 of this view is sample 1000, still near the quiet start; heights keep the whole
    // sound's scale and are not stretched to fill the picture.
    EXPECT_LE (heightOf (500), quietWhole + 3) << "heights stay those of the whole sound";

    // 6 samples a column: column 400 is sample 26400, in the gap.
    view.setView (24000, 6000); // the gap between slices 2 and 3, then slice 3
    view.renderWaveform();
    const auto grey = theme::textFaint.withAlpha (0.45f);
    const auto middle = view.getWaveformPicture().getHeight() / 2 - 2;
    EXPECT_NEAR (view.getWaveformPicture().getPixelAt (400, middle).getRed(), grey.getRed(), 3);
    EXPECT_NEAR (view.getWaveformPicture().getPixelAt (400, middle).getAlpha(), grey.getAlpha(), 2);
}

TEST_F (WaveViewTest, ScreenReadersGetTheSlicesAsAValueAndCanPlayThem)
{
    view.renderWaveform();
    // Made directly: JUCE hands handlers out only for components on screen.
    const auto handler = view.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
    EXPECT_EQ (handler->getTitle(), "Waveform");
    EXPECT_EQ (handler->getDescription(), "Test Tone, 1.0 seconds, 3 slices");
    EXPECT_TRUE (handler->getHelp().startsWith ("Click a slice"));

    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getCurrentValueAsString(), "No slice selected");
    const auto range = value->getRange();
    ASSERT_TRUE (range.isValid());
    // The range runs over slice numbers, 1 to the three slices installed.
    EXPECT_EQ (range.getMinimumValue(), 1.0);
    EXPECT_EQ (range.getMaximumValue(), 3.0);

    // Setting the value selects and plays that slice, as a click would.
    value->setValue (2.0);
    EXPECT_EQ (view.selectedSlice, 2);
    EXPECT_EQ (selected, std::vector<int> { 2 });
    EXPECT_EQ (value->getCurrentValue(), 2.0);
    // Slice 2 covers 12000 to 24000 samples, 0.25 to 0.50 seconds at 48 kHz.
    EXPECT_EQ (value->getCurrentValueAsString(), "Slice 2 of 3, 0.25 to 0.50 seconds");
    // 9 is past the last slice and lands on slice 3.
    value->setValue (9.0);
    EXPECT_EQ (view.selectedSlice, 3);

    processor.auditionRequest = -1;
    // The press action plays the selected slice, 3.
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (processor.auditionRequest.load(), 3);
    EXPECT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::showMenu));

    view.setView (12000, 12000);
    // While zoomed, the description adds the shown range, 12000 to 24000 samples here.
    EXPECT_EQ (handler->getDescription(), "Test Tone, 1.0 seconds, 3 slices, showing 0.25 to 0.50 seconds");

    processor.installKit (std::make_shared<Kit>());
    view.renderWaveform();
    EXPECT_EQ (value->getCurrentValueAsString(), "No sound");
    // With no sound the value reads "No sound" and can no longer be set.
    EXPECT_TRUE (value->isReadOnly());
}
} // namespace cwl
