// A sound the world did not take says why, in the window, for a few seconds or until the next
// press; Escape leaves a waiting MIDI-learn and the browser.
#include "EditorFixture.h"
#include "SoundFiles.h"
#include "editor/NoticeLine.h"

#include <gtest/gtest.h>

using namespace veldrin;
using veldrin::test::EditorFixture;

namespace
{
struct SoundNotice : ::testing::Test, EditorFixture
{
    test::TempFolder folder;

    juce::File textNamedWav()
    {
        auto f = folder.file ("notes.wav");
        f.replaceWithText ("not a sound at all, only words");
        return f;
    }

    juce::File shortWav()
    {
        return test::writeWith ("wav", folder.file ("click.wav"), test::tone (48000.0, 960, 1), 48000.0);   // 20 ms
    }

    const NoticeLine& line() { return editor->getNoticeLine(); }
};
} // namespace

TEST_F (SoundNotice, ARefusedFileSaysWhyUnderTheWorldSlot)
{
    const struct { const char* what; std::function<juce::File()> make; const char* reason; } cases[] = {
        { "words named .wav", [this] { return textNamedWav(); }, "notes.wav: it is not a sound file" },
        { "a 20 ms sound", [this] { return shortWav(); }, "click.wav: it is shorter than 2048 samples" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = c.make();
        const auto before = processor->getSoundName();
        EXPECT_FALSE (processor->loadSoundFile (file));
        EXPECT_EQ (processor->getSoundName(), before) << "the old sound stays";
        EXPECT_TRUE (processor->getSoundNotice().text.startsWith (c.reason)) << processor->getSoundNotice().text;

        editor->timerCallback();
        EXPECT_TRUE (line().isVisible());
        EXPECT_EQ (line().getNotice(), processor->getSoundNotice().text);
        // A screen reader reads the same words.
        auto handler = const_cast<NoticeLine&> (line()).createAccessibilityHandler();
        EXPECT_EQ (handler->getTitle(), line().getNotice());

        // Drawn in a pill under the slot, bright enough to read.
        const auto image = snapshot();
        const auto pill = NoticeLine::pillFor (line().getNotice(), line().getWidth(), line().getHeight())
                              .translated ((float) line().getX(), (float) line().getY()).toNearestInt();
        EXPECT_GT (test::brightestIn (image, pill.reduced (8, 3)), 200);

        // The next press in the window ends it.
        editor->mouseDown (pointer ({ 40.0f, 480.0f }));
        editor->mouseUp (pointer ({ 40.0f, 480.0f }));
        editor->timerCallback();
        EXPECT_FALSE (line().isVisible());
    }
}

TEST_F (SoundNotice, ARefusedAuditionSaysSoToo)
{
    const int auditions = processor->getAuditionCount();
    processor->auditionFile (textNamedWav());
    EXPECT_EQ (processor->getAuditionCount(), auditions);
    editor->timerCallback();
    EXPECT_TRUE (line().getNotice().startsWith ("notes.wav: ")) << line().getNotice();

    // A sound heard next ends it.
    processor->auditionFile (test::writeWith ("wav", folder.file ("fine.wav"), test::tone (48000.0, 4800, 1), 48000.0));
    editor->timerCallback();
    EXPECT_FALSE (line().isShowingNotice());
}

TEST (NoticeLine, StaysLongEnoughToReadThenGoes)
{
    NoticeLine line;
    line.setBounds (NoticeLine::boundsUnder ({ 320, 12, 416, 30 }));
    EXPECT_EQ (line.getBounds(), juce::Rectangle<int> (136, 44, 600, 18));
    const juce::uint32 t0 = 0xFFFFF000u;   // across the counter's wrap
    const juce::String text ("rain.wav: the file is cut short");
    line.show (text, t0);
    const auto duration = NoticeLine::durationFor (text);
    EXPECT_GE (duration, 4000u);
    EXPECT_LE (NoticeLine::durationFor (juce::String::repeatedString ("x", 1000)), 12000u);
    line.tick (t0 + duration - 1);
    EXPECT_TRUE (line.isShowingNotice());
    line.tick (t0 + duration);
    EXPECT_FALSE (line.isShowingNotice());
    EXPECT_FALSE (line.isVisible());

    // The pill sits at the right, inside the line, however long the text.
    for (const auto& t : { juce::String ("a"), juce::String::repeatedString ("long name ", 40) })
    {
        const auto pill = NoticeLine::pillFor (t, 600, 18);
        EXPECT_TRUE (juce::Rectangle<float> (0, 0, 600, 18).contains (pill)) << pill.toString();
        EXPECT_NEAR (pill.getRight(), 599.0f, 0.01f);
    }
}

TEST_F (SoundNotice, EscapeCancelsAWaitingLearnAndClosesTheBrowser)
{
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    EXPECT_FALSE (editor->keyPressed (escape)) << "nothing to close: the key is the host's";

    processor->armLearn ("level");
    ASSERT_GE (processor->getArmedLearnTarget(), 0);
    EXPECT_TRUE (editor->keyPressed (escape));
    EXPECT_LT (processor->getArmedLearnTarget(), 0);

    editor->toggleBrowser();
    ASSERT_TRUE (editor->isBrowserOpen());
    EXPECT_TRUE (editor->keyPressed (escape));
    EXPECT_FALSE (editor->isBrowserOpen());
    EXPECT_EQ (editor->getWidth(), 760);

    // Reaching the window from the browser's file tree, where the focus is while it is open.
    editor->toggleBrowser();
    EXPECT_FALSE (editor->getBrowser().keyPressed (escape, &editor->getBrowser().fileTree()));
    EXPECT_TRUE (editor->keyPressed (escape));
    EXPECT_FALSE (editor->isBrowserOpen());
}
