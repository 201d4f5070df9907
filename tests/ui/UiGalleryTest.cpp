// SPDX-License-Identifier: GPL-3.0-or-later
// Renders every control of the theme into one picture. Set CHOPWELL_UI_GALLERY to a .png path to
// keep it, e.g.
//   CHOPWELL_UI_GALLERY=/tmp/ui-gallery.png build/tests/chopwell_tests --gtest_filter='UiGallery*'
#include <gtest/gtest.h>

#include "support/ParameterHost.h"
#include "plugin/Processor.h"
#include "ui/Drawing.h"
#include "ui/ExportButton.h"
#include "ui/Knob.h"
#include "ui/LedMeter.h"
#include "ui/Logo.h"
#include "ui/LookAndFeel.h"
#include "ui/Palette.h"
#include "ui/Selector.h"
#include "ui/SliceBank.h"
#include "ui/SlotPads.h"
#include "ui/StepGrid.h"
#include "ui/StepKnob.h"
#include "ui/Stepper.h"
#include "ui/Typefaces.h"
#include "ui/WaveView.h"

namespace cwl
{
namespace
{
    // Canvas size in pixels; the snapshot width check, the resizer origin at galleryW - 16,
    // galleryH - 16 and the tooltip's bounding area all derive from these two values.
    constexpr int galleryW = 960, galleryH = 1100;

    // A component whose paint is handed entirely to a lambda, so free-standing theme primitives
    // can be drawn underneath the real child controls in the same snapshot.
    struct Canvas : juce::Component
    {
        // Must be assigned before the first paint, because calling an empty std::function throws
        // std::bad_function_call.
        std::function<void (juce::Graphics&)> painter;
        void paint (juce::Graphics& g) override { painter (g); }
    };

    // Takes a value in the parameter's own units and converts it to the normalised 0..1 range
    // before notifying the host. The id must name an existing parameter, since p is dereferenced
    // directly.
    void setParam (test::ParameterHost& host, const juce::String& id, float value)
    {
        auto* p = host.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Rounds to the nearest integer and appends " %". For example, a gate of 0.37 becomes 37 after
    // the caller's * 100.0, which gives "37 %".
    juce::String percentText (double v) { return juce::String (juce::roundToInt (v)) + " %"; }
} // namespace

TEST (UiGallery, RendersEveryControl)
{
    // These values are set before any bound control is built, so each knob attaches to a value
    // other than its default.
    test::ParameterHost host;
    // Pitch -5 puts the bipolar pitch knob left of centre, so its arc runs from the value up to
    // the top only.
    setParam (host, ParamIDs::amount, 65.0f);
    setParam (host, ParamIDs::pitch, -5.0f);
    setParam (host, ParamIDs::swing, 30.0f);
    setParam (host, ParamIDs::tone, 2500.0f);

    // Declared before root, so it outlives root; root still drops it explicitly at the end.
    theme::LookAndFeel lnf;
    auto logo = theme::createLogo();

    Canvas root;
    root.setLookAndFeel (&lnf);
    root.setBounds (0, 0, galleryW, galleryH);

    constexpr float pi = juce::MathConstants<float>::pi;
    // Captures lnf, logo and the locals by reference. It only runs during the snapshot below,
    // while all of them are still alive.
    root.painter = [&] (juce::Graphics& g)
    {
        g.fillAll (theme::background);
        // The header strip is checked later: the pixel at (galleryW - 40, 30) must equal
        // theme::headerBar.
        theme::drawHeader (g, galleryW, logo.get(), "Chopwell", juce::String::fromUTF8 ("Kavotone  \xc2\xb7  UI gallery"));

        // Corner 8 is given on purpose. drawPanel raises any corner below ten to ten, so this
        // panel matches the two drawn with 10.
        theme::drawPanel (g, { 12.0f, 68.0f, 936.0f, 250.0f }, 8.0f);
        theme::drawSectionTitle (g, "Knobs", { 24.0f, 74.0f, 912.0f, 16.0f });
        theme::drawPanel (g, { 12.0f, 330.0f, 936.0f, 318.0f }, 10.0f);
        theme::drawSectionTitle (g, "Buttons, selectors and meters", { 24.0f, 336.0f, 912.0f, 16.0f });
        theme::drawPanel (g, { 12.0f, 660.0f, 936.0f, 428.0f }, 10.0f);
        theme::drawSectionTitle (g, "Sound, slices and pattern", { 24.0f, 666.0f, 912.0f, 16.0f });

        // Knob states a component cannot show without a mouse: hover, focus, and the size limits.
        theme::drawCaption (g, "hover", { 560.0f, 96.0f, 70.0f, 15.0f }, juce::Justification::centred, 10.5f);
        // Hover is true here. The angles 1.25π to 2.75π give the same 1.5π sweep used in the theme
        // tests.
        theme::drawKnob (g, { 560.0f, 112.0f, 70.0f, 70.0f }, 0.7f, 1.25f * pi, 2.75f * pi, theme::accent, true,
                         false, false);
        theme::drawCaption (g, "focus", { 640.0f, 96.0f, 70.0f, 15.0f }, juce::Justification::centred, 10.5f);
        theme::drawKnob (g, { 640.0f, 112.0f, 70.0f, 70.0f }, 0.4f, 1.25f * pi, 2.75f * pi, theme::blue, false,
                         false, false);
        // Ring radius 35 is half of the 70-pixel knob square drawn just above.
        theme::drawFocusRing (g, { 640.0f, 112.0f, 70.0f, 70.0f }, 35.0f);
        theme::drawCaption (g, "tiny", { 720.0f, 96.0f, 40.0f, 15.0f }, juce::Justification::centred, 10.5f);
        // At 24 px the body radius is 3.5, which is under five, so only the track and arc are
        // drawn and no face.
        theme::drawKnob (g, { 728.0f, 124.0f, 24.0f, 24.0f }, 0.8f, 1.25f * pi, 2.75f * pi, theme::pink, false,
                         false, false);
        theme::drawCaption (g, "big", { 780.0f, 96.0f, 150.0f, 15.0f }, juce::Justification::centred, 10.5f);
        // At 140 px the knob points with a tinted dot rather than a light line.
        theme::drawKnob (g, { 786.0f, 112.0f, 140.0f, 140.0f }, 0.62f, 1.25f * pi, 2.75f * pi, theme::coral, false,
                         false, false);

        // Slice colours, LEDs, a well with its sheen.
        for (int i = 0; i < 16; ++i)
        {
            g.setColour (theme::sliceColour (i));
            // Sixteen swatches 26 px wide at a 30 px pitch from x = 24. The last ends at 24 + 450
            // + 26 = 500, clear of the LEDs at 530.
            g.fillRoundedRectangle (24.0f + 30.0f * (float) i, 272.0f, 26.0f, 26.0f, 4.0f);
            g.setColour (theme::padText);
            g.setFont (theme::strongFont (12.0f));
            g.drawText (juce::String (i + 1), juce::Rectangle<float> (24.0f + 30.0f * (float) i, 272.0f, 26.0f, 26.0f),
                        juce::Justification::centred, false);
        }
        theme::drawLed (g, { 530.0f, 285.0f }, 4.0f, theme::pink, true);
        theme::drawLed (g, { 550.0f, 285.0f }, 4.0f, theme::amber, true);
        // Same colour as the first LED but off, to show the unlit state beside the lit one.
        theme::drawLed (g, { 570.0f, 285.0f }, 4.0f, theme::pink, false);
        theme::drawWell (g, { 600.0f, 264.0f, 330.0f, 44.0f }, 6.0f);
        // The sheen covers the same rectangle as the well, so it must come after it to lie on top.
        theme::drawSheen (g, { 600.0f, 264.0f, 330.0f, 44.0f }, 6.0f);
        g.setColour (theme::amber);
        g.setFont (theme::bodyFont (12.5f, true));
        g.drawText ("Drop a WAV or AIFF file here", juce::Rectangle<float> (600.0f, 264.0f, 330.0f, 44.0f),
                    juce::Justification::centred, false);

        // Tooltip, readout font and the corner resizer.
        const juce::String tip = juce::String::fromUTF8 (
            "Subtle / Wild  \xc2\xb7  drag, scroll or type a value  \xc2\xb7  double-click resets. How far the "
            "generated pattern departs from the plain style.");
        // Only the size of this box is used. The tooltip is painted at origin (610, 560), not at
        // (700, 400).
        const auto tipBox = lnf.getTooltipBounds (tip, { 700, 400 }, { 0, 0, galleryW, galleryH });
        {
            // Restores the origin afterwards so the readout text below is not shifted.
            juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin (610, 560);
            lnf.drawTooltip (g, tip, tipBox.getWidth(), tipBox.getHeight());
        }
        g.setColour (theme::text);
        g.setFont (theme::readoutFont (22.0f));
        g.drawText ("128 BPM", juce::Rectangle<float> (610.0f, 500.0f, 140.0f, 30.0f), juce::Justification::centredLeft,
                    false);
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin (galleryW - 16, galleryH - 16);
            lnf.drawCornerResizer (g, 16, 16, false, false);
        }
    };

    // Bound knobs: plain, bipolar turned left, dim, skewed.
    ui::Knob amount (host.parameters, ParamIDs::amount, "Subtle / Wild", theme::accent);
    // The trailing true marks pitch as bipolar, with its arc measured from the top.
    ui::Knob pitch (host.parameters, ParamIDs::pitch, "Pitch", theme::violet, true);
    ui::Knob swing (host.parameters, ParamIDs::swing, "Swing", theme::accent);
    ui::Knob tone (host.parameters, ParamIDs::tone, "Tone", theme::coral);
    // A dim knob draws no tint pixels at all.
    swing.setDim (true);
    // Range 0.05 to 1 in steps of 0.01, default 1, with the readout shown as a percentage.
    StepKnob gate ("Gate", 0.05, 1.0, 0.01, 1.0, theme::pink, [] (double v) { return percentText (v * 100.0); });
    StepKnob stepPitch ("Pitch", -12.0, 12.0, 1.0, 0.0, theme::pink,
                        [] (double v) { return juce::String (juce::roundToInt (v)) + " st"; });
    stepPitch.slider.setValue (4.0, juce::dontSendNotification);
    stepPitch.setDim (true);
    // Six controls 84 px wide at an 88 px pitch end at x = 24 + 440 + 84 = 548, left of the hover
    // column at 560.
    juce::Component* knobs[] = { &amount, &pitch, &swing, &tone, &gate, &stepPitch };
    for (int i = 0; i < 6; ++i)
    {
        root.addAndMakeVisible (*knobs[i]);
        knobs[i]->setBounds (24 + 88 * i, 96, 84, 110);
    }

    // Buttons.
    juce::TextButton plain ("Undo"), lit ("Mono"), disabled ("Redo");
    ExportButton exportWav ("Export WAV"), exportOff ("Export MIDI");
    lit.setToggleState (true, juce::dontSendNotification);
    disabled.setEnabled (false);
    for (auto* b : { &exportWav, &exportOff })
    {
        // The primary flag and the coral tint are both stored as component properties on each
        // export button.
        b->getProperties().set ("primary", true);
        theme::setTint (*b, theme::coral);
    }
    exportOff.setEnabled (false);
    juce::ToggleButton delayOn ("Delay"), reverbOff ("Reverb"), pingpong ("Ping-pong");
    delayOn.setToggleState (true, juce::dontSendNotification);
    pingpong.setToggleState (true, juce::dontSendNotification);
    theme::setTint (pingpong, theme::violet);
    juce::Button* buttons[] = { &plain, &lit, &disabled, &exportWav, &exportOff };
    for (int i = 0; i < 5; ++i)
    {
        root.addAndMakeVisible (*buttons[i]);
        // Five buttons 96 px wide at a 104 px pitch, leaving an 8 px gap between neighbours.
        buttons[i]->setBounds (24 + 104 * i, 364, 96, 28);
    }
    juce::Button* toggles[] = { &delayOn, &reverbOff, &pingpong };
    for (int i = 0; i < 3; ++i)
    {
        root.addAndMakeVisible (*toggles[i]);
        toggles[i]->setBounds (24 + 112 * i, 404, 104, 20);
    }

    // Selectors, stepper, combo box, meters.
    ui::Selector rate (host.parameters, ParamIDs::rate, { "1/8", "1/16", "1/32" });
    ui::Selector mode (host.parameters, ParamIDs::sliceMode, { "Auto", "Grid" });
    // Set before setBounds, so the first layout already uses the horizontal arrangement.
    mode.horizontal = true;
    Stepper delayTime (host.parameters, ParamIDs::delayTime, { "1/16", "1/8", "1/8D", "1/4", "1/4D", "1/2" });
    juce::ComboBox voice;
    voice.addItemList ({ "Aria", "Bloom", "Choir" }, 1);
    voice.setSelectedId (2, juce::dontSendNotification);
    root.addAndMakeVisible (rate);
    rate.setBounds (24, 440, 70, 100);
    root.addAndMakeVisible (mode);
    mode.setBounds (110, 440, 160, 26);
    root.addAndMakeVisible (delayTime);
    delayTime.setBounds (110, 480, 160, 26);
    root.addAndMakeVisible (voice);
    voice.setBounds (110, 520, 160, 28);

    ui::LedMeter meters[4];
    // The levels are silence, -18 dB (a gain of about 0.126), full scale, and 1.5 above full
    // scale.
    const float levels[] = { 0.0f, juce::Decibels::decibelsToGain (-18.0f), 1.0f, 1.5f };
    for (int i = 0; i < 4; ++i)
    {
        root.addAndMakeVisible (meters[i]);
        meters[i].setBounds (300 + 26 * i, 440, 16, 146);
        meters[i].setLevel (levels[i]);
    }

    // The sound and pattern widgets on the first kit of a real processor (built-in voice 0): slice 2
    // selected and flashing as just played, two voices sounding, the first pattern running.
    Processor processor;
    // One step of the first pattern carries every mark a step can show.
    processor.editKit ([] (Kit& k) { k.patterns[0][0] = { k.slices[0].id, 0.6f, 0.8f, 5, 3, true }; }, false);
    // Taken after the edit, so step 0 carries the new marks. Slices 0, 1 and 4 are indexed below,
    // hence the check for at least five.
    const auto kit = processor.getKit();
    ASSERT_GE (kit->slices.size(), 5u);
    const auto sliceId = [&kit] (int i) { return kit->slices[(size_t) i].id; };
    // The midpoint of a slice's range; for example, start 1000 and end 3000 give 2000.
    const auto middleOf = [&kit] (int i) { return 0.5f * (float) (kit->slices[(size_t) i].start + kit->slices[(size_t) i].end); };
    // Voice 0 plays slice index 1 at its middle. Voice 2 plays slice index 4 at 2000 units past
    // its middle, in the same units as start and end.
    processor.playheadSlice[0] = sliceId (1);
    processor.playheadPosition[0] = middleOf (1);
    processor.playheadLevel[0] = 0.8f;
    processor.playheadSlice[2] = sliceId (4);
    processor.playheadPosition[2] = middleOf (4) + 2000.0f;
    processor.playheadLevel[2] = 0.45f;
    processor.sequencerAudible = true;
    processor.currentVariation = 0;
    processor.currentStep = 5;

    WaveView wave (processor);
    SliceBank bank (processor);
    StepGrid steps (processor);
    SlotPads slots (processor);
    // The chained assignment gives the wave view, bank and grid the same selected slice id.
    wave.selectedSlice = bank.selectedSlice = steps.brushSlice = sliceId (1);
    steps.selectedStep = 2;
    root.addAndMakeVisible (wave);
    wave.setBounds (24, 690, 850, 208);
    root.addAndMakeVisible (slots);
    slots.setBounds (24, 920, 190, 122);
    root.addAndMakeVisible (bank);
    bank.setBounds (232, 914, 640, 30);
    root.addAndMakeVisible (steps);
    steps.setBounds (232, 950, 640, 126);
    steps.refresh();
    wave.renderWaveform();
    // Set right before the tick calls, so those ticks see slice index 1 as the slice just
    // triggered.
    processor.lastTriggeredSlice = sliceId (1);
    processor.triggerCount = 1;
    wave.tick();
    bank.tick();
    steps.tick();
    slots.tick();

    // Children added after the look-and-feel was set still hold value boxes made by the default one.
    root.sendLookAndFeelChange();
    // Rendered at scale 1.0, so snapshot pixels line up with the layout coordinates used above.
    const auto image = root.createComponentSnapshot (root.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), galleryW);

    // The header strip and a lit meter segment came out in their colours.
    EXPECT_EQ (image.getPixelAt (galleryW - 40, 30), theme::headerBar);
    // Meter 2 is at full scale. Its column spans x 352 to 368, so x = 360 is its centre, and y =
    // 578 lies 8 px above its bottom at 586. Only the red channel is compared.
    EXPECT_EQ (image.getPixelAt (300 + 26 * 2 + 8, 440 + 143 - 5).getRed(), theme::green.getRed());

    if (const auto path = juce::SystemStats::getEnvironmentVariable ("CHOPWELL_UI_GALLERY", {}); path.isNotEmpty())
    {
        juce::File file (path);
        // The old file is removed first, because juce::FileOutputStream appends to an existing
        // file instead of truncating it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // Detaches the children and clears the look-and-feel before the stack locals are destroyed in
    // reverse order of declaration.
    root.removeAllChildren();
    root.setLookAndFeel (nullptr);
}
} // namespace cwl
