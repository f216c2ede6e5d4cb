/*
 * Builds the editor window and keeps it in step with the processor by polling. The constructor
 * wires the controls to panels, menus, the browser and the sound slot; after that each timer call
 * runs the tick, hands values to the children and repaints what looks different, in that order.
 * Counters remembered from the previous tick tell which notes, learnt moves and notices are new,
 * and the note and move counters are brought up to date before ticking resumes, so old events are
 * not shown. Sounds dropped from outside, dragged from the browser or chosen in it all end in the
 * processor's loadSoundFile.
 */
#include "editor/VeldrinAudioProcessorEditor.h"

#include "editor/ChildHandOver.h"
#include "editor/RimArcGeometry.h"
#include "family/ScalingEditor.h"

namespace
{
// Adjacent literals are joined without a gap, so each piece that continues needs its trailing
// space.
const char* const worldTip = "World: drag up for more of the sound you dropped in (the ring grows as the disc shrinks). Drag sideways to stretch it, "
                             "from its own speed to a thousand times slower: a smooth, endless cloud that still follows the pitch of the keys. "
                             "Double-click to reset.";
const char* const spaceTip = "Space, the reverb: drag up for more of it, and sideways for a longer tail (the rings spread out). Double-click to reset.";
const char* const levelTip = "Level: drag up for louder. Double-click to reset.";
const char* const pulseTip = "Pulse: a held note plays itself again in a rhythm, locked to the tempo of your song. Drag up for more (dots light up), "
                             "0 is off; drag sideways for the mix between the held notes and the rhythm. Click it to open the pulse menu: "
                             "harmony, scale, rhythm, rate and style.";
const char* const layerTip = "Layer: something that rings on top of the wave when a note starts. Tap to change it (none, tine, bell, glass, wood); "
                             "drag up for more of it.";
const char* const tuneTip = "Tune: puts every tone of the sound you dropped in onto a note of the scale (the scale is chosen in the pulse menu), "
                            "so it all stays in tune with what you play. From halfway up, every tone goes exactly onto a note; below that it eases off. "
                            "Drag up or down.";
const char* const harmonyTip = "Harmony: opens the harmony menu, where the synth and the world each get their own intervals above every key you play. "
                               "Drag up or down for Purity, which takes the world's own harmony out until only its main pitch is left.";
const char* const waveTip = "The wave under everything: sine, triangle, saw or square. Add something that rings on top with the Layer drawing.";
const char* const tiltTip = "Tilt: a seesaw between the synth and the world. Lean it to one side and that one gets louder while the other gets quieter. "
                            "Double-click to level it.";
const char* const keysTip = "Keys: split the keyboard into zones, each played by the synth, the world, or both.";
} // namespace

VeldrinAudioProcessorEditor::VeldrinAudioProcessorEditor (VeldrinAudioProcessor& p)
    : processor (p)
{
    sim.scatter (rng);
    // Room for one entry per display slot, so that gathering up to that many during a tick does
    // not allocate.
    vibrations.reserve ((size_t) VeldrinAudioProcessor::numDisplaySlots);
    catchUpWithProcessor();
    tooltipWindow.helpAt = [this] (juce::Point<float> at) { return helpAt (at); };

    const std::pair<veldrin::Glyph*, const char*> glyphs[] = {
        { &worldGlyph, worldTip }, { &spaceGlyph, spaceTip }, { &levelGlyph, levelTip }, { &pulseGlyph, pulseTip },
        { &layerGlyph, layerTip }, { &tuneGlyph, tuneTip }, { &harmonyGlyph, harmonyTip }
    };
    for (auto [glyph, tip] : glyphs)
    {
        addAndMakeVisible (*glyph);
        glyph->setTooltip (tip);
    }
    addAndMakeVisible (wavePicker);
    wavePicker.setTooltip (waveTip);
    wavePicker.onMenu = [this] { learnMenu ({ "wave" }); };

    addArcs();

    // Panels, browser, notice line and focus ring go in with addChildComponent, which leaves them
    // hidden until something shows them.
    addChildComponent (pulsePanel);
    pulsePanel.onClose = [this] { pulsePanel.setVisible (false); };

    // The glyphs that pass two ids are those whose tips describe a sideways drag besides the
    // upward one.
    worldGlyph.onMenu = [this] { midiMenu ({ "world", "still" }); };
    spaceGlyph.onMenu = [this] { midiMenu ({ "space", "depth" }); };
    levelGlyph.onMenu = [this] { midiMenu ({ "level" }); };
    pulseGlyph.onMenu = [this] { midiMenu ({ "pulse", "pulseMix" }); };
    layerGlyph.onMenu = [this] { midiMenu ({ "layerAmt" }); };
    tuneGlyph.onMenu = [this] { midiMenu ({ "tune" }); };
    harmonyGlyph.onMenu = [this] { midiMenu ({ "purity" }); };
    pulseGlyph.onClick = [this] { showPanel (pulsePanel); };
    harmonyGlyph.onClick = [this] { showPanel (harmonyPanel); };

    addAndMakeVisible (tiltGlyph);
    tiltGlyph.setTooltip (tiltTip);
    tiltGlyph.onMenu = [this] { midiMenu ({ "tilt" }); };

    addAndMakeVisible (worldSlot);
    // One button with two jobs: it takes out a loaded sound, and while the built-in sound is
    // playing it opens or closes the browser instead.
    worldSlot.onButton = [this]
    {
        if (! processor.isBuiltInSound())
            takeOutSound();
        else
            toggleBrowser();
    };
    worldSlot.onClick = [this] { toggleBrowser(); };
    worldSlot.onBringBack = [this] { bringBackSound(); };

    addChildComponent (browser);
    // Previewing only auditions the file; choosing loads it. Neither closes the browser from here,
    // so several sounds can be tried in a row.
    browser.onPreview = [this] (const juce::File& f) { processor.auditionFile (f); };
    browser.onChoose = [this] (const juce::File& f) { processor.loadSoundFile (f); };
    browser.onClose = [this] { closeBrowser(); };

    addAndMakeVisible (keysGlyph);
    keysGlyph.setTooltip (keysTip);
    keysGlyph.onClick = [this] { showPanel (keysPanel); };
    keysGlyph.onMenu = [this] { learnMenu ({ "split1", "split2", "split3", "zone1", "zone2", "zone3", "zone4" }); };

    addChildComponent (keysPanel);
    keysPanel.onClose = [this] { keysPanel.setVisible (false); };
    addChildComponent (harmonyPanel);
    harmonyPanel.onClose = [this] { harmonyPanel.setVisible (false); };
    addChildComponent (noticeLine);

    // Over the controls, under any panel brought to the front.
    addChildComponent (focusRing);
    for (juce::Component* control : std::initializer_list<juce::Component*> {
             &worldSlot, &worldGlyph, &spaceGlyph, &levelGlyph, &pulseGlyph, &layerGlyph, &tuneGlyph, &harmonyGlyph,
             &tiltGlyph, &wavePicker, &keysGlyph })
        focusRing.addControl (*control);

    // Everything is painted over the background's fill: nothing behind needs painting first.
    setOpaque (true);
    // The second argument also delivers mouse events from nested children, so the window hears
    // what happens over its controls. The destructor takes the listener off again.
    addMouseListener (this, true);
    // The window holds the keyboard focus itself when no control has it, so keys it does not use
    // (Space, Backspace, Delete …) go on to the host.
    setWantsKeyboardFocus (true);
    // Setting the size runs resized straight away, so it comes after the controls have been added
    // and wired.
    setSize (veldrin::EditorLayout::designWidth, veldrin::EditorLayout::designHeight);
    // In a plug-in host the window is built on the host's thread while the framework's own
    // message thread may still be running (on Linux, until the host attaches the window): a tick
    // there would repaint this window from that thread while the host puts it on screen. There it
    // starts ticking once it is on screen.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Undefined)
        startTimer (tickMilliseconds);
}

void VeldrinAudioProcessorEditor::catchUpWithProcessor()
{
    // What happened before the window opened, or while it was hidden, is not replayed as rings
    // and flashes.
    noteRingRead = processor.getNoteRingWrite();
    // Both counters are only compared with their last seen value, so copying the current one is
    // enough to mark everything before it as handled.
    seenNoteStarts = processor.getNoteStarts();
    for (int t = 0; t < VeldrinAudioProcessor::numLearnTargets; ++t)
        seenLearnMoves[(size_t) t] = processor.getLearntMoves (t);
}

// Makes the timer match whether the window is showing. It can be called repeatedly: a timer
// already running is left alone, so events waiting for the next tick are not skipped.
void VeldrinAudioProcessorEditor::updateTicking()
{
    if (getPeer() == nullptr)
        return;   // not on screen: ticking as it was made to (see the constructor)
    if (! isShowing())
    {
        stopTimer();
        return;
    }
    if (! isTimerRunning())
    {
        // Has to come before the timer starts, or the first tick would show everything that piled
        // up while the window was hidden.
        catchUpWithProcessor();
        repaint();
        startTimer (tickMilliseconds);
    }
}

// Covers this component being shown or hidden; a change of parent arrives through
// parentHierarchyChanged instead.
void VeldrinAudioProcessorEditor::visibilityChanged()
{
    updateTicking();
}

void VeldrinAudioProcessorEditor::parentHierarchyChanged()
{
    // Minimising is told only to the top-level component.
    auto* topLevel = getTopLevelComponent();
    if (topLevel != watchedTopLevel.getComponent())
    {
        // The pointer turns null by itself if the old top-level component has been deleted, and
        // then there is nothing left to unregister from.
        if (watchedTopLevel != nullptr)
            watchedTopLevel->removeComponentListener (&topLevelWatch);
        watchedTopLevel = topLevel;
        // When the window is its own top-level component, its own callbacks already report its
        // changes.
        if (topLevel != this)
            topLevel->addComponentListener (&topLevelWatch);
    }
    updateTicking();

    // The browser opens where it was last time, as kept beside the frame's scale.
    if (auto* frame = findParentComponentOfClass<family::ScalingEditor>(); frame != nullptr && settingsFile == juce::File())
    {
        auto settings = frame->sharedOptions();
        // Also marks the folder as restored: the condition above holds only while this is empty,
        // so a later change of parent does not move the browser away from where the user is. The
        // destructor writes the folder back through this file without needing the frame.
        settingsFile = settings->getFile();
        browser.navigateTo (family::FileBrowserPanel::rememberedFolder (*settings));
    }
}

VeldrinAudioProcessorEditor::~VeldrinAudioProcessorEditor()
{
    // Stopped first, so that no tick runs while the window is being taken apart.
    stopTimer();
    // The top-level component can outlive this window and must not keep a pointer to the watcher.
    // Removing a listener that was never added does nothing, which covers the window being its own
    // top level.
    if (watchedTopLevel != nullptr)
        watchedTopLevel->removeComponentListener (&topLevelWatch);
    removeMouseListener (this);
    rememberBrowserFolder();
}

// Does nothing if the window never sat inside a ScalingEditor, since settingsFile is then still
// empty.
void VeldrinAudioProcessorEditor::rememberBrowserFolder()
{
    if (settingsFile == juce::File())
        return;
    family::SharedSettings settings (settingsFile);
    family::FileBrowserPanel::rememberFolder (settings, browser.currentFolder());
}

// Gives null for an id the processor does not have, so callers test the result before using it.
juce::RangedAudioParameter* VeldrinAudioProcessorEditor::parameter (const char* id) const
{
    return processor.parameters.getParameter (id);
}

// Gives each arc a pair of parameters, one for the synth and one for the world, and keeps both
// values normalised to 0 to 1. The tables run in parallel with the rim's extents: k = 2 joins
// "cutoff", "cutoffW" and "LIGHT", so an entry has to move in all of them together.
void VeldrinAudioProcessorEditor::addArcs()
{
    static constexpr const char* synthIds[] = { "attack", "pluck", "cutoff", "drive", "release" };
    static constexpr const char* worldIds[] = { "attackW", "pluckW", "cutoffW", "driveW", "releaseW" };
    static constexpr const char* labels[] = { "BLOOM", "PLUCK", "LIGHT", "DRIVE", "LINGER" };

    for (size_t k = 0; k < arcs.size(); ++k)
    {
        auto& arc = arcs[k];
        arc.synthId = synthIds[k];
        arc.worldId = worldIds[k];
        arc.label = labels[k];
        arc.startDeg = veldrin::rim::extents[k].startDeg;
        arc.endDeg = veldrin::rim::extents[k].endDeg;

        if (auto* synth = parameter (arc.synthId))
        {
            // The attachment reports values in the parameter's own units, hence the conversion.
            // The callback holds a reference to the array element, so the arcs must stay where
            // they are as long as their attachments live.
            arc.synthAttachment = std::make_unique<juce::ParameterAttachment> (
                *synth, [&arc, synth] (float v) { arc.synthValue = synth->convertTo0to1 (v); });
            // Without this the arc would show its default until the parameter next changed.
            arc.synthAttachment->sendInitialUpdate();
        }
        if (auto* world = parameter (arc.worldId))
        {
            arc.worldAttachment = std::make_unique<juce::ParameterAttachment> (
                *world, [&arc, world] (float v) { arc.worldValue = world->convertTo0to1 (v); });
            arc.worldAttachment->sendInitialUpdate();
        }
    }

    if (auto* lock = parameter ("lockArcs"))
    {
        // The switch arrives as a float, so anything above one half counts as on.
        lockAttachment = std::make_unique<juce::ParameterAttachment> (*lock, [this] (float v) { arcsLocked = v > 0.5f; });
        lockAttachment->sendInitialUpdate();
    }
}

// The layout depends on the height alone, so widening the window for the browser leaves the other
// controls where they are.
void VeldrinAudioProcessorEditor::resized()
{
    const auto layout = veldrin::EditorLayout::forHeight (getHeight());
    plate = layout.plate;
    worldGlyph.setBounds (layout.worldGlyph);
    spaceGlyph.setBounds (layout.spaceGlyph);
    levelGlyph.setBounds (layout.levelGlyph);
    pulseGlyph.setBounds (layout.pulseGlyph);
    layerGlyph.setBounds (layout.layerGlyph);
    tuneGlyph.setBounds (layout.tuneGlyph);
    harmonyGlyph.setBounds (layout.harmonyGlyph);
    // The three panels share one area, which is why showPanel has to bring the wanted one to the
    // front.
    pulsePanel.setBounds (layout.panels);
    harmonyPanel.setBounds (layout.panels);
    keysPanel.setBounds (layout.panels);
    wavePicker.setBounds (layout.wavePicker);
    worldSlot.setBounds (layout.worldSlot);
    noticeLine.setBounds (veldrin::NoticeLine::boundsUnder (layout.worldSlot));
    browser.setBounds (layout.browser);
    tiltGlyph.setBounds (layout.tiltGlyph);
    keysGlyph.setBounds (layout.keysGlyph);
    // Comes last, once the focused control has its new bounds.
    focusRing.follow (juce::Component::getCurrentlyFocusedComponent());
}

//==============================================================================
void VeldrinAudioProcessorEditor::timerCallback()
{
    tick();
    handToChildren();
    repaintWhatChanged();
}

// Each watch remembers the look last painted and compares it with the current one. A change in the
// rim repaints the whole window; otherwise only the plate and the controls that differ are
// repainted.
void VeldrinAudioProcessorEditor::repaintWhatChanged()
{
    const auto glyphList = glyphs();
    const auto rim = rimLook();
    // When this repaints everything, the other watches merely take note of the current looks.
    // Skipping that would make the next tick repaint the same controls a second time.
    if (rimWatch.repaintIfChanged (*this, rim))
    {
        // All of the window is painted anew: the controls with it.
        for (size_t i = 0; i < glyphList.size(); ++i)
            glyphWatches[i].note (glyphList[i]->look());
        wavePickerWatch.note (wavePicker.look());
        worldSlotWatch.note (worldSlot.look());
        keysGlyphWatch.note (keysGlyph.look());
        tiltGlyphWatch.note (tiltGlyph.look());
        noticeWatch.note (noticeLine.look());
        return;
    }
    // The sand moves on every tick.
    repaint (plateSquare());
    // Watches and glyphs are matched by position, so glyphs() has to return the same order on
    // every tick.
    for (size_t i = 0; i < glyphList.size(); ++i)
        glyphWatches[i].repaintIfChanged (*glyphList[i], glyphList[i]->look());
    wavePickerWatch.repaintIfChanged (wavePicker, wavePicker.look());
    worldSlotWatch.repaintIfChanged (worldSlot, worldSlot.look());
    keysGlyphWatch.repaintIfChanged (keysGlyph, keysGlyph.look());
    tiltGlyphWatch.repaintIfChanged (tiltGlyph, tiltGlyph.look());
    noticeWatch.repaintIfChanged (noticeLine, noticeLine.look());
    // The rhythm pictures turn with the clock.
    if (pulsePanel.isVisible())
        pulsePanel.repaint();
}

// Advances the display by one step. Vibrations and new rings are collected before the simulation
// runs, so they act on the grains in the same tick.
void VeldrinAudioProcessorEditor::tick()
{
    gatherVibrations();
    takeNoteEvents();
    flashPulse();
    showLearntMoves();
    takeNotices();
    sim.tick (vibrations, rng);
    // Covers 12 percent of the remaining distance per tick: going from 0 to 1 it reads 0.12, then
    // about 0.226. It would approach the target ever more slowly, which is why the snap below ends
    // it.
    rimGlow += (rimGlowTarget - rimGlow) * 0.12f;
    // Within a hair of where it goes, it is there: the rim stops being painted again and again
    // for changes far below a level of brightness.
    if (std::abs (rimGlowTarget - rimGlow) < 1.0f / 1024.0f)
        rimGlow = rimGlowTarget;
}

// Copies each slot's note and level into fixed arrays, from which the simulation's static helper
// fills the list that tick passes on.
void VeldrinAudioProcessorEditor::gatherVibrations()
{
    for (int slot = 0; slot < VeldrinAudioProcessor::numDisplaySlots; ++slot)
    {
        slotNotes[(size_t) slot] = processor.getVoiceNote (slot);
        slotLevels[(size_t) slot] = processor.getVoiceLevel (slot);
    }
    veldrin::Sim::gatherVibrations (slotNotes.data(), slotLevels.data(), VeldrinAudioProcessor::numDisplaySlots, vibrations);
}

void VeldrinAudioProcessorEditor::takeNoteEvents()
{
    // Read once, so events written during the loop wait for the next tick.
    const int written = processor.getNoteRingWrite();
    // Only the newest ring's worth of events can still be read; a count that went backwards
    // (never expected) restarts from where the writer is.
    if (written - noteRingRead > VeldrinAudioProcessor::noteRingSize || written < noteRingRead)
        noteRingRead = written < noteRingRead ? written : written - VeldrinAudioProcessor::noteRingSize;
    // The position is a running count, not an index wrapped to the ring. With 100 read and 105
    // written, entries 100 to 104 become rings.
    while (noteRingRead < written)
        sim.addRing (processor.getNoteRingEntry (noteRingRead++));
}

// Several notes starting between two ticks give one flash and one step, sized by the velocity of
// the latest.
void VeldrinAudioProcessorEditor::flashPulse()
{
    const int starts = processor.getNoteStarts();
    if (starts == seenNoteStarts)
        return;
    pulseGlyph.flash = 1.0f;
    pulseGlyph.flashScale = veldrin::handOver::pulseFlashScale (processor.getLastNoteVelocity());
    ++pulseGlyph.step;
    seenNoteStarts = starts;
}

// Briefly shows the value of each learn target whose move count has changed. Many moves within one
// tick show it once.
void VeldrinAudioProcessorEditor::showLearntMoves()
{
    for (int t = 0; t < VeldrinAudioProcessor::numLearnTargets; ++t)
    {
        const int moves = processor.getLearntMoves (t);
        if (moves == seenLearnMoves[(size_t) t])
            continue;
        seenLearnMoves[(size_t) t] = moves;
        showValueBriefly (VeldrinAudioProcessor::learnId (t));
    }
}

void VeldrinAudioProcessorEditor::takeNotices()
{
    const auto now = juce::Time::getMillisecondCounter();
    const auto notice = processor.getSoundNotice();
    const int auditions = processor.getAuditionCount();
    const auto soundName = processor.getSoundName();
    // A new notice is tested first, so one that arrives together with a change of sound is shown
    // rather than dismissed at once.
    if (notice.serial != seenNoticeSerial)
        noticeLine.show (notice.text, now);
    else if (auditions != seenAuditions || soundName != seenSoundName)
        noticeLine.dismiss();   // the next sound heard or taken ends it
    else
        noticeLine.tick (now);
    // Updated whichever branch ran, so each change is acted on in one tick only.
    seenNoticeSerial = notice.serial;
    seenAuditions = auditions;
    seenSoundName = soundName;

    // Checked on every tick, so the removed sound is let go once it can no longer be brought back.
    if (! removedSound.isOffered (processor, now))
        removedSound.forget();
}

void VeldrinAudioProcessorEditor::takeOutSound()
{
    // Must come before the switch to the built-in sound, while the processor still has the sound
    // to be kept.
    removedSound.keep (processor, juce::Time::getMillisecondCounter());
    processor.useBuiltInSound();
}

void VeldrinAudioProcessorEditor::bringBackSound()
{
    removedSound.bringBack (processor, juce::Time::getMillisecondCounter());
}

// Handles plain Escape only; with a modifier held the comparison fails. One press can both cancel
// an armed learn and close the browser. If there was neither, it returns false and the key travels
// on.
bool VeldrinAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress (juce::KeyPress::escapeKey))
        return false;
    bool used = false;
    if (processor.getArmedLearnTarget() >= 0)
    {
        processor.cancelLearn();
        used = true;
    }
    if (browserOpen)
    {
        closeBrowser();
        used = true;
    }
    return used;
}

// Finds whatever displays the parameter, be it a glyph's main or second value, the tilt or an arc,
// and shows its readout for a moment. An id that matches nothing has no effect.
void VeldrinAudioProcessorEditor::showValueBriefly (const juce::String& id)
{
    for (auto* glyph : glyphs())
    {
        auto* second = glyph->getSecondParameter();
        if (glyph->getMainParameter().getParameterID() == id || (second != nullptr && second->getParameterID() == id))
            glyph->showValueBriefly();
    }
    if (tiltGlyph.getParameter().getParameterID() == id)
        tiltGlyph.showValueBriefly();

    for (auto& arc : arcs)
    {
        // The id is a juce::String, so this compares text and not pointers.
        const bool isWorld = id == arc.worldId;
        if (id != arc.synthId && ! isWorld)
            continue;
        const auto* param = parameter (isWorld ? arc.worldId : arc.synthId);
        if (param == nullptr)
            continue;
        // Arc values are stored as 0 to 1 and are turned back into the parameter's units for the
        // text. The two parameters of an arc share one readout, so the world's value is prefixed
        // to tell them apart.
        const auto value = describe (arc, param->convertFrom0to1 (isWorld ? arc.worldValue : arc.synthValue));
        arc.readout = isWorld ? "WORLD  " + value : value;
        arc.brief.show();
    }
}

//==============================================================================
void VeldrinAudioProcessorEditor::showPanel (juce::Component& panel)
{
    panel.setVisible (true);
    // Passing true also gives the panel the keyboard focus.
    panel.toFront (true);
}

// Leaves out the browser, whose state is kept in browserOpen.
bool VeldrinAudioProcessorEditor::anyPanelVisible() const
{
    return pulsePanel.isVisible() || harmonyPanel.isVisible() || keysPanel.isVisible();
}

void VeldrinAudioProcessorEditor::toggleBrowser()
{
    if (browserOpen)
    {
        closeBrowser();
        return;
    }
    browserOpen = true;
    browser.setVisible (true);
    setContentWidth (veldrin::EditorLayout::widthWithBrowser);
    // Asked for last, because a component can take the keyboard focus only while it is showing.
    browser.focusTree();
}

void VeldrinAudioProcessorEditor::closeBrowser()
{
    // Has to be read before the browser is hidden, since hiding it takes the focus away and the
    // answer would then be false.
    const bool browserHadFocus = browser.hasKeyboardFocus (true);
    browserOpen = false;
    browser.setVisible (false);
    setContentWidth (veldrin::EditorLayout::designWidth);
    // Back to the window itself, not its first control, so keys such as Space reach the host.
    if (browserHadFocus && isShowing())
        grabKeyboardFocus();
}

// Inside a ScalingEditor the frame is asked for the new content size; standing alone, the window
// resizes itself and keeps its position. The height stays at the design height both ways.
void VeldrinAudioProcessorEditor::setContentWidth (int width)
{
    if (auto* frame = findParentComponentOfClass<family::ScalingEditor>())
        frame->setContentSize (width, veldrin::EditorLayout::designHeight);
    else
        setBounds (getX(), getY(), width, veldrin::EditorLayout::designHeight);
}

//==============================================================================
bool VeldrinAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray&) { return true; }

void VeldrinAudioProcessorEditor::fileDragEnter (const juce::StringArray&, int, int) { dragOver = true; }

void VeldrinAudioProcessorEditor::fileDragExit (const juce::StringArray&) { dragOver = false; }

// Only the first file counts. Anything that is not an absolute path is ignored, as juce::File
// expects one.
void VeldrinAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    dragOver = false;
    if (! files.isEmpty() && juce::File::isAbsolutePath (files[0]))
        processor.loadSoundFile (juce::File (files[0]));
}

// This is the only filter on internal drags: itemDropped ignores the details and asks the browser
// for its selection.
bool VeldrinAudioProcessorEditor::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString() == "rootfile";
}

void VeldrinAudioProcessorEditor::itemDragEnter (const SourceDetails&) { dragOver = true; }

void VeldrinAudioProcessorEditor::itemDragExit (const SourceDetails&) { dragOver = false; }

// Returns an empty File when nothing is selected, when the selection is a folder and when the file
// no longer exists. itemDropped tests for that and loads nothing.
juce::File VeldrinAudioProcessorEditor::droppableFile (const juce::File& selected)
{
    if (selected.getFullPathName().isEmpty() || ! selected.existsAsFile())
        return {};
    return selected;
}

void VeldrinAudioProcessorEditor::itemDropped (const SourceDetails&)
{
    dragOver = false;
    const auto file = droppableFile (browser.firstSelectedFile());
    if (file != juce::File())
        processor.loadSoundFile (file);
}

// Keeps the dragged image visible while it is over the window.
bool VeldrinAudioProcessorEditor::shouldDrawDragImageWhenOver() { return true; }
