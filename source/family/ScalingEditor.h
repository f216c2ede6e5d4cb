#pragma once

#include "family/SharedSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace family
{

/** The window a host sees: it shows a content component laid out at a fixed design size, scaled
    as one picture by the window's size. The scale is kept per user in a settings file shared by
    the family of plug-ins (key "scale"), read when the window opens and written when it closes,
    but only when the user resized the window: a window made smaller to fit a small screen does
    not lose the scale chosen on a large one.

    The window stays on the screen: it opens at a scale that fits, a drag of its corner (or of the
    app's window frame) stops at the edge of the screen's usable area, and a wider content (the
    browser opening) scales the window down, or moves the app's own window, until it fits; the
    user's scale comes back with the next content size that fits at it. */
class ScalingEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr double minScale = 0.7, maxScale = 2.5;

    /** The usable area (global coordinates, without task bars or docks) of the screen showing a
        global point; empty when no screen is known. */
    using ScreenArea = std::function<juce::Rectangle<int> (juce::Point<int>)>;

    /** Takes ownership of `content`, sized by its own constructor to its design size.
        `settingsFile` replaces the shared settings file's location (tests); empty means the
        per-user default. `screenArea` replaces the desktop's screens (tests). */
    ScalingEditor (juce::AudioProcessor& owner, juce::Component* content, juce::File settingsFile = {},
                   ScreenArea screenArea = {});
    ~ScalingEditor() override;

    /** Gives the content a new design size and resizes the window at the user's scale, or at a
        smaller one (and, for the app's own window, moved) where that would leave the screen. */
    void setContentSize (int width, int height);

    /** The shared settings file, freshly read. */
    std::unique_ptr<SharedSettings> sharedOptions() const;

    /** The scale a window opens at for the text stored under "scale": a number clamped to the
        limits; anything that is not a finite number (missing, "nan", "inf", words) gives 1.0. */
    static double scaleFromSettings (const juce::String& stored);

    /** The scale a window of the given design size opens at on a screen whose usable area is
        given: the stored scale, made smaller where the window and a title bar would not fit (never
        below the smallest scale; unchanged when the area is unknown or too small for any scale). */
    static double scaleThatFits (double scale, int width, int height, juce::Rectangle<int> usable);
    static constexpr int framesWidth = 16, framesHeight = 48;

    /** Where a drag asks the window to be (`requested`, global coordinates, the aspect already
        kept), held inside `room`: the edges the drag moves (the top and left ones when `top` and
        `left`, else the bottom and right ones) stop at the room's edges, the size shrinking with its
        aspect kept. A window that was already larger than the room allows (`previous`) may not
        grow but is never shrunk; getting smaller is always allowed. An empty room changes nothing. */
    static juce::Rectangle<int> keepOnScreen (juce::Rectangle<int> requested, juce::Rectangle<int> previous,
                                              juce::Rectangle<int> room, bool top, bool left);

    /** How a window of this design size fits the screen at a wished scale. */
    struct Placement
    {
        double scale = 1.0;
        juce::Point<int> moveBy;   ///< how far the window has to move (only when it can)
    };
    /** `editorOnScreen` is where the content is now (its top-left is kept when possible); `frame`
        is what the window adds around it (title bar, borders). A window that `canMove` moves into
        the usable area and scales down only as far as the area is too small; one that cannot move
        (a host's) scales down until it fits from where it is. Never below the smallest scale;
        unchanged when the area is unknown. */
    static Placement placeOnScreen (double scale, int width, int height, juce::Rectangle<int> editorOnScreen,
                                    juce::BorderSize<int> frame, juce::Rectangle<int> usable, bool canMove);

    /** Where and how the family's settings file is kept (the framework's properties format). */
    static juce::PropertiesFile::Options settingsOptions();

    juce::Component* getContent() const noexcept { return content.get(); }
    /** The window width over the design width. */
    double getScale() const noexcept { return (double) getWidth() / naturalWidth; }
    /** The scale the user chose: the one the window opened at, or the last one the user resized
        it to. The window is at it unless it had to shrink to fit the screen. */
    double getChosenScale() const noexcept { return chosenScale; }
    /** Whether the user resized the window since it opened (only then is the scale written back). */
    bool wasResizedByUser() const noexcept { return resizedByUser; }

    void resized() override;
    /** Fills what the scaled content leaves uncovered (less than a pixel at the bottom, where the
        window's size was rounded). */
    void paint (juce::Graphics&) override;

private:
    class ScreenConstrainer;

    void applyLimits();
    void setSizeItself (int width, int height);
    juce::Rectangle<int> usableAreaAt (juce::Point<int> globalPoint) const;
    juce::BorderSize<int> frameAround() const;
    juce::Rectangle<int> keptOnScreen (juce::Rectangle<int> bounds, juce::Rectangle<int> previous, bool top, bool left) const;

    juce::File settingsFile;
    ScreenArea screenArea;
    std::unique_ptr<ScreenConstrainer> constrainer;
    juce::Component holder;
    std::unique_ptr<juce::Component> content;
    int naturalWidth = 1, naturalHeight = 1, contentHeight = 1;
    double chosenScale = 1.0;
    bool resizedByUser = false, resizingItself = false;
    /** Where the app's window was before fitting a wider content moved it, and where it went. */
    std::optional<std::pair<juce::Point<int>, juce::Point<int>>> moved;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScalingEditor)
};

} // namespace family
