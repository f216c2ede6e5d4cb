// The frame every pop-over panel shares, checked on each of the three: what closes it, that the
// press which closes does nothing else, and that a drag is never left with its gesture open.
#include "ui/HarmonyPanel.h"
#include "ui/KeysPanel.h"
#include "ui/PulsePanel.h"

#include "ui/PanelTestSupport.h"

#include <gtest/gtest.h>

using namespace veldrin;
using namespace veldrin::test;

namespace
{
/** Each panel's one drag: where it starts and the parameter whose gesture it holds. */
template <class Panel> struct DragOf;
template <> struct DragOf<PulsePanel>
{
    static juce::Point<int> start() { return PulsePanel::layoutFor (760, 520).amountSlider.getCentre(); }
    static constexpr const char* id = "pulse";
};
template <> struct DragOf<HarmonyPanel>
{
    static juce::Point<int> start() { return HarmonyPanel::layoutFor (760, 520).puritySlider.getCentre(); }
    static constexpr const char* id = "purity";
};
template <> struct DragOf<KeysPanel>
{
    static juce::Point<int> start() { return KeysPanel::layoutFor (760, 520).fadeSlider.getCentre(); }
    static constexpr const char* id = "fade";
};

template <class Panel>
struct PopOverPanelFrame : PanelFixture<Panel>
{
    std::vector<std::string> dragGesture() const
    {
        return { std::string ("+") + DragOf<Panel>::id, std::string ("-") + DragOf<Panel>::id };
    }
};

using Panels = ::testing::Types<PulsePanel, HarmonyPanel, KeysPanel>;
TYPED_TEST_SUITE (PopOverPanelFrame, Panels);
} // namespace

TYPED_TEST (PopOverPanelFrame, OutsideTheCardTheCrossAndEscapeCloseAndDoNothingElse)
{
    const auto layout = TypeParam::layoutFor (760, 520);
    GestureLog log (this->host);
    for (const auto p : { juce::Point<int> (5, 300), juce::Point<int> (10, 10), layout.card.getBottomRight() + juce::Point<int> (3, 3),
                          layout.closeBox.getCentre() })
        this->pointer.click (p);
    EXPECT_EQ (this->closes, 4);
    EXPECT_TRUE (log.events.empty()) << "the press that closes changes nothing";

    this->pointer.move (layout.closeBox.getCentre());
    EXPECT_TRUE (this->panel.isCloseHovered());
    this->pointer.move (layout.card.getCentre());
    EXPECT_FALSE (this->panel.isCloseHovered());

    EXPECT_TRUE (this->panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (this->closes, 5);
    for (auto mod : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                      juce::ModifierKeys::altModifier, juce::ModifierKeys::commandModifier })
        EXPECT_FALSE (this->panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys (mod), 0)));
    EXPECT_FALSE (this->panel.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (this->panel.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (this->closes, 5);

    this->panel.onClose = nullptr;
    EXPECT_TRUE (this->panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "taken even with no one to tell";
}

TYPED_TEST (PopOverPanelFrame, ADragIsOneGestureEndedByTheReleaseByHidingAndByEscape)
{
    this->panel.setVisible (true);
    GestureLog log (this->host);

    // Released where it was pressed.
    this->pointer.press (DragOf<TypeParam>::start());
    this->pointer.release (DragOf<TypeParam>::start());
    EXPECT_EQ (log.completeGestures(), (std::vector<std::string> { DragOf<TypeParam>::id }));

    // Hidden in the middle: the release never comes here.
    log.clear();
    this->pointer.press (DragOf<TypeParam>::start());
    this->panel.setVisible (false);
    EXPECT_EQ (log.events, this->dragGesture());
    this->pointer.release ({ 0, 0 });
    EXPECT_EQ (log.events.size(), 2u);

    // Escape in the middle, with the owner hiding the panel as the editor does.
    this->panel.setVisible (true);
    this->panel.onClose = [this] { this->panel.setVisible (false); };
    log.clear();
    this->pointer.press (DragOf<TypeParam>::start());
    EXPECT_TRUE (this->panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (this->panel.isVisible());
    EXPECT_EQ (log.events, this->dragGesture());
    this->pointer.drag ({ 0, 0 });
    this->pointer.release ({ 0, 0 });
    EXPECT_EQ (log.events.size(), 2u) << "nothing more once the gesture is closed";
}
