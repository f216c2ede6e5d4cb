/*
 * Shows and edits the pulse parameters: two sliders, harmony switches, scales, rhythms, zones,
 * rate and style. layoutFor() places the areas, and pressAt() and the paint methods read the same
 * Layout, so what is drawn and what is hit stay together. A press becomes a Target, which
 * pressed() turns into a parameter write, a slider drag or a change of page or zone. The page and
 * the zone are the panel's own state, while the other choices live in parameters whose changes
 * repaint the panel. dragTarget holds the running slider gesture from the press until endDrag().
 */
#include "ui/PulsePanel.h"

#include "engine/Synth.h"
#include "ui/PanelPainting.h"
#include "ui/Pictures.h"

namespace veldrin
{
using namespace panelPainting;

// Entry 0 stands for all the zones together; entry k from 1 to 8 belongs to zoneRhythms[k - 1].
const char* const PulsePanel::zoneLabels[9] = { "ALL", "C", "D", "E", "F", "G", "A", "B", "#" };

namespace
{
// The position in this list is shared by switchNames, the columns of harmonySwitchAt() and the
// result of harmonySwitchesFor(); reordering one means reordering them all.
const char* const harmonyIds[6] = { "hm2", "hm3", "hm5", "hm6", "hm7", "hm8" };
const char* const switchNames[6] = { "2nd", "3rd", "5th", "6th", "7th", "8ve" };
// The position of a name here, as in the rate and style lists below, is the value written to its
// parameter.
const char* const scaleNames[6] = { "Major", "Minor", "Dorian", "Lydian", "Pent. major", "Pent. minor" };
const char* const rateNames[4] = { "1/16", "1/8", "1/4", "1/2" };
const char* const styleNames[4] = { "Weave", "Climb", "Wave", "Stab" };

// These sizes serve both the hit tests and the painting, so a change moves the two together.
constexpr int cellWidth = 40, cellHeight = 54;      // rhythm grid
constexpr int rowCell = 42, rowHeight = 56;         // rate and style rows
constexpr int zoneCell = 29, zoneFirst = 66;        // by-note zone cells
constexpr int switchPitch = 35;

// Makes the thin track easier to grab: 8 px more at either end and 12 px above and below. The
// harmony slider's grown area ends 12 px under the track, exactly where the switch band begins, so
// the two never compete for a press.
juce::Rectangle<int> grownSlider (juce::Rectangle<int> s) { return s.expanded (8, 12); }

// Two columns of three, filled downwards: j = 4 is the second column's middle row, at +128, +30.
// The second column reaches past the grid's stated width, so hits are tested against the cells and
// not against scaleGrid.
juce::Rectangle<int> scaleCell (const PulsePanel::Layout& l, int j)
{
    const auto& sg = l.scaleGrid;
    return { sg.getX() + (j < 3 ? 12 : 128), sg.getY() + 30 * (j % 3), 104, 26 };
}

juce::Rectangle<int> rhythmCell (const PulsePanel::Layout& l, int i)
{
    const auto& g = l.rhythmGrid;
    // Eight to a row: i = 10 lands in column 2 of the second row, at +80, +54.
    return { g.getX() + cellWidth * (i % 8), g.getY() + cellHeight * (i / 8), cellWidth, cellHeight };
}

/** Cell i (0…3) of a rate or style row, or −1. */
int rowCellAt (juce::Rectangle<int> row, juce::Point<int> p)
{
    if (p.y < row.getY() || p.y >= row.getY() + rowHeight)
        return -1;
    // Each cell owns its left edge but not its right one, so a pixel on a border belongs to a
    // single cell.
    for (int i = 0; i < 4; ++i)
        if (p.x >= row.getX() + rowCell * i && p.x < row.getX() + rowCell * (i + 1))
            return i;
    return -1;
}

/** Column 0…5 of the switch band under the harmony slider, −1 outside the columns, −2 outside the band. */
int harmonySwitchAt (juce::Rectangle<int> hs, juce::Point<int> p)
{
    if (p.y < hs.getBottom() + 12 || p.y >= hs.getBottom() + 36)
        return -2;
    // The boxes are 31 px wide at a pitch of 35. Starting 2 px early shares the 4 px gap between
    // neighbours, so a press between two boxes still finds one of them.
    const int left = hs.getX() - 2;
    if (p.x < left || p.x >= left + switchPitch * 6)
        return -1;
    return (p.x - left) / switchPitch;
}

// The zone cell under p, 0 being ALL, or −1. The strip's width comes from nine cells of 29 px
// after the by-note button, not from zoneRow, which is a little narrower.
int zoneCellAt (juce::Rectangle<int> z, juce::Point<int> p)
{
    if (p.y < z.getY() || p.y >= z.getY() + 38)
        return -1;
    const int left = z.getX() + zoneFirst;
    if (p.x < left || p.x >= left + zoneCell * 9)
        return -1;
    return (p.x - left) / zoneCell;
}
} // namespace

//==============================================================================
PulsePanel::Layout PulsePanel::layoutFor (int width, int height)
{
    // The card leaves 20 px around it and stops growing at 680 by 420. A window of 1000 by 600
    // gives x0 = 160 and y0 = 90.
    const int cw = juce::jmin (width, 720) - 40;
    const int ch = juce::jmin (height, 460) - 40;
    const int x0 = (width - cw) / 2;
    const int y0 = (height - ch) / 2;

    Layout l;
    l.card = { x0, y0, cw, ch };
    // Measured from the card's right side, so the cross follows a narrower card and keeps 16 px
    // from its edge. The areas below hang at fixed offsets from the top left corner and do not
    // shrink with the card.
    l.closeBox = { x0 + juce::jmin (width, 720) - 86, y0 + 14, 30, 30 };
    l.amountSlider = { x0 + 40, y0 + 92, 206, 22 };
    l.harmonySlider = { x0 + 40, y0 + 154, 206, 22 };
    l.scaleGrid = { x0 + 40, y0 + 252, 206, 100 };
    l.rhythmGrid = { x0 + 296, y0 + 78, 320, 108 };
    l.zoneRow = { x0 + 296, y0 + 200, 320, 36 };
    l.rateRow = { x0 + 296, y0 + 268, 168, 56 };
    l.styleRow = { x0 + 490, y0 + 268, 168, 56 };
    return l;
}

int PulsePanel::scaleCellAt (const Layout& l, juce::Point<int> p)
{
    // Tests the cells themselves, so the gaps between rows and columns give −1.
    for (int j = 0; j < 6; ++j)
        if (scaleCell (l, j).contains (p))
            return j;
    return -1;
}

int PulsePanel::rhythmCellAt (const Layout& l, juce::Point<int> p)
{
    const auto& g = l.rhythmGrid;
    // The bounds are checked before dividing because integer division rounds towards zero: a pixel
    // just left of the grid would otherwise count as column 0.
    if (p.x < g.getX() || p.x >= g.getX() + cellWidth * 8 || p.y < g.getY() || p.y >= g.getY() + cellHeight * 2)
        return -1;
    return 8 * ((p.y - g.getY()) / cellHeight) + (p.x - g.getX()) / cellWidth;
}

juce::Rectangle<int> PulsePanel::pageTab (const Layout& l, int page)
{
    const auto& g = l.rhythmGrid;
    return { g.getX() + (page == 0 ? 62 : 136), g.getY() - 21, 70, 14 };
}

// Works from its arguments alone. The tests run in order and the first match wins.
PulsePanel::Press PulsePanel::pressAt (const Layout& l, juce::Point<int> p, bool byNoteOn)
{
    using Target = Press::Target;

    if (! l.card.contains (p) || l.closeBox.contains (p))
        return { Target::close, -1 };
    if (grownSlider (l.amountSlider).contains (p))
        return { Target::amount, -1 };
    if (grownSlider (l.harmonySlider).contains (p))
        return { Target::harmony, -1 };
    // Both negative answers, beside the columns and outside the band, fall through to the tests
    // below.
    if (const int column = harmonySwitchAt (l.harmonySlider, p); column >= 0)
        return { Target::harmonySwitch, column };
    if (const int cell = scaleCellAt (l, p); cell >= 0)
        return { Target::scale, cell };

    for (int tab = 0; tab < 2; ++tab)
        if (pageTab (l, tab).contains (p))
            return { Target::pageTab, tab };

    const auto& z = l.zoneRow;
    // The same box paintZones() draws for the button; the two must be changed together.
    if (juce::Rectangle<int> (z.getX(), z.getY() + 6, 58, 22).contains (p))
        return { Target::byNote, -1 };
    // The zone cells are drawn only in by-note mode, so they take presses only then.
    if (byNoteOn)
        if (const int k = zoneCellAt (z, p); k >= 0)
            return { Target::zone, k };

    if (const int cell = rhythmCellAt (l, p); cell >= 0)
        return { Target::rhythm, cell };
    if (const int i = rowCellAt (l.rateRow, p); i >= 0)
        return { Target::rate, i };
    if (const int i = rowCellAt (l.styleRow, p); i >= 0)
        return { Target::style, i };
    return {};
}

std::array<bool, 6> PulsePanel::harmonySwitchesFor (float v)
{
    // In the order of harmonyIds, not of the thresholds. As the slider rises the 8ve comes in
    // first, then the 5th, 3rd and 6th, and the 2nd and 7th together at 0.84. A value of 0.55
    // turns on the 3rd, 5th and 8ve; below 0.12 all are off.
    return { v >= 0.84f, v >= 0.5f, v >= 0.3f, v >= 0.68f, v >= 0.84f, v >= 0.12f };
}

// The rhythm to highlight for the present mode and zone. With ALL chosen it is the rhythm the
// eight zones agree on, or −1 as soon as one differs: eight zones on 5 give 5, but seven on 5 and
// one on 9 give −1.
int PulsePanel::currentRhythm (bool byNoteOn, int zoneIndex, int patternIndex, const std::array<int, 8>& zr)
{
    if (! byNoteOn)
        return patternIndex;
    if (zoneIndex >= 1 && zoneIndex <= 8)
        return zr[(size_t) zoneIndex - 1];
    for (int r : zr)
        if (r != zr[0])
            return -1;
    return zr[0];
}

//==============================================================================
PulsePanel::PulsePanel (juce::AudioProcessorValueTreeState& tree) : PopOverPanel ("PULSE")
{
    auto make = [&] (const juce::String& id) { return std::make_unique<PanelParameter> (tree, id, *this); };
    byNote = make ("byNote");
    // The IDs count from 1 while the array counts from 0, so zoneRhythms[0] is "zr1", the rhythm
    // of zone 1.
    for (int i = 0; i < 8; ++i)
        zoneRhythms[i] = make ("zr" + juce::String (i + 1));
    pulse = make ("pulse");
    harmony = make ("harmony");
    scale = make ("scale");
    pattern = make ("pattern");
    rate = make ("rate");
    mode = make ("mode");
    for (int i = 0; i < 6; ++i)
        harmonySwitches[i] = make (harmonyIds[i]);
    layout = layoutFor (getWidth(), getHeight());
}

PulsePanel::~PulsePanel()
{
    // Has to happen here: the parameters are still alive, and once the base destructor runs this
    // class's override can no longer be reached.
    endDrag();
}

int PulsePanel::currentRhythm() const
{
    std::array<int, 8> zr {};
    for (size_t i = 0; i < 8; ++i)
        zr[i] = zoneRhythms[i]->index();
    return currentRhythm (byNote->isOn(), zone, pattern->index(), zr);
}

void PulsePanel::setSlider (juce::RangedAudioParameter* param, juce::ParameterAttachment& attachment,
                            juce::Rectangle<int> track, int x)
{
    // Must run inside a gesture that pressed() has begun. The track position is converted to the
    // parameter's own range because the attachment takes unscaled values.
    const float v = fractionAlong (track, x);
    attachment.setValueAsPartOfGesture (param->convertFrom0to1 (v));

    // Moving the harmony slider also sets all six switches from its position, replacing what was
    // clicked by hand. The reverse does not hold: toggling a switch leaves the slider where it is.
    if (param == &harmony->parameter())
    {
        const auto on = harmonySwitchesFor (v);
        for (size_t i = 0; i < 6; ++i)
            harmonySwitches[i]->set (on[i] ? 1.0f : 0.0f);
    }
}

PopOverPanel::Frame PulsePanel::layOut()
{
    layout = layoutFor (getWidth(), getHeight());
    return { layout.card, layout.closeBox };
}

void PulsePanel::pointerMoved (juce::Point<int> p)
{
    pointer = p;
    hoverScale = scaleCellAt (layout, p);
    const int cell = rhythmCellAt (layout, p);
    // The hover is kept as a rhythm index rather than a cell, since paintRhythms() compares it
    // with the entries of the page order.
    hoverRhythm = cell >= 0 ? Synth::pageOrder (page)[cell] : -1;
}

void PulsePanel::pressRhythm (int cell)
{
    // The cell is a place on the page shown; the page order turns it into the rhythm index the
    // parameters hold.
    const int rhythm = Synth::pageOrder (page)[cell];
    if (! byNote->isOn())
        pattern->set ((float) rhythm);
    else if (zone >= 1 && zone <= 8)
        zoneRhythms[zone - 1]->set ((float) rhythm);
    else
        for (auto& zr : zoneRhythms)
            zr->set ((float) rhythm);
}

// mouseDown() has already ended any earlier drag and refreshed nothing else, so dragTarget is 0
// here and the layout is the one last painted or resized.
void PulsePanel::pressed (const juce::MouseEvent& e)
{
    using Target = Press::Target;
    const auto p = e.getPosition();
    const auto press = pressAt (layout, p, byNote->isOn());
    switch (press.target)
    {
        case Target::amount:
            // 1 is the amount slider, 2 the harmony slider and 0 no drag. The value jumps to the
            // pointer at once, so a click without movement also sets it.
            dragTarget = 1;
            pulse->beginGesture();
            setSlider (&pulse->parameter(), pulse->attachment(), layout.amountSlider, p.x);
            break;
        case Target::harmony:
            dragTarget = 2;
            harmony->beginGesture();
            setSlider (&harmony->parameter(), harmony->attachment(), layout.harmonySlider, p.x);
            break;
        case Target::harmonySwitch: harmonySwitches[press.index]->toggle(); break;
        case Target::scale:         scale->set ((float) press.index); break;
        // The page is no parameter, so no attachment will repaint for it and the panel must do so
        // itself. The same goes for the zone below.
        case Target::pageTab:       page = press.index; repaint(); break;
        case Target::byNote:        byNote->toggle(); break;
        case Target::zone:
            zone = press.index;
            // Turns to the page that holds the zone's rhythm, so its highlight can be seen: index
            // 20 is a groove and opens page 1, index 7 opens page 0. ALL has no single rhythm and
            // leaves the page alone.
            if (zone >= 1)
                page = zoneRhythms[zone - 1]->index() > 15 ? 1 : 0;
            repaint();
            break;
        case Target::rhythm:        pressRhythm (press.index); break;
        case Target::rate:          rate->set ((float) press.index); break;
        case Target::style:         mode->set ((float) press.index); break;
        case Target::close:         // the frame closes the panel before a press gets here
        case Target::nothing:       break;
    }
}

void PulsePanel::mouseDrag (const juce::MouseEvent& e)
{
    // Only x matters, so the pointer may stray above or below the track; past its ends the value
    // stays at 0 or 1.
    if (dragTarget == 1)
        setSlider (&pulse->parameter(), pulse->attachment(), layout.amountSlider, e.getPosition().x);
    else if (dragTarget == 2)
        setSlider (&harmony->parameter(), harmony->attachment(), layout.harmonySlider, e.getPosition().x);
}

void PulsePanel::endDrag()
{
    // Clearing dragTarget makes repeated calls harmless: the release, a close, hiding and the
    // destructor may all call this, but the gesture is ended once.
    if (dragTarget == 1)
        pulse->endGesture();
    else if (dragTarget == 2)
        harmony->endGesture();
    dragTarget = 0;
}

//==============================================================================
void PulsePanel::paintContent (juce::Graphics& g)
{
    paintSliders (g);
    paintScales (g);
    paintRhythms (g);
    paintZones (g);
    paintRateAndStyle (g);
    // By-note mode takes precedence over the page when the note is chosen.
    footNote (g, layout.card, byNote->isOn() ? "BY NOTE: each zone plays its own rhythm, in every octave. Pick a zone, then a rhythm."
                      : page == 0 ? "DRIFTING: each rhythm turns a step every time round, so it never repeats exactly."
                                  : "GROOVES: written out step by step, and they stay as written. Pulse brings the lighter hits in.");
}

/** The amount and harmony sliders, with the six switches under the harmony slider. */
void PulsePanel::paintSliders (juce::Graphics& g) const
{
    const auto s = layout.amountSlider;
    caption (g, "AMOUNT", { s.getX(), s.getY() - 20, 120, 12 }, juce::Justification::centredLeft, 0.5f);
    slider (g, s, pulse->normalised());

    const auto hs = layout.harmonySlider;
    caption (g, "HARMONY  -  click each to switch", { hs.getX(), hs.getY() - 20, 200, 12 }, juce::Justification::centredLeft, 0.5f);
    slider (g, hs, harmony->normalised());
    for (int i = 0; i < 6; ++i)
    {
        const bool on = harmonySwitches[i]->isOn();
        // Each box sits inside its column of harmonySwitchAt(), with 2 px to spare on every side.
        const juce::Rectangle<int> box { hs.getX() + switchPitch * i, hs.getBottom() + 14, 31, 20 };
        g.setColour (whiteByte (on ? 0x2E : 0x0D));
        g.fillRoundedRectangle (box.toFloat(), 8.0f);
        caption (g, switchNames[i], box, juce::Justification::centred, on ? 0.95f : 0.3f);
    }
}

/** The scale list. */
void PulsePanel::paintScales (juce::Graphics& g) const
{
    const auto sg = layout.scaleGrid;
    caption (g, "SCALE", { sg.getX(), sg.getY() - 20, 120, 12 }, juce::Justification::centredLeft, 0.5f);
    const int currentScale = scale->index();
    for (int j = 0; j < 6; ++j)
    {
        const auto cell = scaleCell (layout, j);
        // The current scale stays brightest even under the pointer; hovering brightens the others
        // alone.
        listText (g, scaleNames[j], cell, (float) (j == currentScale ? 0xFA : j == hoverScale ? 0xB2 : 0x66) / 255.0f);
        // Drawn in the colour listText() has just left set, so the marker matches the name. It
        // must come before anything else changes the colour.
        if (j == currentScale)
            g.fillEllipse ((float) cell.getX() - 8.5f - 1.5f, (float) cell.getY() + 13.0f - 1.5f, 3.0f, 3.0f);
    }
}

/** The rhythm header, its page tabs and the grid of the page shown. */
void PulsePanel::paintRhythms (juce::Graphics& g) const
{
    // Header and page tabs.
    const auto grid = layout.rhythmGrid;
    caption (g, "RHYTHM", { grid.getX(), grid.getY() - 20, 60, 12 }, juce::Justification::centredLeft, 0.5f);
    static const char* const tabNames[2] = { "DRIFTING", "GROOVES" };
    for (int tab = 0; tab < 2; ++tab)
    {
        const auto box = pageTab (layout, tab);
        const float alpha = tab == page ? 0.95f : box.contains (pointer) ? 0.7f : 0.35f;
        caption (g, tabNames[tab], box, juce::Justification::centredLeft, alpha);
        if (tab == page)
        {
            g.setColour (whiteByte (0xB2));
            g.fillRect (box.getX(), grid.getY() - 6, 64, 1);
        }
    }
    // The text holds UTF-8 bytes outside ASCII, which the plain String constructor does not
    // accept, hence fromUTF8.
    caption (g, juce::String::fromUTF8 ("sparse \xe2\x86\x92 busy"), { grid.getRight() - 100, grid.getY() - 20, 100, 12 },
             juce::Justification::centredRight, 0.28f);

    // The grid.
    const int current = currentRhythm();
    const int* order = Synth::pageOrder (page);
    for (int i = 0; i < 16; ++i)
    {
        const auto cell = rhythmCell (layout, i);
        const int k = order[i];
        // When the zones disagree the current rhythm is −1, which equals no entry, so nothing is
        // highlighted.
        const bool isCurrent = k == current;
        const bool hovered = k == hoverRhythm;
        if (isCurrent)
        {
            g.setColour (whiteByte (0x1A));
            g.fillRoundedRectangle ((float) cell.getX() + 2.0f, (float) cell.getY() + 2.0f, 36.0f, 50.0f, 10.0f);
        }
        pictures::rhythm (g, (float) cell.getX() + 20.0f, (float) cell.getY() + 22.0f, 14.0f, k, clock,
                          isCurrent ? 1.0f : hovered ? 0.85f : 0.55f);
        // The name's box is 60 px wide on a 40 px cell, reaching 10 px over each neighbour. Naming
        // just the current and the hovered rhythm leaves room for that.
        if (isCurrent || hovered)
            caption (g, Synth::rhythmNames[k], { cell.getX() - 10, cell.getY() + 39, 60, 12 }, juce::Justification::centred, 0.8f);
    }
}

/** The by-note switch and, in by-note mode, the zone cells. */
void PulsePanel::paintZones (juce::Graphics& g) const
{
    const bool byNoteOn = byNote->isOn();
    const auto z = layout.zoneRow;
    const juce::Rectangle<int> byNoteBox { z.getX(), z.getY() + 6, 58, 22 };
    g.setColour (whiteByte (byNoteOn ? 0x2E : 0x0F));
    g.fillRoundedRectangle (byNoteBox.toFloat(), 9.0f);
    caption (g, "BY NOTE", byNoteBox, juce::Justification::centred, byNoteOn ? 0.95f : 0.45f);
    if (byNoteOn)
    {
        for (int k = 0; k < 9; ++k)
        {
            // The same sum zoneCellAt() undoes for a press: cell 2 starts 66 + 58 = 124 px into
            // the row.
            const int x = z.getX() + zoneFirst + zoneCell * k;
            const bool selected = k == zone;
            if (selected)
            {
                g.setColour (whiteByte (0x1F));
                g.fillRoundedRectangle ((float) x + 1.0f, (float) z.getY() + 1.0f, 27.0f, 36.0f, 8.0f);
            }
            // ALL stands for no single rhythm, so it has a label but no ring.
            if (k >= 1)
                pictures::rhythm (g, (float) x + 14.0f, (float) z.getY() + 14.0f, 7.5f, zoneRhythms[k - 1]->index(),
                                  clock, selected ? 1.0f : 0.6f);
            caption (g, zoneLabels[k], { x, z.getY() + 25, zoneCell, 11 }, juce::Justification::centred, selected ? 0.9f : 0.4f);
        }
    }
}

/** The rate and style rows; style is dimmed in by-note mode. */
void PulsePanel::paintRateAndStyle (juce::Graphics& g) const
{
    const bool byNoteOn = byNote->isOn();
    // Draws four cells for either row. `picture` receives the cell's centre, its index and an
    // alpha, and `dim` scales pictures and names but not the heading or the chosen cell's backing:
    // at 0.35 a chosen name goes from 0.8 to 0.28.
    auto drawRow = [&] (juce::Rectangle<int> row, const char* heading, int chosen, const char* const* names,
                        float dim, auto&& picture)
    {
        caption (g, heading, { row.getX(), row.getY() - 20, 120, 12 }, juce::Justification::centredLeft, 0.5f);
        for (int i = 0; i < 4; ++i)
        {
            const int x = row.getX() + rowCell * i;
            const bool isChosen = i == chosen;
            if (isChosen)
            {
                g.setColour (whiteByte (0x1A));
                g.fillRoundedRectangle ((float) x + 2.0f, (float) row.getY() + 2.0f, 38.0f, 52.0f, 10.0f);
            }
            picture ((float) x + 21.0f, (float) row.getY() + 24.0f, i, (isChosen ? 1.0f : 0.55f) * dim);
            caption (g, names[i], { x, row.getY() + 42, rowCell, 12 }, juce::Justification::centred,
                     (isChosen ? 0.8f : 0.35f) * dim);
        }
    };
    drawRow (layout.rateRow, "RATE", rate->index(), rateNames, 1.0f,
             [&g] (float cx, float cy, int i, float alpha) { pictures::rate (g, cx, cy, i, alpha); });
    // The dimming affects the look alone; pressAt() still accepts the style cells in by-note mode.
    drawRow (layout.styleRow, "STYLE", mode->index(), styleNames, byNoteOn ? 0.35f : 1.0f,
             [&g] (float cx, float cy, int i, float alpha) { pictures::style (g, cx, cy, i, alpha); });
}

} // namespace veldrin
