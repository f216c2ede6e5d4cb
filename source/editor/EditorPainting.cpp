// Everything of the window that is not a child: background, plate and sand, title, learn banner,
// rim arcs with their dots and pills, the lock and the drop veil; and the state handed to the
// children just before they paint.
#include "editor/VeldrinAudioProcessorEditor.h"

#include "editor/ChildHandOver.h"
#include "editor/RimArcGeometry.h"
#include "family/Fonts.h"
#include "family/TextDrawing.h"
#include "ui/LegibleText.h"

namespace
{
juce::Colour white (float alpha) { return juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)); }
juce::Colour white (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }

constexpr juce::Point<float> lockCentre { 36.0f, 62.0f };
const juce::Colour background { 0xFF0B0B0B };

/** The point at angle theta (radians, 0 up, clockwise) on a circle of radius r. */
juce::Point<float> onCircle (juce::Point<float> centre, float r, float theta)
{
    return { centre.x + r * std::sin (theta), centre.y - r * std::cos (theta) };
}

void fillDisc (juce::Graphics& g, juce::Point<float> c, float r) { g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r); }
void outlineDisc (juce::Graphics& g, juce::Point<float> c, float r, float thickness) { g.drawEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r, thickness); }
} // namespace

void VeldrinAudioProcessorEditor::paint (juce::Graphics& g)
{
    paintScale = veldrin::legible::deviceScale (g);
    {
        // The plate picture covers its own square, background included.
        juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (plateSquare());
        g.fillAll (background);
    }
    if (g.clipRegionIntersects (plateSquare()))
        paintPlateAndSand (g);
    paintTitle (g);
    paintLearnBanner (g);
    // Also handed over in each tick, where the children's looks are compared; here again for a
    // paint that comes between ticks (a drop, a state changed by a test or a tool).
    handToChildren();
    {
        // Inside the plate's square the arcs are part of the plate picture (see paintPlateAndSand).
        juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (plateSquare());
        if (! g.isClipEmpty())
            paintArcs (g);
    }
    paintPills (g);
    paintLock (g);
    paintDropVeil (g);
}

void VeldrinAudioProcessorEditor::paintPlate (juce::Graphics& g) const
{
    const auto c = plateCentre();
    const auto disc = plate.expanded (2.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF1B1B1B), c, juce::Colour (0xFF111111), { plate.getRight(), c.y }, true));
    g.fillEllipse (disc);
    g.setColour (white ((juce::uint8) 0x12));
    g.drawEllipse (disc, 1.0f);
}

void VeldrinAudioProcessorEditor::paintPlateAndSand (juce::Graphics& g)
{
    // The plate only changes with the window's size, so the painter keeps it as a picture and
    // redraws it (background and plate) only when that changes; the arcs crossing the square,
    // which never meet the sand, are drawn over that picture only when the rim's look changes.
    sandPainter.paint (g, sim, plate, plateSquare().toFloat(), arcs[2].synthValue,   // the LIGHT arc brightens the heap
                       [this] (juce::Graphics& under)
                       {
                           under.fillAll (background);
                           paintPlate (under);
                       },
                       { [this] (juce::Graphics& under) { paintArcs (under); }, rimLook() });
}

void VeldrinAudioProcessorEditor::paintTitle (juce::Graphics& g) const
{
    g.setFont (veldrin::legible::font (g, 13.0f, 0.45f, "veldrin", 140.0f));
    g.setColour (veldrin::legible::white (0.26f + 0.14f * rimGlow));
    family::drawText (g, "veldrin", juce::Rectangle<int> (24, 16, 140, 18), juce::Justification::centredLeft, true);
}

juce::String VeldrinAudioProcessorEditor::learnBanner() const
{
    const int armed = processor.getArmedLearnTarget();
    if (armed < 0)
        return {};
    return ("MOVE A MIDI CONTROL FOR " + parameterName (VeldrinAudioProcessor::learnId (armed)) + "  -  CLICK TO CANCEL").toUpperCase();
}

void VeldrinAudioProcessorEditor::paintLearnBanner (juce::Graphics& g) const
{
    const auto text = learnBanner();
    if (text.isEmpty())
        return;
    g.setFont (veldrin::legible::font (g, 11.0f, 0.18f, text, (float) veldrin::EditorLayout::designWidth));
    g.setColour (white ((juce::uint8) 0xCC));
    family::drawText (g, text, juce::Rectangle<int> (0, 16, veldrin::EditorLayout::designWidth, 14), juce::Justification::centred, true);
}

void VeldrinAudioProcessorEditor::handToChildren()
{
    const auto source = processor.getCurrentSource();
    const bool offersBack = removedSound.isOffered (processor, juce::Time::getMillisecondCounter());
    const auto slot = veldrin::handOver::worldSlot (processor.getSoundName(), processor.isBuiltInSound(), source.get(), dragOver,
                                                    offersBack ? removedSound.getName() : juce::String());
    worldSlot.hasSound = slot.hasSound;
    worldSlot.dragOver = slot.dragOver;
    worldSlot.offersBack = slot.offersBack;
    worldSlot.text = slot.text;

    // The children lie inside this editor's repaint, so they paint after it with these values.
    const float glow = veldrin::handOver::controlGlow (rimGlow);
    for (auto* glyph : glyphs())
        glyph->glow = glow;
    wavePicker.glow = glow;
    keysGlyph.glow = glow;
    tiltGlyph.glow = glow;
    pulsePanel.clock = veldrin::handOver::pulseClock (rhythmsStoppedAt.value_or (juce::Time::getMillisecondCounterHiRes()));
}

void VeldrinAudioProcessorEditor::paintArcs (juce::Graphics& g) const
{
    for (int k = 0; k < (int) arcs.size(); ++k)
        paintArc (g, k);
}

void VeldrinAudioProcessorEditor::paintPills (juce::Graphics& g) const
{
    for (int k = 0; k < (int) arcs.size(); ++k)
        if (showsPill (k))
            paintPill (g, k);
}

void VeldrinAudioProcessorEditor::paintArc (juce::Graphics& g, int k) const
{
    const auto& arc = arcs[(size_t) k];
    const auto c = plateCentre();
    const float rim = plate.getWidth() * 0.5f + 14.0f;
    const float a0 = juce::degreesToRadians (arc.startDeg), a1 = juce::degreesToRadians (arc.endDeg);
    const bool dragged = k == dragArc;
    const auto along = [a0, a1] (float value) { return a0 + (a1 - a0) * value; };
    const auto arcPath = [c, rim] (float from, float to)
    {
        juce::Path p;
        p.addCentredArc (c.x, c.y, rim, rim, 0.0f, from, to, true);
        return p;
    };

    g.setColour (white ((0.1f + 0.16f * rimGlow) * (dragged ? 2.0f : 1.0f)));
    g.strokePath (arcPath (a0, a1), juce::PathStrokeType (1.0f));

    const bool together = veldrin::rim::together (arcsLocked, arc.synthValue, arc.worldValue);
    if (! together)
    {
        g.setColour (white (0.1f + 0.12f * rimGlow));
        g.strokePath (arcPath (a0, along (arc.worldValue)), juce::PathStrokeType (1.4f));
    }
    g.setColour (white (0.18f + 0.3f * rimGlow));
    g.strokePath (arcPath (a0, along (arc.synthValue)), juce::PathStrokeType (1.4f));

    const float dot = dragged ? 1.0f : 0.4f + 0.5f * rimGlow;
    if (together)
    {
        const float r = dragged ? 5.0f : 3.5f;
        const auto at = onCircle (c, rim, along (arc.synthValue));
        g.setColour (white (dot));
        fillDisc (g, at, r);
        g.setColour (white (0.8f * dot));
        outlineDisc (g, at, r + 3.0f, 1.1f);
    }
    else
    {
        g.setColour (white (dot));
        fillDisc (g, onCircle (c, rim - 4.0f, along (arc.synthValue)), dragged && arc.side == 0 ? 5.0f : 3.5f);
        g.setColour (white (0.9f * dot));
        outlineDisc (g, onCircle (c, rim + 4.0f, along (arc.worldValue)), dragged && arc.side == 1 ? 6.0f : 4.5f, 1.3f);
    }

}

void VeldrinAudioProcessorEditor::paintPill (juce::Graphics& g, int k) const
{
    // Over the sand, where a long text reaches the plate.
    const auto pill = pillRect (k);
    g.setColour (juce::Colour (0xEB0B0B0B));
    g.fillRoundedRectangle (pill, 9.0f);
    g.setColour (white ((juce::uint8) 0x59));
    g.drawRoundedRectangle (pill, 9.0f, 0.8f);
    const auto text = pillText (k);
    g.setFont (veldrin::legible::font (g, 10.0f, 0.2f, text, pill.getWidth()));
    g.setColour (white ((juce::uint8) 0xF2));
    family::drawText (g, text, pill.toNearestInt(), juce::Justification::centred, true);
}

bool VeldrinAudioProcessorEditor::pointerNearLock() const
{
    return lastMouse.getDistanceFrom (lockCentre) <= 14.0f;
}

veldrin::Look VeldrinAudioProcessorEditor::rimLook() const
{
    veldrin::Look look;
    look.with (rimGlow).with (dragArc).with (hoverArc).with (arcsLocked).with (pointerNearLock()).with (dragOver)
        .with (learnBanner());
    for (int k = 0; k < (int) arcs.size(); ++k)
    {
        const auto& arc = arcs[(size_t) k];
        look.with (arc.synthValue).with (arc.worldValue).with (arc.side).with (showsPill (k));
        if (showsPill (k))
            look.with (pillText (k));
    }
    return look;
}

void VeldrinAudioProcessorEditor::paintLock (juce::Graphics& g) const
{
    const bool near = pointerNearLock();
    g.setColour (near ? juce::Colours::white : white (0.35f + 0.4f * rimGlow));
    if (arcsLocked)
    {
        g.fillEllipse (33.0f, 59.0f, 6.0f, 6.0f);
        g.drawEllipse (29.0f, 55.0f, 14.0f, 14.0f, 1.2f);
    }
    else
    {
        g.fillEllipse (24.0f, 58.5f, 7.0f, 7.0f);
        g.drawEllipse (39.0f, 57.5f, 9.0f, 9.0f, 1.2f);
    }
    if (near)
    {
        // Wide enough for the caption grown to stay readable at a small scale.
        const auto caption = juce::String (arcsLocked ? "SYNTH + WORLD TOGETHER" : "SYNTH AND WORLD APART");
        g.setFont (veldrin::legible::font (g, 9.0f, 0.25f, caption, 300.0f));
        family::drawText (g, caption, juce::Rectangle<int> (16, 74, 300, 12), juce::Justification::centredLeft, true);
    }
}

void VeldrinAudioProcessorEditor::paintDropVeil (juce::Graphics& g) const
{
    if (! dragOver)
        return;
    g.fillAll (white ((juce::uint8) 0x1A));
    g.setColour (juce::Colours::white);
    g.setFont (family::font (18.0f));
    family::drawText (g, "let the world in", getLocalBounds(), juce::Justification::centred, true);
}
