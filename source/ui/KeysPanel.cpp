/*
 * Draws and edits the division of a keyboard into zones by up to three cuts. The static functions
 * turn a panel size into rectangles, a point into a hit and a split into an edited split; the
 * member functions connect them to the parameters. A press is tested against the targets in a
 * fixed order, its edit goes out as parameter values, and the next operation or paint reads the
 * split back. What persists between events is the layout, the hover indices and the drag state. A
 * press on the fade opens a gesture that endDrag has to close.
 */
#include "ui/KeysPanel.h"

#include "ui/NoteNames.h"
#include "ui/PanelPainting.h"

#include <algorithm>
#include <cmath>

namespace veldrin
{
using namespace panelPainting;

namespace
{
// A cut lies on a boundary between keys, so positions are measured in steps from 21 to 108, not in
// a count of keys.
constexpr int keySpan = KeysPanel::highestKey - KeysPanel::lowestKey; // 87 key widths
constexpr int maxCuts = 3;
// The pitch leaves a 12-pixel gap between buttons. presetAt and paintQuickStarts both use these
// numbers, which keeps the drawn and clickable areas equal.
constexpr int presetWidth = 176, presetPitch = 188, presetHeight = 28;
constexpr int markerReach = 7;

// The zone parameters hold these numbers, so renumbering them changes what existing values mean.
// Their order is also the order in which clicks on a pill step through the choices.
enum Choice { both = 0, synth = 1, world = 2 };

juce::Rectangle<int> grownFade (juce::Rectangle<int> fade) { return fade.expanded (8); }

// Reaches past the drawn marker, whose handle begins 14 pixels above the keyboard and whose line
// ends 4 below it.
bool withinMarkerBand (juce::Rectangle<int> k, int y) { return y > k.getY() - 18 && y < k.getBottom() + 6; }
} // namespace

//==============================================================================
KeysPanel::Layout KeysPanel::layoutFor (int width, int height)
{
    // The card stops growing at a 740 by 400 panel and is centred beyond that. At exactly that
    // size the card is { 20, 30, 700, 340 } and the keyboard { 60, 180, 620, 50 }.
    const int m = juce::jmin (width, 740);
    const int cw = m - 40;
    const int ch = juce::jmin (height, 400) - 60;
    const int x0 = (width - cw) / 2;
    const int y0 = (height - ch) / 2;

    Layout l;
    l.card = { x0, y0, cw, ch };
    l.closeBox = { x0 + m - 86, y0 + 14, 30, 30 };
    l.keyboard = { x0 + 40, y0 + 150, m - 120, 50 };
    l.presetRow = { x0 + 40, y0 + 268, m - 120, 28 };
    l.fadeSlider = { x0 + 110, y0 + 226, 220, 14 };
    return l;
}

float KeysPanel::keyX (juce::Rectangle<int> k, float key)
{
    // With the keyboard at x 60 and 620 wide, a key step is about 7.13 pixels, so key 60 lies at
    // 60 + 39 * 7.13, about 338.
    return (float) k.getX() + (key - (float) lowestKey) * (float) k.getWidth() / (float) keySpan;
}

int KeysPanel::cutAt (juce::Rectangle<int> k, float x)
{
    // Rounds to the nearest key boundary, the inverse of keyX: x 338 on that keyboard gives step
    // 39, hence key 60. The clamps below keep a cut off both outer edges, so each end zone has at
    // least one key.
    const int s = (int) std::round ((x - (float) k.getX()) / (float) k.getWidth() * (float) keySpan);
    if (s < 1)
        return lowestKey + 1;
    if (s < keySpan - 1)
        return s + lowestKey;
    return highestKey - 1;
}

juce::Rectangle<int> KeysPanel::pillRect (juce::Rectangle<int> k, const std::vector<int>& cuts, int zone)
{
    const int count = (int) cuts.size();
    // Zone z lies between cut z - 1 and cut z, with the keyboard's ends standing in for the
    // missing neighbours. The zone must be within 0 and the number of cuts, as it indexes the
    // vector unchecked.
    const int start = zone == 0 ? lowestKey : cuts[(size_t) (zone - 1)];
    const int end = zone < count ? cuts[(size_t) zone] : highestKey;
    // 38 is half the pill's width, which centres it over its zone. One cut at 60 puts zone 0's
    // pill at x 160 on the 620-pixel keyboard.
    const int px = (int) ((keyX (k, (float) start) + keyX (k, (float) end)) / 2.0f) - 38;
    return { px, k.getY() - 62, 76, 46 };
}

int KeysPanel::pillAt (juce::Rectangle<int> k, const std::vector<int>& cuts, juce::Point<int> p)
{
    // There is one zone more than there are cuts, hence the inclusive bound. Pills over narrow
    // zones can overlap, and then the lower zone takes the point.
    for (int z = 0; z <= (int) cuts.size(); ++z)
        if (pillRect (k, cuts, z).contains (p))
            return z;
    return -1;
}

int KeysPanel::markerAt (juce::Rectangle<int> k, const std::vector<int>& cuts, juce::Point<int> p, bool preferLast)
{
    if (! withinMarkerBand (k, p.y))
        return -1;
    int found = -1;
    for (int i = 0; i < (int) cuts.size(); ++i)
    {
        // Neighbouring keys are about 7 pixels apart at full size, so a point can be within reach
        // of more than one cut; preferLast settles which one is reported.
        if (std::abs ((float) p.x - keyX (k, (float) cuts[(size_t) i])) < (float) markerReach)
        {
            found = i;
            if (! preferLast)
                break;
        }
    }
    return found;
}

int KeysPanel::presetAt (juce::Rectangle<int> row, juce::Point<int> p)
{
    // The row's own height is not consulted, just its top and presetHeight. A point in the gap
    // between two buttons matches neither and gives -1.
    if (p.y < row.getY() || p.y >= row.getY() + presetHeight)
        return -1;
    for (int i = 0; i < 3; ++i)
    {
        const int left = row.getX() + presetPitch * i;
        if (p.x >= left && p.x < left + presetWidth)
            return i;
    }
    return -1;
}

bool KeysPanel::onKeyboard (juce::Rectangle<int> k, juce::Point<int> p)
{
    // The 8 pixels of slack above and below make the 50-pixel strip easier to hit; the sides get
    // none.
    return p.x >= k.getX() && p.x < k.getRight() && p.y >= k.getY() - 8 && p.y < k.getBottom() + 8;
}

//==============================================================================
KeySplit KeysPanel::withCutAdded (const KeySplit& s, int key)
{
    if ((int) s.cuts.size() >= maxCuts)
        return s;
    for (int c : s.cuts)
        if (std::abs (c - key) <= 1)
            return s;

    // The number of cuts at or below the key is the index of the zone that holds it. With cuts {
    // 60 }, key 72 gives 1, the right-hand zone.
    const auto i = (size_t) std::count_if (s.cuts.begin(), s.cuts.end(), [key] (int c) { return c <= key; });

    KeySplit result = s;
    std::vector<int> zoneList (s.zones.begin(), s.zones.end());
    // Doubling the zone's entry gives both halves its choice and shifts later zones right. Zones {
    // synth, world, both, both } with i = 1 become { synth, world, world, both }. The fifth entry
    // is dropped, and it belonged to no zone because at most two cuts existed before.
    zoneList.insert (zoneList.begin() + (std::ptrdiff_t) i, s.zones[i]);
    std::copy (zoneList.begin(), zoneList.begin() + 4, result.zones.begin());

    result.cuts.push_back (key);
    std::sort (result.cuts.begin(), result.cuts.end());
    return result;
}

KeySplit KeysPanel::withCutRemoved (const KeySplit& s, int index)
{
    if (index < 0 || index >= (int) s.cuts.size())
        return s;

    KeySplit result = s;
    // Cut index separates zones index and index + 1, so the right one is overwritten and later
    // choices move left. Removing cut 0 from { synth, world, both, both } leaves { synth, both,
    // both, both }.
    for (int z = index + 1; z < 3; ++z)
        result.zones[(size_t) z] = s.zones[(size_t) z + 1];
    result.zones[3] = both;
    result.cuts.erase (result.cuts.begin() + index);
    return result;
}

int KeysPanel::moveCut (KeySplit& s, int index, int key)
{
    // The index is not checked here, so the caller must pass an existing cut, as mouseDrag does.
    s.cuts[(size_t) index] = key;
    std::sort (s.cuts.begin(), s.cuts.end());
    // Searching from the back finds the last of equal cuts, and the subtraction turns the reverse
    // position into a forward index. Moving cut 0 of { 48, 60, 72 } to 64 gives { 60, 64, 72 } and
    // returns 1.
    const auto last = std::find (s.cuts.rbegin(), s.cuts.rend(), key);
    return (int) (s.cuts.rend() - last) - 1;
}

juce::String KeysPanel::fadeText (float fade)
{
    if (fade < 0.01f)
        return "off - the zones change at the cut";
    return juce::String ((int) std::nearbyint (12.0f * fade)) + " keys either side blend";
}

juce::String KeysPanel::hintText (int cutCount)
{
    if (cutCount <= 0)
        return "click the keyboard to cut it in two";
    if (cutCount < maxCuts)
        return "click to cut again  -  drag a cut to move it  -  double-click a cut to remove it";
    return "drag a cut to move it  -  double-click a cut to remove it";
}

const char* KeysPanel::presetName (int preset)
{
    static const char* const names[3] = { "one zone: both", "synth left, world right", "world left, synth right" };
    // Clamping keeps an unexpected preset number inside the table.
    return names[juce::jlimit (0, 2, preset)];
}

//==============================================================================
KeysPanel::KeysPanel (juce::AudioProcessorValueTreeState& t)
    : PopOverPanel ("KEYS"), tree (t)
{
    for (int i = 0; i < 3; ++i)
        splits[i] = std::make_unique<PanelParameter> (tree, "split" + juce::String (i + 1), *this);
    for (int i = 0; i < 4; ++i)
        zones[i] = std::make_unique<PanelParameter> (tree, "zone" + juce::String (i + 1), *this);
    fade = std::make_unique<PanelParameter> (tree, "fade", *this);
    layout = layoutFor (getWidth(), getHeight());
}

KeysPanel::~KeysPanel()
{
    // The body runs before the members are destroyed, so `fade` still exists and a gesture left
    // open by a press can be ended.
    endDrag();
}

KeySplit KeysPanel::split() const { return KeySplit::read (tree); }

void KeysPanel::write (const std::vector<int>& cuts, const std::vector<int>& zoneChoices)
{
    // A missing cut is written as 0, which cannot be mistaken for a cut made by the pointer
    // because cutAt starts at 22. Every slot is set, so cuts from an earlier, longer split do not
    // linger.
    for (size_t i = 0; i < 3; ++i)
        splits[i]->set (i < cuts.size() ? (float) cuts[i] : 0.0f);
    for (size_t i = 0; i < 4; ++i)
        zones[i]->set (i < zoneChoices.size() ? (float) zoneChoices[i] : (float) both);
}

void KeysPanel::write (const KeySplit& s)
{
    write (s.cuts, std::vector<int> (s.zones.begin(), s.zones.end()));
}

void KeysPanel::applyPreset (int preset)
{
    if (preset == 0)
        write ({}, { both, both, both, both });
    else if (preset == 1)
        write ({ 60 }, { synth, world, both, both });
    else
        write ({ 60 }, { world, synth, both, both });
}

void KeysPanel::addCut (int key)
{
    const auto before = split();
    const auto after = withCutAdded (before, key);
    // withCutAdded hands back the same cuts when it refuses a key, and a successful addition
    // lengthens them. Comparing them avoids writing parameters for a refused press.
    if (after.cuts != before.cuts)
        write (after);
}

void KeysPanel::removeCut (int index)
{
    const auto before = split();
    // Checked here as well as in withCutRemoved, which would return an unchanged split that would
    // then be written out again.
    if (index >= 0 && index < (int) before.cuts.size())
        write (withCutRemoved (before, index));
}

//==============================================================================
PopOverPanel::Frame KeysPanel::layOut()
{
    // Hit tests and painting both read this stored layout, so it has to be refreshed before either
    // uses a new panel size.
    layout = layoutFor (getWidth(), getHeight());
    return { layout.card, layout.closeBox };
}

void KeysPanel::pointerMoved (juce::Point<int> p)
{
    const auto s = split();
    hoverZone = pillAt (layout.keyboard, s.cuts, p);
    hoverCut = markerAt (layout.keyboard, s.cuts, p, true);
    hoverPreset = presetAt (layout.presetRow, p);
}

void KeysPanel::setFadeFrom (int x)
{
    // Needs an open gesture: pressed begins one before calling this, and mouseDrag calls it while
    // draggingFade is set.
    fade->setNormalisedWithinGesture (fractionAlong (layout.fadeSlider, x));
}

void KeysPanel::pressed (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // The order of these tests decides who gets a press where areas overlap. Pills come before
    // markers, whose bands share a pixel row, and markers before the keyboard, so a press close to
    // a cut grabs it instead of adding another.
    if (grownFade (layout.fadeSlider).contains (p))
    {
        // One gesture from press to release, so a drag is one undo step in the host.
        draggingFade = true;
        fade->beginGesture();
        setFadeFrom (p.x);
        return;
    }

    if (const int preset = presetAt (layout.presetRow, p); preset >= 0)
    {
        applyPreset (preset);
        return;
    }

    const auto s = split();
    if (const int z = pillAt (layout.keyboard, s.cuts, p); z >= 0)
    {
        // Steps both, synth, world and back to both: (2 + 1) % 3 is 0. One zone parameter changes;
        // the cuts stay as they are.
        zones[z]->set ((float) ((s.zones[(size_t) z] + 1) % 3));
        return;
    }

    if (const int marker = markerAt (layout.keyboard, s.cuts, p, false); marker >= 0)
    {
        if (e.getNumberOfClicks() >= 2)
            removeCut (marker);
        else
            dragCut = marker;
        repaint();
        return;
    }

    if (onKeyboard (layout.keyboard, p) && (int) s.cuts.size() < maxCuts)
        addCut (cutAt (layout.keyboard, (float) p.x));
}

void KeysPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (draggingFade)
    {
        setFadeFrom (e.getPosition().x);
        return;
    }
    if (dragCut < 0)
        return;

    // Read afresh for each movement, since the parameters may have changed after the press.
    auto s = split();
    if (dragCut >= (int) s.cuts.size())
        return; // the cut went away meanwhile (automation): nothing to move

    // Dragging a cut past its neighbour changes its place in the sorted list. Storing the new
    // index keeps the drag on the same cut.
    dragCut = moveCut (s, dragCut, cutAt (layout.keyboard, (float) e.getPosition().x));
    write (s);
    repaint();
}

void KeysPanel::endDrag()
{
    // Clearing the flag afterwards makes a second call harmless, which matters because the
    // destructor calls this too.
    if (draggingFade)
        fade->endGesture();
    draggingFade = false;
    dragCut = -1;
}

void KeysPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! grownFade (layout.fadeSlider).contains (e.getPosition()))
        return;
    // If the press's gesture is still open the zero is written inside it; otherwise set makes a
    // complete gesture of its own.
    if (draggingFade)
        fade->setNormalisedWithinGesture (0.0f);
    else
        fade->set (0.0f);
}

juce::String KeysPanel::cutName (int cut)
{
    return noteName (cut);
}

juce::Rectangle<int> KeysPanel::cutNameBox (juce::Rectangle<int> keyboard, int cut)
{
    // The offset of 8 clears the handle, which extends 5 pixels to the right of the cut.
    return { (int) keyX (keyboard, (float) cut) + 8, keyboard.getY() - 17, 36, 12 };
}

//==============================================================================
void KeysPanel::paintContent (juce::Graphics& g)
{
    // One reading of the split serves the whole picture, so bands, pills and markers agree. Later
    // calls draw over earlier ones, which puts the key lines above the zone bands and the cuts
    // above both.
    const auto s = split();
    const float fadeValue = fade->parameter().convertFrom0to1 (fade->normalised());
    paintZones (g, s);
    paintKeys (g);
    paintFade (g, s, fadeValue);
    paintCuts (g, s);
    paintQuickStarts (g);
    footNote (g, layout.card, "A key played only by the world still moves the sand.");
}

/** Each zone: its band on the keyboard and the pill above it with its icon and name. */
void KeysPanel::paintZones (juce::Graphics& g, const KeySplit& s) const
{
    const auto k = layout.keyboard;
    const int zoneCount = (int) s.cuts.size() + 1;
    for (int z = 0; z < zoneCount; ++z)
    {
        const int choice = juce::jlimit (0, 2, s.zones[(size_t) z]);
        const int start = z == 0 ? lowestKey : s.cuts[(size_t) z - 1];
        // The last band runs one step beyond the right edge, because the line of key 108 stands on
        // that edge and the key's width lies past it.
        const int end = z < zoneCount - 1 ? s.cuts[(size_t) z] : highestKey + 1;
        const float left = keyX (k, (float) start);
        g.setColour (whiteByte (choice == synth ? 0x2B : choice == both ? 0x17 : 0x09));
        g.fillRect (juce::Rectangle<float> (left, (float) k.getY(), keyX (k, (float) end) - left, (float) k.getHeight()));

        const auto pill = pillRect (k, s.cuts, z);
        g.setColour (whiteByte (z == hoverZone ? 0x24 : 0x0F));
        g.fillRoundedRectangle (pill.toFloat(), 10.0f);

        const float px = (float) pill.getX(), py = (float) pill.getY();
        g.setColour (whiteByte (0xF2));
        if (choice == synth)
            g.fillEllipse (px + 38.0f - 5.5f, py + 17.0f - 5.5f, 11.0f, 11.0f);
        else if (choice == world)
            g.drawEllipse (px + 38.0f - 6.5f, py + 17.0f - 6.5f, 13.0f, 13.0f, 1.3f);
        else
        {
            // A disc stands for the synth and a ring for the world. Together they span 27.5 to
            // 50.5 in the 76-pixel pill, close to its middle at 38.
            g.fillEllipse (px + 33.0f - 5.5f, py + 17.0f - 5.5f, 11.0f, 11.0f);
            g.drawEllipse (px + 44.0f - 6.5f, py + 17.0f - 6.5f, 13.0f, 13.0f, 1.3f);
        }
        caption (g, choice == both ? "synth + world" : choice == synth ? "synth" : "world",
                 { pill.getX() - 14, pill.getY() + 31, 104, 12 }, juce::Justification::centred, 0.55f);
    }
}

/** The key lines, with the Cs named. */
void KeysPanel::paintKeys (juce::Graphics& g) const
{
    const auto k = layout.keyboard;
    for (int n = lowestKey; n <= highestKey; ++n)
    {
        const int x = (int) keyX (k, (float) n);
        const int pitchClass = n % 12;
        const bool black = pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
        if (pitchClass == 0)
        {
            g.setColour (whiteByte (0xCC));
            g.fillRect (x, k.getY() + 2, 1, k.getHeight() - 2);
            // Integer division gives the octave: 60 / 12 - 1 is 4, so key 60 reads C4 and is
            // captioned more strongly than the other Cs.
            caption (g, "C" + juce::String (n / 12 - 1), { x - 12, k.getBottom() + 3, 26, 11 },
                     juce::Justification::centred, n == 60 ? 0.85f : 0.35f);
        }
        else if (black)
        {
            g.setColour (whiteByte (0x33));
            // Black-key lines stop 20 pixels above the bottom, as the keys do on a piano.
            g.fillRect (x, k.getY() + 4, 1, k.getHeight() - 24);
        }
        else
        {
            g.setColour (whiteByte (0x6B));
            g.fillRect (x, k.getY(), 1, k.getHeight());
        }
    }
}

/** The fade's bands around each cut, and its control. */
void KeysPanel::paintFade (juce::Graphics& g, const KeySplit& s, float fadeValue) const
{
    const auto k = layout.keyboard;
    const float band = 12.0f * fadeValue;
    // Below a twentieth of a key the band would be under half a pixel wide, so none is drawn.
    if (band > 0.05f)
    {
        const float width = band * (float) k.getWidth() / (float) keySpan;
        g.setColour (whiteByte (0x1A));
        for (int c : s.cuts)
            g.fillRect (juce::Rectangle<float> (keyX (k, (float) c) - width / 2.0f, (float) k.getY(), width, (float) k.getHeight()));
    }

    // The control.
    const auto f = layout.fadeSlider;
    const float fy = (float) f.getY() + (float) f.getHeight() / 2.0f;
    caption (g, "FADE", { f.getX() - 70, f.getY(), 60, 14 }, juce::Justification::centredLeft, 0.5f);
    g.setColour (whiteByte (0x38));
    g.drawLine ((float) f.getX(), fy, (float) f.getRight(), fy, 1.0f);
    g.setColour (whiteByte (0xCC));
    const float knobX = (float) f.getX() + juce::jlimit (0.0f, 1.0f, fadeValue) * (float) f.getWidth();
    g.fillEllipse (knobX - 4.0f, fy - 4.0f, 8.0f, 8.0f);
    caption (g, fadeText (fadeValue), { f.getRight() + 14, f.getY(), 260, 14 }, juce::Justification::centredLeft, 0.4f);
}

/** The cut markers (a hovered or dragged one named) and the hint above the keyboard. */
void KeysPanel::paintCuts (juce::Graphics& g, const KeySplit& s) const
{
    const auto k = layout.keyboard;
    for (int i = 0; i < (int) s.cuts.size(); ++i)
    {
        const float x = keyX (k, (float) s.cuts[(size_t) i]);
        // Testing dragCut too keeps the cut lit and named when the pointer strays off its marker
        // during a drag.
        const bool lit = i == dragCut || i == hoverCut;
        g.setColour (whiteByte (lit ? 0xFF : 0xD9));
        g.drawLine (x, (float) k.getY() - 6.0f, x, (float) k.getBottom() + 4.0f, lit ? 2.2f : 1.6f);
        juce::Path handle;
        handle.addTriangle (x - 5.0f, (float) k.getY() - 14.0f, x + 5.0f, (float) k.getY() - 14.0f, x, (float) k.getY() - 5.0f);
        g.fillPath (handle);
        if (lit)
            caption (g, cutName (s.cuts[(size_t) i]), cutNameBox (k, s.cuts[(size_t) i]), juce::Justification::centredLeft, 0.9f);
    }

    caption (g, hintText ((int) s.cuts.size()), { k.getX(), layout.card.getY() + 60, k.getWidth(), 14 },
             juce::Justification::centredLeft, 0.35f);
}

/** The three quick starts. */
void KeysPanel::paintQuickStarts (juce::Graphics& g) const
{
    const auto p = layout.presetRow;
    caption (g, "QUICK STARTS", { p.getX(), p.getY() - 20, 200, 12 }, juce::Justification::centredLeft, 0.5f);
    for (int i = 0; i < 3; ++i)
    {
        // The same arithmetic as presetAt; change the two together.
        const juce::Rectangle<int> button { p.getX() + presetPitch * i, p.getY(), presetWidth, presetHeight };
        const bool hovered = i == hoverPreset;
        g.setColour (whiteByte (hovered ? 0x24 : 0x0F));
        g.fillRoundedRectangle (button.toFloat(), 12.0f);
        caption (g, presetName (i), button, juce::Justification::centred, hovered ? 0.95f : 0.6f);
    }
}

} // namespace veldrin
