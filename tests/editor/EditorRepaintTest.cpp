// What one animation tick asks to repaint: the plate's square always (the sand moves), a control
// only when its look changed, all of the window when the rim's look changed; and that painting
// only those regions, tick after tick, gives the very picture a whole repaint gives.
#include "EditorFixture.h"
#include "RepaintRecorder.h"
#include "engine/ExactlyEqual.h"

#include <gtest/gtest.h>


using namespace veldrin;
using veldrin::test::EditorFixture;
using veldrin::test::RepaintRecorder;

namespace
{
struct EditorRepaint : ::testing::Test, EditorFixture
{
    EditorRepaint()
    {
        editor->setVisible (true);   // repaints are asked for by visible components only
        for (int t = 0; t < 5; ++t)
            editor->timerCallback();
        recorder.take();
    }

    juce::RectangleList<int> tick()
    {
        editor->timerCallback();
        return recorder.take();
    }

    juce::Rectangle<int> boundsOf (const char* parameterId)
    {
        for (auto* child : editor->getChildren())
            if (auto* glyph = dynamic_cast<Glyph*> (child); glyph != nullptr && glyph->getMainParameter().getParameterID() == parameterId)
                return glyph->getBounds();
        return {};
    }

    RepaintRecorder& recorder = RepaintRecorder::installOn (*editor);
};

/** How far apart two pictures are: the pixels that differ, and the largest difference of a channel. */
struct Difference
{
    int pixels = 0, largest = 0;
    juce::String first;
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    Difference d;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
            if (ca == cb)
                continue;
            if (d.pixels++ == 0)
                d.first << x << "," << y << " (" << ca.toDisplayString (true) << " vs " << cb.toDisplayString (true) << ")";
            d.largest = juce::jmax (d.largest, std::abs (ca.getRed() - cb.getRed()), std::abs (ca.getGreen() - cb.getGreen()),
                                    std::abs (ca.getBlue() - cb.getBlue()));
        }
    return d;
}
} // namespace

TEST_F (EditorRepaint, AtRestOnlyThePlateIsRepainted)
{
    for (int t = 0; t < 10; ++t)
    {
        const auto region = tick();
        EXPECT_EQ (region.getBounds(), editor->plateSquare()) << "tick " << t;
    }
}

TEST_F (EditorRepaint, AControlIsRepaintedWhenItsLookChangesAndThenLeftAlone)
{
    // The host moves the level: the level glyph, once.
    param ("level").setValueNotifyingHost (0.2f);
    recorder.take();   // what the glyph's own attachment asked for
    editor->timerCallback();
    recorder.take();
    param ("level").beginChangeGesture();
    auto* level = processor->parameters.getParameter ("level");
    // Written without notifying anyone, as a value read from the audio side would be: the tick
    // finds the changed look by itself.
    level->setValue (0.7f);
    const auto region = tick();
    param ("level").endChangeGesture();
    EXPECT_TRUE (region.containsRectangle (boundsOf ("level")));
    EXPECT_FALSE (region.containsRectangle (boundsOf ("space")));
    EXPECT_EQ (tick().getBounds(), editor->plateSquare());

    // A note start flashes the pulse glyph, which repaints until the flash has faded out.
    play ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    EXPECT_TRUE (tick().containsRectangle (boundsOf ("pulse")));
    // The flash fades as it is painted, once a tick on screen.
    juce::Image frame (juce::Image::ARGB, 760, 520, true);
    const auto paintAndTick = [&]
    {
        {
            juce::Graphics g (frame);
            editor->paintEntireComponent (g, true);
        }
        return tick();
    };
    int ticks = 0;
    while (paintAndTick().containsRectangle (boundsOf ("pulse")) && ticks < 200)
        ++ticks;
    EXPECT_GT (ticks, 10);
    EXPECT_LT (ticks, 200) << "the pulse glyph never stopped being repainted";
}

TEST_F (EditorRepaint, PointingAtTheRimRepaintsTheWindowUntilTheGlowSettles)
{
    editor->mouseMove (pointer (rimPoint (arcDegrees (2, 0.5f), 14.0f)));
    EXPECT_EQ (tick().getBounds(), editor->getLocalBounds());
    int ticks = 0;
    while (tick().getBounds() != editor->plateSquare() && ticks < 200)
        ++ticks;
    EXPECT_GT (ticks, 20);   // the glow eases in over a second or so
    EXPECT_LT (ticks, 200) << "the rim never stopped being repainted";
    EXPECT_FLOAT_EQ (editor->getRimGlow(), 1.0f);
}

class EditorRepaintPicture : public ::testing::TestWithParam<float> {};

TEST_P (EditorRepaintPicture, PaintingOnlyWhatEachTickAskedForGivesTheWholePicture)
{
    // Two windows on one instrument, ticked alike: one painted whole every tick, the other only
    // where its tick asked. Each is painted once a tick, as on screen, at a whole or a fractional
    // scale (where a repainted rectangle's edges fall inside device pixels).
    const float scale = GetParam();
    const bool wholeScale = veldrin::exactlyEqual (scale, std::round (scale));
    const int width = juce::roundToInt (760 * scale), height = juce::roundToInt (520 * scale);
    VeldrinAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 1200);
    processor.prepareToPlay (48000.0, 1200);
    VeldrinAudioProcessorEditor whole (processor), partial (processor);
    for (auto* e : { &whole, &partial })
    {
        e->stopTimer();
        e->setVisible (true);
    }
    auto& recorder = RepaintRecorder::installOn (partial);
    auto wholeImage = juce::Image (juce::Image::ARGB, width, height, true), partialImage = wholeImage.createCopy();
    veldrin::test::paintRegion (partial, partialImage, scale, juce::RectangleList<int> (partial.getLocalBounds()));
    recorder.take();

    test::EditorFixture events;   // only for its pointer events
    const auto at = [&] (juce::Point<float> p)
    {
        const auto time = juce::Time (2000000 + 1000 * ++events.moments);
        return [p, time] (VeldrinAudioProcessorEditor& e)
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &e, &e, time, p, time, 1, false);
        };
    };
    const auto set = [&] (const char* id, float v) { processor.parameters.getParameter (id)->setValueNotifyingHost (v); };
    const auto plate = whole.getPlate();
    const juce::Point<float> onRim { plate.getCentreX() + 30.0f, plate.getY() - 20.0f }, offRim { 380.0f, 245.0f };

    juce::AudioBuffer<float> buffer (2, 1200);
    for (int t = 0; t < 160; ++t)
    {
        juce::MidiBuffer midi;
        if (t == 5 || t == 70)
            for (int note : { 48, 55, 64 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        if (t == 40)
            for (int note : { 48, 55, 64 })
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        processor.processBlock (buffer, midi);

        if (t == 20 || t == 90)
            for (auto* e : { &whole, &partial })
                e->mouseMove (at (onRim) (*e));
        if (t == 50)
            for (auto* e : { &whole, &partial })
                e->mouseMove (at (offRim) (*e));
        if (t == 30)
            set ("level", 0.3f);
        if (t == 60)
            set ("tilt", 0.8f);
        if (t == 80)
            set ("split1", 0.5f);
        if (t == 100)
            set ("cutoff", 0.9f);
        if (t == 110)
            set ("wave", 0.0f);

        whole.timerCallback();
        partial.timerCallback();
        {
            juce::Graphics g (wholeImage);
            g.addTransform (juce::AffineTransform::scale (scale));
            whole.paintEntireComponent (g, true);
        }
        veldrin::test::paintRegion (partial, partialImage, scale, recorder.take());

        const auto d = compare (wholeImage, partialImage);
        if (wholeScale)
        {
            ASSERT_EQ (d.pixels, 0) << "tick " << t << ", up to " << d.largest << " levels apart, the first at " << d.first;
        }
        else
        {
            // A device pixel cut by the repainted square's edge is repainted whole; where a smooth
            // line (a rim arc) crosses it, the line's shading there is worked out within the
            // repainted pixels and may come out one level apart.
            ASSERT_LE (d.largest, 1) << "tick " << t << ", " << d.pixels << " pixels differ, the first at " << d.first;
            ASSERT_LE (d.pixels, width * height / 1000) << "tick " << t << ", the first at " << d.first;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Scales, EditorRepaintPicture, ::testing::Values (1.0f, 1.25f));
