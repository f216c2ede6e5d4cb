// Saved states made to hurt: each is refused cleanly (no crash, no hang, nothing changed, a reason),
// or restored with only what the instrument knows.
#include "ProcessorHarness.h"
#include "SavedStates.h"

#include <gtest/gtest.h>

#include <future>

using namespace veldrin::test;

namespace
{
std::string repeated (const std::string& piece, int times)
{
    std::string s;
    s.reserve (piece.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

/** Runs the restore on a thread of its own with a time limit: a hang fails the test instead of
    holding the suite (the thread is then left behind, as a host's would be). */
bool restoreWithin (VeldrinAudioProcessor& p, const juce::MemoryBlock& data, juce::String& why, int seconds = 20)
{
    auto done = std::make_shared<std::promise<bool>>();
    auto result = done->get_future();
    auto whyText = std::make_shared<juce::String>();
    std::thread ([&p, data, done, whyText] { done->set_value (p.restoreState (data.getData(), data.getSize(), *whyText)); }).detach();
    if (result.wait_for (std::chrono::seconds (seconds)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the restore did not finish within " << seconds << " s";
        std::abort();   // the detached thread still uses the processor
    }
    why = *whyText;
    return result.get();
}

juce::String base64Samples (size_t count)
{
    juce::MemoryBlock bytes (count * 2);
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    for (size_t i = 0; i < count; ++i)
    {
        const auto v = (juce::uint16) (juce::int16) (8000.0 * std::sin (0.03 * (double) i));
        b[2 * i] = (juce::uint8) (v & 0xff);
        b[2 * i + 1] = (juce::uint8) (v >> 8);
    }
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}
} // namespace

TEST (HostileState, EachIsRefusedWithItsReasonAndNothingChanges)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const struct { const char* what; std::string text; const char* reason; } cases[] = {
        { "nested 30000 deep (a stack overflow in the parser)",
          head + "<STATE>" + repeated ("<a>", 30000) + repeated ("</a>", 30000) + "</STATE>", "nested" },
        { "nested 5000 deep, enough on a host thread's 1 MB stack",
          head + "<STATE>" + repeated ("<PARAM id=\"level\" value=\"1\">", 5000) + repeated ("</PARAM>", 5000) + "</STATE>", "nested" },
        { "an entity used many times (minutes of expansion)",
          head + "<!DOCTYPE s [<!ENTITY a \"" + std::string (1000, 'A') + "\">]><STATE midiMap=\"" + repeated ("&a;", 3000) + "\"/>",
          "document type" },
        { "an entity declared inside the document type", "<!DOCTYPE STATE><STATE/>", "document type" },
        { "a processing instruction inside an element", "<STATE><?x y?>text</STATE>", "processing instruction" },
        { "an unclosed tag", "<STATE midiMap=\"still:1,", "not closed" },
        { "broken UTF-8", "<STATE midiMap=\"\xff\xfe\"/>", "UTF-8" },
        { "another root element", "<PRESET/>", "root element" },
        { "not XML at all", "just some words", "well-formed" },
    };

    Harness h;
    h.set ("tilt", 0.3f);
    h.p->learnCC[5].store (20);
    const auto before = saved (*h.p);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String why;
        EXPECT_FALSE (restoreWithin (*h.p, wrapped (c.text), why));
        EXPECT_TRUE (why.contains (c.reason)) << why;
        EXPECT_EQ (saved (*h.p), before);
    }

    // Larger than any real state: refused before anything is read.
    juce::MemoryBlock huge (VeldrinAudioProcessor::largestStateBytes + 100, true);
    std::memcpy (huge.getData(), "VC2!", 4);
    juce::String why;
    EXPECT_FALSE (restoreWithin (*h.p, huge, why));
    EXPECT_TRUE (why.contains ("larger")) << why;
    EXPECT_EQ (saved (*h.p), before);
}

TEST (HostileState, OnlyWhatTheInstrumentKnowsIsKeptAndSavedAgain)
{
    // 50000 unknown attributes and elements: the known parts apply, the junk is never written back
    // (before, every later save of such a project took most of a minute).
    std::string text = "<STATE midiMap=\"still:7,\" soundName=\"a&#x1;b\"";
    for (int i = 0; i < 50000; ++i)
        text += " junk" + std::to_string (i) + "=\"x\"";
    text += ">";
    text += "<PARAM id=\"level\" value=\"-20\"/><PARAM id=\"level\" value=\"-6\"/>";   // the last one counts
    text += "<PARAM id=\"tilt\" value=\"nan\"/><PARAM id=\"space\" value=\"inf\"/>";   // keep the current value
    text += "<PARAM id=\"depth\" value=\"0.5 and more\"/>";
    text += "<PARAM id=\"nonsense\" value=\"1\"/><OTHER big=\"1\"><PARAM id=\"wave\" value=\"3\"/></OTHER>";
    text += repeated ("<JUNK/>", 20000) + "</STATE>";

    Harness h;
    h.set ("tilt", 0.4f);
    h.set ("space", 0.2f);
    h.set ("depth", 0.7f);
    juce::String why;
    ASSERT_TRUE (restoreWithin (*h.p, wrapped (text), why)) << why;
    EXPECT_FLOAT_EQ (h.get ("level"), -6.0f);
    EXPECT_FLOAT_EQ (h.get ("tilt"), 0.4f);
    EXPECT_FLOAT_EQ (h.get ("space"), 0.2f);
    EXPECT_FLOAT_EQ (h.get ("depth"), 0.7f);
    EXPECT_FLOAT_EQ (h.get ("wave"), 1.0f);   // only PARAM children of the state count (the default stays)
    EXPECT_EQ (h.p->learnCC[1].load(), 7);

    const auto block = saved (*h.p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 1);   // midiMap; no sound was loaded
    EXPECT_EQ (xml->getNumChildElements(), (int) h.p->getParameters().size());
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getNumAttributes(), 2);
    }
    EXPECT_LT (block.getSize(), 8000u);
}

TEST (HostileState, TheEmbeddedSoundIsCappedAtTwentySecondsAndItsNameCleaned)
{
    // 30 s of sound at 8 kHz in the state: only the first 20 s are decoded and kept.
    const double rate = 8000.0;
    juce::XmlElement state ("STATE");
    state.setAttribute ("soundRate", rate);
    state.setAttribute ("soundName", juce::String ("bell") + juce::String::charToString (1) + "\ttower");
    state.setAttribute ("sound", base64Samples ((size_t) (30 * rate)));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);

    Harness h;
    juce::String why;
    ASSERT_TRUE (restoreWithin (*h.p, block, why)) << why;
    EXPECT_FALSE (h.p->isBuiltInSound());
    EXPECT_EQ (h.p->getSoundCopy().first.size(), (size_t) (20 * rate));
    EXPECT_EQ (h.p->getSoundName(), "bell  tower");

    // The cleaned name makes a state any XML 1.0 reader takes (no character references below 0x20).
    const auto again = saved (*h.p);
    const juce::String text = juce::String::fromUTF8 (static_cast<const char*> (again.getData()) + 8, (int) again.getSize() - 9);
    EXPECT_FALSE (text.contains ("&#1;") || text.contains ("&#x1;") || text.contains ("&#9;"));
    EXPECT_TRUE (text.contains ("soundName=\"bell  tower\""));
}
