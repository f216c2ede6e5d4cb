// A short, bounded fuzz run of the state restore in the suite. Longer, coverage-guided runs:
// tools/fuzz-state.sh (libFuzzer).
#include "ProcessorHarness.h"
#include "Signals.h"
#include "fuzz/StateFuzzTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>

namespace
{
// Feeds 1500 damaged saved states to one processor that lives through the whole run, so each
// restore starts from whatever the earlier ones left. Two valid states serve as seeds, and each
// input is a seed with a few random edits. The processor's restorable values are captured before
// each restore. When a separate reading of the bytes proves that the input must be refused, they
// have to be equal afterwards. Refused or not, the processor must then pass a save-and-play check.
std::vector<juce::MemoryBlock> seeds()
{
    std::vector<juce::MemoryBlock> result;
    VeldrinAudioProcessor p;
    juce::MemoryBlock fresh;
    p.getStateInformation (fresh);
    result.push_back (fresh);
    p.publish (std::vector<float> (6000, 0.2f), 16000.0, "seed");
    juce::MemoryBlock withSound;
    p.getStateInformation (withSound);
    result.push_back (withSound);
    return result;
}

// Applies one to four edits in turn, each to the result of the one before. Inserting or erasing
// text leaves the stored length as it was, so that length can also disagree with the text after
// it.
juce::MemoryBlock mutate (const juce::MemoryBlock& seed, std::mt19937& random)
{
    // The size is passed explicitly because the binary header can contain zero bytes, which would
    // otherwise end the string early.
    std::string bytes (static_cast<const char*> (seed.getData()), seed.getSize());
    static const std::string deep = [] { std::string d; for (int i = 0; i < 64; ++i) d += "<a>"; return d; }();
    static const std::string manyAttributes = [] {
        std::string d;
        for (int i = 0; i < 200; ++i)
            d += " x" + std::to_string (i) + "=\"1\"";
        return d;
    }();
    const char* fragments[] = { "nan", "-1e309", "inf", "\"", "<", "&amp;", "midiMap=\"still:999,\"", "value=\"1e40\"",
                                "soundRate=\"0\"", "sound=\"====\"", "\xff\xfe", "</STATE>", "<PARAM id=\"level\" value=\"x\"/>",
                                "<!DOCTYPE s [<!ENTITY a \"AAAAAAAA\">]>", "<!ENTITY b \"&a;&a;\">", "&a;", "<![CDATA[x]]>", "<!-- c -->",
                                deep.c_str(), manyAttributes.c_str(), "<PARAM id=\"level\" value=\"3\"/><PARAM id=\"level\" value=\"-3\"/>" };
    std::uniform_int_distribution<int> kind (0, 5), byte (0, 255);
    const int mutations = 1 + (int) (random() % 4);
    // A cut at position 0 or an erase can leave nothing, and the modulo below needs a nonzero
    // size, so the loop stops there.
    for (int m = 0; m < mutations && ! bytes.empty(); ++m)
    {
        const size_t at = random() % bytes.size();
        switch (kind (random))
        {
            case 0: bytes[at] = (char) byte (random); break;
            case 1: bytes.resize (at); break;
            case 2: bytes.insert (at, fragments[random() % std::size (fragments)]); break;
            case 3: bytes.erase (at, std::min<size_t> (bytes.size() - at, 1 + random() % 64)); break;
            case 4: if (bytes.size() > 8) bytes[4 + random() % 4] = (char) byte (random); break;   // the count
            default: bytes.insert (at, bytes.substr (random() % bytes.size(), 1 + random() % 32)); break;
        }
    }
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

/** Bytes the restore must refuse whatever else they hold: no header, or no STATE element at all. */
bool certainlyRefused (const juce::MemoryBlock& input)
{
    const auto size = input.getSize();
    if (size <= 8 || juce::ByteOrder::littleEndianInt (input.getData()) != 0x21324356)
        return true;
    // The cast to int turns lengths of 0x80000000 and above negative, so the next test refuses
    // them along with zero.
    const auto count = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (input.getData(), 4));
    if (count <= 0)
        return true;
    // The stored length may exceed what is there: with 108 bytes and a length of 500, only the 100
    // bytes after the header are read.
    std::string text (static_cast<const char*> (input.getData()) + 8, std::min<size_t> (size - 8, (size_t) count));
    std::transform (text.begin(), text.end(), text.begin(), [] (char c) { return (char) std::tolower ((unsigned char) c); });
    // Finding the text proves nothing about acceptance, since "<statement" matches too; only its
    // absence is conclusive.
    return text.find ("<state") == std::string::npos;
}

/** Everything a restore can change: parameter values, learn bindings and the world sound. */
struct Restorable
{
    std::vector<float> values;
    std::vector<int> bindings;
    std::vector<juce::int16> sound;
    juce::String name;
    bool builtIn;

    explicit Restorable (const VeldrinAudioProcessor& p)
        : sound (p.getSoundCopy().first), name (p.getSoundName()), builtIn (p.isBuiltInSound())
    {
        for (auto* param : p.getParameters())
            values.push_back (param->getValue());
        for (int t = 0; t < VeldrinAudioProcessor::numLearnTargets; ++t)
            bindings.push_back (p.getLearnedController (t));
    }
    bool operator== (const Restorable& o) const
    {
        // Floats are compared exactly, so a NaN parameter value would make even two identical
        // snapshots differ.
        return values == o.values && bindings == o.bindings && sound == o.sound && name == o.name && builtIn == o.builtIn;
    }
};
} // namespace

TEST (StateFuzz, MutatedStatesNeverBreakTheAudioAndRefusedOnesChangeNothing)
{
    const auto start = seeds();
    // The fixed seed repeats the same raw random sequence on each run, so the input number in a
    // failure message can be found again.
    std::mt19937 random (20261216);
    auto& p = veldrin::fuzz::sharedProcessor();
    int refused = 0;
    for (int i = 0; i < 1500; ++i)
    {
        const auto input = mutate (start[(size_t) i % start.size()], random);
        // Must be taken after the previous input and before this restore, because accepted inputs
        // change the shared processor.
        const Restorable before (p);
        p.setStateInformation (input.getData(), (int) input.getSize());
        if (certainlyRefused (input))
        {
            ++refused;
            EXPECT_TRUE (Restorable (p) == before) << "input " << i;
        }
        EXPECT_TRUE (veldrin::fuzz::saveAndPlay (p)) << "input " << i;
    }
    // The mutations reach both sides of the format check.
    EXPECT_GT (refused, 50);
    EXPECT_LT (refused, 1450);
}

