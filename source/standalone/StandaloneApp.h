#pragma once

#include "standalone/QuitSignals.h"
#include "standalone/SessionKeeper.h"
#include "standalone/StandaloneWindow.h"

#include <memory>

namespace veldrin
{

/** The Standalone app: the instrument in a window of its own, playing through the computer's
    audio (JACK when a JACK server runs and the user has chosen nothing else, else the framework's
    default device) and the computer keyboard or a MIDI keyboard.

    Its session (the instrument's state, the audio setup, the window's place; the window scale is
    the family's own setting) is kept in "OA Veldrin.settings" in the user's configuration folder,
    as the framework's Standalone keeps it, and saved on every way out the app can see: the close
    box, a quit from the system, and SIGTERM, SIGHUP or SIGINT from outside; meanwhile it is
    written every few seconds when it changed. */
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp();

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    void saveSession();

    juce::ApplicationProperties appProperties;
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<StandaloneWindow> mainWindow;
    std::unique_ptr<SessionKeeper> keeper;
};

} // namespace veldrin
