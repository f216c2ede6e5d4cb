#include "editor/WorldSlot.h"
#include "ui/ControlTestSupport.h"

#include <gtest/gtest.h>

using veldrin::WorldSlot;
using namespace veldrin::test;

TEST (WorldSlot, TakesTheMouseOverItsButtonAndItsWordsOnly)
{
    struct Case { int x, y; bool takes; };
    // 416 × 30: button square x 383…420, y −4…33; words from x 190 up to 382, y 5…25.
    const Case cases[] = {
        { 402, 15, true }, { 383, 15, true }, { 415, 0, true }, { 415, 29, true },
        { 382, 15, true },                      // just left of the button square: the words
        { 300, 5, true }, { 300, 25, true }, { 300, 4, false }, { 300, 26, false },
        { 190, 15, true }, { 189, 15, false },   // 200 px left of the button
        { 100, 15, false }, { 0, 15, false },    // the empty left part falls through
    };
    for (const auto& c : cases)
        EXPECT_EQ (WorldSlot::takesMouseAt (416, 30, c.x, c.y), c.takes) << c.x << ", " << c.y;

    WorldSlot slot;
    slot.setSize (416, 30);
    EXPECT_TRUE (slot.hitTest (402, 15));
    EXPECT_FALSE (slot.hitTest (100, 15));
}

TEST (WorldSlot, ClicksGoToTheButtonOrTheWordsAndAWanderIsNoClick)
{
    for (bool hasSound : { false, true })
    {
        SCOPED_TRACE (hasSound);
        WorldSlot slot;
        slot.setSize (416, 30);
        slot.hasSound = hasSound;
        int button = 0, words = 0;
        slot.onButton = [&] { ++button; };
        slot.onClick = [&] { ++words; };
        Pointer pointer { slot };

        pointer.stroke ({ 402, 15 }, { { 404, 18 } }); // 3.6 px: a click on the button
        EXPECT_EQ (button, 1);
        pointer.stroke ({ 300, 15 }, { { 303, 12 } }); // 4.2 → 4: a click on the words
        EXPECT_EQ (words, 1);
        pointer.stroke ({ 300, 15 }, { { 350, 15 }, { 305, 15 } }); // released 5 px away
        pointer.stroke ({ 402, 15 }, { { 402, 20 } });
        EXPECT_EQ (button, 1);
        EXPECT_EQ (words, 1);
        // Pressed on the words, released on the button (within 4 px): the release point decides.
        pointer.stroke ({ 381, 15 }, { { 384, 15 } });
        EXPECT_EQ (button, 2);
    }

    WorldSlot empty; // callbacks not set: nothing happens
    empty.setSize (416, 30);
    Pointer { empty }.click ({ 402, 15 });
    Pointer { empty }.click ({ 300, 15 });
}

TEST (WorldSlot, DrawsTheButtonBrighterWithASoundAndThickerWhileDragging)
{
    WorldSlot slot;
    slot.setSize (416, 30);
    slot.text = "WORLD";
    const float ringX = 416.0f - 27.0f + 0.2f, y = 15.0f; // on the circle's left edge

    auto drone = brightnessAt (render (slot), ringX, y);
    slot.hasSound = true;
    slot.text = "rain on the roof   A3";
    auto sound = brightnessAt (render (slot), ringX, y);
    EXPECT_GT (sound, drone + 20);

    slot.dragOver = true;
    auto dragging = brightnessAt (render (slot), ringX, y);
    EXPECT_GT (dragging, sound + 40);

    // The three dots sit in the button while the pointer is elsewhere.
    EXPECT_GT (brightnessAt (render (slot), 416.0f - 14.0f - 5.0f, y), 150);
}

TEST (WorldSlot, AccessibleTextAndPress)
{
    WorldSlot slot;
    slot.setSize (416, 30);
    slot.text = "rain   A3";
    int words = 0, button = 0;
    slot.onClick = [&] { ++words; };
    slot.onButton = [&] { ++button; };
    auto handler = slot.createAccessibilityHandler();
    EXPECT_EQ (handler->getTitle(), "World sound");
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "rain   A3");
    handler->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (words, 1);

    // Return presses the slot; every other key is the host's, and no single key takes the
    // user's sound out.
    slot.hasSound = true;
    for (auto key : { juce::KeyPress::spaceKey, juce::KeyPress::backspaceKey, juce::KeyPress::deleteKey })
        EXPECT_FALSE (slot.keyPressed (juce::KeyPress (key))) << key;
    EXPECT_EQ (button, 0);
    EXPECT_EQ (words, 1);
    EXPECT_TRUE (slot.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (words, 2);
    EXPECT_EQ (button, 0);
}
