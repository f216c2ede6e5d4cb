/*
 * Checks the slot at three levels: the static rules, a lone WorldSlot with counting callbacks and
 * sampled pixels, and the slot inside the full editor. Clicks, Return and the accessible press end
 * in a callback chosen by the release point and the hasSound and offersBack flags. RemovedSound is
 * tested with a real processor and hand-made times: keep has to come before the switch to the
 * built-in sound, and bringBack works only while the offer stands. In the editor, the timer
 * callback carries the processor's state into the slot, so it is called before the slot is read.
 */
#include "editor/RemovedSound.h"
#include "editor/WorldSlot.h"
#include "EditorFixture.h"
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

    // hitTest has to give the same answers from the component's own size as the static rule gives
    // for 416 × 30.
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
        // Two strokes that end 5 px from their press, one on the words and one on the button. That
        // is just past the 4 px a click may wander, so neither counter moves.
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
    // The button's centre is at x 402, 14 px in from the right, so this point at 389.2 lies 12.8
    // px to the left of it.
    const float ringX = 416.0f - 27.0f + 0.2f, y = 15.0f; // on the circle's left edge

    auto drone = brightnessAt (render (slot), ringX, y);
    slot.hasSound = true;
    slot.text = "rain on the roof   A3";
    auto sound = brightnessAt (render (slot), ringX, y);
    EXPECT_GT (sound, drone + 20);

    // The flag stays set to the end of the test, so the reading at x 397 below is taken during a
    // drag as well.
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
    // The accessible press stands for a click on the words. The button's callback, the one that
    // can take a sound out, must stay untouched, which the count of 0 further down confirms.
    handler->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (words, 1);

    // Return presses the slot; every other key is the host's, and no single key takes the
    // user's sound out.
    slot.hasSound = true;
    // Returning false tells JUCE that the key was not used, so it can travel on to whoever is next
    // in line.
    for (auto key : { juce::KeyPress::spaceKey, juce::KeyPress::backspaceKey, juce::KeyPress::deleteKey })
        EXPECT_FALSE (slot.keyPressed (juce::KeyPress (key))) << key;
    EXPECT_EQ (button, 0);
    EXPECT_EQ (words, 1);
    EXPECT_TRUE (slot.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (words, 2);
    EXPECT_EQ (button, 0);
}

//==============================================================================
// One stray click never throws a sound away: the removal has its own mark and its own help, and
// for a few seconds the words offer the sound back.
TEST (WorldSlot, WhatAClickDoesAndWhatTheHelpSaysFollowWhereThePointerIs)
{
    using A = WorldSlot::Action;
    // A loaded sound outranks an offer, and the button does not bring a sound back: with an offer
    // and no sound, the words give bringBack while the button gives toggleBrowser.
    const struct { bool hasSound, offersBack, onButton; A action; const char* helpStart; } cases[] = {
        { false, false, true, A::toggleBrowser, "Click to open the world browser" },
        { false, false, false, A::toggleBrowser, "Click to open the world browser" },
        { true, false, true, A::takeOut, "Take this sound out of the world" },
        { true, false, false, A::toggleBrowser, "Click the name to open and close the world browser" },
        { false, true, false, A::bringBack, "Click to bring the sound you took out back" },
        { false, true, true, A::toggleBrowser, "Click to open the world browser" },
        { true, true, false, A::toggleBrowser, "Click the name" },   // a new sound came meanwhile
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hasSound ? "sound" : "drone") + (c.offersBack ? ", offers back" : "") + (c.onButton ? ", button" : ", words"));
        EXPECT_EQ (WorldSlot::actionFor (c.hasSound, c.offersBack, c.onButton), c.action);
        EXPECT_TRUE (WorldSlot::helpFor (c.hasSound, c.offersBack, c.onButton).startsWith (c.helpStart))
            << WorldSlot::helpFor (c.hasSound, c.offersBack, c.onButton);
    }
    // The name never says it takes the sound out.
    EXPECT_FALSE (WorldSlot::helpFor (true, false, false).startsWith ("Take this sound out"));
}

TEST (WorldSlot, TheWordsBringBackASoundTakenOut)
{
    WorldSlot slot;
    slot.setSize (416, 30);
    // hasSound keeps its default here. The offer alone has to turn the words, Return and the
    // accessible press from onClick to onBringBack, so the words count stays 0 while back climbs
    // to 3.
    slot.offersBack = true;
    slot.text = "BRING BACK  rain";
    int button = 0, words = 0, back = 0;
    slot.onButton = [&] { ++button; };
    slot.onClick = [&] { ++words; };
    slot.onBringBack = [&] { ++back; };

    Pointer { slot }.click ({ 300, 15 });
    EXPECT_EQ (back, 1);
    EXPECT_EQ (words, 0);
    Pointer { slot }.click ({ 402, 15 });   // the button still opens the browser
    EXPECT_EQ (button, 1);
    EXPECT_TRUE (slot.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (back, 2);
    slot.createAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (back, 3);
}

TEST (WorldSlot, ASoundShowsTheCrossWhereverThePointerIsAndTheDroneTheDots)
{
    WorldSlot slot;
    slot.setSize (416, 30);
    const float bx = 416.0f - 14.0f, by = 15.0f;
    // The two probes tell the drawings apart. The point 3 px right and 3 px down from the centre
    // lies on a diagonal arm of the cross but misses the dots, and the point 5 px left lies on a
    // dot but misses the cross.
    const auto crossArm = [&] (const juce::Image& image) { return brightnessAt (image, bx + 3.0f, by + 3.0f); };
    const auto leftDot = [&] (const juce::Image& image) { return brightnessAt (image, bx - 5.0f, by); };

    slot.text = "WORLD";
    auto drone = render (slot);
    EXPECT_GT (leftDot (drone), 100);
    EXPECT_LT (crossArm (drone), 40);

    slot.hasSound = true;
    slot.text = "rain on the roof   A3";
    auto sound = render (slot);   // the pointer is nowhere near
    EXPECT_GT (crossArm (sound), 80);
    EXPECT_LT (leftDot (sound), 40);
}

//==============================================================================
namespace
{
// Makes a test tone with a peak of 0.5. Its length in seconds is frames / rate, so 22050 frames at
// 22050 Hz last one second.
std::vector<float> sine (int frames, double rate, double hz)
{
    std::vector<float> s ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        s[(size_t) i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
    return s;
}
} // namespace

TEST (RemovedSound, IsOfferedForAFewSecondsAndComesBackAsItWas)
{
    VeldrinAudioProcessor processor;
    ASSERT_TRUE (processor.publish (sine (22050, 22050.0, 220.0), 22050.0, "hum"));
    // Both are taken before the removal, so that the sound brought back can be compared with what
    // was there, not just by its name.
    const auto source = processor.getCurrentSource();
    const auto saved = processor.getSavedSound();

    veldrin::RemovedSound removed;
    // The value is above 2147483647, the largest signed 32-bit number, so the time arithmetic has
    // to stay unsigned.
    const juce::uint32 t0 = 4000000000u;   // close to the counter's wrap
    // keep takes the sound from the processor, so it must run while that sound is still the world.
    // After useBuiltInSound there would be only the drone to find.
    removed.keep (processor, t0);
    EXPECT_FALSE (removed.isOffered (processor, t0)) << "offered while the sound is still the world";
    processor.useBuiltInSound();

    EXPECT_TRUE (removed.isOffered (processor, t0 + 1));
    // The offer covers the times from t0 up to, but not including, t0 + offeredForMs: the last
    // millisecond still counts and the next one does not.
    EXPECT_TRUE (removed.isOffered (processor, t0 + veldrin::RemovedSound::offeredForMs - 1));
    EXPECT_FALSE (removed.isOffered (processor, t0 + veldrin::RemovedSound::offeredForMs));
    EXPECT_EQ (removed.getName(), "hum");

    // This relies on offeredForMs being longer than 5000 ms; a shorter offer would make this step
    // fail.
    EXPECT_TRUE (removed.bringBack (processor, t0 + 5000));
    EXPECT_FALSE (processor.isBuiltInSound());
    EXPECT_EQ (processor.getSoundName(), "hum");
    EXPECT_EQ (processor.getCurrentSource(), source);   // the same analysis, not a new one
    EXPECT_EQ (processor.getSavedSound().copy, saved.copy);
    EXPECT_EQ (processor.getSavedSound().rate, saved.rate);
    EXPECT_FALSE (removed.isOffered (processor, t0 + 5001)) << "brought back twice";

    // Another sound loaded meanwhile ends the offer; so does time.
    removed.keep (processor, t0);
    processor.useBuiltInSound();
    // Only 10 ms pass in this round, so it is the newly published sound, not the time, that ends
    // the offer. The refused bringBack must also leave that new sound in place.
    ASSERT_TRUE (processor.publish (sine (22050, 22050.0, 330.0), 22050.0, "other"));
    EXPECT_FALSE (removed.isOffered (processor, t0 + 10));
    EXPECT_FALSE (removed.bringBack (processor, t0 + 10));
    EXPECT_EQ (processor.getSoundName(), "other");

    // The drone is never kept.
    processor.useBuiltInSound();
    // Time and state would both allow an offer here, as they did in the first round. It is missing
    // because keep was called while the built-in sound was the world.
    removed.keep (processor, t0);
    EXPECT_FALSE (removed.isOffered (processor, t0 + 1));
}

TEST (WorldSlotInTheWindow, TheCrossTakesTheSoundOutAndTheWordsBringItBack)
{
    veldrin::test::EditorFixture fixture;
    auto& processor = *fixture.processor;
    auto& editor = *fixture.editor;
    ASSERT_TRUE (processor.publish (sine (22050, 22050.0, 220.0), 22050.0, "rain on the roof"));
    // The editor hands out its slot as const, but the pointer helper has to send it mouse events.
    auto& slot = const_cast<WorldSlot&> (editor.getWorldSlot());
    editor.timerCallback();
    ASSERT_TRUE (slot.hasSound);

    // The click changes the processor at once, which is why that is checked first. The slot's flag
    // and text follow only with the next timer callback.
    Pointer { slot }.click ({ 402, 15 });   // the cross
    EXPECT_TRUE (processor.isBuiltInSound());
    EXPECT_FALSE (editor.isBrowserOpen());
    editor.timerCallback();
    EXPECT_TRUE (slot.offersBack);
    EXPECT_EQ (slot.text, "BRING BACK  rain on the roof");

    Pointer { slot }.click ({ 300, 15 });   // the words
    EXPECT_FALSE (processor.isBuiltInSound());
    EXPECT_EQ (processor.getSoundName(), "rain on the roof");
    EXPECT_FALSE (editor.isBrowserOpen());
    editor.timerCallback();
    EXPECT_FALSE (slot.offersBack);
    // Only the start is compared because more may follow the name, as in the "rain on the roof
    // A3" of the drawing tests.
    EXPECT_TRUE (slot.text.startsWith ("rain on the roof"));
}
