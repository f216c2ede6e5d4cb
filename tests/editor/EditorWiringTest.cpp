// The controls inside the editor: clicks on the drawings open their panels, panels close on
// Escape, and the pulse drawing flashes on note starts.
#include "EditorFixture.h"

#include <gtest/gtest.h>

using namespace veldrin;
using veldrin::test::EditorFixture;

namespace
{
struct EditorWiring : ::testing::Test, EditorFixture
{
    // The index is the stacking order, back to front, so it holds only until a panel is brought
    // forward. An index past the end gives a null pointer, which is dereferenced here.
    juce::Component& child (int index) { return *editor->getChildComponent (index); }

    /** A press and release at the middle of a child, as the framework delivers them. */
    void click (juce::Component& target, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto p = target.getLocalBounds().getCentre().toFloat();
        // Each click gets its own time, one second after the last, and its press and release share
        // it.
        const auto time = juce::Time (2000000 + 1000 * ++moments);
        auto event = [&] (juce::ModifierKeys m)
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, m, 1.0f,
                                     juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                     juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                     &target, &target, time, p, time, 1, false);
        };
        // The handlers are called directly, so no hit test runs and no mouse listener hears the
        // click.
        target.mouseDown (event (mods));
        // The release drops the button flags but keeps any keyboard modifiers.
        target.mouseUp (event (mods.withoutMouseButtons()));
    }
};
} // namespace

TEST_F (EditorWiring, ClicksOnTheDrawingsOpenTheirPanelsAndEscapeClosesThem)
{
    // Taken before any click: bringing a panel to the front changes the children's order.
    const struct { juce::Component* control; juce::Component* panel; const char* name; } cases[] = {
        { &child (3), &child (8), "pulse" }, { &child (6), &child (14), "harmony" }, { &child (12), &child (13), "keys" },
    };
    for (const auto& c : cases)
    {
        auto& panel = *c.panel;
        ASSERT_FALSE (panel.isVisible()) << c.name;
        click (*c.control);
        EXPECT_TRUE (panel.isVisible()) << c.name;
        // In front of every control; only the tooltip window stays above it.
        EXPECT_EQ (editor->getIndexOfChildComponent (&panel), editor->getNumChildComponents() - 2) << c.name;

        // The key goes straight to the panel, so this holds whether or not the panel has the
        // keyboard focus.
        EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << c.name;
        EXPECT_FALSE (panel.isVisible()) << c.name;
    }
}

TEST_F (EditorWiring, MenuClicksOnTheDrawingsOpenTheLearnMenuNotThePanel)
{
    std::vector<juce::String> shown;
    // Stands in for the real menu: it collects the item texts and drops the answer callback, so no
    // choice is ever made.
    editor->showMenu = [&] (const juce::PopupMenu& menu, std::function<void (int)>)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            shown.push_back (it.getItem().text);
    };
    click (child (3), juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (child (8).isVisible());
    // An ASSERT, so that a short list ends the test before shown[0] is read.
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_TRUE (shown[0].endsWith (": move a MIDI control to assign it"));

    shown.clear();
    click (child (9), juce::ModifierKeys::rightButtonModifier);   // the tilt seesaw
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_TRUE (shown[0].startsWith ("Tilt"));
}

TEST_F (EditorWiring, TheLayerDrawingStepsTheLayerOnAClick)
{
    const float before = param ("layer").convertFrom0to1 (normalised ("layer"));
    click (child (4));
    const float after = param ("layer").convertFrom0to1 (normalised ("layer"));
    // Five layers, wrapping: from 1 a click gives 2, from 4 it gives (4 + 1) % 5 = 0.
    EXPECT_EQ ((int) after, ((int) before + 1) % 5);
}

TEST_F (EditorWiring, TheWavePickerSetsTheWave)
{
    auto& picker = child (7);
    // 0.875 is the middle of the stretch from 0.75 to 1, which is wave 3 when counting from 0.
    const auto p = juce::Point<float> (picker.getWidth() * 0.875f, picker.getHeight() * 0.5f);   // the last quarter
    const auto time = juce::Time (3000000);
    // Only a press is sent: the wave has to change on mouse down, without waiting for the release.
    picker.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier, 1.0f,
                                        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                        juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                        &picker, &picker, time, p, time, 1, false));
    EXPECT_EQ ((int) param ("wave").convertFrom0to1 (normalised ("wave")), 3);
}
