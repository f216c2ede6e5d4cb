#pragma once

#include "standalone/ComputerKeyboard.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

namespace veldrin
{

/** The Standalone app's window: the framework's window around the instrument (title bar,
    Options menu with the audio and MIDI settings, the saved state) plus the computer keyboard
    as a music keyboard.

    Keys reach the window only when nothing inside it used them: the controls keep their own keys
    (Tab between the controls, arrows and Return on the control in focus, Escape on a panel, and
    in the world browser its arrows, Return, Home, End and page keys), and the note keys of
    `TypingKeyboard` play. Notes stop when their key comes up, and all of them when the window
    loses the keyboard. A hint in the title bar and the Options menu tell a new user so. */
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings,
                      const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetup);
    ~StandaloneWindow() override;

    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void activeWindowStatusChanged() override;
    void resized() override;

    /** Opens the help on playing from the computer keyboard. */
    void showKeyboardHelp();

    static constexpr const char* hintText = "keys A S D F G H J K L play notes";

private:
    void buttonClicked (juce::Button*) override;

    struct Hint : juce::Label
    {
        std::function<void()> onClick;
        void mouseUp (const juce::MouseEvent& e) override
        {
            if (onClick != nullptr && e.mouseWasClicked())
                onClick();
        }
    };

    std::unique_ptr<ComputerKeyboard> keyboard;
    Hint hint;
};

} // namespace veldrin
