/*
 * Drives a WavePicker against a parameter tree and checks that the "wave" parameter and the picker
 * stay in step. Each test gets a fresh fixture, whose tree starts with wave 1. Changes enter
 * through the tree, the pointer or the accessibility handler, and are read back from the parameter
 * value, the selected index, the hover index or the rendered pixels.
 */
#include "editor/WavePicker.h"
#include "ui/ControlTestSupport.h"

#include <gtest/gtest.h>

using veldrin::WavePicker;
using namespace veldrin::test;

struct WavePickerFixture : ::testing::Test
{
    ParameterTree params;
    WavePicker picker { params.tree };
    // Four waves share the 216 px, so each quarter is 54 px wide; the pointer positions and
    // drawing offsets in the tests are derived from this size.
    WavePickerFixture() { picker.setSize (216, 26); }
};

TEST_F (WavePickerFixture, FollowsTheParameterFromTheStart)
{
    EXPECT_EQ (picker.getSelected(), 1); // Triangle
    params.set ("wave", 2.0f);
    EXPECT_EQ (picker.getSelected(), 2);

    // The parameter is set before the second picker exists and does not change afterwards, so that
    // picker has to read the value while it is being built.
    params.set ("wave", 0.0f);
    WavePicker fresh { params.tree };
    EXPECT_EQ (fresh.getSelected(), 0);
}

TEST_F (WavePickerFixture, APressChoosesAsOneCompleteGesture)
{
    GestureCounter gestures (params);
    Pointer pointer { picker };
    pointer.press ({ 200, 13 }); // rightmost quarter
    EXPECT_EQ (params.value ("wave"), 3.0f);
    EXPECT_EQ (picker.getSelected(), 3);
    // Both counts are read before the release, so the press alone must begin and end the gesture.
    EXPECT_EQ (gestures.begins["wave"], 1);
    EXPECT_EQ (gestures.ends["wave"], 1);
    pointer.release ({ 200, 13 });

    pointer.press ({ 216, 13 }); // the far edge stays on square
    EXPECT_EQ (params.value ("wave"), 3.0f);
    pointer.press ({ 0, 13 });
    EXPECT_EQ (params.value ("wave"), 0.0f);
    pointer.press ({ 108, 13 });
    EXPECT_EQ (params.value ("wave"), 2.0f);
}

TEST_F (WavePickerFixture, HoverFollowsTheQuarters)
{
    Pointer pointer { picker };
    const int expected[] = { 0, 0, 1, 1, 2, 2, 3, 3 };
    const int xs[] = { 0, 53, 54, 107, 108, 161, 162, 215 };
    for (int i = 0; i < 8; ++i)
    {
        picker.mouseMove (pointer.event ({ (float) xs[i], 10 }));
        EXPECT_EQ (picker.getHover(), expected[i]) << xs[i];
    }
    picker.mouseExit (pointer.event ({ 300, 10 }));
    EXPECT_EQ (picker.getHover(), -1);

    // Unlike a press on the far edge, waveAt itself does not stop at 3: 5 × 4 / 1 = 20.
    EXPECT_EQ (WavePicker::waveAt (5, 0), 20); // narrower than 1 px counts as 1 px
}

TEST_F (WavePickerFixture, TheHoveredWaveIsBrighterThanTheRestAndTheChosenBrightest)
{
    picker.glow = 1.0f;
    Pointer pointer { picker };
    picker.mouseMove (pointer.event ({ 170, 10 })); // square hovered, triangle chosen

    auto image = render (picker);
    // An eighth into each drawing (x0 = 54i + 8, 38 px wide), at mid − v × A (mid 13, A 6.84):
    // the sine at its crest, the triangle crossing the middle, the square on its top.
    const float mid = 13.0f, amplitude = 0.38f * 18.0f, eighth = 38.0f / 8.0f;
    const int sine = brightnessAt (image, 8.0f + eighth, mid - amplitude);
    const int triangle = brightnessAt (image, 62.0f + eighth, mid);
    const int square = brightnessAt (image, 170.0f + eighth, mid - amplitude);
    EXPECT_GT (triangle, square + 30);
    EXPECT_GT (square, sine + 30);
    // The chosen wave's dot at the bottom edge.
    EXPECT_GT (brightnessAt (image, 54.0f + 8.0f + 19.0f, 25.6f), 100);
    EXPECT_LT (brightnessAt (image, 8.0f + 19.0f, 25.6f), 30);
}

TEST_F (WavePickerFixture, AccessibleValueIsTheWaveName)
{
    auto handler = picker.createAccessibilityHandler();
    EXPECT_EQ (handler->getTitle(), "Wave");
    auto* value = handler->getValueInterface();
    EXPECT_EQ (value->getCurrentValueAsString(), "Triangle");
    // Each of the two writes below, one by name and one by index, has to be a gesture of its own,
    // hence two begins and two ends.
    GestureCounter gestures (params);
    value->setValueAsString ("Saw");
    EXPECT_EQ (params.value ("wave"), 2.0f);
    value->setValue (3.0);
    EXPECT_EQ (value->getCurrentValueAsString(), "Square");
    EXPECT_EQ (gestures.begins["wave"], 2);
    EXPECT_EQ (gestures.ends["wave"], 2);
}
