#include "standalone/StandaloneApp.h"

#include "standalone/JackStart.h"

namespace veldrin
{

StandaloneApp::StandaloneApp()
{
    // Where and how the framework's Standalone keeps its settings, so a session carries over.
    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
   #else
    options.folderName = "";
   #endif
    appProperties.setStorageParameters (options);
}

void StandaloneApp::initialise (const juce::String&)
{
    quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });

    auto* settings = appProperties.getUserSettings();
    // Nothing chosen yet and a JACK server running: play on JACK into the system's playback
    // ports, as JACK programs do. A setup the user chose is the framework's to restore.
    const auto jackClient = jackstart::userHasChosen (*settings) ? juce::String() : jackstart::playbackClient();
    const auto jackSetup = jackstart::setupFor (jackClient);

    mainWindow = std::make_unique<StandaloneWindow> (getApplicationName(),
                                                     juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                     settings, jackClient.isNotEmpty() ? &jackSetup : nullptr);
    auto& holder = *mainWindow->pluginHolder;
    if (jackClient.isNotEmpty())
        jackstart::startOn (holder.deviceManager, jackClient);

    keeper = std::make_unique<SessionKeeper> (
        [this] { return mainWindow != nullptr ? mainWindow->getAudioProcessor() : nullptr; },
        *settings, holder.deviceManager,
        [this] { mainWindow->pluginHolder->savePluginState(); },
        [this] { mainWindow->pluginHolder->saveAudioDeviceState(); });

    mainWindow->setVisible (true);
}

void StandaloneApp::saveSession()
{
    if (mainWindow != nullptr)
    {
        mainWindow->pluginHolder->savePluginState();
        mainWindow->pluginHolder->saveAudioDeviceState();
    }
    appProperties.saveIfNeeded();
}

void StandaloneApp::shutdown()
{
    saveSession();
    keeper = nullptr;
    // The window's end stores what it owns: the window's place, the audio setup, the editor's scale.
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
    quitSignals = nullptr;
}

void StandaloneApp::systemRequestedQuit()
{
    saveSession();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}

} // namespace veldrin

JUCE_CREATE_APPLICATION_DEFINE (veldrin::StandaloneApp)
