/*
 * Shows one folder as a tree, with shortcuts above it and a hint below, and reports sounds to
 * audition or choose through callbacks. Navigation sets the scan's folder, the scan's list feeds
 * the tree, and tree events come back as previews, choices or further navigation. A rescan of the
 * same folder saves selection and scroll first, and an asynchronous update puts them back once
 * loading has ended. The folder is watched for changes only while the panel is visible. Painting
 * and hit testing share the same static box functions, so what is drawn and what is clicked agree.
 */
#include "family/FileBrowserPanel.h"

#include "family/TextDrawing.h"
#include "family/TextFit.h"
#include "family/UserFolders.h"

namespace family
{

namespace
{
    juce::Colour white (int alpha) { return juce::Colours::white.withAlpha ((juce::uint8) alpha); }

    // Wildcards follow the file system's case rule; recorders and samplers often write ".WAV".
    juce::String caseBlindPattern (const juce::String& pattern)
    {
        // The semicolon separates patterns: "*.wav;*.aif" becomes "*.wav;*.aif;*.WAV;*.AIF".
        return pattern + ";" + pattern.toUpperCase();
    }

    // Painting, hit testing and the folder checks all loop over this list, so a new place has to
    // be added here as well as to the enum.
    constexpr std::array<FileBrowserPanel::Place, FileBrowserPanel::numPlaces> allPlaces {
        FileBrowserPanel::Place::home,  FileBrowserPanel::Place::desktop,   FileBrowserPanel::Place::downloads,
        FileBrowserPanel::Place::music, FileBrowserPanel::Place::documents, FileBrowserPanel::Place::drives
    };
}

FileBrowserPanel::FileBrowserPanel (const juce::String& titleText, const juce::String& hintText,
                                    const juce::File& startFolder, std::unique_ptr<juce::FileFilter> filter)
    : title (titleText),
      hint (hintText)
{
    // A null filter selects the default for sound files, while folders of every name pass through
    // the "*" pattern.
    if (filter == nullptr)
        filter = std::make_unique<juce::WildcardFileFilter> (caseBlindPattern (soundFilePattern), "*",
                                                             juce::String ("sounds (") + soundFilePattern + ")");
    // The tree is built on the list the scan owns, so the scan has to exist first and must live at
    // least as long as the tree.
    scan = std::make_unique<FolderScan> (std::move (filter));
    tree = std::make_unique<juce::FileTreeComponent> (scan->getList());

    tree->setLookAndFeel (&look);
    tree->setDragAndDropDescription ("rootfile");
    tree->setItemHeight (22);
    tree->setIndentSize (14);
    // The look paints its own rounded highlight for a selected row, so the tree's colour for it is
    // made invisible.
    tree->setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, juce::Colours::transparentBlack);
    tree->addListener (this);
    tree->addKeyListener (this);
    addAndMakeVisible (*tree);

    list().addChangeListener (this);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // A new component is not visible yet, so this fills the list without starting a watch;
    // `visibilityChanged` starts it when the panel is shown.
    navigateTo (startFolder.isDirectory() ? startFolder : home);
    updatePlaces();
}

FileBrowserPanel::~FileBrowserPanel()
{
    // Everything that could call back into the panel is detached before the scan and the tree are
    // handed over, because both may outlive it.
    cancelPendingUpdate();
    list().removeChangeListener (this);
    scan->watch ({}, {});
    tree->removeListener (this);
    tree->removeKeyListener (this);
    // `look` is a member of the panel, so the tree must let go of it before being passed on.
    tree->setLookAndFeel (nullptr);
    removeChildComponent (tree.get());
    // The window closes at once, whatever the disk is doing.
    FolderScan::retire (std::move (scan), std::move (tree));
}

//==============================================================================
juce::File FileBrowserPanel::firstSelectedFile() const
{
    return tree->getSelectedFile (0);
}

void FileBrowserPanel::focusTree()
{
    tree->grabKeyboardFocus();
}

bool FileBrowserPanel::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Return is consumed only when something was chosen; other keys return false and go on to the
    // tree, which uses them to move through the rows.
    return key.isKeyCode (juce::KeyPress::returnKey) && chooseSelected();
}

bool FileBrowserPanel::chooseSelected()
{
    const auto file = firstSelectedFile();
    // Nothing selected gives an empty path, and a listed file may have been deleted since the
    // scan; both leave the key unconsumed.
    if (file.getFullPathName().isEmpty() || ! file.exists())
        return false;
    fileDoubleClicked (file);
    return true;
}

juce::File FileBrowserPanel::rememberedFolder (const SharedSettings& settings)
{
    // The path is tested for being absolute before a juce::File is made from it, as that class
    // expects full paths. An empty setting, or a folder that is gone or on an unmounted drive,
    // falls back to the home folder.
    const auto path = settings.getValue (folderKey);
    if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
        return juce::File (path);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void FileBrowserPanel::rememberFolder (SharedSettings& settings, const juce::File& folder)
{
    // An empty folder leaves the previously remembered one in place.
    if (folder.getFullPathName().isEmpty())
        return;
    settings.setValue (folderKey, folder.getFullPathName());
    settings.saveIfNeeded();
}

bool FileBrowserPanel::navigateTo (const juce::File& folder)
{
    // On failure the current folder, its rows and its watch stay as they were.
    if (! folder.isDirectory())
        return false;

    // A new folder starts its own scan; the same folder is scanned again to pick up changes.
    if (folder != list().getDirectory())
    {
        // A restore still pending belongs to the previous folder; left set, it would apply that
        // folder's scroll position to the new one.
        restoreAfterScan = false;
        list().setDirectory (folder, true, true);
        tree->scrollToTop();
        watchCurrentFolder();
    }
    else
    {
        rescan();
    }

    repaint();
    return true;
}

void FileBrowserPanel::rescan()
{
    // Both values are read before the refresh, which rebuilds the rows and would lose them.
    // `handleAsyncUpdate` puts them back.
    keptSelection = firstSelectedFile();
    keptScroll = tree->getViewport() != nullptr ? tree->getViewport()->getViewPositionY() : 0;
    restoreAfterScan = true;
    list().refresh();
    watchCurrentFolder();
}

void FileBrowserPanel::watchCurrentFolder()
{
    if (! isVisible())
    {
        scan->watch ({}, {});
        return;
    }
    juce::Component::SafePointer<FileBrowserPanel> panel (this);
    const auto folder = list().getDirectory();
    // The callback may arrive after the panel is gone, hidden or showing another folder. The safe
    // pointer covers the first case, and the captured folder the last: a change reported for
    // folder A is ignored once B is shown.
    scan->watch (folder, [panel, folder]
    {
        if (panel != nullptr && panel->isVisible() && panel->currentFolder() == folder)
        {
            // Counts only rescans caused by the watch, not those from navigation or from showing
            // the panel.
            ++panel->rescansForChanges;
            panel->rescan();
        }
    });
}

void FileBrowserPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // After the tree has rebuilt its rows from the finished list.
    if (restoreAfterScan && ! list().isStillLoading())
        triggerAsyncUpdate();
}

void FileBrowserPanel::handleAsyncUpdate()
{
    // Checked again because things can change between the trigger and this call: navigation may
    // have cleared the flag, or a new scan may have begun. In the second case the flag stays set,
    // and the change message at that scan's end triggers another update.
    if (! restoreAfterScan || list().isStillLoading())
        return;
    restoreAfterScan = false;
    // Only a direct child of the shown folder is selected again. A selection inside an opened
    // subfolder, or a file since deleted, is dropped, but the scroll position below is still
    // restored.
    if (keptSelection.getParentDirectory() == list().getDirectory() && keptSelection.exists())
    {
        // The row is the same file it was: it is not auditioned again. (Found among the rows
        // themselves: the tree's own search starts from the folder it was made with.)
        if (auto* rows = tree->getRootItem())
            for (int i = 0; i < rows->getNumSubItems(); ++i)
                if (auto* row = rows->getSubItem (i); row != nullptr && row->getUniqueName() == keptSelection.getFullPathName())
                {
                    // Selecting the row calls `selectionChanged`, which returns early while this
                    // flag is set. The flag goes back to its old value at the end of the scope.
                    const juce::ScopedValueSetter<bool> quiet (restoringSelection, true);
                    row->setSelected (true, true);
                    break;
                }
    }
    // Only the vertical offset was saved, so the horizontal one is passed back unchanged.
    if (auto* viewport = tree->getViewport())
        viewport->setViewPosition (viewport->getViewPositionX(), keptScroll);
}

void FileBrowserPanel::visibilityChanged()
{
    // Shown again, it shows the folder as it is now, and keeps doing so while it is shown.
    if (isVisible())
    {
        updatePlaces();
        rescan();
    }
    else
    {
        scan->watch ({}, {});
    }
}

void FileBrowserPanel::updatePlaces()
{
    // The results are kept so that painting, which runs on every mouse move, does not query the
    // disk. The enum value is the index, here and in `paint`.
    for (auto place : allPlaces)
        placeShown[(size_t) place] = placeFolder (place).isDirectory();
    repaint();
}

//==============================================================================
juce::String FileBrowserPanel::placeLabel (Place place)
{
    switch (place)
    {
        case Place::home:      return "HOME";
        case Place::desktop:   return "DESKTOP";
        case Place::downloads: return "DOWNLOADS";
        case Place::music:     return "MUSIC";
        case Place::documents: return "DOCUMENTS";
        case Place::drives:    return "DRIVES";
    }
    return {};
}

juce::File FileBrowserPanel::placeFolder (Place place)
{
    using F = juce::File;
    switch (place)
    {
        case Place::home:      return F::getSpecialLocation (F::userHomeDirectory);
        case Place::desktop:   return F::getSpecialLocation (F::userDesktopDirectory);
        case Place::downloads: return F::getSpecialLocation (F::userHomeDirectory).getChildFile ("Downloads");
        case Place::music:     return F::getSpecialLocation (F::userMusicDirectory);
        case Place::documents: return F::getSpecialLocation (F::userDocumentsDirectory);
        case Place::drives:    return drivesFolder();
    }
    return {};
}

juce::File FileBrowserPanel::drivesFolder()
{
    return mountedDrivesFolder();
}

juce::Rectangle<float> FileBrowserPanel::closeBox (int width)
{
    // For a width of 260 the box spans x 226 to 250 and y 8 to 32, centred on (238, 20), the point
    // at which `paint` draws the cross.
    return { (float) width - 34.0f, 8.0f, 24.0f, 24.0f };
}

juce::Rectangle<float> FileBrowserPanel::upLineBox (int width)
{
    return { 14.0f, 78.0f, (float) width - 28.0f, 18.0f };
}

juce::Rectangle<float> FileBrowserPanel::placeBox (Place place)
{
    const auto index = (int) place;
    // Three places to a row: index 4 falls in column 1 of row 1, at x 92 and y 58. The second row
    // ends at y 74, just above the up line at 78.
    return { 14.0f + 78.0f * (float) (index % 3), 40.0f + 18.0f * (float) (index / 3), 74.0f, 16.0f };
}

juce::Rectangle<int> FileBrowserPanel::treeBounds (int width, int height)
{
    // The tree starts 2 pixels below the up line and leaves 40 at the bottom for the hint: at a
    // height of 600 it runs from y 98 to 560, and the hint from 564 to 590.
    return { 6, 98, width - 10, height - 138 };
}

FileBrowserPanel::Hit FileBrowserPanel::hitAt (juce::Point<float> p, int width)
{
    // The close box, the places and the up line occupy separate vertical bands, so the order of
    // the tests does not matter. A place is reported even if it is not offered at present;
    // `mouseDown` checks that.
    if (closeBox (width).contains (p))
        return { Hit::Kind::close };

    if (upLineBox (width).contains (p))
        return { Hit::Kind::up };

    for (auto place : allPlaces)
        if (placeBox (place).contains (p))
            return { Hit::Kind::place, place };

    return {};
}

juce::String FileBrowserPanel::upLineText (const juce::File& folder)
{
    // The line names the folder now shown, although a click on it leads to the parent; a root,
    // having no name of its own, reads "/".
    const auto name = folder.isRoot() || folder.getFileName().isEmpty() ? juce::String ("/")
                                                                         : folder.getFileName();
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x91  ")) + name;
}

// One click on a new row can arrive twice, as a selection change and as a click, and the second
// must not restart the sound. With the last preview at 0xFFFFFFF0 and now at 0x10, the difference
// is 32 ms.
bool FileBrowserPanel::isEchoOfLastPreview (const juce::String& path, juce::uint32 now,
                                            const juce::String& lastPath, juce::uint32 lastTime)
{
    // Unsigned difference: correct across the counter's wrap.
    return path.equalsIgnoreCase (lastPath) && now - lastTime < echoGuardMs;
}

//==============================================================================
void FileBrowserPanel::resized()
{
    tree->setBounds (treeBounds (getWidth(), getHeight()));
}

void FileBrowserPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The alphas count out of 255; `on` applies while the mouse is inside the box.
    auto lit = [this] (juce::Rectangle<float> box, int on, int off) { return white (box.contains (mouse) ? on : off); };

    g.fillAll (juce::Colour (0xFF0E0E0E));
    g.setColour (white (0x12));
    g.fillRect (0, 0, 1, h);

    g.setFont (BrowserLook::small (10.0f, 0.3f));
    g.setColour (white (0x66));
    drawText (g, title, juce::Rectangle<int> (18, 14, 120, 14), juce::Justification::centredLeft, true);

    const auto cross = juce::Point<float> ((float) w - 22.0f, 20.0f);
    g.setColour (lit (closeBox (w), 242, 115));
    g.drawLine (cross.x - 4.0f, cross.y - 4.0f, cross.x + 4.0f, cross.y + 4.0f, 1.2f);
    g.drawLine (cross.x - 4.0f, cross.y + 4.0f, cross.x + 4.0f, cross.y - 4.0f, 1.2f);

    const auto placeFont = BrowserLook::small (8.5f, 0.12f);
    g.setFont (placeFont);
    for (auto place : allPlaces)
    {
        // A place that does not exist here (no ~/Music, no drives) is not offered.
        if (! placeShown[(size_t) place])
            continue;
        const auto box = placeBox (place);
        g.setColour (lit (box, 242, 107));
        drawText (g, placeLabel (place), box, juce::Justification::centredLeft, true);
    }

    g.setColour (lit (upLineBox (w), 242, 115));
    // The text is shortened using `placeFont`, which is still the font set on the graphics
    // context; changing one without the other would make the measured width wrong.
    drawText (g, elided (upLineText (list().getDirectory()), placeFont, upLineBox (w).getWidth()), upLineBox (w),
                juce::Justification::centredLeft, false);

    g.setFont (BrowserLook::small (9.0f, 0.12f));
    g.setColour (white (0x47));
    drawFittedText (g, hint, juce::Rectangle<int> (14, h - 36, w - 28, 26), juce::Justification::centredLeft, 2, 1.0f);
}

void FileBrowserPanel::mouseMove (const juce::MouseEvent& e)
{
    mouse = e.position;
    repaint();
}

void FileBrowserPanel::mouseExit (const juce::MouseEvent&)
{
    // A point outside all the boxes, so that nothing stays lit after the mouse has left.
    mouse = { -100.0f, -100.0f };
    repaint();
}

void FileBrowserPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto hit = hitAt (e.position, getWidth());
    switch (hit.kind)
    {
        case Hit::Kind::close:
            if (onClose)
                onClose();
            break;
        case Hit::Kind::up:
            // The parent of a root is the root itself, so there a click merely rescans.
            navigateTo (list().getDirectory().getParentDirectory());
            break;
        case Hit::Kind::place:
            // Looked at again: the place may have come or gone since the panel was shown.
            updatePlaces();
            if (placeShown[(size_t) hit.place])
                navigateTo (placeFolder (hit.place));
            break;
        case Hit::Kind::nothing:
            break;
    }
}

//==============================================================================
void FileBrowserPanel::preview (const juce::File& file)
{
    // Callers must have checked `onPreview`. Path and time are noted before the callback runs, so
    // that the click following a selection change is recognised as its echo.
    lastPreviewed = file.getFullPathName();
    lastPreviewTime = clock();
    onPreview (file);
}

void FileBrowserPanel::selectionChanged()
{
    if (restoringSelection)
        return;
    // Moving through the rows with the arrow keys auditions files by this route; selecting a
    // folder stays silent.
    const auto file = tree->getSelectedFile (0);
    if (file.getFullPathName().isNotEmpty() && file.existsAsFile() && onPreview)
        preview (file);
}

void FileBrowserPanel::fileClicked (const juce::File& clicked, const juce::MouseEvent&)
{
    const auto file = clicked;   // the row that reported it may be rebuilt by the callback
    // Clicking a row that is already selected brings no selection change, so this is the path that
    // plays it again, provided the echo interval has passed.
    if (file.existsAsFile() && onPreview
        && ! isEchoOfLastPreview (file.getFullPathName(), clock(), lastPreviewed, lastPreviewTime))
        preview (file);

    // Focus goes to the tree after clicks on folders too, so that Return and the arrow keys work
    // from there.
    focusTree();
}

void FileBrowserPanel::fileDoubleClicked (const juce::File& clicked)
{
    // Copied because navigating rebuilds the rows, and the reference may belong to one of them.
    const auto file = clicked;
    if (file.isDirectory())
        navigateTo (file);
    else if (file.existsAsFile() && onChoose)
        onChoose (file);
}

} // namespace family
