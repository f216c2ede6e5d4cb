/*
 * Turns key presses into timed MIDI notes. A press goes through the TypingKeyboard, which answers
 * with an Action, and send() makes that into a message and queues it in the collector. Releases
 * are not read from the event: keyStateChanged() asks the system about the held keys and ends the
 * notes of those that are up. Presses, releases and releaseAll() all work on the one record of
 * held keys in the TypingKeyboard.
 */
#include "standalone/ComputerKeyboard.h"

namespace veldrin
{

const char* const ComputerKeyboard::helpTitle = "Play with the computer keyboard";
const char* const ComputerKeyboard::helpText =
    "No MIDI keyboard needed: while this window is in front, the computer keys play the instrument.\n\n"
    "White keys:  A  S  D  F  G  H  J  K  L  ;  '   (C D E F G A B C D E F)\n"
    "Black keys:  W  E  T  Y  U  O  P   (C# D# F# G# A# C# D#)\n\n"
    "A plays middle C, and a note sounds for as long as its key is held.\n"
    "Z and X: an octave down and up.   C and V: softer and louder.\n\n"
    "The window's own keys keep working: Tab moves between the controls, the arrow keys and Return "
    "work the one in focus, Escape closes a panel. While the world browser has the focus its keys "
    "(arrows, Return, Home, End, Page Up, Page Down) stay the browser's, and the note keys still play.\n\n"
    "A MIDI keyboard plays alongside: switch it on under Options > Audio/MIDI Settings.";

ComputerKeyboard::ComputerKeyboard (juce::MidiMessageCollector& c, std::function<bool (int)> keyDown)
    : collector (c), isKeyDown (std::move (keyDown))
{
}

ComputerKeyboard::~ComputerKeyboard()
{
    // Queues into the collector, which is held by reference and so must outlive this object.
    releaseAll();
}

bool ComputerKeyboard::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;
    const int code = key.getKeyCode();
    if (! TypingKeyboard::isTypingKey (code))
        return false;
    // A typing key counts as used even when its action is none and nothing is queued.
    send (keys.press (code));
    return true;
}

bool ComputerKeyboard::keyStateChanged()
{
    // Gathered first and released after the walk, so the held keys do not change while they are
    // being walked. Past 32 in one call, the rest stay held until a later call finds them up.
    int released[32];
    int count = 0;
    keys.forEachHeldKey ([&] (int key)
    {
        if (count < 32 && ! isKeyDown (key))
            released[count++] = key;
    });
    for (int i = 0; i < count; ++i)
        send (keys.release (released[i]));
    return count > 0;
}

void ComputerKeyboard::releaseAll()
{
    keys.releaseAll ([this] (const TypingKeyboard::Action& a) { send (a); });
}

void ComputerKeyboard::send (const TypingKeyboard::Action& a)
{
    using Kind = TypingKeyboard::Action::Kind;
    if (a.kind == Kind::none)
        return;
    auto message = a.kind == Kind::noteOn ? juce::MidiMessage::noteOn (channel, a.note, (juce::uint8) a.velocity)
                                          : juce::MidiMessage::noteOff (channel, a.note);
    // The collector places a message in the next block by its time stamp, in seconds of the
    // framework's high-resolution millisecond counter.
    message.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    collector.addMessageToQueue (message);
}

} // namespace veldrin
