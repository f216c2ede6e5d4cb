#include "family/ScalingEditor.h"

namespace family
{

/** The size limits and the fixed aspect, and the screen's edge for a drag of the corner or of the
    app's window frame. */
class ScalingEditor::ScreenConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    explicit ScreenConstrainer (ScalingEditor& e) : editor (e) {}

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                      bool top, bool left, bool bottom, bool right) override
    {
        juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, top, left, bottom, right);
        bounds = editor.keptOnScreen (bounds, previous, top, left);
    }

private:
    ScalingEditor& editor;
};

juce::PropertiesFile::Options ScalingEditor::settingsOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Plugins";
    o.filenameSuffix = ".settings";
    o.folderName = "Tesmoor";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

std::unique_ptr<SharedSettings> ScalingEditor::sharedOptions() const
{
    return std::make_unique<SharedSettings> (settingsFile == juce::File() ? settingsOptions().getDefaultFile() : settingsFile);
}

ScalingEditor::ScalingEditor (juce::AudioProcessor& owner, juce::Component* ownedContent, juce::File settings, ScreenArea screen)
    : juce::AudioProcessorEditor (owner), settingsFile (std::move (settings)), screenArea (std::move (screen)),
      constrainer (std::make_unique<ScreenConstrainer> (*this)), content (ownedContent)
{
    addAndMakeVisible (holder);
    holder.addAndMakeVisible (*content);

    naturalWidth = juce::jmax (1, content->getWidth());
    naturalHeight = contentHeight = juce::jmax (1, content->getHeight());
    holder.setBounds (holder.getX(), holder.getY(), naturalWidth, naturalHeight);
    content->setBounds (0, 0, naturalWidth, contentHeight);

    applyLimits();
    setConstrainer (constrainer.get());
    setResizable (true, true);
    // With content that covers itself, so does the window (beyond the rounded edge it fills): the
    // frames around it need not paint underneath it on every repaint.
    setOpaque (content->isOpaque());

    const auto primary = screenArea ? screenArea ({}) : [] {
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return display->userArea;
        return juce::Rectangle<int>();
    }();
    chosenScale = scaleThatFits (scaleFromSettings (sharedOptions()->getValue ("scale")), naturalWidth, naturalHeight, primary);
    setSizeItself (juce::roundToInt (naturalWidth * chosenScale), juce::roundToInt (naturalHeight * chosenScale));
}

ScalingEditor::~ScalingEditor()
{
    // Fitting the window to this screen was for this opening only: the scale is the user's to change.
    if (resizedByUser)
        if (auto settings = sharedOptions())
        {
            settings->setValue ("scale", chosenScale);
            settings->saveIfNeeded();
        }
    setConstrainer (nullptr);
    holder.removeAllChildren();
    content.reset();
}

double ScalingEditor::scaleFromSettings (const juce::String& stored)
{
    // The file is shared with other plug-ins: what is not plainly a number ("nan", "inf", words)
    // would open a window of no size, so it means the design size.
    const auto text = stored.trim();
    if (text.isEmpty() || ! text.containsOnly ("0123456789.+-eE"))
        return 1.0;
    const double scale = text.getDoubleValue();
    return std::isfinite (scale) ? juce::jlimit (minScale, maxScale, scale) : 1.0;
}

double ScalingEditor::scaleThatFits (double scale, int width, int height, juce::Rectangle<int> usable)
{
    // Room for the host's or the app's title bar and frame around the window.
    const auto room = usable.withTrimmedTop (framesHeight).reduced (framesWidth / 2, 0);
    if (room.getWidth() < width * minScale || room.getHeight() < height * minScale)
        return scale;   // no display known, or one too small for any scale: the limits decide
    return juce::jlimit (minScale, scale, std::min ((double) room.getWidth() / width, (double) room.getHeight() / height));
}

juce::Rectangle<int> ScalingEditor::keepOnScreen (juce::Rectangle<int> requested, juce::Rectangle<int> previous,
                                                  juce::Rectangle<int> room, bool top, bool left)
{
    if (room.isEmpty() || requested.isEmpty()
        || (requested.getWidth() <= previous.getWidth() && requested.getHeight() <= previous.getHeight()))
        return requested;

    // The edges the drag moves stop at the room's edges; the others stay where they are.
    const int maxWidth = left ? requested.getRight() - room.getX() : room.getRight() - requested.getX();
    const int maxHeight = top ? requested.getBottom() - room.getY() : room.getBottom() - requested.getY();
    if (requested.getWidth() <= maxWidth && requested.getHeight() <= maxHeight)
        return requested;

    const double f = std::min ((double) maxWidth / requested.getWidth(), (double) maxHeight / requested.getHeight());
    // (A hair above the exact product, so that an edge landing on the room's edge stays there.)
    int width = (int) std::floor (requested.getWidth() * f + 1.0e-6);
    int height = (int) std::floor (requested.getHeight() * f + 1.0e-6);
    if (width < previous.getWidth() || height < previous.getHeight())
    {
        // Already past the edge: no growing, but no shrinking it either.
        width = previous.getWidth();
        height = previous.getHeight();
    }
    return { left ? requested.getRight() - width : requested.getX(), top ? requested.getBottom() - height : requested.getY(),
             width, height };
}

ScalingEditor::Placement ScalingEditor::placeOnScreen (double scale, int width, int height, juce::Rectangle<int> editorOnScreen,
                                                       juce::BorderSize<int> frame, juce::Rectangle<int> usable, bool canMove)
{
    if (usable.isEmpty() || width <= 0 || height <= 0)
        return { scale, {} };

    const auto room = frame.subtractedFrom (usable);
    if (! canMove)
    {
        // Grows to the right and down from where it is.
        const double fits = std::min ((double) (room.getRight() - editorOnScreen.getX()) / width,
                                      (double) (room.getBottom() - editorOnScreen.getY()) / height);
        return { juce::jmax (std::min (minScale, scale), std::min (scale, fits)), {} };
    }

    const double fits = std::min ((double) room.getWidth() / width, (double) room.getHeight() / height);
    const double s = juce::jmax (std::min (minScale, scale), std::min (scale, fits));
    const int w = juce::roundToInt (width * s), h = juce::roundToInt (height * s);
    const int x = juce::jmax (room.getX(), juce::jmin (editorOnScreen.getX(), room.getRight() - w));
    const int y = juce::jmax (room.getY(), juce::jmin (editorOnScreen.getY(), room.getBottom() - h));
    return { s, { x - editorOnScreen.getX(), y - editorOnScreen.getY() } };
}

juce::Rectangle<int> ScalingEditor::usableAreaAt (juce::Point<int> p) const
{
    if (screenArea)
        return screenArea (p);
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (p))
        return display->userArea;
    return {};
}

juce::BorderSize<int> ScalingEditor::frameAround() const
{
    // What the window this sits in adds around it (the app's title bar and borders), and the
    // window manager's frame around that.
    auto* top = getTopLevelComponent();
    juce::BorderSize<int> frame;
    if (top != this)
    {
        const auto outer = top->getScreenBounds(), inner = getScreenBounds();
        frame = { juce::jmax (0, inner.getY() - outer.getY()), juce::jmax (0, inner.getX() - outer.getX()),
                  juce::jmax (0, outer.getBottom() - inner.getBottom()), juce::jmax (0, outer.getRight() - inner.getRight()) };
    }
    if (auto* peer = top->getPeer())
        if (const auto native = peer->getFrameSizeIfPresent())
            frame = frame.addedTo (*native);
    return frame;
}

juce::Rectangle<int> ScalingEditor::keptOnScreen (juce::Rectangle<int> bounds, juce::Rectangle<int> previous, bool top, bool left) const
{
    if (getPeer() == nullptr || ! isShowing())
        return bounds;   // not on a screen yet: nothing to keep it on
    // `bounds` are in whatever space the resizer works in; `previous` is where the window is now.
    const auto offset = getScreenPosition() - previous.getPosition();
    const auto room = frameAround().subtractedFrom (usableAreaAt (getScreenBounds().getCentre()));
    return keepOnScreen (bounds + offset, previous + offset, room, top, left) - offset;
}

void ScalingEditor::applyLimits()
{
    constrainer->setFixedAspectRatio (naturalHeight > 0 && naturalWidth > 0 ? (double) naturalWidth / naturalHeight : 0.0);
    constrainer->setSizeLimits (naturalWidth * 7 / 10, naturalHeight * 7 / 10, naturalWidth * 5 / 2, naturalHeight * 5 / 2);
}

void ScalingEditor::setSizeItself (int width, int height)
{
    const juce::ScopedValueSetter<bool> itself (resizingItself, true);
    setBounds (getX(), getY(), width, height);
}

void ScalingEditor::resized()
{
    const float f = (float) getWidth() / (float) naturalWidth;
    holder.setTransform (juce::AffineTransform::scale (f, f));
    holder.setBounds (0, 0, naturalWidth, naturalHeight);

    // A size this frame did not set itself is the user's (a drag of the corner, a host's frame).
    // A host settling the window a pixel off its size is not.
    if (! resizingItself && (resizedByUser || std::abs (getWidth() - juce::roundToInt (naturalWidth * chosenScale)) > 1))
    {
        resizedByUser = true;
        chosenScale = getScale();
    }
}

void ScalingEditor::paint (juce::Graphics& g)
{
    // The content is scaled by the width, so it may stop short of the bottom.
    const float coveredHeight = (float) naturalHeight * (float) getWidth() / (float) naturalWidth;
    const int firstRow = (int) std::floor (coveredHeight);
    if (firstRow < getHeight())
    {
        g.setColour (juce::Colours::black);
        g.fillRect (0, firstRow, getWidth(), getHeight() - firstRow);
    }
}

void ScalingEditor::setContentSize (int width, int height)
{
    contentHeight = height;
    naturalWidth = juce::jmax (1, width);
    naturalHeight = juce::jmax (1, height);
    holder.setBounds (holder.getX(), holder.getY(), naturalWidth, naturalHeight);
    content->setBounds (0, 0, naturalWidth, contentHeight);
    applyLimits();

    // The app's window goes back to where it was before a wider content moved it, unless it has
    // been moved since.
    auto* window = dynamic_cast<juce::TopLevelWindow*> (getTopLevelComponent());
    if (moved && window != nullptr && window->getPosition() == moved->second)
        window->setTopLeftPosition (moved->first);
    moved.reset();

    Placement placement { chosenScale, {} };
    if (getPeer() != nullptr && isShowing())
    {
        const auto onScreen = getScreenBounds();
        placement = placeOnScreen (chosenScale, naturalWidth, naturalHeight, onScreen, frameAround(),
                                   usableAreaAt (onScreen.getCentre()), window != nullptr);
    }
    setSizeItself (juce::roundToInt (naturalWidth * placement.scale), juce::roundToInt (naturalHeight * placement.scale));
    if (window != nullptr && placement.moveBy != juce::Point<int>())
    {
        const auto from = window->getPosition();
        window->setTopLeftPosition (from + placement.moveBy);
        moved = std::make_pair (from, window->getPosition());
    }
}

} // namespace family
