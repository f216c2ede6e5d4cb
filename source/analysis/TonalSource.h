#pragma once

#include "analysis/RealTransform.h"

#include <vector>

namespace veldrin
{

/** One partial followed over time. */
struct Track
{
    int startFrame = 0;
    std::vector<float> frequencies;   // Hz, one per frame from startFrame on
    std::vector<float> amplitudes;
    bool harmonic = false;
};

/** The analysed world sound. Immutable once published; shared read-only with the audio thread. */
struct TonalSource
{
    double sampleRate = 22050.0;
    double hopSeconds = 1024.0 / 22050.0;
    int frameCount = 0;
    std::vector<Track> tracks;
    std::vector<std::vector<int>> frameTracks;
    static constexpr int defaultTonic = 9;   // A: with the median's default 57, the home note is A3
    int homeNote = 57;
    int tonic = defaultTonic;
    double note = 57.0;
    double fundamental = 0.0;
    float harmonicity = 0.0f;
    bool tonal = false;
    float tonalness = 0.0f;
    std::vector<float> loopA;
    std::vector<float> loopB;
    float pureGain = 1.0f;
    float worldGain = 0.0f;
    double startPosition = 0.0;
    std::vector<float> snapshotsA;
    std::vector<float> snapshotsB;
    int snapshotCount = 0;
    double snapshotSpacing = 1.0;

    static constexpr int snapshotBins = 8193;

    /** World starts need a loop of at least this many samples. */
    bool isPlayable() const noexcept { return loopA.size() >= 64; }

    /** One spectral peak of a frame. */
    struct Peak
    {
        float frequency, amplitude;
    };

    /** Follows peaks from frame to frame into partial tracks (each frame's peaks loudest first). */
    static std::vector<Track> followPartials (const std::vector<std::vector<Peak>>& peaksPerFrame);

    /** Fills every field from mono samples at their own rate. Called once, before publishing. */
    /** `engine` chooses the transforms' engine (the framework's, for comparisons). */
    void analyse (std::vector<float> samples, double rate, RealTransform::Engine engine = RealTransform::Engine::fastest);

    /** The partial-selective filter: keeps the harmonic tracks' bins, lowers the rest to `floor`. */
    std::vector<float> filtered (const std::vector<float>& samples, float floor,
                                 RealTransform::Engine engine = RealTransform::Engine::fastest) const;

    /** A seamless loop cut from `x` at end `end` (found by similarity when `end` < 0). */
    std::vector<float> buildLoop (const std::vector<float>& x, int& end) const;

    /** The finest rate the search for a loop's end works at: its cost grows with the square of
        the rate, so above it the search first runs on an averaged copy of the sound. */
    static constexpr double loopSearchRate = 96000.0;
    /** How many samples of a sound at `rate` the coarse search averages into one (1: none). */
    static int loopSearchStride (double rate);

    /** Pitch class of the key (Krumhansl–Schmuckler) from a pitch-class energy profile; the default
        tonic when the profile is flat. */
    static int findKey (const double profile[12]);

    /** Sets home note, note, fundamental, harmonicity and the tracks' harmonic flags. */
    void findFundamental (std::vector<std::pair<double, double>> pitches);

    /** RMS of the loudest quarter of 2048-sample blocks (the value at 75 %). */
    static double rms75 (const std::vector<float>& v);

private:
    // The steps of analyse, in order.
    /** Keeps the partial tracks (tracks, frameTracks) and weighs them (tonalness, tonal, amplitudes). */
    void selectTracks (const std::vector<Track>& all, double peakEnergy);
    /** Key, home note and fundamental from the tracks. */
    void findPitch();
    /** loopA, loopB and pureGain. */
    void buildLoops (const std::vector<float>& original, RealTransform::Engine engine);
    void findStartPosition();
    void takeSnapshots (RealTransform::Engine engine);
};

} // namespace veldrin
