#pragma once

// The instrument's Standalone app, started in a home folder of the test's own on the private
// display, driven with real X input (xdotool) and looked at through screen captures.
#include "XSession.h"
#include "support/FamilySettings.h"

#include <juce_data_structures/juce_data_structures.h>

namespace veldrin::e2e
{

class StandaloneApp
{
public:
    /** The app's window frame around the editor: the framework's resizable border and title bar. */
    static constexpr int frameBorder = 4, titleBarHeight = 26;
    static constexpr const char* windowTitle = "OA Veldrin";

    /** Starts the app with HOME at `home`. */
    StandaloneApp (XSession&, const juce::File& home);
    ~StandaloneApp();

    /** Waits for the window to be mapped and drawn; false if it never was. */
    bool waitForWindow (int timeoutMs = 30000);
    bool isRunning() const { return process.isRunning(); }
    /** Why waiting for the window failed. */
    juce::String problem;

    /** The editor's area on the screen (the window without its frame). */
    juce::Rectangle<int> editorOnScreen() const;
    /** Screen pixels per design unit, from the editor's height. */
    float scale() const;
    juce::Point<int> toScreen (juce::Point<float> designPoint) const;
    /** What the editor shows now, in screen pixels (one per design unit × scale). */
    juce::Image editorImage() const;

    //==============================================================================
    void click (juce::Point<float> designPoint) const;
    /** Moves the pointer there without pressing a button. */
    void moveTo (juce::Point<float> designPoint) const;
    void doubleClick (juce::Point<float> designPoint) const;
    /** Presses at `from`, moves in steps to `to` and releases, all in design coordinates. */
    void drag (juce::Point<float> from, juce::Point<float> to, int steps = 12) const;
    /** Presses at a screen point and releases at another one, moving in steps. */
    void dragOnScreen (juce::Point<int> from, juce::Point<int> to, int steps = 12) const;
    /** Drops files from another program onto the window at a design point; true once taken. */
    bool dropFiles (juce::Point<float> designPoint, const juce::Array<juce::File>& files) const;
    /** Types one key (an xdotool key name such as "Escape"). */
    void pressKey (const juce::String& keyName) const;

    /** Closes the window as its close box does and waits for the app to end; true if it ended
        by itself with exit code 0. */
    bool close (int timeoutMs = 20000);

    /** Sends the app a signal (SIGTERM, SIGHUP …) as a session manager or `kill` would, and waits
        for it to end; true if it ended with exit code 0. */
    bool endBySignal (int signal, int timeoutMs = 20000);
    /** Holds a key down or lets it go (xdotool key names), with the window in front. */
    void keyDown (const juce::String& keyName) const;
    void keyUp (const juce::String& keyName) const;

    //==============================================================================
    /** The app's own settings file, with the plug-in state it keeps between runs. */
    juce::File appSettings() const { return home.getChildFile (".config").getChildFile (juce::String (windowTitle) + ".settings"); }
    /** The settings file the family of plug-ins shares. */
    juce::File familySettings() const { return test::familySettingsIn (home); }
    /** The plug-in state the app saved when it closed (empty if none). */
    juce::MemoryBlock savedPluginState() const;
    /** The window scale the editor stored when it closed, or -1. */
    double storedScale() const;
    /** Writes the scale the next editor opens at, as another plug-in of the family would. */
    static void storeScale (const juce::File& home, double scale);

    XSession& x;
    const juce::File home;

private:
    juce::ChildProcess process;
    unsigned long window = 0;
    bool xdotool (const juce::StringArray& arguments) const;
};

} // namespace veldrin::e2e
