/*
 * Draws a miniature keyboard with its split zones and passes clicks on through two callbacks.
 * zonesOf() turns the split into note ranges, which paint() draws and describe() puts into words,
 * so the picture and the spoken text agree. keyX() places the zones, key marks and cuts on one
 * scale. A mouse click, the Return key and the accessibility press action all end in onClick,
 * while menu clicks go to onMenu.
 */
#include "ui/KeysGlyph.h"

#include "family/Fonts.h"
#include "family/TextDrawing.h"
#include "ui/ControlAccessibility.h"
#include "ui/GlyphDrawings.h"
#include "ui/LegibleText.h"
#include "ui/PointerHabits.h"

namespace veldrin
{

namespace
{
constexpr int lowestKey = 21, highestKey = 108;

bool isWhiteKey (int note)
{
    switch (note % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return false;
        default: return true;
    }
}

float zoneFactor (int mode)
{
    // A mode other than 1 or 2 gets the middle shade, the one used for both players.
    return mode == 1 ? 0.18f : mode == 2 ? 0.04f : 0.1f;
}
} // namespace

KeysGlyph::KeysGlyph (juce::AudioProcessorValueTreeState& p) : parameters (p)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity (true);
    makeKeyboardReachable (*this, "Keys");
}

KeysGlyph::~KeysGlyph() = default;

std::vector<KeysGlyph::Zone> KeysGlyph::zonesOf (const KeySplit& split)
{
    std::vector<Zone> zones;
    int lo = lowestKey;
    for (size_t i = 0; i <= split.cuts.size() && i < split.zones.size(); ++i)
    {
        // Each zone ends where the next begins, with hi excluded; the last ends at 109 so that key
        // 108 is inside it. One cut at 60 gives 21 to 60 and 60 to 109. The cuts must be in
        // ascending order, or a zone would run backwards.
        const int hi = i < split.cuts.size() ? split.cuts[i] : highestKey + 1;
        zones.push_back ({ lo, hi, split.zones[i] });
        lo = hi;
    }
    return zones;
}

float KeysGlyph::keyX (int note, float width)
{
    // 88 keys have 87 steps between them, inside a 4 px margin on each side. At width 182 a step
    // is 2 px, so note 21 is at 4, note 60 at 82 and note 108 at 178.
    return 4.0f + (float) (note - lowestKey) * (width - 8.0f) / 87.0f;
}

float KeysGlyph::symbolX (const Zone& zone, float width)
{
    // Without the cap at 108, the last zone's end at 109 would push its symbol half a step to the
    // right.
    return (keyX (juce::jmin (zone.hi, highestKey), width) + keyX (zone.lo, width)) / 2.0f;
}

juce::String KeysGlyph::describe (const KeySplit& split)
{
    static const char* who[] = { "synth and world", "synth", "world" };
    const auto zones = zonesOf (split);
    juce::StringArray parts;
    // Because hi is excluded, the last note named is hi - 1, and 60 is called C4: a zone from 21
    // to 60 reads "A0 to B3".
    for (const auto& z : zones)
    {
        const auto name = who[juce::jlimit (0, 2, z.mode)];
        if (zones.size() == 1)
            parts.add (juce::String ("whole keyboard: ") + name);
        else
            parts.add (juce::MidiMessage::getMidiNoteName (z.lo, true, true, 4) + " to "
                       + juce::MidiMessage::getMidiNoteName (z.hi - 1, true, true, 4) + ": " + name);
    }
    return parts.joinIntoString ("; ");
}

void KeysGlyph::mouseDown (const juce::MouseEvent& e)
{
    // Kept until the release, because ctrl may be let go before the button and the release would
    // then pass for a plain click.
    menuPress = isMenuClick (e);
    if (menuPress && onMenu)
        onMenu();
}

void KeysGlyph::mouseUp (const juce::MouseEvent& e)
{
    if (menuPress || isMenuClick (e))
        return;
    // The distance is rounded first, so a slip of 4.4 px still counts as a click and one of 4.6 px
    // does not.
    if (juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) <= 4 && onClick)
        onClick();
}

bool KeysGlyph::keyPressed (const juce::KeyPress& key)
{
    // Return presses; Space is the host's (it starts and stops the transport).
    if (! key.isKeyCode (juce::KeyPress::returnKey))
        return false;
    if (onClick)
        onClick();
    return true;
}

Look KeysGlyph::look() const
{
    auto l = Look().with (glow).with (isMouseOver());
    // A new parameter that changes the picture has to join this list, and each ID must exist in
    // the tree, as getRawParameterValue() returns null for an unknown one.
    for (const char* id : { "split1", "split2", "split3", "zone1", "zone2", "zone3", "zone4" })
        l.with (parameters.getRawParameterValue (id)->load());
    return l;
}

void KeysGlyph::paint (juce::Graphics& g)
{
    const bool over = isMouseOver();
    const float b = over ? std::max (0.85f, glow) : glow;
    const float w = (float) getWidth();
    const float yb = (float) getHeight() / 2.0f - 8.0f;
    const auto split = KeySplit::read (parameters);

    for (const auto& zone : zonesOf (split))
    {
        const float x0 = keyX (zone.lo, w);
        g.setColour (drawings::white (zoneFactor (zone.mode), b));
        g.fillRect (x0, yb, keyX (zone.hi, w) - x0, 16.0f);

        const float sx = symbolX (zone, w), sy = yb - 9.0f;
        g.setColour (drawings::white (0.8f, b));
        // The disc stands for the synth and the ring for the world; when both play, they move 2.5
        // px apart to either side of the centre.
        const float discShift = zone.mode == 0 ? -2.5f : 0.0f;
        const float ringShift = zone.mode == 0 ? 2.5f : 0.0f;
        if (zone.mode != 2)
            g.fillEllipse (sx + discShift - 2.75f, sy - 2.75f, 5.5f, 5.5f);
        if (zone.mode != 1)
            g.drawEllipse (sx + ringShift - 3.75f, sy - 3.75f, 7.5f, 7.5f, 1.3f);
    }

    for (int n = lowestKey; n <= highestKey; ++n)
    {
        if (! isWhiteKey (n))
            continue;
        const bool isC = n % 12 == 0;
        const float top = yb + (isC ? 2.0f : 5.0f);
        g.setColour (drawings::white (isC ? 0.6f : 0.28f, b));
        // Dropping the fraction of x puts each 1 px mark on a whole pixel, so it is not smeared
        // over two.
        g.fillRect ((float) (int) keyX (n, w), top, 1.0f, yb + 16.0f - top);
    }

    g.setColour (drawings::white (0.95f, b));
    for (int c : split.cuts)
        g.drawLine (keyX (c, w), yb - 3.0f, keyX (c, w), yb + 19.0f, 1.5f);

    if (over)
    {
        const auto font = legible::font (g, 10.0f, 0.2f, "KEYS", (float) getWidth());
        // The strip grows with the font, 13 px for a height of 10, but never beyond the glyph
        // itself.
        const int strip = juce::jmin (getHeight(), juce::roundToInt (13.0f * font.getHeight() / 10.0f));
        g.setFont (font);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xCC));
        family::drawText (g, "KEYS", juce::Rectangle<int> (0, getHeight() - strip, getWidth(), strip), juce::Justification::centred, true);
    }
}

std::unique_ptr<juce::AccessibilityHandler> KeysGlyph::createAccessibilityHandler()
{
    juce::AccessibilityActions actions;
    // The callback is looked up when the action runs, so it may be set or replaced after the
    // handler is made.
    actions.addAction (juce::AccessibilityActionType::press, [this] { if (onClick) onClick(); });
    actions.addAction (juce::AccessibilityActionType::showMenu, [this] { if (onMenu) onMenu(); });
    return controlHandler (*this, juce::AccessibilityRole::button, std::move (actions),
                           readOnlyValue ([this] { return describe (KeySplit::read (parameters)); }));
}

} // namespace veldrin
