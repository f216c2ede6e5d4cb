// The rim arcs: hit tests, pills, the editor's pointer handling and the MIDI-learn menu.
#include "editor/VeldrinAudioProcessorEditor.h"

#include "editor/RimArcGeometry.h"
#include "ui/LegibleText.h"

namespace
{
constexpr juce::Point<float> lockCentre { 36.0f, 62.0f };
// The lock's radius for presses and for its help, so both react at the same points.
constexpr float lockReach = 14.0f;
/** Where the lock's caption shows while the pointer is near it. */
const juce::Rectangle<float> lockCaption { 16.0f, 70.0f, 300.0f, 20.0f };
} // namespace

int VeldrinAudioProcessorEditor::arcAt (juce::Point<float> p) const
{
    return veldrin::rim::arcIndexAt (plateCentre(), plate.getWidth(), p);
}

// The readout appears during a drag or briefly after a reset. Before a readout exists the label
// stands in, so the pill is not empty.
juce::String VeldrinAudioProcessorEditor::pillText (int k) const
{
    const auto& arc = arcs[(size_t) k];
    const bool showsValue = k == dragArc || arc.brief.isShowing();
    return showsValue && arc.readout.isNotEmpty() ? arc.readout : juce::String (arc.label);
}

bool VeldrinAudioProcessorEditor::showsPill (int k) const
{
    return k == dragArc || k == hoverArc || (arcs[(size_t) k].brief.isShowing() && arcs[(size_t) k].readout.isNotEmpty());
}

// The width follows the text shown at this moment, so the area that keeps a hover alive changes
// when the label gives way to a readout.
juce::Rectangle<float> VeldrinAudioProcessorEditor::pillRect (int k) const
{
    const auto& arc = arcs[(size_t) k];
    // The ratio of the legible text height to the design height of 10 is the pill's text scale.
    return veldrin::rim::pillBounds ({ arc.startDeg, arc.endDeg }, arc.synthValue, pillText (k).length(),
                                     plateCentre(), plate.getWidth(), veldrin::legible::height (10.0f, paintScale) / 10.0f);
}

juce::String VeldrinAudioProcessorEditor::describe (const Arc& arc, float value) const
{
    return veldrin::rim::describe (arc.synthId, value);
}

veldrin::HelpCardWindow::Help VeldrinAudioProcessorEditor::helpAt (juce::Point<float> p) const
{
    // An open panel covers the arcs, so they give no help until it closes.
    if (anyPanelVisible())
        return {};
    if (p.getDistanceFrom (lockCentre) < lockReach)
    {
        // The lock and the caption it shows while the pointer is near.
        const auto lock = juce::Rectangle<float> (lockCentre.x - lockReach, lockCentre.y - lockReach, 2.0f * lockReach, 2.0f * lockReach);
        return { veldrin::rim::lockHelp(), lock.getUnion (lockCaption).getSmallestIntegerContainer() };
    }
    int k = arcAt (p);
    // A pill lies outside the band, so the pointer on it finds no arc. It still counts for the arc
    // that mouseMove last marked as hovered.
    if (k < 0 && hoverArc >= 0 && pillRect (hoverArc).expanded (5.0f).contains (p))
        k = hoverArc;
    if (k < 0)
        return {};
    const auto& arc = arcs[(size_t) k];
    const auto marks = veldrin::rim::valueMarks ({ arc.startDeg, arc.endDeg }, arc.synthValue, arc.worldValue, plateCentre(), plate.getWidth());
    // The card must leave both the marks and the pill visible, so their union is rounded outward
    // to whole pixels.
    return { veldrin::rim::help (k), marks.getUnion (pillRect (k)).getSmallestIntegerContainer() };
}

// Resets both values whether or not the lock is closed.
void VeldrinAudioProcessorEditor::resetArc (Arc& arc)
{
    const auto reset = [this] (juce::ParameterAttachment* attachment, const char* id)
    {
        // The default is stored as 0…1 while the attachment takes real values, hence the
        // conversion. A complete gesture reaches the host as one change.
        if (auto* param = parameter (id); param != nullptr && attachment != nullptr)
            attachment->setValueAsCompleteGesture (param->convertFrom0to1 (param->getDefaultValue()));
    };
    reset (arc.synthAttachment.get(), arc.synthId);
    reset (arc.worldAttachment.get(), arc.worldId);
    if (auto* synth = parameter (arc.synthId))
    {
        // This readout outlives the release of the button: mouseDown has already set dragArc to
        // -1, so mouseUp returns before it clears anything.
        arc.readout = describe (arc, synth->convertFrom0to1 (synth->getDefaultValue()));
        arc.brief.show();
    }
}

//==============================================================================
void VeldrinAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    if (anyPanelVisible())
        return;
    const auto p = e.getEventRelativeTo (this).position;
    // The glow starts 6 px inside the plate's edge.
    rimGlowTarget = p.getDistanceFrom (plateCentre()) > plate.getWidth() * 0.5f - 6.0f ? 1.0f : 0.0f;
    lastMouse = p;

    const int k = arcAt (p);
    // An arc under the pointer wins over the pill of another. Otherwise the hover lasts while the
    // pointer is on the pill, whose 5 px margin reaches back into the band, so moving from arc to
    // pill does not drop it.
    if (k >= 0)
        hoverArc = k;
    else if (! (hoverArc >= 0 && pillRect (hoverArc).expanded (5.0f).contains (p)))
        hoverArc = -1;
}

void VeldrinAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    rimGlowTarget = 0.0f;
    hoverArc = -1;
}

void VeldrinAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // The editor listens to itself and its children, so its own presses arrive twice.
    const auto pressPos = e.getEventRelativeTo (this).position.roundToInt();
    // Handling the copy too would switch the lock twice, or cancel a MIDI assignment and then
    // start a drag with the same press.
    if (e.eventTime == lastPressTime && pressPos == lastPressPos)
        return;
    lastPressTime = e.eventTime;
    lastPressPos = pressPos;
    noticeLine.dismiss();   // a notice lasts until the next press

    // A panel hides itself on a press outside its card before the editor hears of the press:
    // that press (with its drag and release) only closed the panel.
    consumingPress = pressBeganOnPanel (e) || anyPanelVisible();
    if (consumingPress)
        return;
    const auto p = e.getEventRelativeTo (this).position;

    // While a MIDI assignment is waiting, a plain press only cancels it. A menu click goes on, so
    // another target can be chosen directly.
    if (processor.getArmedLearnTarget() >= 0 && ! veldrin::isMenuClick (e))
    {
        processor.cancelLearn();
        return;
    }

    // Returns with no arc grabbed, so the drag and release that follow do nothing.
    if (p.getDistanceFrom (lockCentre) < lockReach)
    {
        if (lockAttachment != nullptr)
            lockAttachment->setValueAsCompleteGesture (arcsLocked ? 0.0f : 1.0f);
        return;
    }

    dragArc = arcAt (p);
    if (dragArc < 0)
        return;
    auto& arc = arcs[(size_t) dragArc];

    if (veldrin::isMenuClick (e))
    {
        // No gesture has begun yet. Clearing dragArc keeps mouseUp from ending one that was never
        // started.
        dragArc = -1;
        midiMenu ({ arc.synthId, arc.worldId });
        return;
    }
    if (e.getNumberOfClicks() >= 2)
    {
        // The first click of the pair has already made its own short drag, with its gesture ended
        // in mouseUp.
        dragArc = -1;
        resetArc (arc);
        return;
    }

    startArcDrag (arc, p, e.mods.isShiftDown());
    // Applies the value at once, so a press without any movement also sets it and shows the
    // readout.
    mouseDrag (e);
}

// Looks at the component the press started on, because a panel may already be hidden when the
// editor hears of it.
bool VeldrinAudioProcessorEditor::pressBeganOnPanel (const juce::MouseEvent& e) const
{
    for (const auto* panel : std::initializer_list<const juce::Component*> { &pulsePanel, &harmonyPanel, &keysPanel })
        if (e.originalComponent == panel || panel->isParentOf (e.originalComponent))
            return true;
    return false;
}

void VeldrinAudioProcessorEditor::startArcDrag (Arc& arc, juce::Point<float> p, bool fine)
{
    // lockedDrag works from these two values for the whole drag, so they must be stored before the
    // first change.
    arc.startSynth = arc.synthValue;
    arc.startWorld = arc.worldValue;
    arc.side = veldrin::rim::pressSide (arcsLocked, arc.synthValue, arc.worldValue, p.getDistanceFrom (plateCentre()), plate.getWidth());
    // Ends a readout left from a reset.
    arc.brief.hide();
    // The grabbed value jumps to the pointer, unless shift asks for a fine move from where it is.
    const float t = veldrin::rim::fractionAt ({ arc.startDeg, arc.endDeg }, veldrin::rim::angleOf (plateCentre(), p));
    arcDrag.start (t, fine ? (arc.side == 1 ? arc.worldValue : arc.synthValue) : t, fine);
    // Both values open a gesture, even if only one will move. mouseUp closes both, so the pairs
    // match whatever the side.
    for (auto* attachment : { arc.synthAttachment.get(), arc.worldAttachment.get() })
        if (attachment != nullptr)
            attachment->beginGesture();
}

void VeldrinAudioProcessorEditor::mouseDrag (const juce::MouseEvent& e)
{
    // A panel that opens during a drag stops the changes, but dragArc stays set so that mouseUp
    // can still end the gestures.
    if (consumingPress || anyPanelVisible() || dragArc < 0)
        return;
    auto& arc = arcs[(size_t) dragArc];
    auto* synth = parameter (arc.synthId);
    auto* world = parameter (arc.worldId);
    // Needs both parameters even when the lock is open and only one is written.
    if (synth == nullptr || world == nullptr || arc.synthAttachment == nullptr || arc.worldAttachment == nullptr)
        return;

    const auto p = e.getEventRelativeTo (this).position;
    const float pointerT = veldrin::rim::fractionAt ({ arc.startDeg, arc.endDeg }, veldrin::rim::angleOf (plateCentre(), p));
    const float grabbed = arc.side == 1 ? arc.worldValue : arc.synthValue;
    // Shift is read again on each move, so it can be pressed or let go in the middle of a drag.
    const float t = arcDrag.target (pointerT, grabbed, 1.0f, e.mods.isShiftDown());

    if (arcsLocked)
    {
        const auto v = veldrin::rim::lockedDrag (t, arc.side, arc.startSynth, arc.startWorld);
        arc.synthAttachment->setValueAsPartOfGesture (synth->convertFrom0to1 (v.synth));
        arc.worldAttachment->setValueAsPartOfGesture (world->convertFrom0to1 (v.world));
        // With the lock closed the readout gives the synth's value alone and needs no prefix to
        // tell the sides apart.
        arc.readout = describe (arc, synth->convertFrom0to1 (v.synth));
    }
    else if (arc.side == 1)
    {
        arc.worldAttachment->setValueAsPartOfGesture (world->convertFrom0to1 (t));
        arc.readout = "WORLD  " + describe (arc, world->convertFrom0to1 (t));
    }
    else
    {
        arc.synthAttachment->setValueAsPartOfGesture (synth->convertFrom0to1 (t));
        arc.readout = "SYNTH  " + describe (arc, synth->convertFrom0to1 (t));
    }
}

void VeldrinAudioProcessorEditor::mouseUp (const juce::MouseEvent&)
{
    // The release belongs to a press that only closed a panel. No gesture was started, so there is
    // none to end.
    if (consumingPress)
    {
        consumingPress = false;
        return;
    }
    if (dragArc < 0)
        return;
    auto& arc = arcs[(size_t) dragArc];
    // A second call for the same release finds dragArc at -1 and returns above, so the gestures
    // end once.
    for (auto* attachment : { arc.synthAttachment.get(), arc.worldAttachment.get() })
        if (attachment != nullptr)
            attachment->endGesture();
    arc.readout.clear();
    dragArc = -1;
}

//==============================================================================
juce::String VeldrinAudioProcessorEditor::parameterName (const juce::String& id) const
{
    // Names are cut to 30 characters; an unknown id is shown as it is.
    if (auto* param = processor.parameters.getParameter (id))
        return param->getName (30);
    return id;
}

std::vector<juce::String> VeldrinAudioProcessorEditor::learnableOf (const std::vector<juce::String>& ids)
{
    std::vector<juce::String> learnable;
    for (const auto& id : ids)
        if (VeldrinAudioProcessor::learnIndex (id) >= 0)
            learnable.push_back (id);
    return learnable;
}

// Opens no menu at all when none of the ids can be assigned.
void VeldrinAudioProcessorEditor::learnMenu (const std::vector<juce::String>& ids)
{
    auto learnable = learnableOf (ids);
    if (! learnable.empty())
        midiMenu (std::move (learnable));
}

juce::PopupMenu VeldrinAudioProcessorEditor::buildMidiMenu (const std::vector<juce::String>& ids) const
{
    juce::PopupMenu menu;
    for (int i = 0; i < (int) ids.size(); ++i)
    {
        const auto name = parameterName (ids[(size_t) i]);
        // Entry i uses the ids 2i + 1 for assigning and 2i + 2 for forgetting. They start at 1
        // because a menu closed without a choice returns 0.
        menu.addItem (2 * i + 1, name + ": move a MIDI control to assign it");
        const int target = VeldrinAudioProcessor::learnIndex (ids[(size_t) i]);
        const int cc = target >= 0 ? processor.getLearnedController (target) : -1;
        // The forget item appears only when a controller is assigned, but its number stays
        // reserved, so the later entries keep theirs.
        if (cc >= 0)
            menu.addItem (2 * i + 2, name + ": forget MIDI control " + juce::String (cc) + (cc == 1 ? " (the mod wheel)" : ""));
    }
    return menu;
}

void VeldrinAudioProcessorEditor::applyMenuChoice (VeldrinAudioProcessor& processor, const std::vector<juce::String>& ids, int result)
{
    // Results 3 and 4 both give i = 1: odd arms ids[1], even forgets it. A result of 0 would also
    // give i = 0, since the division rounds towards zero, so it has to be turned away below.
    const int i = (result - 1) / 2;
    if (result <= 0 || i >= (int) ids.size())
        return;
    if (result % 2 == 1)
        processor.armLearn (ids[(size_t) i]);
    else
        processor.forgetLearn (ids[(size_t) i]);
}

void VeldrinAudioProcessorEditor::midiMenu (std::vector<juce::String> ids)
{
    // The menu answers after it closes, possibly after the host closed the window: the choice is
    // applied only while this editor (and so its processor) is still there.
    juce::Component::SafePointer<VeldrinAudioProcessorEditor> safeThis (this);
    // Takes its own copy of the ids, as the answer comes after this method has returned. The list
    // must match the one the menu was built from, because a result is only a position in it.
    auto respond = [safeThis, ids] (int result)
    {
        if (safeThis != nullptr)
            applyMenuChoice (safeThis->processor, ids, result);
    };
    // If showMenu is set, it gets the finished menu and the callback in place of the normal
    // display.
    if (showMenu)
        showMenu (buildMidiMenu (ids), std::move (respond));
    else
        buildMidiMenu (ids).showMenuAsync (juce::PopupMenu::Options(), std::move (respond));
}
