// The computer keyboard as a music keyboard: the key map as a table, the octave and velocity keys,
// notes held and released, the MIDI the window hands to the player, and a plug-in's editor that
// leaves every one of these keys to its host.
#include "editor/VeldrinAudioProcessorEditor.h"
#include "family/ScalingEditor.h"
#include "standalone/ComputerKeyboard.h"
#include "standalone/TypingKeyboard.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <set>
#include <typeinfo>
#include <vector>

using veldrin::ComputerKeyboard;
using veldrin::TypingKeyboard;
using Kind = TypingKeyboard::Action::Kind;

namespace
{
// Checks a typing keyboard at three levels: the bare key map, the layer that turns key presses
// into MIDI, and a plug-in window that must not use those keys. The first tests feed characters to
// press and release and compare the returned actions with the values built by on, off and nothing.
// The middle ones pass a MIDI collector and a "is this key down" callback to the keyboard, then
// read what arrived. Octave, velocity and held keys live inside the keyboard object, so tests
// build fresh ones and the order of calls on one object matters.
TypingKeyboard::Action on (int note, int velocity = 100) { return { Kind::noteOn, note, velocity }; }
TypingKeyboard::Action off (int note) { return { Kind::noteOff, note, 0 }; }
// The default action is the expected answer for unmapped keys, repeats, stray releases and octave
// keys.
const TypingKeyboard::Action nothing {};

/** Every key that plays a note, with the note it plays at the start (A = middle C). */
const std::vector<std::pair<char, int>> layout {
    { 'a', 60 }, { 'w', 61 }, { 's', 62 }, { 'e', 63 }, { 'd', 64 }, { 'f', 65 }, { 't', 66 }, { 'g', 67 }, { 'y', 68 },
    { 'h', 69 }, { 'u', 70 }, { 'j', 71 }, { 'k', 72 }, { 'o', 73 }, { 'l', 74 }, { 'p', 75 }, { ';', 76 }, { '\'', 77 },
};
} // namespace

TEST (TypingKeyboard, EveryNoteKeyPlaysItsNoteAndStopsItOnRelease)
{
    for (const auto& [key, note] : layout)
    {
        // A new keyboard for each key keeps a held note or a moved octave from reaching the next
        // row of the table.
        TypingKeyboard keys;
        EXPECT_EQ (keys.press (key), on (note)) << key;
        EXPECT_TRUE (keys.anyHeld());
        EXPECT_EQ (keys.release (key), off (note)) << key;
        EXPECT_FALSE (keys.anyHeld());
    }
}

TEST (TypingKeyboard, WhiteKeysAreTheWhiteNotesAndBlackKeysTheBlackOnes)
{
    const std::set<int> blackSemitones { 1, 3, 6, 8, 10 };
    for (const auto& [key, note] : layout)
    {
        // The remainder by 12 counts semitones up from C. For example 'w' plays 61, which leaves
        // 1, a black note, while 'a' plays 60 and leaves 0, a white one.
        const bool blackKey = std::string ("wetyuop").find (key) != std::string::npos;
        EXPECT_EQ (blackSemitones.count (note % 12) == 1, blackKey) << key;
    }
}

TEST (TypingKeyboard, OtherKeysPlayNothingAndUpperCaseIsTheSameKey)
{
    TypingKeyboard keys;
    // The element type is spelled out because a braced list that mixes characters and plain
    // integers has no single type to deduce.
    for (int key : std::initializer_list<int> { 'b', 'n', 'm', 'q', 'r', 'i', '1', ' ', '[', '\t', 13, 27 })
    {
        EXPECT_EQ (keys.press (key), nothing) << key;
        EXPECT_FALSE (TypingKeyboard::isTypingKey (key)) << key;
    }
    EXPECT_FALSE (keys.anyHeld());
    // Pressing with a capital and releasing with a small letter must find the same held key, as
    // happens when Shift is let go in between.
    EXPECT_EQ (keys.press ('H'), on (69));
    EXPECT_EQ (keys.release ('h'), off (69));
    for (int key : std::initializer_list<int> { 'z', 'x', 'c', 'v', 'Z', 'X', 'C', 'V', 'A', ';', '\'' })
        EXPECT_TRUE (TypingKeyboard::isTypingKey (key)) << key;
}

TEST (TypingKeyboard, AHeldKeyThatRepeatsStartsNothingMore)
{
    TypingKeyboard keys;
    EXPECT_EQ (keys.press ('a'), on (60));
    // A key held down sends repeated presses; a second note-on here would restart a note that is
    // already sounding.
    EXPECT_EQ (keys.press ('a'), nothing);
    EXPECT_EQ (keys.press ('A'), nothing);
    EXPECT_EQ (keys.release ('a'), off (60));
    EXPECT_EQ (keys.release ('a'), nothing) << "released twice";
    EXPECT_EQ (keys.release ('s'), nothing) << "never pressed";
}

TEST (TypingKeyboard, OctaveKeysMoveTheWholeRowWithinTheirLimits)
{
    struct Case
    {
        const char* keys;
        int noteOfA;
    };
    // Each step moves the row by 12 notes, and presses past an end are ignored. At the top, 'a' is
    // 108 and the last key is 108 + 17 = 125; one octave more would give 137, beyond MIDI's 127.
    const Case cases[] = {
        { "", 60 }, { "x", 72 }, { "xx", 84 }, { "z", 48 }, { "zx", 60 },
        { "zzzzz", 0 }, { "zzzzzzz", 0 },                 // the lowest octave holds
        { "xxxx", 108 }, { "xxxxxxx", 108 },              // and so does the highest
    };
    for (const auto& c : cases)
    {
        TypingKeyboard keys;
        for (const char* k = c.keys; *k != 0; ++k)
            EXPECT_EQ (keys.press (*k), nothing);
        EXPECT_EQ (keys.noteOfA(), c.noteOfA) << c.keys;
        EXPECT_EQ (keys.press ('a'), on (c.noteOfA)) << c.keys;
        // The top key of the highest octave is still a note.
        EXPECT_EQ (keys.press ('\''), on (c.noteOfA + 17)) << c.keys;
    }
}

TEST (TypingKeyboard, VelocityKeysWalkTheLadderWithinItsEnds)
{
    struct Case
    {
        const char* keys;
        int velocity;
    };
    // The values are fixed rungs, not a running sum of 20. From 120 a step up gives 127, and from
    // the bottom, 1, it gives 20 rather than 21.
    const Case cases[] = {
        { "", 100 }, { "v", 120 }, { "vv", 127 }, { "vvvv", 127 }, { "c", 80 }, { "cc", 60 },
        { "ccccc", 1 }, { "cccccccc", 1 }, { "cccccv", 20 }, { "cv", 100 },
    };
    for (const auto& c : cases)
    {
        TypingKeyboard keys;
        for (const char* k = c.keys; *k != 0; ++k)
            keys.press (*k);
        EXPECT_EQ (keys.getVelocity(), c.velocity) << c.keys;
        // The stored velocity must also reach the next note, not just the getter.
        EXPECT_EQ (keys.press ('d'), on (64, c.velocity)) << c.keys;
    }
}

TEST (TypingKeyboard, AKeyStopsTheNoteItStartedAfterAnOctaveChange)
{
    TypingKeyboard keys;
    EXPECT_EQ (keys.press ('g'), on (67));
    keys.press ('x');
    EXPECT_EQ (keys.press ('a'), on (72));
    // After the octave change 'g' would start 79. The held key therefore has to remember 67, or
    // the sounding note would never be stopped.
    EXPECT_EQ (keys.release ('g'), off (67)) << "the note it started, not the one it would start now";
    EXPECT_EQ (keys.release ('a'), off (72));
}

TEST (TypingKeyboard, ReleasingAllStopsEveryHeldNoteOnce)
{
    TypingKeyboard keys;
    // These are the 18 note keys, all held at once, so the count of stops can be compared with the
    // layout table.
    for (char k : std::string ("asdfghjkl;'wetyuop"))
        keys.press (k);
    std::vector<TypingKeyboard::Action> stopped;
    keys.releaseAll ([&] (const TypingKeyboard::Action& a) { stopped.push_back (a); });
    EXPECT_EQ (stopped.size(), layout.size());
    for (const auto& a : stopped)
        EXPECT_EQ (a.kind, Kind::noteOff);
    EXPECT_FALSE (keys.anyHeld());
    // The first call must also forget the held keys, so a second one has nothing to report.
    keys.releaseAll ([&] (const TypingKeyboard::Action&) { ADD_FAILURE() << "stopped twice"; });
}

//==============================================================================
namespace
{
// Gathers the MIDI sent by the keyboard under test, so a test can look at it step by step.
struct Collected
{
    juce::MidiMessageCollector collector;
    // The collector needs a sample rate before messages are added, since it turns their arrival
    // times into sample positions.
    Collected() { collector.reset (48000.0); }

    std::vector<juce::MidiMessage> take()
    {
        juce::MidiBuffer block;
        // Taking a block empties the queue, so each take returns just what was sent since the one
        // before. At 48000 samples a second, 4800 samples are a tenth of a second.
        collector.removeNextBlockOfMessages (block, 4800);
        std::vector<juce::MidiMessage> messages;
        for (const auto metadata : block)
            messages.push_back (metadata.getMessage());
        return messages;
    }
};

juce::KeyPress typed (int key, juce::ModifierKeys mods = {}) { return juce::KeyPress (key, mods, (juce::juce_wchar) key); }
} // namespace

TEST (ComputerKeyboard, KeysBecomeNotesOnChannelOneForThePlayerAndStopWhenTheKeyIsUp)
{
    Collected midi;
    std::set<int> down;
    // The set stands in for the physical keys. The callback holds it by reference, so a test
    // changes the answer by editing the set.
    ComputerKeyboard keyboard (midi.collector, [&] (int key) { return down.count (key) == 1; });

    down.insert ('h');
    EXPECT_TRUE (keyboard.keyPressed (typed ('h')));
    auto messages = midi.take();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_TRUE (messages[0].isNoteOn());
    EXPECT_EQ (messages[0].getChannel(), 1);
    EXPECT_EQ (messages[0].getNoteNumber(), 69);
    EXPECT_EQ (messages[0].getVelocity(), 100);

    EXPECT_FALSE (keyboard.keyStateChanged()) << "the key is still down";
    EXPECT_TRUE (midi.take().empty());

    down.erase ('h');
    // The call names no key, so the keyboard has to ask the callback about the keys it holds. It
    // returns true here because a note was stopped.
    EXPECT_TRUE (keyboard.keyStateChanged());
    messages = midi.take();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_TRUE (messages[0].isNoteOff());
    EXPECT_EQ (messages[0].getNoteNumber(), 69);
}

TEST (ComputerKeyboard, ShortcutsAndOtherKeysAreLeftToTheWindow)
{
    Collected midi;
    ComputerKeyboard keyboard (midi.collector, [] (int) { return true; });
    // Without the modifier this key would play a note; with it the press must be refused so a
    // shortcut can still work.
    EXPECT_FALSE (keyboard.keyPressed (typed ('a', juce::ModifierKeys::ctrlModifier)));
    EXPECT_FALSE (keyboard.keyPressed (typed ('s', juce::ModifierKeys::altModifier)));
    for (const auto& key : { juce::KeyPress (juce::KeyPress::tabKey), juce::KeyPress (juce::KeyPress::returnKey),
                             juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::upKey),
                             juce::KeyPress (juce::KeyPress::leftKey), juce::KeyPress (juce::KeyPress::spaceKey),
                             juce::KeyPress (juce::KeyPress::homeKey), juce::KeyPress (juce::KeyPress::pageDownKey) })
        EXPECT_FALSE (keyboard.keyPressed (key)) << key.getTextDescription();
    EXPECT_TRUE (midi.take().empty());
    // The return value says whether the key was used, not whether MIDI was sent: an octave key is
    // used yet sends nothing.
    EXPECT_TRUE (keyboard.keyPressed (typed ('x'))) << "octave up";
    EXPECT_TRUE (midi.take().empty());
}

TEST (ComputerKeyboard, LosingTheKeyboardStopsEveryHeldNote)
{
    Collected midi;
    // The callback keeps reporting the keys as down, so the note-offs below can come only from
    // releaseAll.
    ComputerKeyboard keyboard (midi.collector, [] (int) { return true; });
    for (char k : { 'a', 'd', 'g' })
        keyboard.keyPressed (typed (k));
    // Reading here also clears the three note-ons, leaving just the note-offs for the next take.
    EXPECT_EQ (midi.take().size(), 3u);
    keyboard.releaseAll();
    const auto messages = midi.take();
    ASSERT_EQ (messages.size(), 3u);
    for (const auto& m : messages)
        EXPECT_TRUE (m.isNoteOff());
}

//==============================================================================
namespace
{
// Adds the component itself and then everything below it, parents before children.
void collectComponents (juce::Component& c, std::vector<juce::Component*>& all)
{
    all.push_back (&c);
    for (auto* child : c.getChildren())
        collectComponents (*child, all);
}
} // namespace

// In a plug-in every key belongs to the host: wherever the keyboard focus sits in the window, a
// typing key passes every component on its way up unused, so the host gets it.
TEST (ComputerKeyboard, APluginsWindowTakesNoneOfTheTypingKeys)
{
    // The processor reads this type while it is being constructed, so it is set just before and
    // put back straight after, or later processors would also count as VST3.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<VeldrinAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (processor->wrapperType, juce::AudioProcessor::wrapperType_VST3);

    const auto settings = veldrin::test::uniqueTempFile ("typing-settings", ".settings");
    {
        family::ScalingEditor window (*processor, new VeldrinAudioProcessorEditor (*processor), settings);
        auto& editor = *dynamic_cast<VeldrinAudioProcessorEditor*> (window.getContent());
        editor.toggleBrowser();   // the browser's tree among the places the focus may be
        std::vector<juce::Component*> places;
        collectComponents (window, places);
        // Guards against an empty pass: with few components found, the loops below would succeed
        // while checking almost nothing.
        ASSERT_GT (places.size(), 20u);

        int keysTried = 0;
        for (int key = 1; key < 128; ++key)
        {
            if (! TypingKeyboard::isTypingKey (key))
                continue;
            ++keysTried;
            // Starts from each component as if it had the focus and climbs to the top, the way an
            // unused key travels.
            for (auto* place : places)
                for (auto* c = place; c != nullptr; c = c->getParentComponent())
                {
                    EXPECT_FALSE (c->keyPressed (typed (key))) << "'" << (char) key << "' taken by a " << typeid (*c).name();
                    EXPECT_FALSE (c->keyStateChanged (true)) << "'" << (char) key << "' taken by a " << typeid (*c).name();
                }
        }
        // Sixteen note letters and z, x, c and v make 20 letters, 40 in both cases; ';' and the
        // apostrophe bring it to 42.
        EXPECT_EQ (keysTried, 42);   // 18 note keys and 4 others, the letters in both cases
    }
    // The scope above has ended, so the window is gone before its settings file is deleted and
    // before the processor is destroyed.
    settings.deleteFile();
}
