/*
 * Drives a FileBrowserPanel over a temporary folder with made-up mouse and key events, and checks
 * what it lists, auditions, chooses, opens and draws. Folders are read on a scanning thread, so a
 * test has to run the message loop, through runUntil or waitForScan, before it asks for rows. The
 * panel's callbacks append to the fixture's records and its clock reads the fixture's counter, so
 * the repeat guard is tested without real waiting. Two file filters hold up the scanning thread
 * inside a folder read, so that a panel can be destroyed in the middle of one.
 */
#include "family/FileBrowserPanel.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <atomic>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace
{

using family::FileBrowserPanel;
using Place = FileBrowserPanel::Place;
using Kind = FileBrowserPanel::Hit::Kind;

/** Runs the message loop until `done` holds or the time limit passes; returns whether it held. */
template <typename Condition>
bool runUntil (Condition done, int limitMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    // Tested before the first dispatch, so a condition that already holds returns true without a
    // single message being run.
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        // Slices of 5 ms let queued change messages and timers run between two looks at the
        // condition.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// The component inside the tree's viewport. The row components are its children, and its mouse
// handlers are the ones the click helpers call.
juce::Component& treeContent (FileBrowserPanel& panel)
{
    return *panel.fileTree().getViewport()->getViewedComponent();
}

/** The scan has finished and every row of the tree has its component, ready for clicks. */
bool waitForScan (FileBrowserPanel& panel)
{
    return runUntil ([&]
    {
        auto& tree = panel.fileTree();
        // A finished scan is not enough by itself: the tree takes its rows from the list, and the
        // row components follow the rows. The row count can equal the file count only while the
        // root has no row of its own and no folder is expanded in place.
        return ! panel.isStillLoading()
            && tree.getNumRowsInTree() == panel.contents().getNumFiles()
            && treeContent (panel).getNumChildComponents() == tree.getNumRowsInTree();
    });
}

// Reads the item's unique name as a full path. The row must exist, because the item is used
// without a null check.
juce::File rowFile (FileBrowserPanel& panel, int row)
{
    return juce::File (panel.fileTree().getItemOnRow (row)->getUniqueName());
}

// Gives -1 for a file that is not listed, which some tests use as the answer itself. The click
// helpers need a real row, so a test waits for the scan before it passes this result on.
int rowOf (FileBrowserPanel& panel, const juce::File& file)
{
    for (int row = 0; row < panel.fileTree().getNumRowsInTree(); ++row)
        if (rowFile (panel, row) == file)
            return row;
    return -1;
}

// Builds a left-button event whose press position and current position are the same and which is
// marked as not dragged, so the receiver sees a still press and no drag begins.
juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position,
             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &target, &target, now, position, now, clicks, false };
}

/** A press on a row of the tree, as the tree's own mouse handling receives it. */
void clickRow (FileBrowserPanel& panel, int row)
{
    auto& content = treeContent (panel);
    // The argument false asks for the position within the whole content, not relative to the
    // visible part. That is the coordinate space the content's mouse handlers work in.
    const auto area = panel.fileTree().getItemOnRow (row)->getItemPosition (false);
    const auto e = mouseEvent (content, { (float) area.getX() + 20.0f, (float) area.getCentreY() });
    content.mouseDown (e);
    content.mouseUp (e);
}

// Sends a complete single click first, then the second press, the double-click and the release
// with a click count of 2. The row is therefore selected, and a file auditioned, before the
// double-click acts on it. The position is worked out once, since opening a folder may replace the
// rows halfway through.
void doubleClickRow (FileBrowserPanel& panel, int row)
{
    auto& content = treeContent (panel);
    const auto area = panel.fileTree().getItemOnRow (row)->getItemPosition (false);
    const auto at = juce::Point<float> ((float) area.getX() + 20.0f, (float) area.getCentreY());
    content.mouseDown (mouseEvent (content, at, 1));
    content.mouseUp (mouseEvent (content, at, 1));
    content.mouseDown (mouseEvent (content, at, 2));
    content.mouseDoubleClick (mouseEvent (content, at, 2));
    content.mouseUp (mouseEvent (content, at, 2));
}

// Calls the panel's own mouseDown at the centre of the box, past any child component, so the
// panel's hit boxes alone decide what happens.
void press (FileBrowserPanel& panel, juce::Rectangle<float> box)
{
    panel.mouseDown (mouseEvent (panel, box.getCentre()));
}

/** Points the user's home folder somewhere else for as long as it lives. */
struct HomeOverride
{
    explicit HomeOverride (const juce::File& home)
    {
        // Copied into a string at once, because the setenv below may invalidate the pointer that
        // getenv returned.
        if (const auto* current = std::getenv ("HOME"))
            saved = current;
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    ~HomeOverride() { setenv ("HOME", saved.c_str(), 1); }
    std::string saved;
};

// Gives each test its own temporary root, lists of what the panel reported, and a clock set by
// hand. The JUCE initialiser is declared first, so it is built before the other members and
// destroyed after them. Panels are locals of the test bodies, so they are gone before TearDown
// deletes the folder they show.
class FileBrowserPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = veldrin::test::uniqueTempFile ("veldrin-browser");
        ASSERT_TRUE (root.createDirectory());
    }

    void TearDown() override { root.deleteRecursively(); }

    // A trailing slash makes a folder, anything else an empty file. With nothing inside the files,
    // their names are all that the panel can judge them by.
    juce::File make (const juce::String& relativePath)
    {
        auto f = root.getChildFile (relativePath);
        EXPECT_TRUE (relativePath.endsWith ("/") ? f.createDirectory() : f.create());
        return f;
    }

    // Sets the callbacks before it waits for the scan, so an audition or choice made during
    // loading would be recorded too. The callbacks capture the fixture, so the panel must not
    // outlive it.
    std::unique_ptr<FileBrowserPanel> open (const juce::File& folder, const juce::String& hint = "click to hear")
    {
        auto panel = std::make_unique<FileBrowserPanel> ("WORLD", hint, folder);
        panel->setSize (250, 520);
        panel->onPreview = [this] (const juce::File& f) { previews.push_back (f); };
        panel->onChoose = [this] (const juce::File& f) { chosen.push_back (f); };
        panel->onClose = [this] { ++closes; };
        panel->clock = [this] { return now; };
        EXPECT_TRUE (waitForScan (*panel));
        return panel;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File root;
    std::vector<juce::File> previews, chosen;
    int closes = 0;
    juce::uint32 now = 1000;
};

TEST_F (FileBrowserPanelTest, ShowsSoundFilesAndFoldersButNothingElseAndNothingHidden)
{
    // The last six entries must stay out: other extensions, a name that is only "wav", a sound
    // extension that is not the last one, and a hidden file and folder. FIELD01.WAV shows that
    // case does not matter, and Empty that a folder needs no sounds in it to be listed.
    for (auto name : { "a.wav", "b.aif", "c.aiff", "d.mp3", "e.m4a", "f.flac", "g.ogg", "h.caf", "i.opus",
                       "FIELD01.WAV", "Kicks/", "Empty/",
                       "notes.txt", "cover.png", "wav", "take.wav.bak", ".hidden.wav", ".cache/" })
        make (name);

    auto panel = open (root);

    // A set, because the order of the rows is not under test here.
    std::set<juce::String> shown;
    for (int row = 0; row < panel->fileTree().getNumRowsInTree(); ++row)
        shown.insert (rowFile (*panel, row).getFileName());

    const std::set<juce::String> expected { "a.wav", "b.aif", "c.aiff", "d.mp3", "e.m4a", "f.flac", "g.ogg",
                                            "h.caf", "i.opus", "FIELD01.WAV", "Kicks", "Empty" };
    EXPECT_EQ (shown, expected);
}

TEST_F (FileBrowserPanelTest, AClickAuditionsOnceAndTheSameFileAgainOnlyAfterTheGuard)
{
    const auto a = make ("a.wav"), b = make ("b.wav");
    auto panel = open (root);

    now = 1000;
    clickRow (*panel, rowOf (*panel, a));   // selection change and click both report it
    ASSERT_EQ (previews, std::vector<juce::File> { a });

    now = 1119;                              // the second press of a double-click
    clickRow (*panel, rowOf (*panel, a));
    EXPECT_EQ (previews.size(), 1u);

    // 1120 - 1000 = 120 ms, where the guard has just ended; 119 ms was still inside it. The
    // ignored click at 1119 must not restart the guard, or this one, 1 ms later, would be dropped
    // as well.
    now = 1120;
    clickRow (*panel, rowOf (*panel, a));
    EXPECT_EQ (previews, (std::vector<juce::File> { a, a }));

    now = 1125;                              // another file is heard at once, and once
    clickRow (*panel, rowOf (*panel, b));
    EXPECT_EQ (previews, (std::vector<juce::File> { a, a, b }));
    EXPECT_TRUE (chosen.empty());
}

TEST_F (FileBrowserPanelTest, EchoGuardComparesPathsIgnoringCaseAndSurvivesTheCounterWrap)
{
    struct Case { const char* path; juce::uint32 now; const char* last; juce::uint32 lastTime; bool echo; };
    // An echo needs both the same path, ignoring case, and less than 120 ms since the last
    // preview, so b.wav is new even 1 ms after a.wav. The wrap row passes only if the elapsed time
    // is an unsigned 32-bit difference: as plain numbers, 0x10 looks far earlier than 0xFFFFFFF0.
    const Case cases[] = {
        { "/s/a.wav", 1119, "/s/a.wav", 1000, true },
        { "/s/a.wav", 1120, "/s/a.wav", 1000, false },
        { "/s/A.WAV", 1050, "/s/a.wav", 1000, true },
        { "/s/b.wav", 1001, "/s/a.wav", 1000, false },
        { "/s/a.wav", 0x10, "/s/a.wav", 0xFFFFFFF0u, true },    // 32 ms across the wrap
        { "/s/a.wav", 1000, "", 1000, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FileBrowserPanel::isEchoOfLastPreview (c.path, c.now, c.last, c.lastTime), c.echo)
            << c.path << " at " << c.now;
}

TEST_F (FileBrowserPanelTest, DownArrowAuditionsEveryFileItPassesAndSkipsFolders)
{
    for (auto name : { "a1.wav", "b-folder/", "c2.flac", "d-folder/", "e3.ogg", "f4.wav" })
        make (name);
    auto panel = open (root);
    auto& tree = panel->fileTree();

    // The expected order is read from the tree itself, so the test holds whether folders are
    // sorted first or mixed in with the files.
    std::vector<juce::File> files;
    for (int row = 0; row < tree.getNumRowsInTree(); ++row)
        if (rowFile (*panel, row).existsAsFile())
            files.push_back (rowFile (*panel, row));
    ASSERT_EQ (files.size(), 4u);

    // Selecting row 0 auditions it too if it is a file, so no file is missed before the first key
    // press. The clock stands still throughout: it is the change of file, not passing time, that
    // gets each one past the guard.
    tree.getItemOnRow (0)->setSelected (true, true);
    for (int i = 0; i < tree.getNumRowsInTree(); ++i)   // one press more than needed: the last row stays
        tree.keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    EXPECT_EQ (previews, files);
}

TEST_F (FileBrowserPanelTest, DoubleClickOpensAFolderAndChoosesAFileWithoutClosing)
{
    const auto folder = make ("Loops/");
    const auto inner = make ("Loops/inner.wav");
    const auto file = make ("rain.wav");
    const auto gone = make ("gone.wav");
    auto panel = open (root);
    panel->setVisible (true);

    doubleClickRow (*panel, rowOf (*panel, file));
    EXPECT_EQ (chosen, std::vector<juce::File> { file });
    EXPECT_EQ (closes, 0);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->currentFolder(), root);

    // The row number is taken while the file still exists. No messages are dispatched between the
    // deletion and the double-click, so the stale row is still there to be pressed, and it must
    // choose nothing.
    const int goneRow = rowOf (*panel, gone);
    ASSERT_TRUE (gone.deleteFile());
    doubleClickRow (*panel, goneRow);
    EXPECT_EQ (chosen.size(), 1u);

    doubleClickRow (*panel, rowOf (*panel, folder));
    EXPECT_EQ (panel->currentFolder(), folder);
    // The current folder changes at once, but the rows of the new folder arrive only with its
    // scan, so they are checked after this wait.
    ASSERT_TRUE (waitForScan (*panel));
    EXPECT_EQ (panel->fileTree().getNumRowsInTree(), 1);
    EXPECT_EQ (rowFile (*panel, 0), inner);
    EXPECT_EQ (chosen.size(), 1u);
}

TEST_F (FileBrowserPanelTest, TheDroppedRowIsTheFirstSelectedFile)
{
    const auto file = make ("rain.wav");
    make ("Loops/");
    auto panel = open (root);

    // With nothing selected the answer is an empty File, not the first row.
    EXPECT_EQ (panel->firstSelectedFile(), juce::File());
    clickRow (*panel, rowOf (*panel, file));
    EXPECT_EQ (panel->firstSelectedFile(), file);
    EXPECT_EQ (panel->fileTree().getDragAndDropDescription(), "rootfile");
}

TEST_F (FileBrowserPanelTest, QuickPlacesAndTheUpLineGoOnlyToExistingFolders)
{
    const auto home = make ("home/");
    const auto elsewhere = make ("elsewhere/");
    make ("elsewhere/take.wav");

    // Held by pointer so that HOME can be put back halfway through the test, once the home and
    // downloads places have been tried.
    auto homeOverride = std::make_unique<HomeOverride> (home);
    auto panel = open (elsewhere);
    press (*panel, FileBrowserPanel::placeBox (Place::downloads));   // no Downloads folder yet
    EXPECT_EQ (panel->currentFolder(), elsewhere);

    // Created after the panel was opened, so the press has to find a folder that was missing at
    // the press before.
    const auto downloads = make ("home/Downloads/");
    press (*panel, FileBrowserPanel::placeBox (Place::downloads));
    EXPECT_EQ (panel->currentFolder(), downloads);

    press (*panel, FileBrowserPanel::upLineBox (panel->getWidth()));
    EXPECT_EQ (panel->currentFolder(), home);

    press (*panel, FileBrowserPanel::placeBox (Place::home));
    EXPECT_EQ (panel->currentFolder(), home);

    homeOverride.reset();

    ASSERT_TRUE (panel->navigateTo (juce::File ("/")));
    EXPECT_EQ (FileBrowserPanel::upLineText (panel->currentFolder()), juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x91  /")));
    // The root is its own parent, so going up from it stays there.
    press (*panel, FileBrowserPanel::upLineBox (panel->getWidth()));
    EXPECT_EQ (panel->currentFolder(), juce::File ("/"));

    // A file and a missing folder are both refused, and a refusal leaves the current folder as it
    // was.
    EXPECT_FALSE (panel->navigateTo (root.getChildFile ("elsewhere/take.wav")));
    EXPECT_FALSE (panel->navigateTo (root.getChildFile ("missing")));
    EXPECT_EQ (panel->currentFolder(), juce::File ("/"));
    // The up line names the folder being shown, not the parent it leads to, and gives only its
    // last name, not the whole path.
    EXPECT_EQ (FileBrowserPanel::upLineText (elsewhere), juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x91  elsewhere")));
}

TEST_F (FileBrowserPanelTest, DrivesAreThePlatformsMountFolder)
{
    const auto drives = FileBrowserPanel::placeFolder (Place::drives);
   #if JUCE_LINUX
    const auto user = juce::SystemStats::getLogonName();
    const juce::StringArray linuxPlaces { "/media/" + user, "/run/media/" + user, "/mnt" };
    // Which mount folder exists depends on the machine, so any of the three is accepted as long as
    // it is a real folder. An empty File is right only when none of them exists.
    if (drives != juce::File())
    {
        EXPECT_TRUE (linuxPlaces.contains (drives.getFullPathName())) << drives.getFullPathName();
        EXPECT_TRUE (drives.isDirectory());
    }
    else
    {
        for (const auto& p : linuxPlaces)
            EXPECT_FALSE (juce::File (p).isDirectory()) << p;
    }
   #elif JUCE_MAC
    EXPECT_EQ (drives, juce::File ("/Volumes"));
   #endif
}

TEST_F (FileBrowserPanelTest, PressBoxesFindCloseUpLineAndEachPlace)
{
    struct Case { float x, y; int width; Kind kind; Place place; };
    // The boxes include their left and top edges and exclude their right and bottom ones. At width
    // 250 the cross spans x 216 to 240, so 239.9 hits and 240 misses. At width 300 the hit at x
    // 270 shows that the cross moves with the right edge. The places stand in two rows of three,
    // 74 wide, starting at x 14, 92 and 170, with a gap of 4 between columns and 2 between rows: x
    // 90 and y 57 fall into the gaps.
    const Case cases[] = {
        { 216.0f, 8.0f, 250, Kind::close, Place::home },
        { 239.9f, 31.9f, 250, Kind::close, Place::home },
        { 240.0f, 20.0f, 250, Kind::nothing, Place::home },
        { 215.9f, 20.0f, 250, Kind::nothing, Place::home },
        { 216.0f, 32.0f, 250, Kind::nothing, Place::home },
        { 270.0f, 20.0f, 300, Kind::close, Place::home },
        { 14.0f, 78.0f, 250, Kind::up, Place::home },
        { 235.9f, 95.9f, 250, Kind::up, Place::home },
        { 236.0f, 80.0f, 250, Kind::nothing, Place::home },
        { 13.9f, 80.0f, 250, Kind::nothing, Place::home },
        { 100.0f, 96.0f, 250, Kind::nothing, Place::home },
        { 14.0f, 40.0f, 250, Kind::place, Place::home },
        { 87.9f, 55.9f, 250, Kind::place, Place::home },
        { 90.0f, 45.0f, 250, Kind::nothing, Place::home },
        { 92.0f, 40.0f, 250, Kind::place, Place::desktop },
        { 170.0f, 40.0f, 250, Kind::place, Place::downloads },
        { 243.9f, 55.9f, 250, Kind::place, Place::downloads },
        { 14.0f, 58.0f, 250, Kind::place, Place::music },
        { 165.9f, 73.9f, 250, Kind::place, Place::documents },
        { 170.0f, 58.0f, 250, Kind::place, Place::drives },
        { 100.0f, 57.0f, 250, Kind::nothing, Place::home },
        { 100.0f, 76.0f, 250, Kind::nothing, Place::home },
        { 120.0f, 300.0f, 250, Kind::nothing, Place::home },
    };
    for (const auto& c : cases)
    {
        const auto hit = FileBrowserPanel::hitAt ({ c.x, c.y }, c.width);
        EXPECT_EQ (hit.kind, c.kind) << c.x << ", " << c.y;
        // The place is compared only for place hits. In the other rows of the table it merely
        // fills the column.
        if (c.kind == Kind::place)
        {
            EXPECT_EQ (hit.place, c.place) << c.x << ", " << c.y;
        }
    }
    // The tree starts at y 98, 2 below the end of the up line at 96, and ends at 98 + 382 = 480,
    // which leaves 40 of the 520 free beneath it.
    EXPECT_EQ (FileBrowserPanel::treeBounds (250, 520), juce::Rectangle<int> (6, 98, 240, 382));
}

TEST_F (FileBrowserPanelTest, TheCloseCrossCallsOnCloseAndNothingElseDoes)
{
    auto panel = open (root);
    // This may open the music folder or do nothing, depending on the machine. Neither may count as
    // closing.
    press (*panel, FileBrowserPanel::placeBox (Place::music));
    // A point far below the header boxes, inside the tree's area, but sent to the panel itself.
    press (*panel, { 100.0f, 300.0f, 1.0f, 1.0f });
    EXPECT_EQ (closes, 0);
    press (*panel, FileBrowserPanel::closeBox (panel->getWidth()));
    EXPECT_EQ (closes, 1);
}

/** A listing that takes a moment over every entry, as a slow disk does, and holds still after the
    first few hundred until the test lets it go on: so the test sees a large folder being read,
    however fast or slow the rest of the program runs (under a sanitizer, say). */
struct SlowListing : juce::FileFilter
{
    SlowListing() : juce::FileFilter ("slow") {}
    bool isFileSuitable (const juce::File&) const override
    {
        // The increment is atomic and its result is kept, so exactly one call sees the number 250
        // and stops there.
        const int entry = ++entries;
        if (entry == holdAt)
        {
            // Tells the test that the scan is in the middle of the folder, then blocks the
            // scanning thread. The limit of 20 s lets the thread go on even if the test never
            // answers.
            reached.signal();
            goOn.wait (20000);
        }
        // A quarter of a millisecond an entry, in whole milliseconds: the framework reads a
        // hundred entries between looks at whether to stop, so a slice stays short.
        if (entry % 4 == 0)
            juce::Thread::sleep (1);
        return true;
    }
    bool isDirectorySuitable (const juce::File&) const override { return true; }
    static constexpr int holdAt = 250;
    mutable std::atomic<int> entries { 0 };
    // Both are manual-reset events: once signalled they stay so, and a wait that starts after the
    // signal returns at once.
    mutable juce::WaitableEvent reached { true }, goOn { true };
};

TEST_F (FileBrowserPanelTest, DestroyingThePanelDuringTheScanOfALargeFolderIsQuick)
{
    const auto big = make ("big/");
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE (big.getChildFile ("take " + juce::String (i).paddedLeft ('0', 4) + ".wav").create());

    // The panel takes ownership of the filter. The raw pointer is kept only to reach its two
    // events, and is not used after the panel has gone.
    auto* listing = new SlowListing();
    auto panel = std::make_unique<FileBrowserPanel> ("WORLD", "", big, std::unique_ptr<juce::FileFilter> (listing));
    panel->setSize (250, 520);
    panel->onPreview = [this] (const juce::File& f) { previews.push_back (f); };
    // Held in the middle of the folder: the scan is running, whatever the message loop has seen.
    const bool held = listing->reached.wait (20000);
    // Read while the scan is held, but asserted only after the signal below, so a failed assertion
    // does not leave the scan blocked while the panel is torn down.
    const bool loading = panel->isStillLoading();
    listing->goOn.signal();   // the read goes on, and the panel closes in the middle of it
    ASSERT_TRUE (held);
    ASSERT_TRUE (loading);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    panel.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;
    RecordProperty ("destroyMs", juce::String (took, 1).toStdString());
    // The hold comes at entry 250 of 3000. The remaining entries sleep about 688 times for at
    // least 1 ms, so a destructor that waited for the whole scan would overrun this limit.
    EXPECT_LT (took, 500.0);   // at 500 ms the thread would have been killed, not finished

    // The condition is never true, so the loop runs for the full 50 ms and the result is of no
    // interest.
    runUntil ([] { return false; }, 50);   // change messages still queued must find nothing to call
    EXPECT_TRUE (previews.empty());
    // A scan handed on ends by itself, before the next test counts its own.
    EXPECT_TRUE (runUntil ([] { return family::FolderScan::numRetiring() == 0; }, 10000));
}

/** A listing that stalls as a sleeping disk or a dead network mount does: every entry waits
    until the test lets it go. It runs on the scanning thread, inside the folder read. */
struct StalledListing : juce::FileFilter
{
    StalledListing() : juce::FileFilter ("stalled") {}
    bool isFileSuitable (const juce::File&) const override { return stall(); }
    bool isDirectorySuitable (const juce::File&) const override { return stall(); }
    // Signals that the scanning thread is inside the read, then waits with no time limit (-1).
    // Only the test's signal lets it return, so the thread cannot end before that.
    bool stall() const
    {
        reached.signal();
        released.wait (-1);
        return true;
    }
    // The second event is manual-reset, so a single signal frees the waiting entry and all later
    // ones. An auto-reset event would let one entry through and the next would stall again.
    mutable juce::WaitableEvent reached, released { true };
};

/** Everything the framework logs while it lives. */
struct LogCapture : juce::Logger
{
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    // Locked because other threads, such as a scanning one, may log while the test reads the text.
    // all() returns a copy made under the same lock.
    void logMessage (const juce::String& message) override { const juce::ScopedLock sl (lock); text << message << "\n"; }
    juce::String all() const { const juce::ScopedLock sl (lock); return text; }
    juce::CriticalSection lock;
    juce::String text;
};

TEST_F (FileBrowserPanelTest, ClosingWhileAFolderReadHangsReturnsAtOnceAndKillsNothing)
{
    make ("a.wav");
    make ("b.wav");
    // Declared before the panel, so it is still the current logger while the panel and its scan
    // are shut down. JUCE writes a line about killing the thread when it has to stop one by force,
    // and the last check looks for that line.
    LogCapture log;
    // The test uses this pointer again after the panel is destroyed, to release the read. That
    // relies on the handed-on scan keeping the filter alive until its thread has ended.
    auto* listing = new StalledListing();
    auto panel = std::make_unique<FileBrowserPanel> ("WORLD", "", root, std::unique_ptr<juce::FileFilter> (listing));
    panel->setSize (250, 520);
    ASSERT_TRUE (listing->reached.wait (10000)) << "the scan never reached the folder";

    const auto start = juce::Time::getMillisecondCounterHiRes();
    panel.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;
    RecordProperty ("destroyMs", juce::String (took, 1).toStdString());
    // The read cannot finish before the signal further down, so a destructor that waited for it
    // would never get back within this time.
    EXPECT_LT (took, 100.0);
    EXPECT_EQ (family::FolderScan::numRetiring(), 1) << "the stalled scan was not handed on";

    // The disk wakes up: the read returns, the thread ends by itself and the scan is freed.
    listing->released.signal();
    EXPECT_TRUE (runUntil ([] { return family::FolderScan::numRetiring() == 0; }, 10000));
    EXPECT_FALSE (log.all().containsIgnoreCase ("killing thread")) << log.all();
}

TEST_F (FileBrowserPanelTest, ReturnOnAFileChoosesItAndOnAFolderOpensIt)
{
    const auto folder = make ("Loops/");
    const auto file = make ("rain.wav");
    auto panel = open (root);
    auto& tree = panel->fileTree();

    // As the window delivers a key to the focused tree: its key listener (the panel) first.
    juce::KeyListener& listener = *panel;
    // The tree sees a key only if the panel has declined it. A result of false means that neither
    // took it, so the key is left for the host.
    auto deliver = [&] (const juce::KeyPress& key) { return listener.keyPressed (key, &tree) || tree.keyPressed (key); };

    tree.getItemOnRow (rowOf (*panel, file))->setSelected (true, true);
    for (auto key : { juce::KeyPress::spaceKey, juce::KeyPress::backspaceKey, juce::KeyPress::deleteKey })
        EXPECT_FALSE (deliver (juce::KeyPress (key))) << "the host's key was taken";
    EXPECT_TRUE (chosen.empty());
    EXPECT_TRUE (deliver (juce::KeyPress (juce::KeyPress::returnKey)));
    // Return on a file leaves the panel in the same folder; return on a folder, below, changes the
    // folder and adds nothing to the chosen files.
    EXPECT_EQ (chosen, std::vector<juce::File> { file });
    EXPECT_EQ (panel->currentFolder(), root);

    tree.getItemOnRow (rowOf (*panel, folder))->setSelected (true, true);
    EXPECT_TRUE (deliver (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (panel->currentFolder(), folder);
    EXPECT_EQ (chosen.size(), 1u);
}

TEST_F (FileBrowserPanelTest, TheLastFolderIsKeptBesideTheScaleAndAGoneOneMeansHome)
{
    // HOME points into the temporary root, so the fallback to the home folder can be compared with
    // a known path.
    const auto home = make ("home/");
    HomeOverride homeOverride (home);
    const auto folder = make ("Field recordings/");
    const auto settingsFile = root.getChildFile ("Plugins.settings");

    {
        // The inner block destroys this object before the next one opens the same file, so the
        // values checked there have been through the disk. The scale is set first to show that
        // remembering a folder leaves other keys alone.
        family::SharedSettings settings (settingsFile);
        EXPECT_EQ (FileBrowserPanel::rememberedFolder (settings), home);   // nothing kept yet
        settings.setValue ("scale", 1.5);
        FileBrowserPanel::rememberFolder (settings, folder);
    }
    {
        family::SharedSettings settings (settingsFile);
        EXPECT_EQ (FileBrowserPanel::rememberedFolder (settings), folder);
        EXPECT_DOUBLE_EQ (settings.getDoubleValue ("scale"), 1.5);
    }

    ASSERT_TRUE (folder.deleteRecursively());
    family::SharedSettings settings (settingsFile);
    EXPECT_EQ (FileBrowserPanel::rememberedFolder (settings), home);
    // A relative path names no definite folder, so it counts as nothing remembered and the answer
    // is home.
    settings.setValue (FileBrowserPanel::folderKey, "relative/path");
    EXPECT_EQ (FileBrowserPanel::rememberedFolder (settings), home);
}

TEST_F (FileBrowserPanelTest, PaintsTheDarkColumnWithTheSelectedRowHighlighted)
{
    for (auto name : { "Sounds/Field recordings/", "Sounds/Loops/", "Sounds/bells.ogg", "Sounds/cello C3.aiff",
                       "Sounds/kalimba.flac", "Sounds/rain on tin roof.wav", "Sounds/readme.txt" })
        make (name);
    auto panel = open (root.getChildFile ("Sounds"),
                       "click, or use the arrow keys, to hear a sound  -  double-click to bring it in as the world");
    const auto selected = rowOf (*panel, root.getChildFile ("Sounds/kalimba.flac"));
    clickRow (*panel, selected);
    // Puts the pointer over a place, so the picture includes the panel in its hovered state as
    // well as the selected row.
    panel->mouseMove (mouseEvent (*panel, FileBrowserPanel::placeBox (Place::downloads).getCentre()));

    const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
    const auto picture = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("veldrin-browser-panel.png");
    // A FileOutputStream appends to an existing file, so the picture of an earlier run has to go
    // first. This one lies outside the test's root and remains after the test.
    picture.deleteFile();
    juce::FileOutputStream out (picture);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

    // One channel is enough to compare greys, where red, green and blue are equal.
    auto brightness = [&] (int x, int y) { return image.getPixelAt (x, y).getRed(); };
    EXPECT_EQ (image.getPixelAt (150, 30), juce::Colour (0xFF0E0E0E));
    EXPECT_GT (brightness (0, 300), brightness (1, 300) + 10);   // the faint left edge

    auto& tree = panel->fileTree();
    auto probe = [&] (int row)
    {
        // Here true gives the position relative to the visible part of the tree, unlike in the
        // click helpers. Adding the tree's own position turns it into a pixel of the panel's
        // picture.
        const auto area = tree.getItemOnRow (row)->getItemPosition (true);
        return tree.getPosition() + juce::Point<int> (area.getRight() - 16, area.getCentreY());
    };
    // The row to compare with is row 0, or row 1 if row 0 is the selected one.
    const auto lit = probe (selected), plain = probe (selected == 0 ? 1 : 0);
    EXPECT_GT (brightness (lit.x, lit.y), brightness (plain.x, plain.y) + 15);
    // An unselected row must show the bare background value at this point, so the selected one has
    // to be above 0x0E + 15 = 29.
    EXPECT_EQ (brightness (plain.x, plain.y), 0x0E);
}

} // namespace

//==============================================================================
// The browser is never stale: shown again, or when its folder changes on disk while it is shown,
// it lists the folder as it is now, without auditioning anything again.
TEST_F (FileBrowserPanelTest, ShownAgainOrChangedOnDiskItListsTheFolderAsItIsNow)
{
    const auto a = make ("a.wav");
    auto panel = open (root);
    panel->setVisible (true);
    // Becoming visible may start a new read, so the rows are waited for again before the click.
    ASSERT_TRUE (waitForScan (*panel));
    clickRow (*panel, rowOf (*panel, a));
    ASSERT_EQ (previews.size(), 1u);

    // Changed on disk while shown.
    const auto rescans = panel->getRescansForChanges();
    juce::Thread::sleep (1100);   // a folder's time stamp may have a resolution of a second
    make ("b.wav");
    // The old listing already counts as a finished scan, so waitForScan by itself could be true at
    // once. The new row is looked for first, and then the tree has to settle.
    EXPECT_TRUE (runUntil ([&] { return rowOf (*panel, root.getChildFile ("b.wav")) >= 0 && waitForScan (*panel); }, 10000))
        << "a new file never appeared";
    EXPECT_GT (panel->getRescansForChanges(), rescans);
    EXPECT_EQ (previews.size(), 1u) << "keeping the selection auditioned it again";

    // Hidden, it does not watch; shown again, it reads the folder anew.
    panel->setVisible (false);
    ASSERT_TRUE (root.getChildFile ("b.wav").deleteFile());
    make ("c.wav");
    panel->setVisible (true);
    // Both names are checked because the count cannot tell the listings apart: a and b before, a
    // and c after, two rows each time.
    EXPECT_TRUE (runUntil ([&] { return waitForScan (*panel) && rowOf (*panel, root.getChildFile ("c.wav")) >= 0
                                        && rowOf (*panel, root.getChildFile ("b.wav")) < 0; }, 10000));
    EXPECT_EQ (previews.size(), 1u);
}

TEST_F (FileBrowserPanelTest, APlaceThatDoesNotExistIsNotOffered)
{
    const auto home = make ("home/");
    HomeOverride homeOverride (home);
    auto panel = open (home);
    panel->setVisible (true);
    EXPECT_TRUE (panel->offersPlace ((int) Place::home));
    EXPECT_FALSE (panel->offersPlace ((int) Place::downloads));
    // Where the music folder lies is up to the platform, so the expected answer comes from the
    // disk instead of being fixed as for the two places above.
    EXPECT_EQ (panel->offersPlace ((int) Place::music), FileBrowserPanel::placeFolder (Place::music).isDirectory());

    // Nothing is drawn where a missing place would be.
    const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
    // Gives the highest green value in the box. A single bright pixel is enough to show that
    // something is drawn there.
    const auto brightest = [&image] (juce::Rectangle<int> r)
    {
        int best = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                best = std::max (best, (int) image.getPixelAt (x, y).getGreen());
        return best;
    };
    // The panel's background is 0x0E, or 14, in each channel. A maximum under 30 therefore means
    // hardly more than background, while the text of an offered place must rise above 60.
    EXPECT_GT (brightest (FileBrowserPanel::placeBox (Place::home).toNearestInt()), 60);
    EXPECT_LT (brightest (FileBrowserPanel::placeBox (Place::downloads).toNearestInt()), 30);

    make ("home/Downloads/");
    // The folder was made while the panel was shown. Hiding and showing it is what must make the
    // panel look for the places again.
    panel->setVisible (false);
    panel->setVisible (true);
    EXPECT_TRUE (panel->offersPlace ((int) Place::downloads));
}
