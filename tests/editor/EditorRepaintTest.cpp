// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's refresh repaints. The areas marked for repainting are recorded where a host's
// window would receive them, and painted into a picture kept the way a host's window keeps its
// pixels: a window that repaints less than what changed ends up showing old state, which a picture
// painted afresh shows up.
#include "editor/EditorFixture.h"
#include "support/RepaintRecorder.h"
#include "ui/WidgetTestSupport.h"

#include <set>
#include <thread>

namespace cwl::test
{
namespace
{
    int64_t areaOf (const juce::RectangleList<int>& list)
    {
        int64_t n = 0;
        for (const auto& r : list)
            n += (int64_t) r.getWidth() * r.getHeight();
        return n;
    }

    juce::String describe (const juce::RectangleList<int>& list)
    {
        juce::StringArray parts;
        for (const auto& r : list)
            parts.add (r.toString());
        return parts.joinIntoString ("; ");
    }

    constexpr int blockSize = 1600; // one tick's worth at 48 kHz
} // namespace

class EditorRepaintTest : public EditorFixture
{
protected:
    EditorRepaintTest()
    {
        editor->setVisible (true);
        recorder = new RepaintRecorder (*editor);
        editor->setCachedComponentImage (recorder); // the window owns it
        startScreen();
    }

    // The host's window shows the whole editor, as it is now.
    void startScreen()
    {
        screen = freshPicture();
        recorder->dirty.clear();
    }

    // One tick of the timer, then what a host's window does next: paints the areas marked since
    // its last paint into the picture it shows. Returns those areas.
    juce::RectangleList<int> tickAndPaint()
    {
        tick();
        auto dirty = recorder->dirty;
        recorder->dirty.clear();
        if (! dirty.isEmpty())
        {
            juce::Graphics g (screen);
            g.reduceClipRegion (dirty);
            editor->paintEntireComponent (g, true);
        }
        return dirty;
    }

    static juce::Image paintWhole (Editor& window)
    {
        for (auto* c : window.content.getChildren())
            if (auto* cache = c->getCachedComponentImage())
                cache->invalidateAll();
        juce::Image image (juce::Image::RGB, window.getWidth(), window.getHeight(), true);
        juce::Graphics g (image);
        window.paintEntireComponent (g, true);
        return image;
    }

    // The window painted afresh, each control's cached picture drawn again too.
    juce::Image freshPicture() { return paintWhole (*editor); }

    // What a window opened now on the processor shows, with the window's own choices (the slice,
    // the step, the status line) made the same: the state as it is, with nothing kept from
    // earlier ticks.
    juce::Image newWindowsPicture()
    {
        juce::Image image;
        {
            Editor other (processor);
            other.sliceBank.onSliceSelected (editor->getSelectedSlice());
            other.stepGrid.selectStep (editor->stepGrid.selectedStep);
            other.setStatusText (editor->getStatusText());
            other.timerCallback();
            image = paintWhole (other);
        }
        // Closing it unhooked the processor's notice of new kits; the window under test takes it
        // back, as it holds it while open.
        processor.onKitChanged = [this] { editor->refreshSound(); };
        return image;
    }

    // The pixels in which the picture on show differs from a reference, with the area they span.
    // The renderer places a gradient's steps by the origin of the area it paints, so an edge can
    // come out a step or two apart from a whole-window paint: a pixel counts from a difference of
    // a few steps on, far less than any change of state shows.
    std::pair<int, juce::Rectangle<int>> stalePixels() { return differences (screen, freshPicture()); }

    static std::pair<int, juce::Rectangle<int>> differences (const juce::Image& shown, const juce::Image& reference,
                                                            juce::Rectangle<int> area = {})
    {
        if (area.isEmpty())
            area = shown.getBounds();
        const juce::Image::BitmapData a (shown, juce::Image::BitmapData::readOnly),
            b (reference, juce::Image::BitmapData::readOnly);
        const auto differs = [] (juce::Colour p, juce::Colour q)
        {
            return std::abs (p.getRed() - q.getRed()) > 3 || std::abs (p.getGreen() - q.getGreen()) > 3
                   || std::abs (p.getBlue() - q.getBlue()) > 3;
        };
        int n = 0;
        juce::Rectangle<int> where;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (differs (a.getPixelColour (x, y), b.getPixelColour (x, y)))
                {
                    where = n++ == 0 ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });
                }
        return { n, where };
    }

    void playBlock()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    RepaintRecorder* recorder = nullptr;
    juce::Image screen;
};

TEST_F (EditorRepaintTest, AnIdleWindowRepaintsNothing)
{
    for (int i = 0; i < 60; ++i)
    {
        const auto dirty = tickAndPaint();
        ASSERT_TRUE (dirty.isEmpty()) << "tick " << i << " repainted " << describe (dirty);
    }

    // Nor once a pattern played and stopped, the host still running: the flashes fade out, the
    // play heads and the meter fall, and then nothing moves.
    processor.prepareToPlay (48000.0, blockSize);
    editor->togglePlay();
    for (int i = 0; i < 45; ++i)
    {
        playBlock();
        tickAndPaint();
    }
    editor->togglePlay();
    int lastRepaint = -1;
    for (int i = 0; i < 120; ++i)
    {
        playBlock();
        if (! tickAndPaint().isEmpty())
            lastRepaint = i;
    }
    EXPECT_LT (lastRepaint, 60) << "the window went on repainting after the pattern stopped";
    EXPECT_EQ (stalePixels().first, 0);
}

TEST_F (EditorRepaintTest, APlayingWindowRepaintsOnlyWhatMovesAndShowsItAll)
{
    processor.prepareToPlay (48000.0, blockSize);
    editor->togglePlay();

    // Play heads and flashes, the lit pads, the playing step, the slot LEDs and the meter; PLAY
    // turning into STOP and the editing line's "playing" once.
    const juce::Rectangle<int> moving[] = {
        editor->waveView.getBounds(),  editor->sliceBank.getBounds(),  editor->stepGrid.getBounds(),
        editor->slotPads.getBounds(),  editor->levelMeter.getBounds(), editor->play.getBounds(),
        Editor::Content::editingLineArea.expanded (1),
    };
    const auto windowArea = (int64_t) Editor::windowWidth * Editor::windowHeight;

    const auto stopped = screen.createCopy();
    const juce::Component* const animated[] = { &editor->waveView, &editor->sliceBank, &editor->stepGrid,
                                                &editor->slotPads, &editor->levelMeter };
    std::set<const juce::Component*> shownPlaying;

    constexpr int ticks = 90;
    int64_t total = 0;
    std::set<int> stepsShown;
    for (int i = 0; i < ticks; ++i)
    {
        playBlock();
        const auto dirty = tickAndPaint();
        for (const auto& r : dirty)
            EXPECT_TRUE (std::any_of (std::begin (moving), std::end (moving), [&] (auto m) { return m.contains (r); }))
                << "tick " << i << " repainted " << r.toString();
        total += areaOf (dirty);
        const auto [stale, where] = stalePixels();
        ASSERT_EQ (stale, 0) << "tick " << i << ": the window shows old state in " << where.toString();
        stepsShown.insert (editor->stepGrid.getShownPlayingStep());
        for (auto* c : animated)
            if (differences (screen, stopped, c->getBounds()).first > 0)
                shownPlaying.insert (c);
    }
    for (auto* c : animated)
        EXPECT_EQ (shownPlaying.count (c), 1u) << c->getTitle() << " never showed the pattern playing";

    // It played: the highlight walked through the pattern, and the meter moved.
    EXPECT_GE (stepsShown.size(), 12u);
    EXPECT_GT (editor->levelMeter.getDisplayedFraction(), 0.0f);
    // The flash columns of the waveform are the largest part; a tick repainting the whole window
    // would be 100 %.
    const auto share = (double) total / ticks / (double) windowArea;
    EXPECT_LT (share, 0.12) << "a tick repaints " << 100.0 * share << " % of the window on average";
}

TEST_F (EditorRepaintTest, AtAFractionalScaleTheRepaintedAreasStillCoverWhatMoved)
{
    // At 125 % the widgets' areas fall between the window's pixels: each area marked must still
    // cover every pixel its change touches.
    processor.editorScale = 1.25f;
    tick();
    ASSERT_EQ (editor->getWidth(), 1450);
    startScreen();

    processor.prepareToPlay (48000.0, blockSize);
    editor->togglePlay();
    for (int i = 0; i < 60; ++i)
    {
        playBlock();
        tickAndPaint();
        const auto [stale, where] = stalePixels();
        ASSERT_EQ (stale, 0) << "tick " << i << ": the window shows old state in " << where.toString();
    }
    editor->togglePlay();
    for (int i = 0; i < 60; ++i)
    {
        playBlock();
        tickAndPaint();
    }
    EXPECT_EQ (stalePixels().first, 0);
    EXPECT_TRUE (tickAndPaint().isEmpty());
}

TEST_F (EditorRepaintTest, ChangesFromOutsideTheTickAreShownAndThenTheWindowRestsAgain)
{
    processor.prepareToPlay (48000.0, blockSize);
    const auto slices = [] (int n)
    {
        std::vector<Slice> list;
        for (int i = 0; i < n; ++i)
            list.push_back ({ 100 + i, i * 12000, (i + 1) * 12000 });
        return list;
    };

    const struct
    {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        { "the host changes the style", [&] { setParam (ParamIDs::style, 3.0f); } },
        { "the host switches the delay on", [&] { setParam (ParamIDs::delayOn, 1.0f); } },
        { "the host selects slot C", [&] { setParam (ParamIDs::slot, 2.0f); } },
        { "the host chooses grid slicing",
          [&]
          {
              setParam (ParamIDs::sliceMode, 1.0f);
              processor.handleAsyncUpdate();
          } },
        { "a step is edited", [&] { setStep (2, 5, Step { processor.getKit()->slices.front().id }); } },
        { "UNDO", [&] { editor->undo(); } },
        { "REDO", [&] { editor->redo(); } },
        { "a new sound is installed", [&] { installTestKit (processor, 96000, slices (8)); } },
        { "a slice is selected", [&] { editor->sliceBank.selectSliceAt (3); } },
        { "a click on slot D", [&] { editor->slotPads.selectSlot (3); } },
        { "a step is selected by key", [&] { editor->stepGrid.selectStep (9); } },
        { "the processor reports", [&] { processor.setStatusMessage ("Something happened."); } },
        { "the window's own status", [&] { editor->setStatusText ("Something else."); } },
        { "the DAW plays", [&] { processor.hostPlaying = true; } },
        { "the DAW sets the tempo", [&] { processor.hostTempo = 128.0; } },
        { "the DAW stops", [&] { processor.hostPlaying = false; processor.hostTempo = 0.0; } },
        { "a restored kit arrives from another thread",
          [&]
          {
              std::thread ([&] { installTestKit (processor, 48000, slices (3)); }).join();
              processor.handleAsyncUpdate();
          } },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        c.apply();
        const auto dirty = tickAndPaint();
        EXPECT_FALSE (dirty.isEmpty());
        const auto [stale, where] = differences (screen, newWindowsPicture());
        EXPECT_EQ (stale, 0) << "old state shown in " << where.toString();
        const auto next = tickAndPaint();
        EXPECT_TRUE (next.isEmpty()) << "the next tick repainted " << describe (next);
    }
}
} // namespace cwl::test
