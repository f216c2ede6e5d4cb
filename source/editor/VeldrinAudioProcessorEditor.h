#pragma once

#include "editor/EditorLayout.h"
#include "editor/HelpCardWindow.h"
#include "editor/NoticeLine.h"
#include "editor/RemovedSound.h"
#include "sand/SandPainter.h"
#include "editor/TooltipLook.h"
#include "editor/WavePicker.h"
#include "editor/WorldSlot.h"
#include "family/FileBrowserPanel.h"
#include "plugin/VeldrinAudioProcessor.h"
#include "ui/Glyph.h"
#include "ui/HarmonyPanel.h"
#include "ui/KeysGlyph.h"
#include "ui/FocusRing.h"
#include "ui/KeysPanel.h"
#include "ui/Look.h"
#include "ui/PointerHabits.h"
#include "ui/PulsePanel.h"
#include "sand/Sim.h"
#include "ui/TiltGlyph.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

/** The window's content: the plate with its sand, the rim arcs, the controls around them, the
    world slot, the pop-over panels and the world browser, drawn at 760 x 520 (1010 wide while the
    browser is open) and scaled as a whole by the frame that holds it. */
class VeldrinAudioProcessorEditor : public juce::Component,
                                    public juce::FileDragAndDropTarget,
                                    public juce::DragAndDropContainer,
                                    public juce::DragAndDropTarget,
                                    public juce::Timer
{
public:
    /** One rim control: a synth parameter and its world twin on one arc. */
    struct Arc
    {
        const char* synthId = "";
        const char* label = "";
        float startDeg = 0.0f, endDeg = 0.0f;
        const char* worldId = "";
        std::unique_ptr<juce::ParameterAttachment> synthAttachment, worldAttachment;
        float synthValue = 0.5f, worldValue = 0.5f;
        int side = 0;
        float startSynth = 0.5f, startWorld = 0.5f;
        juce::String readout;
        /** The readout stays up for a moment after a reset or a learnt controller's move. */
        veldrin::BriefReadout brief;
    };

    /** The wave choice under the plate. */
    using WavePicker = veldrin::WavePicker;

    static constexpr int tickMilliseconds = 25;

    explicit VeldrinAudioProcessorEditor (VeldrinAudioProcessor&);
    ~VeldrinAudioProcessorEditor() override;

    // Pointer handling on the rim (the editor also hears every child's mouse events).
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Escape cancels a waiting MIDI-learn and closes the browser (the panels close themselves). */
    bool keyPressed (const juce::KeyPress&) override;

    // Sound files dropped from outside, and rows dragged from the world browser.
    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray&, int, int) override;
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragExit (const juce::StringArray&) override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    bool shouldDrawDragImageWhenOver() override;

    /** One animation step (sand, rings, pulse flash, glow), then a repaint of what it changed:
        the plate every time, a control only when its look changed, all of the window when the
        rim's look (arcs, title, lock, banner) changed. */
    void timerCallback() override;
    /** Starts the ticks once the window is on screen (see the constructor), and stops them while
        it is hidden or minimised. */
    void parentHierarchyChanged() override;
    void visibilityChanged() override;

    /** Everything the window's own painting outside the plate is drawn from now: the arcs, their
        pills, the title's glow, the lock, the learn banner and the drop veil. */
    veldrin::Look rimLook() const;

    /** The arc under a point in editor coordinates, or -1. */
    int arcAt (juce::Point<float> p) const;
    /** Where arc k's pill is drawn. */
    juce::Rectangle<float> pillRect (int k) const;
    /** Both of an arc's values back to their defaults. */
    void resetArc (Arc&);
    /** An arc value (real, not normalised) with its unit. */
    juce::String describe (const Arc&, float value) const;
    /** The MIDI-learn menu for these parameters; its choice arrives after it closes. */
    void midiMenu (std::vector<juce::String> ids);
    /** Applies a choice of the MIDI-learn menu built for these parameters. */
    static void applyMenuChoice (VeldrinAudioProcessor&, const std::vector<juce::String>& ids, int result);
    /** The MIDI-learn menu for those of these parameters that a controller can be bound to; no
        menu when there are none (a control that stands for no learnable parameter). */
    void learnMenu (const std::vector<juce::String>& ids);
    /** The IDs among these that are learn targets, in their order. */
    static std::vector<juce::String> learnableOf (const std::vector<juce::String>& ids);
    /** The menu the MIDI-learn choice is made from (built, not shown). */
    juce::PopupMenu buildMidiMenu (const std::vector<juce::String>& ids) const;
    /** Shows a menu and later hands its result to the callback; by default asynchronously at the
        pointer (replaceable where no screen exists). */
    std::function<void (const juce::PopupMenu&, std::function<void (int)>)> showMenu;

    /** Shows for a moment the value of the control that plays this parameter (a learnt
        controller moved it). */
    void showValueBriefly (const juce::String& parameterId);
    /** The text an arc's pill shows now: its value while dragged or for a moment after a
        change made without dragging, else its name. */
    juce::String pillText (int k) const;
    /** The pill of arc k is drawn (hovered, dragged, or showing a value for a moment). */
    bool showsPill (int k) const;
    /** The help card for a point of the window that no control covers: an arc's (what its
        halves do, the lock) or the lock's, with the marks its card must leave visible. */
    veldrin::HelpCardWindow::Help helpAt (juce::Point<float> p) const;

    /** Opens or closes the world browser, widening or narrowing the window. */
    void toggleBrowser();
    void closeBrowser();

    /** Takes the user's sound out of the world (back to the drone), keeping it for a few seconds
        so that the world slot can offer it back. */
    void takeOutSound();
    /** Brings back the sound just taken out, while the slot offers it. */
    void bringBackSound();

    /** The file a browser row dragged onto the window brings in, or none. */
    static juce::File droppableFile (const juce::File& selected);
    /** The name of a learn target's parameter, as the banner and the menu show it. */
    juce::String parameterName (const juce::String& id) const;
    /** Text of the MIDI-learn banner, empty while nothing is armed. */
    juce::String learnBanner() const;

    // Values the tests and the benchmark read.
    const veldrin::Sim& getSim() const noexcept { return sim; }
    float getRimGlow() const noexcept { return rimGlow; }
    bool isBrowserOpen() const noexcept { return browserOpen; }
    bool isDragOver() const noexcept { return dragOver; }
    int getHoverArc() const noexcept { return hoverArc; }
    int getDragArc() const noexcept { return dragArc; }
    const std::array<Arc, 5>& getArcs() const noexcept { return arcs; }
    juce::Rectangle<float> getPlate() const noexcept { return plate; }
    /** The whole-pixel square around the plate that its picture covers, repainted every tick. */
    juce::Rectangle<int> plateSquare() const noexcept { return plate.expanded (4.0f).getSmallestIntegerContainer(); }
    const juce::TooltipWindow& getTooltipWindow() const noexcept { return tooltipWindow; }
    veldrin::HelpCardWindow& getHelpCards() noexcept { return tooltipWindow; }
    const veldrin::FocusRing& getFocusRing() const noexcept { return focusRing; }
    family::FileBrowserPanel& getBrowser() noexcept { return browser; }
    const veldrin::WorldSlot& getWorldSlot() const noexcept { return worldSlot; }
    const veldrin::NoticeLine& getNoticeLine() const noexcept { return noticeLine; }
    /** Draws the pulse panel's moving rhythms at this moment (milliseconds) instead of the clock's,
        so a picture of the window comes out the same on every run. */
    void stopTheRhythmsAt (double milliseconds) noexcept { rhythmsStoppedAt = milliseconds; }

private:
    void addArcs();
    void wireChildren();
    void tick();
    void catchUpWithProcessor();
    void repaintWhatChanged();
    void updateTicking();
    bool pointerNearLock() const;
    void gatherVibrations();
    void takeNoteEvents();
    void flashPulse();
    void showLearntMoves();
    void takeNotices();
    void startArcDrag (Arc&, juce::Point<float> p, bool fine);
    bool pressBeganOnPanel (const juce::MouseEvent&) const;
    void rememberBrowserFolder();
    void handToChildren();
    void showPanel (juce::Component&);
    bool anyPanelVisible() const;
    void setContentWidth (int width);

    void paintPlate (juce::Graphics&) const;
    void paintPlateAndSand (juce::Graphics&);
    void paintTitle (juce::Graphics&) const;
    void paintLearnBanner (juce::Graphics&) const;
    void paintArcs (juce::Graphics&) const;
    void paintArc (juce::Graphics&, int k) const;
    void paintPills (juce::Graphics&) const;
    void paintPill (juce::Graphics&, int k) const;
    void paintLock (juce::Graphics&) const;
    void paintDropVeil (juce::Graphics&) const;

    juce::Point<float> plateCentre() const noexcept { return plate.getCentre(); }
    juce::RangedAudioParameter* parameter (const char* id) const;
    std::array<veldrin::Glyph*, 7> glyphs() noexcept
    {
        return { &worldGlyph, &spaceGlyph, &levelGlyph, &pulseGlyph, &layerGlyph, &tuneGlyph, &harmonyGlyph };
    }

    std::array<Arc, 5> arcs;
    std::unique_ptr<juce::ParameterAttachment> lockAttachment;
    bool arcsLocked = true;
    int dragArc = -1;
    int hoverArc = -1;
    juce::Time lastPressTime;
    juce::Point<int> lastPressPos;
    juce::Point<float> lastMouse { -100.0f, -100.0f };
    /** A press that began on a panel (and so may have closed it): its drag and release are the
        panel's too, never the controls' beneath. */
    bool consumingPress = false;
    veldrin::FineDrag arcDrag;

    VeldrinAudioProcessor& processor;

    WavePicker wavePicker { processor.parameters };
    veldrin::Glyph worldGlyph { processor.parameters, veldrin::Glyph::Kind::World };
    veldrin::Glyph spaceGlyph { processor.parameters, veldrin::Glyph::Kind::Space };
    veldrin::Glyph levelGlyph { processor.parameters, veldrin::Glyph::Kind::Level };
    veldrin::Glyph pulseGlyph { processor.parameters, veldrin::Glyph::Kind::Pulse };
    veldrin::Glyph layerGlyph { processor.parameters, veldrin::Glyph::Kind::Layer };
    veldrin::Glyph tuneGlyph { processor.parameters, veldrin::Glyph::Kind::Tune };
    veldrin::Glyph harmonyGlyph { processor.parameters, veldrin::Glyph::Kind::Harmony };
    veldrin::PulsePanel pulsePanel { processor.parameters };
    std::optional<double> rhythmsStoppedAt;
    veldrin::HarmonyPanel harmonyPanel { processor.parameters };
    veldrin::KeysGlyph keysGlyph { processor.parameters };
    veldrin::TiltGlyph tiltGlyph { processor.parameters };
    veldrin::WorldSlot worldSlot;
    family::FileBrowserPanel browser { "WORLD", "click, or use the arrow keys, to hear a sound  -  double-click to bring it in as the world" };
    bool browserOpen = false;
    veldrin::KeysPanel keysPanel { processor.parameters };
    /** Why a sound was not taken, under the world slot. */
    veldrin::NoticeLine noticeLine;
    int seenNoticeSerial = 0;   // a notice from before the window opened is shown once it opens
    int seenAuditions = 0;
    juce::String seenSoundName;
    veldrin::RemovedSound removedSound;

    veldrin::Sim sim;
    veldrin::MersenneTwister rng { 1 };
    // Counts already shown; a window opened during a session starts at the processor's.
    int noteRingRead = 0;
    int seenNoteStarts = 0;
    std::array<int, VeldrinAudioProcessor::numLearnTargets> seenLearnMoves {};
    float rimGlow = 0.0f;
    float rimGlowTarget = 0.0f;
    veldrin::LookWatch rimWatch, wavePickerWatch, worldSlotWatch, keysGlyphWatch, tiltGlyphWatch, noticeWatch;
    std::array<veldrin::LookWatch, 7> glyphWatches;

    /** Hears the window's top-level component being minimised or restored, which only it is told. */
    struct TopLevelWatch : juce::ComponentListener
    {
        explicit TopLevelWatch (VeldrinAudioProcessorEditor& e) : editor (e) {}
        void componentVisibilityChanged (juce::Component&) override { editor.updateTicking(); }
        VeldrinAudioProcessorEditor& editor;
    };
    TopLevelWatch topLevelWatch { *this };
    juce::Component::SafePointer<juce::Component> watchedTopLevel;
    bool dragOver = false;
    juce::Rectangle<float> plate;
    /** Device pixels per design pixel at the last paint: small text grows to stay readable. */
    float paintScale = 1.0f;

    // Per-tick working storage, sized once.
    std::array<int, VeldrinAudioProcessor::numDisplaySlots> slotNotes {};
    std::array<float, VeldrinAudioProcessor::numDisplaySlots> slotLevels {};
    std::vector<veldrin::Vibration> vibrations;
    veldrin::SandPainter sandPainter;

    /** The family settings file of the frame this editor sits in, where the browser's folder is
        kept; none outside a frame. */
    juce::File settingsFile;
    veldrin::TooltipLook tooltipLook;
    veldrin::HelpCardWindow tooltipWindow { *this, tooltipLook, veldrin::TooltipLook::delayMilliseconds };
    veldrin::FocusRing focusRing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeldrinAudioProcessorEditor)
};
