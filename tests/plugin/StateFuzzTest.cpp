// A short, bounded fuzz run of the state restore in the suite. Longer, coverage-guided runs:
// tools/fuzz-state.sh (libFuzzer).
#include "TestHelpers.h"
#include "fuzz/StateFuzzTarget.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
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

juce::MemoryBlock mutate (const juce::MemoryBlock& seed, std::mt19937& random)
{
    std::string bytes (static_cast<const char*> (seed.getData()), seed.getSize());
    const char* fragments[] = { "nan", "-1e309", "inf", "\"", "<", "&amp;", "midiMap=\"still:999,\"", "value=\"1e40\"",
                                "soundRate=\"0\"", "sound=\"====\"", "\xff\xfe", "</STATE>", "<PARAM id=\"level\" value=\"x\"/>" };
    std::uniform_int_distribution<int> kind (0, 5), byte (0, 255);
    const int mutations = 1 + (int) (random() % 4);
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
} // namespace

TEST (StateFuzz, MutatedStatesNeverCrashOrBreakTheAudio)
{
    const auto start = seeds();
    std::mt19937 random (20261216);
    int runs = 0;
    for (int i = 0; i < 1500; ++i)
    {
        const auto input = mutate (start[(size_t) i % start.size()], random);
        EXPECT_EQ (veldrin::fuzz::restoreArbitraryState (static_cast<const uint8_t*> (input.getData()), input.getSize()), 0);
        ++runs;
    }
    EXPECT_EQ (runs, 1500);
}
