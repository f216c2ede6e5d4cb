/*
 * Extends the framework's standalone window with playing from the computer keys, a clickable hint
 * in the title bar and an options menu with a help entry. Key events go to the ComputerKeyboard
 * first and to the base window only if it did not use them. Notes are released when the window
 * stops being active or the menu opens. The hint and the menu entry lead to the same help box.
 */
#include "standalone/StandaloneWindow.h"

#include "family/Fonts.h"

namespace veldrin
{

namespace
{
enum MenuItem
{
    audioSettings = 1,   // the framework's own items keep their numbers
    saveState = 2,
    loadState = 3,
    resetState = 4,
    // Kept apart from the framework's numbers, because the menu passes every other choice on to
    // the framework by number.
    keyboardHelp = 10
};

/** Asks the system whether a key, as the typing map names it, is down now. */
bool keyIsDown (int key)
{
   #if JUCE_WINDOWS
    if (key == '\'')
        return juce::KeyPress::isKeyCurrentlyDown (0xde);   // VK_OEM_7, which the framework does not map
   #endif
    return juce::KeyPress::isKeyCurrentlyDown (key);
}
} // namespace

StandaloneWindow::StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings,
                                    const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetup)
    : juce::StandaloneFilterWindow (title, background, settings, false, {}, preferredSetup)
{
    // Made here rather than earlier because the base constructor creates pluginHolder, whose
    // player owns the collector.
    keyboard = std::make_unique<ComputerKeyboard> (pluginHolder->player.getMidiMessageCollector(), keyIsDown);

    hint.setText (hintText, juce::dontSendNotification);
    hint.setJustificationType (juce::Justification::centredRight);
    hint.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.55f));
    hint.setFont (family::font (12.0f, 0.04f));
    hint.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    hint.setTooltip (ComputerKeyboard::helpTitle);
    hint.onClick = [this] { showKeyboardHelp(); };
    // Component's own version is named because ResizableWindow redeclares it to steer children
    // into the content component; the hint belongs on the window itself.
    juce::Component::addAndMakeVisible (hint);
    // Calls made during the base constructor could not reach this class's resized(), so the hint
    // has no bounds until now.
    resized();
}

StandaloneWindow::~StandaloneWindow()
{
    keyboard.reset();   // its last note-offs go to the player while it still exists
}

bool StandaloneWindow::keyPressed (const juce::KeyPress& key)
{
    return keyboard->keyPressed (key) || juce::StandaloneFilterWindow::keyPressed (key);
}

bool StandaloneWindow::keyStateChanged (bool isKeyDown)
{
    return keyboard->keyStateChanged() || juce::StandaloneFilterWindow::keyStateChanged (isKeyDown);
}

void StandaloneWindow::activeWindowStatusChanged()
{
    juce::StandaloneFilterWindow::activeWindowStatusChanged();
    // Once another window is active, key releases may no longer arrive here, and a held note would
    // go on sounding.
    if (! isActiveWindow())
        keyboard->releaseAll();
}

void StandaloneWindow::resized()
{
    juce::StandaloneFilterWindow::resized();
    // Right of the centred title, left of the title bar's buttons; left out where it will not fit.
    const int bar = getTitleBarHeight();
    const int textWidth = hint.getFont().getStringWidth (hintText) + 8;
    // Worked example: at width 800 with a bar of 26, right is 800 - 52 - 12 = 736. A textWidth of
    // 300 puts the hint's left edge at 436. A title 100 wide gives titleRight = 400 + 50 + 16 =
    // 466, so the hint is hidden; at width 1000 the edges are 636 and 566 and it shows.
    const int right = getWidth() - 2 * bar - 12;
    const int titleRight = getWidth() / 2 + family::font ((float) bar * 0.65f).getStringWidth (getName()) / 2 + 16;
    const bool fits = right - textWidth >= titleRight;
    hint.setVisible (fits && bar > 0);
    // The hint keeps 4 pixels clear above and below; jmax stops a bar under 8 from giving a
    // negative height.
    hint.setBounds (right - textWidth, 4, textWidth, juce::jmax (0, bar - 8));
}

void StandaloneWindow::showKeyboardHelp()
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::InfoIcon)
                                      .withTitle (ComputerKeyboard::helpTitle)
                                      .withMessage (ComputerKeyboard::helpText)
                                      .withButton ("OK")
                                      .withAssociatedComponent (this),
                                  nullptr);
}

void StandaloneWindow::buttonClicked (juce::Button* options)
{
    // The menu can take the keyboard focus, so held notes end before it opens.
    keyboard->releaseAll();
    juce::PopupMenu m;
    m.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
    m.addItem (keyboardHelp, ComputerKeyboard::helpTitle + juce::String ("..."));
    m.addSeparator();
    m.addItem (saveState, TRANS ("Save current state..."));
    m.addItem (loadState, TRANS ("Load a saved state..."));
    m.addSeparator();
    m.addItem (resetState, TRANS ("Reset to default state"));

    // The menu answers later, when the window may already be gone; the safe pointer is then null.
    juce::Component::SafePointer<StandaloneWindow> safe (this);
    m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (options),
                     [safe] (int result)
                     {
                         // A result of 0 means the menu was dismissed without a choice.
                         if (safe == nullptr || result == 0)
                             return;
                         if (result == keyboardHelp)
                             safe->showKeyboardHelp();
                         else
                             safe->handleMenuResult (result);
                     });
}

} // namespace veldrin
