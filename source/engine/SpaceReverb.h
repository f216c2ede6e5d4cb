#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace veldrin
{

/** The "space" reverb: eight modulated delay lines mixed by a Hadamard matrix, fed by two chains
    of four all-pass diffusers. Memory is allocated in prepare only. */
class SpaceReverb
{
public:
    static constexpr int numLines = 8;
    static constexpr int numAllPasses = 4;
    /** Samples whose modulation sines are computed in one go (a small array on the stack). */
    static constexpr int sinesPerPass = 128;

    void prepare (double sampleRate);
    bool isPrepared() const noexcept { return ! lines[0].empty(); }
    /** Empties every line and diffuser (no allocation): the tail is gone. */
    void clear() noexcept;

    /** Adds the reverb to the stereo buffers in place. The caller skips it while "space" is off,
        which freezes the tail until it comes back. */
    void process (float* left, float* right, int numSamples, float space, float depth);

    int delayLength (int line) const noexcept { return lengths[(size_t) line]; }
    int allPassLength (int chain, int stage) const noexcept { return (int) allPasses[(size_t) chain][(size_t) stage].size(); }

private:
    struct AllPass
    {
        std::vector<float> buffer;
        int position = 0;
        std::size_t size() const noexcept { return buffer.size(); }
    };

    float diffuse (std::array<AllPass, numAllPasses>& chain, float x, bool& wroteNonZero) noexcept;
    void advanceModulation (int numSamples) noexcept;
    void updateLineGains (float depth);

    double sampleRate = 0.0;
    std::array<std::vector<float>, numLines> lines;
    std::array<int, numLines> lengths {};
    std::array<int, numLines> writePositions {};
    std::array<float, numLines> damping {};
    std::array<float, numLines> phases {};
    std::array<float, numLines> phaseSteps {};
    std::array<float, numLines> lineGains {};
    float gainsDepth = -1.0f;
    // Samples in a row in which every write into every buffer was exactly zero; once that covers
    // the longest buffer, the whole reverb holds zeros and silence in gives silence out.
    int zeroRun = 0;
    int longestBuffer = 0;
    std::array<std::array<AllPass, numAllPasses>, 2> allPasses;
};

} // namespace veldrin
