/*
 * Runs the app as a child process and works it from outside, through its X window, xdotool and its
 * settings files. waitForWindow comes first after construction: it stores the window handle that
 * the geometry, capture, drop and closing calls rely on. Positions are given in design units and
 * converted with the editor's current bounds on each call, so they stay right after a resize.
 * Saved state is read back from disk under the home folder, not asked of the app.
 */
#include "StandaloneApp.h"

#include "editor/EditorLayout.h"

#include <csignal>
#include <cstdlib>

namespace veldrin::e2e
{

namespace
{
juce::String coordinate (int v) { return juce::String (v); }

std::unique_ptr<juce::PropertiesFile> openSettings (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A negative delay turns off the timed save; changes reach the disk on an explicit save or
    // when the object is destroyed.
    options.millisecondsBeforeSaving = -1;
    return std::make_unique<juce::PropertiesFile> (file, options);
}
} // namespace

StandaloneApp::StandaloneApp (XSession& session, const juce::File& homeFolder)
    : x (session), home (homeFolder)
{
    home.createDirectory();
    // Must precede the start, because the child inherits the environment as it is at that moment.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    process.start (juce::StringArray { VELDRIN_STANDALONE_PATH }, 0);
}

StandaloneApp::~StandaloneApp()
{
    if (process.isRunning())
    {
        process.kill();
        process.waitForProcessToFinish (5000);
    }
}

bool StandaloneApp::waitForWindow (int timeoutMs)
{
    // The assignment inside the condition keeps the handle once found. An app that exits ends the
    // wait early, and the test for 0 then reports failure. This wait and the one for the first
    // frame each get the full timeout, so together they can take twice as long.
    const bool mapped = waitFor ([this] { return (window = x.findWindow (windowTitle)) != 0 || ! process.isRunning(); }, timeoutMs)
                        && window != 0;
    if (! mapped)
    {
        problem = process.isRunning() ? "no window appeared" : "the app ended";
        return false;
    }
    // Mapped is not yet painted: wait for the editor's first frame, which is never all one colour.
    return waitFor ([this]
                    {
                        const auto image = editorImage();
                        if (image.isNull())
                            return false;
                        // Compares every seventh pixel with the top left one; a single different
                        // sample counts as painted.
                        const auto corner = image.getPixelAt (0, 0);
                        for (int y = 0; y < image.getHeight(); y += 7)
                            for (int x0 = 0; x0 < image.getWidth(); x0 += 7)
                                if (image.getPixelAt (x0, y) != corner)
                                    return true;
                        return false;
                    },
                    timeoutMs, 50)
           || (problem = "the window stayed blank (" + editorOnScreen().toString() + ")", false);
}

juce::Rectangle<int> StandaloneApp::editorOnScreen() const
{
    // The top loses border and title bar, 4 + 26 = 30 pixels. A 1000 by 634 window at (0, 0) gives
    // an editor of 992 by 600 at (4, 30).
    return x.boundsOf (window).withTrimmedLeft (frameBorder).withTrimmedRight (frameBorder)
        .withTrimmedTop (frameBorder + titleBarHeight).withTrimmedBottom (frameBorder);
}

float StandaloneApp::scale() const
{
    return (float) editorOnScreen().getHeight() / (float) EditorLayout::designHeight;
}

juce::Point<int> StandaloneApp::toScreen (juce::Point<float> p) const
{
    const auto editor = editorOnScreen();
    const float s = scale();
    // At scale 1.5 the design point (30, 490) lands 45 pixels right of and 735 below the editor's
    // top left corner.
    return { editor.getX() + juce::roundToInt (p.x * s), editor.getY() + juce::roundToInt (p.y * s) };
}

juce::Image StandaloneApp::editorImage() const
{
    const auto area = editorOnScreen();
    return area.isEmpty() ? juce::Image() : x.capture (area);
}

//==============================================================================
bool StandaloneApp::xdotool (const juce::StringArray& arguments) const
{
    juce::StringArray all { "xdotool" };
    all.addArray (arguments);
    return run (all);
}

void StandaloneApp::click (juce::Point<float> p) const
{
    const auto s = toScreen (p);
    // Chained in one xdotool run; the pause of 0.05 seconds gives the app time to see the pointer
    // arrive before the button goes down.
    xdotool ({ "mousemove", coordinate (s.x), coordinate (s.y), "sleep", "0.05", "click", "1" });
}

void StandaloneApp::moveTo (juce::Point<float> p) const
{
    const auto s = toScreen (p);
    xdotool ({ "mousemove", coordinate (s.x), coordinate (s.y) });
}

void StandaloneApp::doubleClick (juce::Point<float> p) const
{
    const auto s = toScreen (p);
    // The two clicks are 80 ms apart, close enough to count as a double click.
    xdotool ({ "mousemove", coordinate (s.x), coordinate (s.y), "sleep", "0.05", "click", "--repeat", "2", "--delay", "80", "1" });
}

void StandaloneApp::drag (juce::Point<float> from, juce::Point<float> to, int steps) const
{
    dragOnScreen (toScreen (from), toScreen (to), steps);
}

void StandaloneApp::dragOnScreen (juce::Point<int> from, juce::Point<int> to, int steps) const
{
    juce::StringArray args { "mousemove", coordinate (from.x), coordinate (from.y), "sleep", "0.05", "mousedown", "1" };
    for (int i = 1; i <= steps; ++i)
    {
        // Multiplying before the integer division makes the last step land exactly on the target.
        // For a distance of 190 in 12 steps, dividing first would give 15 a step and stop at 180.
        const auto p = from + (to - from) * i / steps;
        args.addArray ({ "sleep", "0.03", "mousemove", coordinate (p.x), coordinate (p.y) });
    }
    args.addArray ({ "sleep", "0.05", "mouseup", "1" });
    xdotool (args);
}

bool StandaloneApp::dropFiles (juce::Point<float> p, const juce::Array<juce::File>& files) const
{
    return x.dropFiles (window, toScreen (p), files);
}

void StandaloneApp::pressKey (const juce::String& keyName) const
{
    xdotool ({ "key", keyName });
}

bool StandaloneApp::close (int timeoutMs)
{
    x.requestClose (window);
    // The exit code is read once the process has finished; a timeout gives false without asking
    // for it.
    return process.waitForProcessToFinish (timeoutMs) && process.getExitCode() == 0;
}

bool StandaloneApp::endBySignal (int signal, int timeoutMs)
{
    const long pid = x.processOf (window);
    // An id of 0 or below would make kill address a group of processes instead of the app.
    if (pid <= 0 || ::kill ((pid_t) pid, signal) != 0)
        return false;
    return process.waitForProcessToFinish (timeoutMs) && process.getExitCode() == 0;
}

void StandaloneApp::keyDown (const juce::String& keyName) const
{
    // The key stays down until keyUp is called with the same name, unlike pressKey, which does
    // both.
    xdotool ({ "keydown", keyName });
}

void StandaloneApp::keyUp (const juce::String& keyName) const
{
    xdotool ({ "keyup", keyName });
}

//==============================================================================
juce::MemoryBlock StandaloneApp::savedPluginState() const
{
    juce::MemoryBlock state;
    // The file is parsed afresh on each call, so polling while the app runs picks up its latest
    // save. No file gives an empty block.
    if (appSettings().existsAsFile())
        state.fromBase64Encoding (openSettings (appSettings())->getValue ("filterState"));
    return state;
}

double StandaloneApp::storedScale() const
{
    return test::storedScaleIn (home);
}

void StandaloneApp::storeScale (const juce::File& home, double scale)
{
    const auto file = test::familySettingsIn (home);
    // In a fresh home the folder may not exist yet, and this can run before any app has been
    // started there.
    file.getParentDirectory().createDirectory();
    auto settings = openSettings (file);
    settings->setValue ("scale", scale);
    settings->save();
}

} // namespace veldrin::e2e
