/*
 * Draws one control and edits one or two parameters from the mouse, wheel, keyboard and
 * accessibility actions. A drag opens gestures on press, writes partial values as it moves and
 * closes them on release, while wheel and key changes are complete gestures of their own. Values
 * are written through the attachments, whose callbacks only ask for a repaint; painting then reads
 * the parameters afresh, so host automation shows the same way as a user's edit. The Layer kind
 * differs throughout: vertical movement edits its second parameter, and its main one is an index
 * stepped by clicks.
 */
#include "ui/Glyph.h"

#include "family/Fonts.h"
#include "family/TextDrawing.h"
#include "ui/ControlAccessibility.h"
#include "ui/DragArithmetic.h"
#include "ui/GlyphDrawings.h"
#include "ui/LegibleText.h"
#include "ui/PointerHabits.h"

namespace veldrin
{

namespace
{
// What sets one kind apart from another, so that most methods can ask this table instead of
// testing the kind.
struct KindInfo
{
    const char* label;
    const char* title;
    const char* mainId;
    const char* secondId;     // null for one-parameter kinds
    const char* firstPrefix;  // readout prefixes of the two-line kinds
    const char* secondPrefix;
    bool bothWays;            // dragged sideways too: four-way cursor and direction hints
    bool clickOpensPanel;
};

const KindInfo& infoFor (Glyph::Kind kind)
{
    // Indexed by the enum's value, so the rows must stay in the order of `Glyph::Kind`.
    static const KindInfo infos[] = {
        { "WORLD",   "World",   "world",  "still",    "MIX ",    "STRETCH ", true,  false },
        { "SPACE",   "Space",   "space",  "depth",    "AMOUNT ", "DEPTH ",   true,  false },
        { "LEVEL",   "Level",   "level",  nullptr,    "",        "",         false, false },
        { "PULSE",   "Pulse",   "pulse",  "pulseMix", "AMOUNT ", "MIX ",     true,  true  },
        { "LAYER",   "Layer",   "layer",  "layerAmt", "",        "",         false, false },
        { "TUNE",    "Tune",    "tune",   nullptr,    "",        "",         false, false },
        { "HARMONY", "Harmony", "purity", nullptr,    "",        "",         false, true  },
    };
    return infos[(int) kind];
}

juce::String percent (float normalised)
{
    return juce::String ((int) std::lround (normalised * 100.0f)) + "%";
}

juce::RangedAudioParameter* lookUp (juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    // One-parameter kinds have no second ID; the null returned here leaves them without a second
    // attachment.
    if (id == nullptr)
        return nullptr;
    auto* p = parameters.getParameter (id);
    jassert (p != nullptr);
    return p;
}

/** The default in the parameter's own units, as the attachments take it. */
float defaultValue (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getDefaultValue());
}
} // namespace

Glyph::Glyph (juce::AudioProcessorValueTreeState& parameters, Kind k)
    : kind (k),
      label (infoFor (k).label),
      mainParam (lookUp (parameters, infoFor (k).mainId)),
      secondParam (lookUp (parameters, infoFor (k).secondId))
{
    // The callback ignores the value it is given, because painting reads the parameter itself.
    mainAttachment = std::make_unique<juce::ParameterAttachment> (*mainParam, [this] (float) { repaint(); });
    mainAttachment->sendInitialUpdate();
    if (secondParam != nullptr)
    {
        secondAttachment = std::make_unique<juce::ParameterAttachment> (*secondParam, [this] (float) { repaint(); });
        secondAttachment->sendInitialUpdate();
    }

    setMouseCursor (infoFor (k).bothWays ? juce::MouseCursor::UpDownLeftRightResizeCursor
                                         : juce::MouseCursor::UpDownResizeCursor);
    // `lit` depends on the mouse being over the glyph, so entering and leaving must repaint it.
    setRepaintsOnMouseActivity (true);
    makeKeyboardReachable (*this, infoFor (k).title);
}

Glyph::~Glyph()
{
    // Closed mid-drag (the host closed the window): the host must not be left inside a gesture.
    if (dragging)
        endGestures();
}

void Glyph::endGestures()
{
    // Mirrors `mouseDown`: a Layer drag opens a gesture on the second parameter alone, and ending
    // one that was never begun would leave the host with unbalanced calls.
    if (kind != Kind::Layer)
        mainAttachment->endGesture();
    if (secondAttachment != nullptr)
        secondAttachment->endGesture();
    dragging = false;
}

// Takes normalised values, so a drag can show its smoothed values rather than the stored ones.
// World at 0.4 and 0.25 gives "MIX 40%" above "STRETCH 25%"; Level converts to its own unit with
// one decimal, and Layer shows its amount alone.
juce::String Glyph::readoutFor (Kind kind, const juce::RangedAudioParameter& main, float mainValue, float secondValue)
{
    if (kind == Kind::Layer)
        return percent (secondValue);

    const auto first = kind == Kind::Level ? juce::String (main.convertFrom0to1 (mainValue), 1) + " dB"
                                           : percent (mainValue);
    const auto& info = infoFor (kind);
    if (info.secondId == nullptr)
        return first;
    return info.firstPrefix + first + "\n" + info.secondPrefix + percent (secondValue);
}

juce::Rectangle<int> Glyph::labelStrip (int width, int height, bool twoLines)
{
    // The strip sits at the bottom and never exceeds the glyph: at height 100, two lines take y 74
    // to 100.
    const int strip = juce::jmin (height, twoLines ? 26 : 14);
    return { 0, height - strip, width, strip };
}

int Glyph::layerIndex() const
{
    // Rounded rather than cut off, since the trip through 0 to 1 can land just below a whole
    // number.
    return juce::roundToInt (mainParam->convertFrom0to1 (mainParam->getValue()));
}

juce::String Glyph::idleLabel() const
{
    if (kind != Kind::Layer)
        return label;
    static const char* names[] = { "NO LAYER", "TINE", "BELL", "GLASS", "WOOD" };
    // The clamp keeps the lookup inside the five names whatever the parameter's range.
    return names[juce::jlimit (0, 4, layerIndex())];
}

juce::String Glyph::valueText() const
{
    // The spoken form fits on one line: the line break turns into a comma, and Layer puts its name
    // first, as in "BELL 40%".
    const auto text = readoutFor (kind, *mainParam, mainParam->getValue(),
                                  hasSecond() ? secondParam->getValue() : 0.0f);
    if (kind == Kind::Layer)
        return idleLabel() + " " + text;
    return text.replace ("\n", ", ");
}

bool Glyph::lit() const
{
    return dragging || isMouseOver();
}

//==============================================================================
void Glyph::mouseDown (const juce::MouseEvent& e)
{
    moved = false;
    // The second press of a double-click keeps the index stored by the first click, which
    // `mouseDoubleClick` needs to put the layer back.
    if (e.getNumberOfClicks() <= 1)
        layerBeforeClick = -1;

    // Returns before `dragging` is set, so the rest of this press passes through `mouseDrag` and
    // `mouseUp` without effect.
    if (isMenuClick (e) && onMenu)
    {
        onMenu();
        return;
    }

    dragging = true;
    brief.hide();
    // The smoothed values start at the current ones, so the first step of a drag does not jump.
    startMain = smoothMain = mainParam->getValue();
    startSecond = smoothSecond = hasSecond() ? secondParam->getValue() : 0.0f;
    mainDrag.start (0.0f, startMain, e.mods.isShiftDown());
    secondDrag.start (0.0f, startSecond, e.mods.isShiftDown());
    if (kind != Kind::Layer)
        mainAttachment->beginGesture();
    if (secondAttachment != nullptr)
        secondAttachment->beginGesture();
}

void Glyph::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    const auto offset = e.position - e.mouseDownPosition;
    // Screen y grows downwards; negated, a positive distance means up and raises the value.
    const float up = (float) juce::roundToInt (-offset.y);
    const float side = (float) juce::roundToInt (offset.x);
    // A small dead zone keeps a shaky click a click: 2 + 2 pixels is still one, 3 + 2 starts a
    // drag. Once `moved` is set the test is skipped, so a drag can pass back over its starting
    // point.
    if (! moved && std::abs (up) + std::abs (side) <= 4.0f)
        return;
    moved = true;
    const bool fine = e.mods.isShiftDown();

    if (kind == Kind::Layer)
    {
        // Only vertical travel counts here and the target is taken directly, without the smoothing
        // used below.
        const float amount = secondDrag.target (up, smoothSecond, glyphUpSpan, fine);
        smoothSecond = amount;
        secondAttachment->setValueAsPartOfGesture (secondParam->convertFrom0to1 (amount));
        readout = readoutFor (kind, *mainParam, startMain, amount);
        repaint();
        return;
    }

    // The weaker direction fades so that a mostly vertical drag leaves the second value nearly
    // alone. Up 45 is 0.5 of its span and side 34 is 0.2; their ratio 0.4 gives a factor of (0.4 -
    // 0.3) * 2 = 0.2, so side becomes 6.8. Kinds with one parameter skip this, or sideways drift
    // would weaken their only direction.
    const auto d = hasSecond() ? lockAxes (up, side) : DragDistances { up, side };

    // Each event covers 45% of the remaining distance: from 0.50 towards 0.60 the value goes to
    // 0.545, then about 0.570. It moves only when drag events arrive, so a quick release can leave
    // it short of the target.
    smoothMain = approach (smoothMain, mainDrag.target (d.up, smoothMain, glyphUpSpan, fine), 0.45f);
    mainAttachment->setValueAsPartOfGesture (mainParam->convertFrom0to1 (smoothMain));

    if (hasSecond())
    {
        smoothSecond = approach (smoothSecond, secondDrag.target (d.side, smoothSecond, glyphSideSpan, fine), 0.45f);
        secondAttachment->setValueAsPartOfGesture (secondParam->convertFrom0to1 (smoothSecond));
    }

    readout = readoutFor (kind, *mainParam, smoothMain, smoothSecond);
    repaint();
}

void Glyph::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    // Closed before the click is handled, because stepping the layer sends a complete gesture of
    // its own and must not nest in an open one. This also clears `dragging`.
    endGestures();
    readout.clear();

    // The second release of a double-click is not a click of its own.
    if (! moved && e.getNumberOfClicks() <= 1)
        click (e.mods.isShiftDown());

    repaint();
}

void Glyph::click (bool backwards)
{
    if (kind == Kind::Layer)
    {
        // Stored before stepping, so a double-click can return to it: a first click on layer 2
        // stores 2 and moves to 3, and the double-click writes 2 again.
        layerBeforeClick = layerIndex();
        stepLayer (backwards);
    }
    else if (infoFor (kind).clickOpensPanel && onClick)
    {
        onClick();
    }
}

void Glyph::stepLayer (bool backwards)
{
    // The range starts at 0, so its end plus one is the number of layers. With an end of 4 there
    // are 5: forwards from 4 gives 5 % 5 = 0, and backwards from 0 gives (0 + 5 - 1) % 5 = 4.
    // Adding n keeps the remainder from going negative.
    const int n = juce::roundToInt (mainParam->getNormalisableRange().end) + 1;
    const int c = layerIndex();
    const int next = backwards ? (c + n - 1) % n : (c + 1) % n;
    mainAttachment->setValueAsCompleteGesture ((float) next);
}

void Glyph::resetToDefault (juce::ParameterAttachment& attachment, juce::RangedAudioParameter& p)
{
    // During the press of a double-click the drag's gesture is open: the reset belongs to it.
    const bool gestureOpen = dragging && (&attachment == secondAttachment.get() || kind != Kind::Layer);
    // A drag opens no gesture on Layer's main parameter, so resetting that one would need a
    // complete gesture even while dragging.
    if (gestureOpen)
        attachment.setValueAsPartOfGesture (defaultValue (p));
    else
        attachment.setValueAsCompleteGesture (defaultValue (p));
}

void Glyph::mouseDoubleClick (const juce::MouseEvent&)
{
    if (kind == Kind::Layer)
    {
        resetToDefault (*secondAttachment, *secondParam);
        // The first click of the pair stepped the layer; a double-click keeps the layer it had.
        if (layerBeforeClick >= 0)
            mainAttachment->setValueAsCompleteGesture ((float) layerBeforeClick);
        // Used once; a later double-click must not bring back an old layer.
        layerBeforeClick = -1;
    }
    else
    {
        resetToDefault (*mainAttachment, *mainParam);
        if (hasSecond())
            resetToDefault (*secondAttachment, *secondParam);
    }
    // Whatever the press had begun to drag is now the reset value.
    startMain = smoothMain = mainParam->getValue();
    startSecond = smoothSecond = hasSecond() ? secondParam->getValue() : 0.0f;
    showValueBriefly();
}

void Glyph::nudge (juce::ParameterAttachment& attachment, juce::RangedAudioParameter& p, float delta)
{
    // The step is in normalised units, so it means the same share of travel for each parameter. It
    // stops at the ends: 0.995 plus 0.01 gives 1.
    const float value = juce::jlimit (0.0f, 1.0f, p.getValue() + delta);
    attachment.setValueAsCompleteGesture (p.convertFrom0to1 (value));
}

void Glyph::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A wheel delta of 0.1 moves the value by 0.025 before `wheelRate` scales it for the modifier
    // keys.
    const float delta = wheel.deltaY * 0.25f * wheelRate (e.mods);
    if (kind == Kind::Layer)
        nudge (*secondAttachment, *secondParam, delta);
    else
        nudge (*mainAttachment, *mainParam, delta);
    showValueBriefly();
}

void Glyph::showValueBriefly()
{
    brief.show();
    repaint();
}

juce::String Glyph::shownText() const
{
    // The drag's readout comes first, then the brief value, then the label. Before a press has
    // moved, the readout is still empty and the label stays, so a plain click does not flash a
    // number.
    if (dragging && readout.isNotEmpty())
        return readout;
    if (brief.isShowing())
        return readoutFor (kind, *mainParam, mainParam->getValue(), hasSecond() ? secondParam->getValue() : 0.0f);
    return idleLabel();
}

bool Glyph::keyPressed (const juce::KeyPress& key)
{
    // Shift makes key steps ten times larger, 10% instead of 1%. Returning false below leaves a
    // key unused, so it can go on to the parent component.
    const float amount = key.getModifiers().isShiftDown() ? 0.1f : 0.01f;
    // Up and down edit what a vertical drag edits, which for Layer is the amount in the second
    // parameter.
    auto& verticalAttachment = kind == Kind::Layer ? *secondAttachment : *mainAttachment;
    auto& verticalParam = kind == Kind::Layer ? *secondParam : *mainParam;

    // The value the keys move shows in the label strip while they move it, as a drag's does.
    if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey))
    {
        nudge (verticalAttachment, verticalParam, key.isKeyCode (juce::KeyPress::upKey) ? amount : -amount);
        showValueBriefly();
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::rightKey))
    {
        const bool right = key.isKeyCode (juce::KeyPress::rightKey);
        if (kind == Kind::Layer)
        {
            // The layer's name is its readout.
            brief.hide();
            stepLayer (! right);
            repaint();
        }
        else if (hasSecond())
        {
            nudge (*secondAttachment, *secondParam, right ? amount : -amount);
            showValueBriefly();
        }
        else
        {
            return false;
        }
        return true;
    }
    // Return presses; Space is the host's (it starts and stops the transport).
    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        // Shift reverses the direction, as it does for a click.
        if (kind == Kind::Layer)
            stepLayer (key.getModifiers().isShiftDown());
        else if (infoFor (kind).clickOpensPanel && onClick)
            onClick();
        else
            return false;
        return true;
    }
    return false;
}

//==============================================================================
Look Glyph::look() const
{
    // Gathers the state that `paint` draws from. Anything new that changes the picture belongs
    // here too.
    return Look().with (glow).with (flash).with (flashScale).with (step).with (lit())
                 .with (mainParam->getValue()).with (hasSecond() ? secondParam->getValue() : 0.0f).with (shownText());
}

void Glyph::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // Half of the 14-pixel label strip: the drawing is centred in the space above a one-line
    // label.
    const float cx = w / 2.0f, cy = h / 2.0f - 7.0f;
    const bool isLit = lit();
    // Under the mouse or in a drag the brightness is at least 0.85, and a stronger glow still
    // shows through.
    const float b = isLit ? std::max (0.85f, glow) : glow;
    const float v = mainParam->getValue();
    const float s = hasSecond() ? secondParam->getValue() : 0.0f;

    // Drawn before the flash fades below, so the pulse shows a new flash at full strength first.
    // The fade advances once per paint, not by the clock: 1, then 0.86, then about 0.74.
    switch (kind)
    {
        case Kind::World:   drawings::world (g, cx, cy, v, s, b); break;
        case Kind::Space:   drawings::space (g, cx, cy, v, s, b); break;
        case Kind::Level:   drawings::level (g, cx, cy, v, b); break;
        case Kind::Pulse:   drawings::pulse (g, cx, cy, v, s, b, flash, flashScale, step); break;
        case Kind::Layer:   drawings::layer (g, cx, cy, layerIndex(), s, b); break;
        case Kind::Tune:    drawings::tune (g, cx, cy, v, b); break;
        case Kind::Harmony: drawings::harmony (g, cx, cy, v, b); break;
    }
    // Fades a little with every frame; a flash too faint to see is over, so the glyph stops
    // asking to be painted again.
    flash = flash < flashOver ? 0.0f : flash * 0.86f;

    if (isLit && infoFor (kind).bothWays)
        drawings::directionHints (g, cx, cy);

    const auto text = shownText();
    const bool twoLines = text.containsChar ('\n');
    const auto font = legible::font (g, 10.0f, 0.2f, text, (float) getWidth());
    // A label that grew to stay readable gets a strip as much taller, inside the glyph.
    const auto strip = labelStrip (getWidth(), getHeight(), twoLines);
    // Scales the strip by the font's growth from its nominal height of 10: a 14-pixel strip with a
    // font 13 high becomes 18. The bottom edge stays and the top moves up, no further than the
    // glyph's own top.
    const int grown = juce::jmin (getHeight(), juce::roundToInt ((float) strip.getHeight() * font.getHeight() / 10.0f));
    g.setFont (font);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xCC));
    family::drawFittedText (g, text, strip.withTop (getHeight() - grown), juce::Justification::centred, twoLines ? 2 : 1, 1.0f);
}

//==============================================================================
std::unique_ptr<juce::AccessibilityHandler> Glyph::createAccessibilityHandler()
{
    // Offers what a click does as the press action, so kinds whose click does nothing get none.
    // The callbacks are checked when the action runs, since they may be set after the handler is
    // made.
    juce::AccessibilityActions actions;
    if (kind == Kind::Layer)
        actions.addAction (juce::AccessibilityActionType::press, [this] { stepLayer (false); });
    else if (infoFor (kind).clickOpensPanel)
        actions.addAction (juce::AccessibilityActionType::press, [this] { if (onClick) onClick(); });
    actions.addAction (juce::AccessibilityActionType::showMenu, [this] { if (onMenu) onMenu(); });

    auto& valueParam = kind == Kind::Layer ? *secondParam : *mainParam;
    auto& valueAttachment = kind == Kind::Layer ? *secondAttachment : *mainAttachment;
    // The adjustable number is the one vertical dragging edits, while the text from `valueText`
    // also tells the second value or the layer's name.
    return controlHandler (*this, juce::AccessibilityRole::slider, std::move (actions),
                           parameterValue (valueParam, valueAttachment, [this] { return valueText(); }));
}

} // namespace veldrin
