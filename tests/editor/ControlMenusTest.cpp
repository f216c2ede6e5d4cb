// The menu click (right button, or ctrl with the left) on the wave picker and the keys picture:
// the MIDI-learn menu where they stand for a parameter a controller can play, else nothing, and
// never a change of wave or an opened panel.
#include "EditorFixture.h"
#include "editor/WavePicker.h"
#include "ui/ControlTestSupport.h"
#include "ui/KeysGlyph.h"

#include <gtest/gtest.h>

using namespace veldrin;
using namespace veldrin::test;

// The filter keeps the order of the ids and drops those that cannot be learnt as well as unknown
// ones: "wave", "cutoff", "nothing", "cutoffW" leaves "cutoff" and "cutoffW". An empty result
// means that no menu is shown.
TEST (ControlMenus, OnlyLearnTargetsGetAMenu)
{
    using Ids = std::vector<juce::String>;
    struct Case { Ids ids, learnable; };
    const Case cases[] = {
        { { "wave" }, {} },
        { { "split1", "split2", "split3", "zone1", "zone2", "zone3", "zone4" }, {} },
        { { "tilt" }, { "tilt" } },
        { { "wave", "cutoff", "nothing", "cutoffW" }, { "cutoff", "cutoffW" } },
        { {}, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VeldrinAudioProcessorEditor::learnableOf (c.ids), c.learnable);
}

TEST (ControlMenus, AMenuClickOnTheWavePickerAsksForTheMenuAndNeverChoosesAWave)
{
    ParameterTree params;
    // The picker works on the tree in `params`, so `params` is declared first and outlives it.
    WavePicker picker { params.tree };
    picker.setSize (216, 26);
    GestureCounter gestures (params);
    int menus = 0;
    picker.onMenu = [&] { ++menus; };

    const float before = params.tree.getParameter ("wave")->getValue();
    for (auto mods : { right(), ctrlLeft() })
    {
        Pointer pointer { picker, mods };
        // The point lies inside the 216 × 26 picker, on a wave that an ordinary click would
        // choose, so a menu click treated as an ordinary one has something to change.
        pointer.click ({ 200.0f, 13.0f });   // over the square
    }
    EXPECT_EQ (menus, 2);
    EXPECT_EQ (params.tree.getParameter ("wave")->getValue(), before);
    // Counting gestures catches a click that began an edit even if the value ended where it
    // started.
    EXPECT_EQ (gestures.totalBegins(), 0);

    // Without a handler the click must still count as a menu click, not fall back to choosing a
    // wave.
    picker.onMenu = nullptr;
    Pointer { picker, right() }.click ({ 200.0f, 13.0f });
    EXPECT_EQ (params.tree.getParameter ("wave")->getValue(), before) << "without a menu a menu click does nothing";
}

TEST (ControlMenus, AMenuClickOnTheKeysPictureAsksForTheMenuAndNeverOpensThePanel)
{
    ParameterTree params;
    KeysGlyph glyph { params.tree };
    glyph.setSize (150, 38);
    int menus = 0, clicks = 0;
    glyph.onMenu = [&] { ++menus; };
    glyph.onClick = [&] { ++clicks; };

    for (auto mods : { right(), ctrlLeft() })
        Pointer { glyph, mods }.click ({ 75.0f, 19.0f });
    EXPECT_EQ (menus, 2);
    EXPECT_EQ (clicks, 0);

    // The control case: with a plain click at the same point the panel handler runs and the menu
    // count stays at 2, so the zero above is not due to a missed target.
    Pointer { glyph }.click ({ 75.0f, 19.0f });
    EXPECT_EQ (clicks, 1) << "an ordinary click still opens the panel";
    EXPECT_EQ (menus, 2);
}

struct ControlMenusInTheWindow : ::testing::Test, EditorFixture
{
    ControlMenusInTheWindow()
    {
        // Stands in for the real pop-up, which would wait for a user. The menu is copied because
        // the reference is only good during the call, and the callback is dropped, so no item is
        // ever chosen.
        editor->showMenu = [this] (const juce::PopupMenu& menu, std::function<void (int)>) { ++menus; lastMenu = menu; };
    }

    // Returns the first direct child of this type and does not look deeper. It throws when there
    // is none, so the test fails there instead of going on with a null pointer.
    template <typename Child>
    Child& only()
    {
        for (auto* c : editor->getChildren())
            if (auto* typed = dynamic_cast<Child*> (c))
                return *typed;
        throw std::runtime_error ("no such child");
    }

    int menus = 0;
    juce::PopupMenu lastMenu;
};

TEST_F (ControlMenusInTheWindow, NeitherTheWaveNorTheKeysCanBeLearntSoTheirMenuClickDoesNothing)
{
    auto& picker = only<WavePicker>();
    auto& keys = only<KeysGlyph>();
    auto& keysPanel = only<KeysPanel>();
    const float wave = normalised ("wave");

    for (auto mods : { right(), ctrlLeft() })
    {
        Pointer { picker, mods }.click ({ 200.0f, 13.0f });
        Pointer { keys, mods }.click ({ 75.0f, 19.0f });
    }
    // In the real window the clicks pass through the editor, which finds nothing learnable for
    // either control and so never calls showMenu.
    EXPECT_EQ (menus, 0);
    EXPECT_EQ (normalised ("wave"), wave);
    EXPECT_FALSE (keysPanel.isVisible());

    // An ordinary click still does what it did.
    Pointer { keys }.click ({ 75.0f, 19.0f });
    // The click that opens the panel uses the same point as the menu clicks, which shows that
    // those did reach the keys picture.
    EXPECT_TRUE (keysPanel.isVisible());
}

TEST_F (ControlMenusInTheWindow, TheSameMenuAsTheOtherControlsWhereTheParameterIsLearnable)
{
    // The tilt seesaw stands for a learnable parameter: the same path gives it its menu.
    editor->learnMenu ({ "tilt", "wave" });
    // An ASSERT, because without a menu the items read below would come from an empty one.
    ASSERT_EQ (menus, 1);
    juce::PopupMenu::MenuItemIterator items (lastMenu);
    ASSERT_TRUE (items.next());
    EXPECT_TRUE (items.getItem().text.endsWith (": move a MIDI control to assign it"));
    // Both ids were passed in, but "wave" must have been filtered out before the item's text was
    // made.
    EXPECT_FALSE (items.getItem().text.containsIgnoreCase ("wave"));
}
