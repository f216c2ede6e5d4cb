#pragma once

#include "family/BrowserLook.h"
#include "family/SharedSettings.h"
#include "family/FolderScan.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace family
{

/** A dark 250-pixel column for finding sound files: a title and close cross, six quick places,
    a line up to the parent folder, the current folder's tree filtered to sound files, and a hint.

    A click or an arrow key auditions a file through `onPreview`; a double-click or Return on a
    file hands it to `onChoose` (the panel stays open), on a folder opens it. Rows dragged out of
    the tree carry the description "rootfile". Folders are scanned on a background thread,
    "Browser files", which the panel never waits for when it goes (see `FolderScan`). */
class FileBrowserPanel : public juce::Component,
                         public juce::FileBrowserListener,
                         public juce::KeyListener,
                         private juce::ChangeListener,
                         private juce::AsyncUpdater
{
public:
    /** The sound files the browser shows. */
    static constexpr const char* soundFilePattern = "*.wav;*.aif;*.aiff;*.mp3;*.m4a;*.flac;*.ogg;*.opus;*.caf";

    /** Starts scanning in the user's home folder (or `startFolder`, when it is an existing folder).
        `filter` replaces the sound-file filter (tests); it runs on the scanning thread. */
    FileBrowserPanel (const juce::String& title, const juce::String& hint,
                      const juce::File& startFolder = {},
                      std::unique_ptr<juce::FileFilter> filter = nullptr);
    ~FileBrowserPanel() override;

    std::function<void (const juce::File&)> onPreview;   ///< audition a file
    std::function<void (const juce::File&)> onChoose;    ///< bring a file in
    std::function<void()> onClose;                       ///< the close cross was pressed

    /** The millisecond clock behind the audition guard; replaceable so the guard can be tested
        without waiting. */
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    //==============================================================================
    /** The tree's first selected file, or an empty File. It may be a folder or gone from disk:
        callers taking it as a sound check `existsAsFile()`. */
    juce::File firstSelectedFile() const;

    /** Gives keyboard focus to the file tree, so the arrow keys move through the files. */
    void focusTree();

    /** Shows an existing folder (and rescans it). Returns false, changing nothing, for anything
        else. */
    bool navigateTo (const juce::File& folder);
    /** Reads the folder shown again, as it is on disk now, keeping the selected file (without
        auditioning it again) and the scroll position. Done each time the panel is shown, and
        when the folder changes on disk while it is. */
    void rescan();
    /** How many times the folder was read again because it changed on disk. */
    int getRescansForChanges() const noexcept { return rescansForChanges; }
    /** Whether a quick place is offered: only places that exist are. */
    bool offersPlace (int index) const noexcept { return placeShown[(size_t) index]; }

    juce::File currentFolder() const                      { return list().getDirectory(); }
    bool isStillLoading() const                           { return list().isStillLoading(); }
    const juce::DirectoryContentsList& contents() const   { return list(); }
    juce::FileTreeComponent& fileTree()                   { return *tree; }

    /** Return on a file brings it in (as a double-click does); on a folder opens it. */
    bool chooseSelected();
    /** The tree's keys: Return chooses the selected row; every other key goes on. */
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    using juce::Component::keyPressed;

    //==============================================================================
    /** The folder the browser showed last, as kept in the family's settings file beside the
        window's scale; the home folder when none is kept or it no longer exists. */
    static juce::File rememberedFolder (const SharedSettings& settings);
    /** Keeps the folder for the next browser, and saves the settings. */
    static void rememberFolder (SharedSettings& settings, const juce::File& folder);
    static constexpr const char* folderKey = "browserFolder";

    //==============================================================================
    /** The quick places, in the order of their boxes. */
    enum class Place { home, desktop, downloads, music, documents, drives };
    static constexpr int numPlaces = 6;

    static juce::String placeLabel (Place);
    /** Where a quick place leads; may not exist. */
    static juce::File placeFolder (Place);
    /** The platform's folder of mounted drives (family::mountedDrivesFolder). */
    static juce::File drivesFolder();

    /** What a press at a point of a panel this wide hits. */
    struct Hit
    {
        enum class Kind { nothing, close, up, place };
        Kind kind = Kind::nothing;
        Place place = Place::home;   ///< meaningful when kind is place
    };
    static Hit hitAt (juce::Point<float> position, int width);

    static juce::Rectangle<float> closeBox (int width);
    static juce::Rectangle<float> upLineBox (int width);
    static juce::Rectangle<float> placeBox (Place);
    static juce::Rectangle<int> treeBounds (int width, int height);

    /** "↑  " and the folder's name ("/" for a root). */
    static juce::String upLineText (const juce::File& folder);

    /** Guard against the click of a row auditioning the file its own selection change has just
        auditioned: true when the same path (ignoring case) was auditioned less than 120 ms ago. */
    static bool isEchoOfLastPreview (const juce::String& path, juce::uint32 now,
                                     const juce::String& lastPath, juce::uint32 lastTime);
    static constexpr juce::uint32 echoGuardMs = 120;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    void visibilityChanged() override;

    void selectionChanged() override;
    void fileClicked (const juce::File&, const juce::MouseEvent&) override;
    void fileDoubleClicked (const juce::File&) override;
    void browserRootChanged (const juce::File&) override {}

private:
    void preview (const juce::File&);
    void updatePlaces();
    void watchCurrentFolder();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override;
    juce::DirectoryContentsList& list() const             { return scan->getList(); }

    juce::String title;
    juce::String hint;
    BrowserLook look;
    std::unique_ptr<FolderScan> scan;
    std::unique_ptr<juce::FileTreeComponent> tree;
    juce::Point<float> mouse { -100.0f, -100.0f };
    juce::String lastPreviewed;
    juce::uint32 lastPreviewTime = 0;
    std::array<bool, 6> placeShown {};
    /** A rescan's selection and scroll position, put back once the folder is read. */
    juce::File keptSelection;
    int keptScroll = 0;
    bool restoreAfterScan = false, restoringSelection = false;
    int rescansForChanges = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileBrowserPanel)
};

} // namespace family
