#include "ProcessorHarness.h"
#include "TestFolders.h"
#include "SavedStates.h"
#include "Signals.h"

#include <gtest/gtest.h>

using namespace veldrin::test;

namespace
{
std::unique_ptr<juce::XmlElement> savedXml (VeldrinAudioProcessor& p)
{
    const auto block = saved (p);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::MemoryBlock binary (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

void restore (VeldrinAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

juce::String base64Of (int samples, juce::int16 value)
{
    juce::MemoryBlock bytes ((size_t) samples * 2);
    for (int i = 0; i < samples; ++i)
    {
        static_cast<juce::uint8*> (bytes.getData())[2 * i] = (juce::uint8) (value & 0xff);
        static_cast<juce::uint8*> (bytes.getData())[2 * i + 1] = (juce::uint8) ((juce::uint16) value >> 8);
    }
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}
} // namespace

TEST (SavedState, AFreshInstanceSavesItsMapAndNoSound)
{
    VeldrinAudioProcessor p;
    const auto xml = savedXml (p);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "STATE");
    EXPECT_EQ (xml->getStringAttribute ("midiMap"),
               "world:-1,still:1,space:-1,depth:-1,level:-1,tilt:-1,attack:-1,release:-1,cutoff:-1,drive:-1,pluck:-1,"
               "purity:-1,layerAmt:-1,pulse:-1,pulseMix:-1,tune:-1,attackW:-1,releaseW:-1,cutoffW:-1,pluckW:-1,driveW:-1,");
    EXPECT_FALSE (xml->hasAttribute ("sound"));
    EXPECT_FALSE (xml->hasAttribute ("soundRate"));
    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        params += child->hasAttribute ("id") && child->hasAttribute ("value") ? 1 : 0;
    EXPECT_EQ (params, 64);
}

TEST (SavedState, RoundTripWithParametersBindingsAndSound)
{
    Harness a;
    a.set ("level", -3.0f);
    a.set ("wave", 2);
    a.set ("split2", 64);
    a.p->learnCC[2].store (7);
    std::vector<float> sound (8000);
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = 0.4f * (float) std::sin (0.05 * (double) i);
    ASSERT_TRUE (a.p->publish (sound, 32000.0, "ocean"));
    const auto first = saved (*a.p);

    Harness b;
    restore (*b.p, first);
    EXPECT_FLOAT_EQ (b.get ("level"), -3.0f);
    EXPECT_FLOAT_EQ (b.get ("wave"), 2.0f);
    EXPECT_FLOAT_EQ (b.get ("split2"), 64.0f);
    EXPECT_EQ (b.p->learnCC[2].load(), 7);
    EXPECT_EQ (b.p->getSoundName(), "ocean");
    EXPECT_FALSE (b.p->isBuiltInSound());
    EXPECT_EQ (b.p->getSoundCopy(), a.p->getSoundCopy());
    EXPECT_EQ (saved (*b.p), first);

    // Restored again from the restored instance: the same state and, for the same MIDI, the same audio.
    Harness c;
    restore (*c.p, saved (*b.p));
    EXPECT_EQ (saved (*c.p), first);
    const auto x = b.render (0.5, { on (60), on (67, 90, 100) });
    const auto y = c.render (0.5, { on (60), on (67, 90, 100) });
    EXPECT_GT (rms (x), 1e-3);
    EXPECT_EQ (x, y);
}

TEST (SavedState, MapTokensSoundRulesAndRootCase)
{
    Harness h;
    h.p->learnCC[0].store (12);
    juce::XmlElement state ("state");   // another case is accepted
    state.setAttribute ("midiMap", "still:-1,");
    auto* param = state.createNewChildElement ("PARAM");
    param->setAttribute ("id", "space");
    param->setAttribute ("value", 0.25);
    state.setAttribute ("sound", base64Of (2047, 1000));   // one sample short: the sound is ignored
    restore (*h.p, binary (state));
    EXPECT_EQ (h.p->learnCC[1].load(), -1);   // the mod wheel unbound
    EXPECT_EQ (h.p->learnCC[0].load(), 12);   // others untouched
    EXPECT_FLOAT_EQ (h.get ("space"), 0.25f);
    EXPECT_TRUE (h.p->isBuiltInSound());
    EXPECT_EQ (savedXml (*h.p)->getTagName(), "STATE");

    // Without "soundRate" a sound is taken to be 44100 Hz.
    state.setAttribute ("sound", base64Of (2048, 1000));
    restore (*h.p, binary (state));
    EXPECT_FALSE (h.p->isBuiltInSound());
    EXPECT_EQ (h.p->getSoundCopy().second, 44100.0);
}

TEST (SavedState, BrokenInputLeavesEverythingAsItWas)
{
    Harness h;
    h.set ("tilt", 0.3f);
    h.p->learnCC[5].store (20);
    const auto before = saved (*h.p);

    juce::XmlElement wrongRoot ("PRESET");
    wrongRoot.setAttribute ("midiMap", "still:5,");
    const auto good = before;
    juce::MemoryBlock truncatedXml (good.getData(), good.getSize() / 2);
    juce::MemoryBlock wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] ^= 0x55;
    juce::MemoryBlock zeroCount = good;
    std::memset (static_cast<char*> (zeroCount.getData()) + 4, 0, 4);
    juce::MemoryBlock countTooLarge = good;
    static_cast<juce::uint8*> (countTooLarge.getData())[7] = 0x7f;

    const juce::MemoryBlock cases[] = {
        {}, juce::MemoryBlock (8, true), wrongMagic, zeroCount, truncatedXml, binary (wrongRoot),
        juce::MemoryBlock ("not a state at all", 18),
    };
    for (const auto& c : cases)
    {
        restore (*h.p, c);
        EXPECT_EQ (saved (*h.p), before);
    }
    // A count larger than the data is read as far as the data goes; what parses applies.
    restore (*h.p, countTooLarge);
    EXPECT_FLOAT_EQ (h.get ("tilt"), 0.3f);
}

TEST (SavedState, BadValuesInsideAValidStateApplyOnlyTheValidParts)
{
    const struct { const char* what; const char* rate; const char* value; const char* map; } cases[] = {
        { "NaN rate", "nan", "0.7", "space:7," },
        { "infinite rate", "inf", "0.7", "space:7," },
        { "negative rate", "-48000", "0.7", "space:7," },
        { "zero rate", "0", "0.7", "space:7," },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Harness h;
        juce::XmlElement state ("STATE");
        state.setAttribute ("midiMap", c.map);
        state.setAttribute ("soundRate", c.rate);
        state.setAttribute ("sound", base64Of (8192, 2000));
        auto* param = state.createNewChildElement ("PARAM");
        param->setAttribute ("id", "world");
        param->setAttribute ("value", c.value);
        restore (*h.p, binary (state));
        EXPECT_TRUE (h.p->isBuiltInSound());   // the sound is ignored with its rate
        EXPECT_FLOAT_EQ (h.get ("world"), 0.7f);
        EXPECT_EQ (h.p->learnCC[2].load(), 7);
    }

    Harness h;
    juce::XmlElement state ("STATE");
    state.setAttribute ("midiMap", "space:300,tilt:64,world:abc,nothing:3,depth:-1,");
    state.setAttribute ("sound", "!!!! not base64 ****");
    auto* high = state.createNewChildElement ("PARAM");
    high->setAttribute ("id", "level");
    high->setAttribute ("value", 99.0);
    auto* text = state.createNewChildElement ("PARAM");
    text->setAttribute ("id", "tune");
    text->setAttribute ("value", "loud");
    restore (*h.p, binary (state));
    EXPECT_EQ (h.p->learnCC[2].load(), -1);   // no controller beyond 119
    EXPECT_EQ (h.p->learnCC[5].load(), -1);   // the pedal is never a binding
    EXPECT_EQ (h.p->learnCC[0].load(), 0);    // not a number reads as 0
    EXPECT_FLOAT_EQ (h.get ("level"), 12.0f); // clamped into range
    EXPECT_TRUE (std::isfinite (h.get ("tune")));
    EXPECT_TRUE (h.p->isBuiltInSound());
}

TEST (SavedState, EveryStateTheFuzzerFoundIsRefusedAndChangesNothing)
{
    // The fuzzer's findings (tests/fuzz/*.state), each refused before the framework parses it:
    // broken UTF-8 in "midiMap", which made the framework's tokeniser copy a negative length, and
    // "<?...?>" followed by text inside an element, which kept its XML parser looping forever (a
    // host opening the project would freeze).
    const auto findings = veldrin::test::testsFolder().getChildFile ("fuzz").findChildFiles (juce::File::findFiles, false, "*.state");
    ASSERT_GE (findings.size(), 2);
    Harness h;
    for (const auto& file : findings)
    {
        juce::MemoryBlock input;
        ASSERT_TRUE (file.loadFileAsData (input)) << file.getFileName();
        const auto before = saved (*h.p);
        restore (*h.p, input);
        EXPECT_EQ (saved (*h.p), before) << file.getFileName();
    }

    // An ordinary state, declaration and all, still restores after them.
    Harness other;
    other.set ("level", -9.0f);
    restore (*h.p, saved (*other.p));
    auto* level = h.p->parameters.getParameter ("level");
    EXPECT_NEAR (level->convertFrom0to1 (level->getValue()), -9.0f, 0.01f);
}

TEST (SavedState, APartialStateKeepsTheMissingValuesThroughTheNextSave)
{
    // An older or truncated state names only some parameters; the others keep their values, and
    // must still be there after the project is saved and opened again.
    Harness a;
    a.set ("level", -12.0f);
    a.set ("wave", 3);
    a.set ("still", 0.9f);
    a.set ("split1", 40);
    a.set ("sh5", 1);

    restore (*a.p, wrapped ("<STATE midiMap=\"still:1,\"><PARAM id=\"tilt\" value=\"0.25\"/></STATE>"));
    EXPECT_FLOAT_EQ (a.get ("tilt"), 0.25f);
    EXPECT_FLOAT_EQ (a.get ("level"), -12.0f);

    Harness b;
    restore (*b.p, saved (*a.p));
    for (auto* param : a.p->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();
        EXPECT_FLOAT_EQ (b.get (id.toRawUTF8()), a.get (id.toRawUTF8())) << id;
    }
    // Every entry of the saved tree carries its value.
    const auto xml = savedXml (*a.p);
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        EXPECT_TRUE (child->hasAttribute ("value")) << child->getStringAttribute ("id");
}
